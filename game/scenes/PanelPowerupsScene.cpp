// The panel power-up buttons: in a landscape window the interface has room beside the board, and a
// column of expanding power-up buttons stands there at the right edge, next to the board buttons
// (same stock, same controller events). A portrait screen keeps only the board buttons.
#include <array>
#include <string>

#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Sprites.h"
#include "game/localization/TextTranslation.h"
#include "game/powerups/PanelPowerUpButton.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/themes/ThemeChangers.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/PopUpBallon.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

// Shows its panel only while the window is wider than tall enough for a column beside the board.
class LandscapeOnly : public engine::Component {
public:
    Ref<GameObject> panel;
    static constexpr float kMinAspect = 1.25f;

protected:
    void Update() override {
        const bool wide = static_cast<float>(engine::Screen::width()) >=
                          kMinAspect * static_cast<float>(engine::Screen::height());
        if (GameObject* p = panel.Get(); p && p->activeSelf() != wide) p->SetActive(wide);
    }
};

struct PanelLook {
    PowerUp powerUp;
    engine::IconKind icon;
};
constexpr std::array<PanelLook, 4> kPanel{{
    {PowerUp::Rotate, engine::IconKind::Rotate},
    {PowerUp::Destroy, engine::IconKind::Bomb},
    {PowerUp::Swap, engine::IconKind::Swap},
    {PowerUp::Undo, engine::IconKind::Undo},
}};

// One power-up's button in the panel, `i` places from the top: an icon and a count, and the name
// once it widens open.
UI::PowerUpButton* BuildPanelButton(GameObject* panel, const PanelLook& look, size_t i, GameObject* openAt,
                                    PopUpBallon* balloon) {
    const std::string name(ToString(look.powerUp));
    GameObject* go = Box(panel->transform(), name + " Panel Button", Vector2(0.5f, 1),
                         Vector2(0, -40 - static_cast<float>(i) * 280), Vector2(220, 220));
    auto* group = go->AddComponent<engine::CanvasGroup>();
    GameObject* container =
        Box(go->transform(), "Container", Vector2(1, 0.5f), Vector2(0, 0), Vector2(220, 220));
    auto* body = container->AddComponent<engine::Image>();
    body->color = Palette::kButton;
    body->sprite = engine::Sprites::RoundedRect(40);
    body->type = engine::Image::Type::Sliced;
    auto* clickable = container->AddComponent<engine::Button>();
    auto* changer = container->AddComponent<Themes::ThemeChanger2D>();
    changer->graphics = body;
    changer->type = Themes::ThemeChanger2D::ObjectType::PowerupUI;
    GameObject* mid =
        Box(container->transform(), "Center", Vector2(1, 0.5f), Vector2(-110, 0), Vector2(1, 1));
    GameObject* iconObject =
        Box(container->transform(), "Icon", Vector2(1, 0.5f), Vector2(-40, 10), Vector2(140, 140));
    auto* icon = iconObject->AddComponent<engine::Image>();
    icon->sprite = engine::Sprites::Icon(look.icon);
    icon->color = Palette::kButtonText;
    icon->raycastTarget = false;
    GameObject* nameBox =
        Box(container->transform(), "Name", Vector2(0, 0.5f), Vector2(30, 0), Vector2(200, 100));
    engine::Text* label = TranslatedLabel(nameBox->transform(), "Text", name, 48,
                                          "power-up-" + std::string(name == "Rotate"    ? "rotate"
                                                                    : name == "Destroy" ? "destroy"
                                                                    : name == "Swap"    ? "swap"
                                                                                        : "undo"));
    label->color = Palette::kButtonText;
    label->bestFit = true;
    label->bestFitMinSize = 26;
    GameObject* countBox =
        Box(container->transform(), "Count", Vector2(1, 0), Vector2(-14, 14), Vector2(80, 64));
    engine::Text* count = Label(countBox->transform(), "Text", "0", 48);
    count->color = Palette::kButtonText;
    count->bold = true;
    // A power-up not introduced yet keeps its stored -1 as its number; the player sees a lock
    // there instead, as on the board's buttons.
    GameObject* lockBox =
        Box(container->transform(), "Lock", Vector2(1, 0), Vector2(-22, 14), Vector2(64, 64));
    auto* lock = lockBox->AddComponent<engine::Image>();
    lock->sprite = engine::Sprites::Icon(engine::IconKind::Lock);
    lock->color = Palette::kButtonText;
    lock->raycastTarget = false;
    lockBox->SetActive(false);

    auto* animator = go->AddComponent<engine::Animator>();
    animator->openEffect = false; // the button shows "Open" by widening, not by fading in
    // The name has room only in the widened button.
    nameBox->SetActive(false);
    Ref<GameObject> nameRef = nameBox;
    animator->OnBool("Open", [nameRef](bool on) {
        if (nameRef) nameRef->SetActive(on);
    });
    // The count's own object stays on: its pop animation runs there.
    Ref<GameObject> numberRef = count->gameObject();
    Ref<GameObject> lockRef = lockBox;
    animator->OnBool("Locked", [numberRef, lockRef](bool on) {
        if (numberRef) numberRef->SetActive(!on);
        if (lockRef) lockRef->SetActive(on);
    });
    auto* button = go->AddComponent<UI::PowerUpButton>();
    button->powerUp = look.powerUp;
    button->numberText = count;
    button->canvasGroup = group;
    button->positionOnOpen = engine::ui::RectOf(openAt);
    button->animator = animator;
    button->counterAnimator = countBox->AddComponent<engine::Animator>();
    button->expandableContainer = engine::ui::RectOf(container);
    button->button = clickable;
    button->center = engine::ui::RectOf(mid);
    button->openWidth = 560;
    button->popUpBallon = balloon;
    // Empty: the balloon keeps its own translated text (the language is not chosen yet while the
    // scene is built, so a text looked up here would stay English).
    button->balloonText.clear();
    button->icon = icon;
    return button;
}

} // namespace

void BuildPanelPowerups(GameSceneParts& parts) {
    GameObject* holder = engine::ui::CreateObject("Panel Power-ups", parts.hud->transform());
    engine::ui::RectOf(holder)->Stretch();
    GameObject* panel = Box(holder->transform(), "Power-up Panel", Vector2(1, 0.5f), Vector2(-40, 0), Vector2(240, 1120));

    // The balloon for a power-up the game has not introduced yet.
    GameObject* balloonBox = Box(panel->transform(), "Balloon", Vector2(1, 0.5f), Vector2(-260, 0), Vector2(520, 200));
    PopUpBallon* balloon = BuildBalloon(balloonBox, "Balloon Message", 40);
    balloon->text->text = "You will meet this power-up in a coming game";
    AddTranslation(balloon->text.Get(), "powerup-not-yet");
    balloon->text->bestFit = true;
    balloon->text->bestFitMinSize = 24;

    // An open button slides to the panel's top and widens towards the board.
    GameObject* openAt = Box(panel->transform(), "Open Position", Vector2(0.5f, 1), Vector2(-90, -90), Vector2(1, 1));

    std::array<Ref<UI::PowerUpButton>, 4> buttons;
    for (size_t i = 0; i < kPanel.size(); ++i)
        buttons[i] = BuildPanelButton(panel, kPanel[i], i, openAt, balloon);
    auto* gate = holder->AddComponent<LandscapeOnly>();
    gate->panel = panel;
    panel->SetActive(false);

    engine::ObservableState::Register("panelPowerups", [buttons]() -> nlohmann::json {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& ref : buttons) {
            const UI::PowerUpButton* b = ref.Get();
            if (!b) continue;
            list.push_back({{"powerUp", std::string(ToString(b->powerUp))},
                            {"open", b->open},
                            {"locked", b->locked},
                            {"count", b->numberText ? b->numberText->text : std::string()},
                            // What stands in the count's place: the number, or the lock.
                            {"mark", b->numberText && !b->numberText->gameObject()->activeSelf() ? "lock" : "count"},
                            {"alpha", b->canvasGroup ? b->canvasGroup->alpha : 1.0f},
                            {"pixel", ShownCentre(b->expandableContainer.Get())}});
        }
        return nlohmann::json{{"buttons", list}};
    });
}
} // namespace Grainfall
