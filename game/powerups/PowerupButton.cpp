/*
 * Turns a click on a board button into an immediate undo, a selection that waits for its target,
 * or a refill offer when the stock is empty. The number on the button follows the controller's add
 * and use events, not the click itself. An opened offer pauses the game, and its callbacks come
 * back through OnSeeAds or ResumeGame. The free functions at the top build the names and open the
 * offer, and PurchasePowerUpButton opens its offer through them too.
 */
#include "game/powerups/PowerupButton.h"

#include <cctype>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/localization/TranslationManager.h"
#include "game/powerups/PowerUpRefill.h"
#include "game/powerups/PowerupFeebackUI.h"
#include "game/powerups/PurchaseScreen.h"

namespace Grainfall::UI {

// PurchaseScreen puts "ads_" in front when it logs a watched video, so "powerup_destroy" is logged
// as "ads_powerup_destroy".
std::string PurchaseCategory(PowerUp powerUp) {
    std::string name(ToString(powerUp));
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "powerup_" + name;
}

std::string PowerUpNameKey(PowerUp powerUp) {
    std::string name(ToString(powerUp));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "power-up-" + name;
}

std::string PowerUpName(PowerUp powerUp) {
    return TranslationManager::TextOr(PowerUpNameKey(powerUp), std::string(ToString(powerUp)));
}

bool OpenPowerUpOffer(PowerUp powerUp, std::shared_ptr<engine::Sprite> icon, std::function<void()> reward,
                      std::function<void()> cancel) {
    // The two null callbacks are for a video that fails and one that closes, so the caller hears
    // only of the reward or the cancel.
    if (!PurchaseScreen::CallScreen(TranslationManager::TextOr("add-powerup", "Add a power-up"), PurchaseCategory(powerUp),
                                    std::move(reward), nullptr, nullptr, std::move(cancel)))
        return false;
    // The panel names the power-up the video refills.
    if (PurchaseScreen* screen = PurchaseScreen::Find())
        screen->ShowProduct(std::move(icon), PowerUpName(powerUp));
    return true;
}

int PowerupButton::Stock() const {
    if (powerUp == PowerUp::None) return 0;
    return GameStats::Instance().powerUps[static_cast<size_t>(powerUp)];
}

void PowerupButton::Awake() {
    if (!button) button = gameObject()->GetComponent<BoardButton>();
    if (BoardButton* b = button.Get()) {
        // Kept apart from `button`, so that OnDestroy unsubscribes from the button that was really
        // subscribed to, even if the public field has changed since.
        boundButton_ = b;
        b->onClick.Subscribe(this, [this] { OnClick(); });
    }
}

void PowerupButton::Start() {
    confirmationScreen = PowerUpPurchaseConfirmationScreen::Instance;
    // Hiding the overlay ends the Destroy highlight, whoever hid it.
    if (PowerupFeebackUI* feedback = PowerupFeebackUI::Instance) {
        listeningToFeedback_ = true;
        feedback->OnHide.Subscribe(this, [this] {
            if (powerUp != PowerUp::Destroy) return;
            if (GameManager* controller = GameManager::instance) controller->SetGridCellsState(PieceState::Reset);
        });
    }
}

void PowerupButton::OnEnable() {
    SetCount(Stock());
    // Nothing unsubscribes on disable, so a disabled button still follows its stock. Unsubscribing
    // first keeps a second enable from doubling the handlers.
    GameManager::onAddPowerUp.Unsubscribe(this);
    GameManager::onUsePowerUp.Unsubscribe(this);
    GameManager::onAddPowerUp.Subscribe(this, [this](PowerUp which, int stock) {
        if (which == powerUp) SetCount(stock);
    });
    GameManager::onUsePowerUp.Subscribe(this, [this](PowerUp which) {
        if (which != powerUp) return;
        // The use event carries no count, unlike the add event, so the stock is read again.
        SetCount(Stock());
        if (PowerupFeebackUI* feedback = PowerupFeebackUI::Instance) feedback->Hide();
    });
}

void PowerupButton::OnDestroy() {
    GameManager::onAddPowerUp.Unsubscribe(this);
    GameManager::onUsePowerUp.Unsubscribe(this);
    if (BoardButton* b = boundButton_.Get()) b->onClick.Unsubscribe(this);
    if (listeningToFeedback_)
        if (PowerupFeebackUI* feedback = PowerupFeebackUI::Instance) feedback->OnHide.Unsubscribe(this);
}

void PowerupButton::SetCount(int count) {
    if (BoardButton* b = button.Get()) b->SetPowerupCount(count);
}

void PowerupButton::OnClick() {
    GameStats& stats = GameStats::Instance();
    // An open offer leaves the state at Paused, so a second click cannot open another one or
    // overwrite stateBeforeOffer_.
    if (stats.gameState == GameState::Paused || stats.gameState == GameState::Tutorial) return;
    if (Stock() < 1) {
        OpenOffer();
        return;
    }
    GameManager* controller = GameManager::instance;
    if (!controller) {
        engine::Log::Warning("PowerupButton: no game controller to use " + std::string(ToString(powerUp)) + " with", this);
        return;
    }
    if (powerUp == PowerUp::Undo) {
        controller->UndoMove(true);
    } else {
        // One choice at a time: while another power-up waits for its target the click ends here,
        // without raising OnClickedPowerup. Undo takes the other branch and is not held back by a
        // waiting choice.
        if (controller->selectedPowerUp() != PowerUp::None) return;
        controller->selectedPowerUp(powerUp);
        if (PowerupFeebackUI* feedback = PowerupFeebackUI::Instance) feedback->Show(powerUp);
        // Every block wobbles while the player picks the one to destroy.
        if (powerUp == PowerUp::Destroy) controller->SetGridCellsState(PieceState::Highlighted);
    }
    OnClickedPowerup.Invoke(powerUp);
}

void PowerupButton::OpenOffer() {
    engine::Ref<PowerupButton> self = this;
    const bool opened = OpenPowerUpOffer(
        powerUp, icon,
        [self] {
            if (self) self->OnSeeAds();
        },
        [self] {
            if (self) self->ResumeGame();
        });
    // Without an offer to leave, pausing would leave the game stuck.
    if (!opened) {
        engine::Log::Warning("PowerupButton: no purchase screen in the scene", this);
        return;
    }
    // Example: a click in Active stores Active here and then sets Paused. After the video, the
    // refill is saved under Active, Paused is put back, and ResumeGame sets Active once the
    // confirmation's back button is pressed.
    stateBeforeOffer_ = GameStats::Instance().gameState;
    GameStats::Instance().gameState = GameState::Paused;
}

void PowerupButton::OnSeeAds() {
    engine::Ref<PowerupButton> self = this;
    // The game stays paused while the confirmation is up, because ResumeGame is handed over as its
    // back action instead of being called here.
    GrantPowerUpRefill(powerUp, stateBeforeOffer_, confirmationScreen.Get(), icon, [self] {
        if (self) self->ResumeGame();
    });
}

void PowerupButton::ResumeGame() { GameStats::Instance().gameState = GameState::Active; }

} // namespace Grainfall::UI
