#pragma once
// The refill offer: one panel per scene that plays a rewarded video for the caller's reward. When
// no video is ready it waits for one to load and starts it by itself while the offer is still up.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/PopUpBallon.h"

class PurchaseScreen : public engine::Component {
public:
    // The registered offer panel, or null.
    static PurchaseScreen* instance;
    // The registered panel, else the first one in the scene, or null.
    static PurchaseScreen* Find();

    engine::Ref<CanvasGroupTransition> groupTransition;
    engine::Ref<engine::GameObject> holder; // the panel's screen; its name is the screen name
    engine::Ref<engine::Text> title;
    // What the offer brings: its picture and name (optional; left as they are when unset).
    engine::Ref<engine::Image> productIcon;
    engine::Ref<engine::Text> productName;
    engine::Ref<engine::Button> adsButton;
    engine::Ref<engine::Button> closeButton;
    engine::Ref<PopUpBallon> notAvailablePopUp;
    // Names the offer for analytics ("powerup_rotate").
    std::string purchaseCategory = "undefined";
    std::function<void()> onRewardedFinished;
    std::function<void()> onRewardedFailed;
    std::function<void(bool)> onRewardedClosed;
    std::function<void()> onCancel;

    // Opens the offer on the registered panel (or the first one in the scene). False when the
    // scene has none.
    static bool CallScreen(const std::string& titleText, const std::string& category,
                           std::function<void()> rewardedFinished, std::function<void()> rewardedFailed,
                           std::function<void(bool)> rewardedClosed, std::function<void()> cancel);

    // Shows what the open offer brings; a null sprite keeps the panel's own picture.
    void ShowProduct(std::shared_ptr<engine::Sprite> sprite, const std::string& name);

    void ShowRewardedAds();
    void OnCancel();
    void OnRewardedFailedToLoad();
    void OnRewardedFinished();
    void OnRewardedFailedToShow();

    // The switcher is showing the panel (or fading it in).
    bool Shown() const;
    // Handlers are waiting for a video to load.
    bool WaitingForVideo() const { return waiting_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void RemoveHandlers();
    // The panel leaves after a reward and after a close.
    void HidePanel();
    bool inert_ = false;
    bool waiting_ = false;
};
