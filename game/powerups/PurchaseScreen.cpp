/*
 * Runs the offer to watch a video for a reward. CallScreen stores the caller's callbacks on the
 * one registered screen and shows its panel, and the ads button then plays a video or waits for
 * one to load. While it waits, the screen listens to the ad manager's events, and RemoveHandlers
 * ends that wait before a new attempt, on a failure, on cancel and on destruction. The callbacks
 * are shared state: a new call replaces all of them.
 */
#include "game/powerups/PurchaseScreen.h"

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "game/ads/AdsManagerScript.h"
#include "game/localization/TranslationManager.h"
#include "game/services/AnalyticsManager.h"

using Grainfall::TranslationManager;

PurchaseScreen* PurchaseScreen::instance = nullptr;

void PurchaseScreen::Awake() {
    if (instance && instance != this) {
        engine::Log::Warning("Multiple purchase screens in the scene", this);
        // An extra screen never subscribes to the buttons, so one press is not handled twice. The
        // flag lets OnDestroy skip the matching cleanup.
        inert_ = true;
        return;
    }
    instance = this;
    if (engine::Button* button = adsButton.Get()) button->onClick.Subscribe(this, [this] { ShowRewardedAds(); });
    if (engine::Button* button = closeButton.Get()) button->onClick.Subscribe(this, [this] { OnCancel(); });
}

void PurchaseScreen::OnDestroy() {
    // The ad events are static and outlive this screen, so their handlers, which capture `this`,
    // must go first.
    RemoveHandlers();
    if (inert_) return;
    if (instance == this) instance = nullptr;
    if (engine::Button* button = adsButton.Get()) button->onClick.Unsubscribe(this);
    if (engine::Button* button = closeButton.Get()) button->onClick.Unsubscribe(this);
}

PurchaseScreen* PurchaseScreen::Find() {
    if (instance) return instance;
    // Covers a call made before any screen's Awake has set `instance`. The first one found is
    // used.
    const auto all = engine::FindObjectsOfType<PurchaseScreen>(true);
    return all.empty() ? nullptr : all.front();
}

bool PurchaseScreen::CallScreen(const std::string& titleText, const std::string& category,
                                std::function<void()> rewardedFinished, std::function<void()> rewardedFailed,
                                std::function<void(bool)> rewardedClosed, std::function<void()> cancel) {
    PurchaseScreen* screen = Find();
    if (!screen) return false;
    screen->purchaseCategory = category;
    // The callbacks of an offer opened earlier are dropped here without being called.
    screen->onRewardedFinished = std::move(rewardedFinished);
    screen->onRewardedFailed = std::move(rewardedFailed);
    screen->onRewardedClosed = std::move(rewardedClosed);
    screen->onCancel = std::move(cancel);
    if (engine::Text* text = screen->title.Get()) text->text = titleText;
    CanvasGroupTransition* switcher = screen->groupTransition.Get();
    engine::GameObject* panel = screen->holder.Get();
    if (switcher && panel) switcher->ShowScreen(panel->name);
    return true;
}

void PurchaseScreen::ShowProduct(std::shared_ptr<engine::Sprite> sprite, const std::string& name) {
    // A null sprite leaves the picture that is already there.
    if (engine::Image* image = productIcon.Get(); image && sprite) image->sprite = std::move(sprite);
    if (engine::Text* text = productName.Get()) text->text = name;
}

bool PurchaseScreen::Shown() const {
    const CanvasGroupTransition* switcher = groupTransition.Get();
    const engine::GameObject* panel = holder.Get();
    const engine::CanvasGroup* target = switcher ? switcher->Target() : nullptr;
    return target && panel && target->gameObject() == panel;
}

void PurchaseScreen::RemoveHandlers() {
    AdsManagerScript::onRewardedLoaded.Unsubscribe(this);
    AdsManagerScript::onRewardedFailedToLoad.Unsubscribe(this);
    waiting_ = false;
}

void PurchaseScreen::HidePanel() {
    if (PopUpBallon* balloon = notAvailablePopUp.Get()) balloon->Hide();
    if (CanvasGroupTransition* switcher = groupTransition.Get()) switcher->HideAll();
}

void PurchaseScreen::ShowRewardedAds() {
    // This method runs again from its own loaded handler and on repeated presses, so old handlers
    // go first. Example: a press with no video ready subscribes; the load event calls back in, the
    // handlers are removed, the video is ready and it plays. A later load then starts nothing.
    RemoveHandlers();
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    if (ads && ads->IsRewardedReady()) {
        if (PopUpBallon* balloon = notAvailablePopUp.Get()) balloon->Hide();
        engine::Ref<PurchaseScreen> self = this;
        ads->ShowRewarded(
            [self] {
                if (self) self->OnRewardedFinished();
            },
            [self](bool finished) {
                if (self && self->onRewardedClosed) self->onRewardedClosed(finished);
            },
            [self] {
                if (self) self->OnRewardedFailedToShow();
            });
        return;
    }
    if (PopUpBallon* balloon = notAvailablePopUp.Get())
        balloon->Show(TranslationManager::TextOr("loading-rewarded", "Loading video..."), false);
    // The video starts by itself once one has loaded, as long as the offer is still open.
    AdsManagerScript::onRewardedLoaded.Subscribe(this, [this] { ShowRewardedAds(); });
    AdsManagerScript::onRewardedFailedToLoad.Subscribe(this, [this] { OnRewardedFailedToLoad(); });
    waiting_ = true;
}

void PurchaseScreen::OnRewardedFailedToLoad() {
    // Ends the wait, so a video that loads later does not start unasked. The panel stays open, and
    // another press tries again.
    RemoveHandlers();
    if (PopUpBallon* balloon = notAvailablePopUp.Get()) balloon->Show("Video not available at the moment D:", true);
}

void PurchaseScreen::OnRewardedFinished() {
    // Copied first: the reward may open the offer again and replace the callbacks.
    const auto reward = onRewardedFinished;
    // The category is copied for the same reason: a reward that opens a new offer would otherwise
    // have this video logged under the new name.
    const std::string category = purchaseCategory;
    if (reward) reward();
    AnalyticsManager::LogEvent("ads_" + category, 0);
    HidePanel();
}

void PurchaseScreen::OnRewardedFailedToShow() {
    // The callback runs from a copy, so it may replace the stored ones. The offer stays open, and
    // the player can retry or close it.
    if (const auto failed = onRewardedFailed) failed();
    if (PopUpBallon* balloon = notAvailablePopUp.Get())
        balloon->Show(TranslationManager::TextOr("not-available", "Not available right now"), true);
    RemoveHandlers();
}

void PurchaseScreen::OnCancel() {
    // Handlers go first, so a video that finishes loading cannot start once the offer is closed.
    // The panel is hidden before the callback runs, so a screen that the callback opens is not
    // hidden again by this cancel.
    RemoveHandlers();
    HidePanel();
    if (const auto cancel = onCancel) cancel();
}
