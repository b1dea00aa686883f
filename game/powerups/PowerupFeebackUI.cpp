#include "game/powerups/PowerupFeebackUI.h"

#include "game/core/GameManager.h"

namespace Grainfall::UI {

PowerupFeebackUI* PowerupFeebackUI::Instance = nullptr;

void PowerupFeebackUI::Awake() {
    Instance = this;
    // A choice waiting for its target never outlives its game.
    GameManager::onStartGame.Subscribe(this, [this] { EndStaleSelection(); });
    GameManager::onEndGame.Subscribe(this, [this](bool) { EndStaleSelection(); });
}

void PowerupFeebackUI::OnDestroy() {
    GameManager::onStartGame.Unsubscribe(this);
    GameManager::onEndGame.Unsubscribe(this);
    if (Instance == this) Instance = nullptr;
}

void PowerupFeebackUI::Update() {
    // The controller dropped the choice (the game was left): the panel and its blocks go with it.
    const GameManager* controller = GameManager::instance;
    if (shown_ != PowerUp::None && controller && controller->selectedPowerUp() == PowerUp::None) Hide();
}

void PowerupFeebackUI::EndStaleSelection() {
    const GameManager* controller = GameManager::instance;
    if (shown_ != PowerUp::None || setBlockPieceOff || (controller && controller->selectedPowerUp() != PowerUp::None))
        Hide();
}

void PowerupFeebackUI::Start() {
    PanelsOff();
    if (CanvasGroupFader* fader = me.Get()) fader->FadeOut(true);
}

void PowerupFeebackUI::PanelsOff() {
    for (const auto& panel : {swapUI, rotateUI, destroyUI})
        if (engine::GameObject* go = panel.Get()) go->SetActive(false);
}

void PowerupFeebackUI::Show(PowerUp powerUp) {
    engine::GameObject* panel = nullptr;
    switch (powerUp) {
    case PowerUp::Rotate: panel = rotateUI.Get(); break;
    case PowerUp::Swap: panel = swapUI.Get(); break;
    case PowerUp::Destroy:
        panel = destroyUI.Get();
        // Tray pieces stay put while the player chooses the block to destroy.
        if (GameManager* controller = GameManager::instance) {
            controller->BlockPieceInput(true);
            setBlockPieceOff = true;
        }
        break;
    case PowerUp::Undo: return;
    case PowerUp::None: break;
    }
    if (panel) {
        if (CanvasGroupFader* hud = InGameUI.Get()) hud->FadeOut();
        if (CanvasGroupFader* fader = me.Get()) fader->FadeIn();
        // Exactly one panel is on, even when another was showing.
        PanelsOff();
        panel->SetActive(true);
        shown_ = powerUp;
    }
    OnShow.Invoke();
}

void PowerupFeebackUI::Hide() {
    // Every use of a power-up hides the overlay, Undo's too; fading a hidden overlay out and the
    // interface in again would only make them blink.
    if (shown_ != PowerUp::None) {
        shown_ = PowerUp::None;
        engine::Ref<PowerupFeebackUI> self = this;
        if (CanvasGroupFader* fader = me.Get())
            fader->FadeOut(false, [self] {
                if (self && self->shown_ == PowerUp::None) self->PanelsOff();
            });
        else
            PanelsOff();
        if (CanvasGroupFader* hud = InGameUI.Get()) hud->FadeIn();
    }
    if (GameManager* controller = GameManager::instance) {
        controller->ResetActivePowerup();
        if (setBlockPieceOff) controller->BlockPieceInput(false);
    }
    setBlockPieceOff = false;
    OnHide.Invoke();
}

} // namespace Grainfall::UI
