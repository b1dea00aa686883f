#pragma once
// Rewarded videos from an ad-mediation network, reached through a locator so that an outside SDK
// can stand in for the embedded network: `engine::sdk::AdNetworks::Get().Show(AdType::RewardedVideo)`.
// The embedded network really plays its videos, as a full-screen overlay above the game.
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"

namespace engine::sdk {

// Bit flags, so several types can be initialised at once.
enum AdType : int { Interstitial = 1, RewardedVideo = 2, Banner = 4 };

// Told about the rewarded video's life. Calls arrive on the main thread from the frame loop (after
// the components' every-frame calls), never from inside the request that caused them.
class RewardedVideoReceiver {
public:
    virtual ~RewardedVideoReceiver() = default;
    virtual void OnRewardedVideoLoaded(bool precache) = 0;
    virtual void OnRewardedVideoFailedToLoad() = 0;
    virtual void OnRewardedVideoShowFailed() = 0;
    virtual void OnRewardedVideoShown() = 0;
    virtual void OnRewardedVideoFinished(double amount, const std::string& name) = 0;
    virtual void OnRewardedVideoClosed(bool finished) = 0;
    virtual void OnRewardedVideoExpired() = 0;
    virtual void OnRewardedVideoClicked() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // Test ads only; set before Initialize.
    virtual void SetTesting(bool testing) = 0;
    // adTypes: AdType flags. A key the network does not accept leaves it uninitialised.
    virtual void Initialize(const std::string& appKey, int adTypes, bool consent) = 0;
    virtual bool IsInitialized() const = 0;
    // Null unregisters. The receiver stays owned by the caller, who unregisters before going away.
    virtual void SetRewardedVideoReceiver(RewardedVideoReceiver* receiver) = 0;
    virtual RewardedVideoReceiver* rewardedVideoReceiver() const = 0;
    virtual bool IsLoaded(AdType type) const = 0;
    // Loaded and nothing else on screen.
    virtual bool CanShow(AdType type) const = 0;
    // The outcome comes only through the receiver (shown, or show failed).
    virtual void Show(AdType type) = 0;
    virtual bool IsShowing() const = 0;
    virtual void UpdateConsent(bool consent) = 0;
    virtual bool consent() const = 0;
    // Data the network hands its ad sources with each request ("attribution_id", "keywords").
    virtual void SetExtraData(const std::string& key, const std::string& value) { extraData_[key] = value; }
    const std::map<std::string, std::string>& ExtraData() const { return extraData_; }

protected:
    std::map<std::string, std::string> extraData_;

public:
};

// How the embedded network fills its rewarded videos.
enum class AdFillMode {
    Instant,  // a video is ready at once, and again at once after each show
    Delayed,  // each load takes loadSeconds
    Never,    // no video ever loads: each attempt fails after failSeconds, and the next begins
    FailShow, // videos load at once but every show fails
};
// "instant", "delayed", "never", "fail-show"; nothing for any other text.
std::optional<AdFillMode> ParseAdFillMode(std::string_view text);
const char* ToString(AdFillMode mode);

// The embedded network. Its clock is the frame loop's unscaled time (it ticks as a frame system),
// so it plays on whatever the game's time scale is. The fill mode comes from the command line
// (UseFillMode), else from the setting "ads-fill", else Delayed.
class EmbeddedAdNetwork : public AdNetwork, public FrameSystem {
public:
    static constexpr const char* PREFS_FILL_MODE = "ads-fill";
    static constexpr const char* kRewardName = "Reward";

    EmbeddedAdNetwork();
    ~EmbeddedAdNetwork() override;

    float loadSeconds = 1.0f;
    float failSeconds = 3.0f;
    float videoSeconds = 5.0f;
    // After the video: the end card stays this long unless the player closes it first.
    float endCardSeconds = 1.5f;
    // A loaded video that waits this long expires and loads again; 0 never expires.
    float expirySeconds = 3600.0f;
    double rewardAmount = 1;
    int overlaySortingOrder = 30000;
    // The overlay's words in the player's language: a key and its English words in, the text to
    // show out (the English words are kept when it gives nothing). "{0}" in the countdown's text
    // stands for the seconds left.
    std::function<std::string(const std::string& key, const std::string& english)> textLookup;

    // Wins over the setting; nothing returns to it. Takes effect at the next load.
    void UseFillMode(std::optional<AdFillMode> mode) { fillOverride_ = mode; }
    AdFillMode FillMode() const;

    void SetTesting(bool testing) override { testing_ = testing; }
    bool testing() const { return testing_; }
    void Initialize(const std::string& appKey, int adTypes, bool consent) override;
    bool IsInitialized() const override { return initialized_; }
    void SetRewardedVideoReceiver(RewardedVideoReceiver* receiver) override { receiver_ = receiver; }
    RewardedVideoReceiver* rewardedVideoReceiver() const override { return receiver_; }
    bool IsLoaded(AdType type) const override;
    bool CanShow(AdType type) const override;
    void Show(AdType type) override;
    bool IsShowing() const override { return phase_ == Phase::Video || phase_ == Phase::EndCard; }
    void UpdateConsent(bool consent) override { consent_ = consent; }
    bool consent() const override { return consent_; }

    // The player's actions on the overlay (its buttons call these).
    void CloseOverlay();
    void ClickOverlay();

    // Seconds of video left (0 on the end card and when nothing plays).
    float SecondsLeft() const;
    // Fraction of the video played, 0 to 1.
    float Progress() const;
    // The close button's centre in screen pixels (origin bottom left); nothing while no overlay.
    std::optional<Vector2> CloseButtonScreenCenter() const;
    GameObject* Overlay() const { return overlay_.Get(); }

    // Forgets everything: uninitialised, nothing loaded, no receiver, overlay removed.
    void Reset();

    void OnUpdate() override;
    double SecondsUntilNeeded() const override;

    // Accepted keys: 48 lowercase hexadecimal characters.
    static bool IsValidAppKey(std::string_view key);

private:
    std::string T(const std::string& key, const std::string& english) const;
    enum class Phase { Idle, Loading, Loaded, Video, EndCard };
    enum class Pending { Loaded, FailedToLoad, ShowFailed, Shown, Finished, Closed, Expired, Clicked };
    struct PendingEvent {
        Pending kind;
        bool flag = false;
    };

    void BeginLoad();
    void FinishShow(bool finished);
    void BuildOverlay();
    void RefreshOverlay();
    void Deliver();

    bool testing_ = false;
    bool initialized_ = false;
    bool consent_ = false;
    bool rewardedEnabled_ = false;
    RewardedVideoReceiver* receiver_ = nullptr;
    std::optional<AdFillMode> fillOverride_;
    AdFillMode loadingMode_ = AdFillMode::Delayed;
    Phase phase_ = Phase::Idle;
    float timer_ = 0;
    int phaseFrame_ = -1;
    std::vector<PendingEvent> pending_;
    Ref<GameObject> overlay_;
    Ref<GameObject> closeButton_;
    Ref<Component> progressFill_; // engine::Image, kept as a component so this header stays light
    Ref<Component> countdownText_; // engine::Text
};

class AdNetworks {
public:
    // The provided network, or the embedded one when none is.
    static AdNetwork& Get();
    // The network stays owned by the caller, who provides null before destroying it.
    static void Provide(AdNetwork* network);
    static EmbeddedAdNetwork& Embedded();
};

// The device's screen sleep: kept on (during a video) or left to the system setting. Follows
// engine::Screen::sleepTimeout and, with a window, the desktop's screen saver.
void KeepScreenOn(bool keepOn);

} // namespace engine::sdk
