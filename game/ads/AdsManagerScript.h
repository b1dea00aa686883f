#pragma once
// The game's one gateway to the ad network for rewarded videos: started with the player's consent,
// asked whether a video can be shown now, told to show one, and turning the network's events into
// the three callbacks of the latest request plus two availability hooks.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/sdk/AdNetwork.h"

class AdsManagerScript : public engine::Component, public engine::sdk::RewardedVideoReceiver {
public:
    // The player's answer to the consent question: 1 given, anything else (or none) refused.
    static constexpr const char* PREFS_ADS_CONSENT = "ads-consent";

    static AdsManagerScript* instance;

    std::function<void()> onRewardedFinished;
    std::function<void()> onRewardedFailed;
    std::function<void(bool)> onRewardedClosed;
    static inline engine::Event<> onRewardedLoaded;
    static inline engine::Event<> onRewardedFailedToLoad;

    // Creates the surviving singleton and starts the network, unless one is already live.
    static AdsManagerScript* Ensure();
    // Passes the stored "ads-consent" flag (1: given) to the network.
    static void UpdateConsent();
    static bool StoredConsent();

    // Test ads in a development build; the build's application key, rewarded videos, the stored
    // consent; this component receives the rewarded-video events.
    void StartNetwork();

    bool IsRewardedReady() const;
    void ShowRewarded(std::function<void()> OnFinished, std::function<void(bool)> OnClose,
                      std::function<void()> OnFail);

    // The network's rewarded-video events.
    void OnRewardedVideoLoaded(bool precache) override;
    void OnRewardedVideoFailedToLoad() override;
    void OnRewardedVideoShowFailed() override;
    void OnRewardedVideoShown() override;
    void OnRewardedVideoFinished(double amount, const std::string& name) override;
    void OnRewardedVideoClosed(bool finished) override;
    void OnRewardedVideoExpired() override;
    void OnRewardedVideoClicked() override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool inert_ = false;
};
