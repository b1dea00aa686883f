#pragma once
// The power-up buttons of the interface panel (beside the board in a landscape window): each shows
// its stock, greys when empty or locked, pops when the count goes up, and expands while its power-up
// is selected while the other panel buttons fade out. They work on the same stock and controller
// events as the board buttons.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/events/Event.h"
#include "engine/math/Vector2.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/core/GameEnums.h"

class PopUpBallon;
class PowerUpPurchaseConfirmationScreen;

namespace Grainfall::UI {

class PowerUpButton : public engine::Component {
public:
    static inline engine::Event<PowerUpButton*> onOpenButton;
    static inline engine::Event<PowerUpButton*> onCloseButton;

    PowerUp powerUp = PowerUp::None;
    float transitionTime = 0.25f;
    float openWidth = 0;
    engine::Ref<engine::Text> numberText;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    // Where `center` goes when open, in the container's parent's space.
    engine::Ref<engine::RectTransform> positionOnOpen;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Animator> counterAnimator;
    engine::Ref<engine::RectTransform> expandableContainer;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::RectTransform> center;
    engine::Ref<PopUpBallon> popUpBallon;
    std::string balloonText;
    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmationScreen;
    engine::Ref<engine::Image> icon;
    bool locked = false;
    bool open = false;

    // f(t) = sqrt(1 - (t - 1)^2)
    static float EaseOutCirc(float t);

    void OnClick();
    void SetCount(int n);
    void SetLocked(bool value);
    void SetOpen(bool value, bool playSound);
    void Open() { SetOpen(true, true); }
    void Close() { SetOpen(false, true); }
    void SetVisible(bool visible);
    void OnSeeAds();
    void ResumeGame();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine OpenMovement();
    engine::Routine Fade(bool visible);
    // A point of the layout in the container's parent's space.
    std::optional<engine::Vector2> InParent(engine::RectTransform* r) const;
    // Where `center` stands closed and open; false without the layout's pieces.
    bool Ends(engine::Vector2& restPoint, engine::Vector2& openPoint);
    // The container `width` wide, moved so that `center` stands on `centre`.
    void PlaceContainer(float width, engine::Vector2 centre);
    // The end of the last movement and fade, at once.
    void SettleLook();
    int Stock() const;
    // The rest of a closed button: where its `center` stands (in the container's parent's space)
    // and how wide the container is.
    engine::Vector2 restCentre_;
    float restWidth_ = 0;
    bool restKnown_ = false;
    // Shown, or faded out while another panel button is open.
    bool visible_ = true;
    engine::RoutineHandle moving_, fading_;
    GameState stateBeforeOffer_ = GameState::Active;
};

} // namespace Grainfall::UI
