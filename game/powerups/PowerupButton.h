#pragma once
// A board power-up button: shows the stock on its 3D push button, chooses Rotate, Destroy or Swap,
// runs Undo at once, and opens the refill offer when the stock is empty.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/ui/Graphic.h"
#include "game/core/GameEnums.h"
#include "game/powerups/BoardButton.h"
#include "game/powerups/PurchaseConfirmationScreen.h"

namespace Grainfall::UI {

class PowerupButton : public engine::Component {
public:
    // Raised after a click that selected a power-up or ran Undo.
    static inline engine::Event<PowerUp> OnClickedPowerup;

    PowerUp powerUp = PowerUp::None;
    // The button it drives; the one on the same object when not set.
    engine::Ref<BoardButton> button;
    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmationScreen;
    std::shared_ptr<engine::Sprite> icon;

    void OnClick();
    void SetCount(int count);
    // The reward of a watched video: one more, and the confirmation.
    void OnSeeAds();
    void ResumeGame();

    // The stock of this button's power-up (0 for None).
    int Stock() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    void OpenOffer();
    engine::Ref<BoardButton> boundButton_;
    GameState stateBeforeOffer_ = GameState::Active;
    bool listeningToFeedback_ = false;
};

// "powerup_destroy" and the like: the analytics name of a power-up's offer.
std::string PurchaseCategory(PowerUp powerUp);
// The key of a power-up's display name ("power-up-destroy").
std::string PowerUpNameKey(PowerUp powerUp);
// A power-up's display name in the player's language ("Undo" when the table has none).
std::string PowerUpName(PowerUp powerUp);
// Opens the refill offer for a power-up: `reward` runs after a watched video, `cancel` when the
// offer is closed; the panel shows `icon` (null: its own picture) and the power-up's name. False
// when the scene has no offer.
bool OpenPowerUpOffer(PowerUp powerUp, std::shared_ptr<engine::Sprite> icon, std::function<void()> reward,
                      std::function<void()> cancel);

} // namespace Grainfall::UI
