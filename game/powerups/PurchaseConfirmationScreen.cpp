/*
 * Shows and hides a confirmation panel through a shared switcher that finds screens by object
 * name. The power-up variant registers itself in Instance so that the refill code can reach it,
 * and Set fills in its contents and the action of the back button. That action belongs to the
 * caller, for example resuming a paused game.
 */
#include "game/powerups/PurchaseConfirmationScreen.h"

#include "engine/core/GameObject.h"
#include "game/localization/TranslationManager.h"

PowerUpPurchaseConfirmationScreen* PowerUpPurchaseConfirmationScreen::Instance = nullptr;

void PurchaseConfirmationScreen::Show() {
    if (CanvasGroupTransition* switcher = groupTransition.Get()) switcher->ShowScreen(gameObject()->name);
}

void PurchaseConfirmationScreen::Hide() {
    if (CanvasGroupTransition* switcher = groupTransition.Get()) switcher->HideAll();
}

bool PurchaseConfirmationScreen::Shown() const {
    const CanvasGroupTransition* switcher = groupTransition.Get();
    const engine::CanvasGroup* target = switcher ? switcher->Target() : nullptr;
    // Names are compared, not objects, to match the way Show picks its screen.
    return target && target->gameObject()->name == gameObject()->name;
}

void PowerUpPurchaseConfirmationScreen::Awake() {
    Instance = this;
    if (engine::Button* button = backButton.Get()) button->onClick.Subscribe(this, [this] { OnBackButton(); });
}

void PowerUpPurchaseConfirmationScreen::OnDestroy() {
    // A panel created later may have taken over Instance, and its registration must survive this
    // one's end.
    if (Instance == this) Instance = nullptr;
    if (engine::Button* button = backButton.Get()) button->onClick.Unsubscribe(this);
}

void PowerUpPurchaseConfirmationScreen::OnBackButton() {
    // Callers may pass null for `back`, and calling an empty std::function throws.
    if (onBack) onBack();
}

void PowerUpPurchaseConfirmationScreen::Set(std::shared_ptr<engine::Sprite> iconSprite, const std::string& product,
                                            std::function<void()> back, const std::string& titleText) {
    if (engine::Text* text = title.Get())
        text->text = titleText.empty() ? Grainfall::TranslationManager::TextOr("purchase-complete", "Power-up added!")
                                       : titleText;
    if (engine::Image* image = icon.Get()) image->sprite = std::move(iconSprite);
    if (engine::Text* text = productName.Get()) text->text = product;
    onBack = std::move(back);
}
