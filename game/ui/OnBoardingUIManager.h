#pragma once
// The onboarding overlay that introduces the power-ups: one hint per board button, shown one at
// a time by the game controller when a power-up is granted for the first time.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "game/ui/Faders.h"
#include "game/ui/OnBoardingUIButton.h"

namespace Grainfall::UI {

class OnBoardingUIManager : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> me;
    engine::Ref<CanvasGroupFader> inGameUI;
    engine::Ref<OnBoardingUIButton> undo;
    engine::Ref<OnBoardingUIButton> destroy;
    engine::Ref<OnBoardingUIButton> rotate;
    engine::Ref<OnBoardingUIButton> swap;

    void ActivateUndo() { Activate(undo.Get()); }
    void ActivateDestroy() { Activate(destroy.Get()); }
    void ActivateRotate() { Activate(rotate.Get()); }
    void ActivateSwap() { Activate(swap.Get()); }
    void Activate(OnBoardingUIButton* button);

    // The hint being shown, or null.
    OnBoardingUIButton* ActiveButton() const;
    // The hint of this power-up, or null.
    OnBoardingUIButton* ButtonFor(PowerUp powerUp) const;
    // Shows the hint once no other hint is up and the game runs (a power-up granted before the
    // onboarding reached it, while a video's confirmation or the end screen is still open).
    void QueueHint(OnBoardingUIButton* button);
    bool HintQueued(const OnBoardingUIButton* button) const;
    // The game is left (for the menus, or it ended): the hint shown goes at once, so it covers
    // neither the menus nor the end screen, and comes back first when a game runs again.
    void PutAwayHint();

protected:
    void Start() override;
    void Update() override;

private:
    std::vector<engine::Ref<OnBoardingUIButton>> queued_;
};

} // namespace Grainfall::UI
