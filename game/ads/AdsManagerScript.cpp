#include "game/ads/AdsManagerScript.h"

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/core/RunSingleton.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Text.h"

using engine::sdk::AdNetworks;
using engine::sdk::AdType;

// The network's application keys, one per store build; a build may give its own with
// -DGRAINFALL_ADS_ANDROID_KEY=... These are secrets of the build: they go to the network only.
#ifndef GRAINFALL_ADS_ANDROID_KEY
#define GRAINFALL_ADS_ANDROID_KEY "5c0e8a71d94f26b3e08d7a5c19f4b62e3d70a8c95b1e4f26"
#endif
#ifndef GRAINFALL_ADS_IOS_KEY
#define GRAINFALL_ADS_IOS_KEY "e41b7d09a63c5f28d1e7b40a9c62f53d8e0b17a4c59d36f2"
#endif

AdsManagerScript* AdsManagerScript::instance = nullptr;

namespace {

nlohmann::json AdsState() {
    engine::sdk::AdNetwork& network = AdNetworks::Get();
    nlohmann::json j;
    j["live"] = AdsManagerScript::instance != nullptr;
    j["initialized"] = network.IsInitialized();
    j["consent"] = network.consent();
    j["ready"] = AdsManagerScript::instance ? AdsManagerScript::instance->IsRewardedReady() : false;
    j["showing"] = network.IsShowing();
    j["screenKeptOn"] = engine::Screen::sleepTimeout() == -1;
    j["secondsLeft"] = 0.0;
    j["closeButtonPixel"] = nullptr;
    if (auto* found = dynamic_cast<engine::sdk::EmbeddedAdNetwork*>(&network)) {
        engine::sdk::EmbeddedAdNetwork& embedded = *found;
        j["fill"] = engine::sdk::ToString(embedded.FillMode());
        j["secondsLeft"] = embedded.SecondsLeft();
        j["progress"] = embedded.Progress();
        // Window pixels from the top left, as input scripts aim.
        if (const auto center = embedded.CloseButtonScreenCenter())
            j["closeButtonPixel"] = {center->x, static_cast<float>(engine::Screen::height()) - center->y};
        // What the video's screen says, top to bottom.
        nlohmann::json texts = nlohmann::json::array();
        if (engine::GameObject* overlay = embedded.Overlay())
            for (const engine::Text* text : overlay->GetComponentsInChildren<engine::Text>())
                if (!text->text.empty()) texts.push_back(text->text);
        j["overlayTexts"] = texts;
    }
    return j;
}

// Runs a copy, so a callback that starts another request (replacing the stored one) is safe.
template <class F, class... Args>
void Run(const F& callback, Args... args) {
    if (!callback) return;
    F copy = callback;
    copy(args...);
}

} // namespace

AdsManagerScript* AdsManagerScript::Ensure() {
    if (instance && !instance->IsDestroyed()) return instance;
    engine::GameObject* go = engine::GameObject::Create("Ads Manager");
    auto* ads = go->AddComponent<AdsManagerScript>();
    // Set now rather than on waking: a scene under construction wakes its objects only at its end,
    // and a second Ensure meanwhile must find this one.
    instance = ads;
    engine::DontDestroyOnLoad(go);
    ads->StartNetwork();
    engine::ObservableState::Register("ads", AdsState);
    return ads;
}

void AdsManagerScript::Awake() { inert_ = !engine::ClaimRunSingleton(instance, this); }

void AdsManagerScript::OnDestroy() {
    if (inert_ || instance != this) return;
    instance = nullptr;
    engine::sdk::AdNetwork& network = AdNetworks::Get();
    if (network.rewardedVideoReceiver() == this) network.SetRewardedVideoReceiver(nullptr);
}

bool AdsManagerScript::StoredConsent() { return engine::Settings::GetInt(PREFS_ADS_CONSENT, 0) == 1; }

void AdsManagerScript::UpdateConsent() { AdNetworks::Get().UpdateConsent(StoredConsent()); }

void AdsManagerScript::StartNetwork() {
    engine::sdk::AdNetwork& network = AdNetworks::Get();
#ifndef NDEBUG
    network.SetTesting(true);
#endif
    network.Initialize(GRAINFALL_ADS_ANDROID_KEY, AdType::RewardedVideo, StoredConsent());
    network.SetRewardedVideoReceiver(this);
}

bool AdsManagerScript::IsRewardedReady() const {
    const engine::sdk::AdNetwork& network = AdNetworks::Get();
    return network.IsLoaded(AdType::RewardedVideo) && network.CanShow(AdType::RewardedVideo);
}

void AdsManagerScript::ShowRewarded(std::function<void()> OnFinished, std::function<void(bool)> OnClose,
                                    std::function<void()> OnFail) {
    // The device must not dim while the player watches.
    engine::sdk::KeepScreenOn(true);
    AdNetworks::Get().Show(AdType::RewardedVideo);
    // The network answers from the frame loop, so these are in place before its first event.
    onRewardedFinished = std::move(OnFinished);
    onRewardedFailed = std::move(OnFail);
    onRewardedClosed = std::move(OnClose);
}

void AdsManagerScript::OnRewardedVideoLoaded(bool /*precache*/) {
    engine::Log::Debug("Ads - onRewardedVideoLoaded");
    if (onRewardedLoaded.HasListeners()) onRewardedLoaded.Invoke();
}

void AdsManagerScript::OnRewardedVideoFailedToLoad() {
    engine::Log::Error("Ads - onRewardedVideoFailedToLoad");
    if (onRewardedFailedToLoad.HasListeners()) onRewardedFailedToLoad.Invoke();
}

void AdsManagerScript::OnRewardedVideoShowFailed() {
    engine::Log::Error("Ads - onRewardedVideoShowFailed");
    // No video is coming, so no close either: the screen may sleep again.
    engine::sdk::KeepScreenOn(false);
    Run(onRewardedFailed);
}

void AdsManagerScript::OnRewardedVideoShown() { engine::Log::Debug("Ads - onRewardedVideoShown"); }

void AdsManagerScript::OnRewardedVideoFinished(double /*amount*/, const std::string& /*name*/) {
    engine::Log::Debug("Ads - onRewardedVideoFinished");
    engine::Log::Debug("Ads - Not sure this is always called, needs testing!");
    Run(onRewardedFinished);
}

void AdsManagerScript::OnRewardedVideoClosed(bool finished) {
    engine::sdk::KeepScreenOn(false);
    engine::Log::Debug("Ads - onRewardedVideoClosed");
    engine::Log::Debug(std::string("Ads - User saw the rewarded ad: ") + (finished ? "True" : "False"));
    Run(onRewardedClosed, finished);
}

void AdsManagerScript::OnRewardedVideoExpired() { engine::Log::Debug("Ads - onRewardedVideoExpired"); }

void AdsManagerScript::OnRewardedVideoClicked() { engine::Log::Debug("Ads - onRewardedVideoClicked"); }
