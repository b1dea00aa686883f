#pragma once
// The panel that confirms a reward: the power-up's icon, what was granted and a back button.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/CanvasGroupTransition.h"

class PurchaseConfirmationScreen : public engine::Component {
public:
    engine::Ref<CanvasGroupTransition> groupTransition;

    // Shows the screen named like this component's object.
    void Show();
    void Hide();
    // The switcher is showing this panel (or fading it in).
    bool Shown() const;
};

class PowerUpPurchaseConfirmationScreen : public PurchaseConfirmationScreen {
public:
    // The panel created last, or null.
    static PowerUpPurchaseConfirmationScreen* Instance;

    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Text> productName;
    engine::Ref<engine::Button> backButton;
    std::function<void()> onBack;

    // Without a title the panel says "purchase-complete".
    void Set(std::shared_ptr<engine::Sprite> iconSprite, const std::string& product, std::function<void()> back,
             const std::string& titleText = {});
    void OnBackButton();

protected:
    void Awake() override;
    void OnDestroy() override;
};
