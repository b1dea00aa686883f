#pragma once
// The game's one gateway to the ad network for rewarded videos: started with the player's consent,
// asked whether a video can be shown now, told to show one, and turning the network's events into
// the three callbacks of the latest request plus two availability hooks.
#include <functional>

#include "engine/core/Component.h"
#include "engine/events/Event.h"

class AdsManagerScript : public engine::Component {
public:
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

    bool IsRewardedReady() const;
    void ShowRewarded(std::function<void()> OnFinished, std::function<void(bool)> OnClose,
                      std::function<void()> OnFail);
};
