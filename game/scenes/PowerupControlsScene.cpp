// The power-up controls: board buttons, feedback overlay, refill offer.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ObservableState.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Screen.h"
#include "engine/render/Mesh.h"
#include "engine/ui/UI.h"
#include "game/audio/Haptics.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "game/localization/TextTranslation.h"
#include "game/powerups/BoardButton.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PowerupFeebackUI.h"
#include "game/powerups/PurchaseConfirmationScreen.h"
#include "game/notifications/NotificationsRewardsManager.h"
#include "game/powerups/PurchaseScreen.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/Faders.h"
#include "game/ui/PopUpBallon.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

// Centre-to-centre distance in world units. It has to stay above the 0.64 width of a touch area
// (kBodySize + 0.1), or neighbouring buttons would claim the same touch; now 0.36 stays free
// between them.
constexpr float kButtonSpacing = 1.0f;
constexpr float kBodySize = 0.54f;
constexpr float kBodyDepth = 0.2f;
// How far a button's body sinks along its own z when it is empty. The socket's depth, the button's
// own decend and the place of a faded icon all derive from it, so change it here and nowhere else.
constexpr float kDecend = 0.5f;
// Tipped back a little so that a press, which moves the body along its own z, shows on the
// orthographic view as a small drop into its socket.
constexpr float kButtonTilt = -20.0f;
constexpr int kOfferSortingOrder = 50;

// Where the lock sits from the icon's centre, in canvas units.
const Vector2 kLockOffset{38, 38};

struct ButtonLook {
    PowerUp powerUp;
    engine::IconKind icon;
};
// The order here is the order on screen, left to right, and BuildBadges pairs its entries by index
// with the buttons made from this table. Positions come from the table's size, so a new entry
// recentres the row by itself.
constexpr std::array<ButtonLook, 4> kButtons{{
    {PowerUp::Rotate, engine::IconKind::Rotate},
    {PowerUp::Destroy, engine::IconKind::Bomb},
    {PowerUp::Swap, engine::IconKind::Swap},
    {PowerUp::Undo, engine::IconKind::Undo},
}};

// Keeps each board button's icon, count and lock over the button as the camera frames the board:
// the interface is drawn on the screen, the buttons stand in the world.
class BoardButtonBadges : public engine::Component {
public:
    // Ties one button in the world to its widgets on the canvas. The widgets are not children of
    // the button, so nothing hides or moves them along with it; Place does both by hand.
    struct Badge {
        engine::Ref<UI::BoardButton> button;
        engine::Ref<engine::RectTransform> icon;
        engine::Ref<engine::Image> iconImage;
        engine::Ref<engine::GameObject> countBadge; // shown with the number
        engine::Ref<engine::RectTransform> lock;
    };
    std::vector<Badge> badges;
    // Needed for its scale factor, which turns screen pixels into canvas units. While it is empty,
    // Place does nothing.
    engine::Ref<engine::Canvas> canvas;

protected:
    void LateUpdate() override { Place(); }
    // Placing on enable too means the badges need not wait for the next late update to stand over
    // their buttons.
    void OnEnable() override { Place(); }

private:
    // Projects a point on each button's face to the screen and moves that button's icon and lock
    // there. Works only for widgets anchored at the bottom left corner of a parent that fills the
    // canvas, as BuildBadges makes them, because the projected point is used directly as the
    // anchored position.
    void Place() {
        const engine::Camera* camera = engine::Camera::main();
        const engine::Canvas* root = canvas.Get();
        if (!camera || !root) return;
        // A scale factor of zero or less is replaced by 1, which keeps the divisions below from
        // producing infinite positions.
        const float scale = root->scaleFactor() > 0 ? root->scaleFactor() : 1.0f;
        for (const Badge& badge : badges) {
            UI::BoardButton* button = badge.button.Get();
            if (!button) continue;
            // Follows the whole parent chain, so hiding the button row takes the icons and locks
            // away as well.
            const bool shown = button->gameObject()->activeInHierarchy();
            // The icon rides on the body's face; an empty button shows it faded in its socket,
            // with the lock beside it.
            Vector3 face = button->transform()->TransformPoint(Vector3(0, 0, kBodyDepth / 2 - button->decend));
            // An active button uses the body's own transform, so the icon moves with a press.
            // Otherwise the point is reckoned from the root, which does not sink: 0.1 - 0.5 =
            // -0.4, the front face of a body that has gone down by kDecend.
            if (const engine::MeshRenderer* body = button->meshRenderer.Get(); body && button->Active)
                face = body->transform()->TransformPoint(Vector3(0, 0, kBodyDepth / 2));
            const Vector3 onScreen = camera->WorldToScreenPoint(face);
            if (engine::RectTransform* icon = badge.icon.Get()) {
                // The state is compared first so that SetActive runs only on a change and not on
                // every frame.
                if (icon->gameObject()->activeSelf() != shown) icon->gameObject()->SetActive(shown);
                // Pixels to canvas units: at a scale of 1.5 a face at pixel (540, 300) puts the
                // icon at (360, 200), and the lock below at (398, 238). The lock's offset is added
                // after the division, so it keeps its size relative to the icon on every screen.
                icon->anchoredPosition(Vector2(onScreen.x, onScreen.y) / scale);
            }
            if (engine::Image* image = badge.iconImage.Get())
                image->color = button->Active ? Palette::kIcon : Palette::WithAlpha(Palette::kTitle, 0.45f);
            // The number shows only while the button is active. The badge is a child of the icon,
            // so it also vanishes with a hidden button even though its own flag stays set.
            if (GameObject* count = badge.countBadge.Get(); count && count->activeSelf() != button->Active)
                count->SetActive(button->Active);
            if (engine::RectTransform* lock = badge.lock.Get()) {
                if (lock->gameObject()->activeSelf() != shown) lock->gameObject()->SetActive(shown);
                lock->anchoredPosition(Vector2(onScreen.x, onScreen.y) / scale + kLockOffset);
            }
        }
    }
};

// An image drawn sliced when its sprite has borders, touchable or not.
engine::Image* AddWidgetImage(GameObject* go, std::shared_ptr<engine::Sprite> sprite, const Color& color,
                              bool raycastTarget) {
    auto* image = go->AddComponent<engine::Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    image->raycastTarget = raycastTarget;
    // The type is decided once, from the sprite given here. An image created without a sprite
    // keeps its default type, and one assigned later does not change that.
    if (image->sprite && !image->sprite->border.IsZero()) image->type = engine::Image::Type::Sliced;
    return image;
}

// Makes a full-size object that carries the transition. The screens are built beneath it, and
// CollectScreens is called on it once they exist.
CanvasGroupTransition* Switcher(Transform* parent, const std::string& name) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    return go->AddComponent<CanvasGroupTransition>();
}

// A rounded background that is not a touch target itself. Where touches must not reach what lies
// behind, something else has to catch them, as the veil in DimmedPanel does.
GameObject* Panel(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                  const Color& color) {
    GameObject* go = Box(parent, name, anchor, position, size);
    AddWidgetImage(go, engine::Sprites::RoundedRect(28), color, false);
    return go;
}

// Builds one button as a fixed root with a socket and a movable body beneath it. The root holds
// the touch area and both button components, so the area keeps its place when the body sinks. The
// count, lock and refill graphics are not set here; BuildBadges fills them in later.
UI::BoardButton* BuildBoardButton(Transform* row, const ButtonLook& look, float x) {
    const std::string name(ToString(look.powerUp));
    GameObject* root = GameObject::Create(name + " Button", row);
    root->layer = PowerupButtonLayer;
    root->transform()->localPosition(Vector3(x, 0, 0));
    // Its own z points back at the camera, so sinking (towards lower z) goes into the board.
    root->transform()->localRotation(engine::Quaternion::Euler(kButtonTilt, 180, 0));
    auto* area = root->AddComponent<engine::BoxCollider>();
    area->size = Vector3(kBodySize + 0.1f, kBodySize + 0.1f, 0.6f);
    area->isTrigger = true;

    GameObject* socket = GameObject::Create("Socket", root->transform());
    // Just behind the body once it has sunk.
    socket->transform()->localPosition(Vector3(0, 0, -(kDecend + kBodyDepth / 2 + 0.04f)));
    AddMesh(socket, engine::Mesh::Slab(Vector3(kBodySize + 0.12f, kBodySize + 0.12f, 0.06f)),
            Palette::kSocket, "Power-up Socket");

    GameObject* body = GameObject::Create("Body", root->transform());
    engine::MeshRenderer* renderer =
        AddMesh(body, engine::Mesh::Slab(Vector3(kBodySize, kBodySize, kBodyDepth)), Palette::kButton,
                "Power-up Button");

    auto* button = root->AddComponent<UI::BoardButton>();
    button->meshRenderer = renderer;
    button->decend = kDecend;
    button->collider = area;
    // A press clicks and taps like every interface button.
    button->onClick.Subscribe(button, [] {
        SFX::Play(kButtonClickSound);
        Haptics::Vibrate(engine::HapticType::LightImpact);
    });
    // BoardButton handles the look and the press, PowerupButton says which power-up it stands for.
    // Both sit on the same root, which lets BuildBoardButtonRow fetch the second one from the
    // first.
    auto* powerupButton = root->AddComponent<UI::PowerupButton>();
    powerupButton->powerUp = look.powerUp;
    powerupButton->button = button;
    powerupButton->icon = engine::Sprites::Icon(look.icon);
    return button;
}

// The hint and the Cancel button of one power-up, where the score stands while it is hidden.
GameObject* BuildFeedbackPanel(Transform* overlay, const std::string& name, const std::string& hint,
                               const std::string& hintKey, UI::PowerupFeebackUI* feedback) {
    GameObject* panel =
        Panel(overlay, name, Vector2(0.5f, 1), Vector2(0, -30), Vector2(1000, 300), Palette::kPanel);
    GameObject* hintBox = Box(panel->transform(), "Hint", Vector2(0.5f, 1), Vector2(0, -20), Vector2(940, 140));
    TranslatedLabel(hintBox->transform(), "Text", hint, 50, hintKey)->color = Palette::kTitle;
    // The click handler outlives this call, so it keeps a Ref and tests it on each press instead
    // of holding the raw pointer.
    engine::Ref<UI::PowerupFeebackUI> ref = feedback;
    engine::Button* cancel = TranslatedButton(panel->transform(), "Cancel Button", "Cancel", "cancel", Vector2(0.5f, 0),
                                              Vector2(0, 24), Vector2(380, 110), [ref] {
                                                  if (ref) ref->Hide();
                                              });
    // The phone's back key cancels the chosen power-up too.
    cancel->gameObject()->AddComponent<ClickOnBackPress>();
    return panel;
}

// Turns a screen point, whose y grows upwards, into a window pixel, whose y grows downwards, as a
// two-element array. On a screen 1920 high, (540, 100) becomes [540, 1820].
nlohmann::json WindowPixel(const engine::Vector2& screen) {
    return {screen.x, static_cast<float>(engine::Screen::height()) - screen.y};
}

// Gives null without a main camera, so a reader of the state must expect either null or a pair.
nlohmann::json WorldPixel(const Vector3& world) {
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return nullptr;
    const Vector3 screen = camera->WorldToScreenPoint(world);
    return WindowPixel(Vector2(screen.x, screen.y));
}

// Gives the centre of a button, or null when the button is missing, hidden by any parent, or not
// laid out by a RectTransform. Being active in the hierarchy says nothing about a faded group,
// which is why Snapshot also asks Shown() for the offer and the confirmation.
nlohmann::json ButtonPixel(const engine::Button* button) {
    if (!button || !button->gameObject()->activeInHierarchy()) return nullptr;
    const auto* rect = dynamic_cast<const engine::RectTransform*>(button->transform());
    if (!rect) return nullptr;
    return WindowPixel(rect->screenRect().center());
}

// The objects the state report reads. They are held as Refs, and each is tested before use because
// the report runs long after the scene is built; an empty one yields a neutral value instead of an
// error.
struct Observed {
    std::vector<engine::Ref<UI::PowerupButton>> buttons;
    engine::Ref<UI::PowerupFeebackUI> feedback;
    std::vector<engine::Ref<engine::Button>> cancelButtons;
    engine::Ref<PurchaseScreen> offer;
    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmation;
    engine::Ref<PopUpBallon> balloon;
};

// What the button shows beside its icon: its count, the refill plus or the lock.
std::string Mark(const UI::BoardButton& button) {
    const auto on = [](const engine::Graphic* g) { return g && g->enabled(); };
    if (on(button.countText.Get())) return "count";
    if (on(button.refillIcon.Get())) return "refill";
    if (on(button.lockIcon.Get())) return "lock";
    return "none";
}

// Builds the "powerups" state from the live objects on each call and keeps nothing between calls.
// Positions are window pixels with y downwards.
nlohmann::json Snapshot(const Observed& seen) {
    // Layout comes first, since the button rectangles read below could otherwise still be those
    // from before the latest change.
    engine::Canvas::LayoutAll();
    nlohmann::json j;
    nlohmann::json buttons = nlohmann::json::array();
    for (const auto& ref : seen.buttons) {
        const UI::PowerupButton* powerupButton = ref.Get();
        const UI::BoardButton* button = powerupButton ? powerupButton->button.Get() : nullptr;
        // Missing buttons are skipped without leaving a gap, so look entries up by their "powerUp"
        // and not by index.
        if (!button) continue;
        buttons.push_back({{"powerUp", ToString(powerupButton->powerUp)},
                           {"count", button->PowerupLeft},
                           {"active", button->Active},
                           {"moving", button->Moving},
                           {"z", button->BodyZ()},
                           {"restZ", button->initialZPos},
                           {"pixel", WorldPixel(button->transform()->position())},
                         {"mark", Mark(*button)}});
    }
    j["buttons"] = buttons;
    const GameManager* controller = GameManager::instance;
    j["selectedPowerUp"] = controller ? ToString(controller->selectedPowerUp()) : ToString(PowerUp::None);
    j["blockPieceInput"] = controller ? controller->BlockPieceInput() : false;
    const UI::PowerupFeebackUI* feedback = seen.feedback.Get();
    j["feedbackPanel"] = ToString(feedback ? feedback->Shown() : PowerUp::None);
    nlohmann::json cancel = nullptr;
    // Panels that are inactive give null and are passed over, which leaves the Cancel button of
    // the active one. Should several be active, the last in the list is reported.
    for (const auto& button : seen.cancelButtons)
        if (nlohmann::json at = ButtonPixel(button.Get()); !at.is_null()) cancel = at;
    j["feedbackCancelPixel"] = cancel;
    const PurchaseScreen* offer = seen.offer.Get();
    j["offerShown"] = offer ? offer->Shown() : false;
    // The category and the texts are reported even while the offer is hidden, so they may belong
    // to an earlier showing; read them together with "offerShown". The pixels below are null
    // unless it is shown.
    j["offerCategory"] = offer ? offer->purchaseCategory : "";
    j["offerWaitingForVideo"] = offer ? offer->WaitingForVideo() : false;
    j["offerTitle"] = offer && offer->title ? offer->title->text : "";
    j["offerProduct"] = offer && offer->productName ? offer->productName->text : "";
    const bool offerShown = offer && offer->Shown();
    j["offerAdsPixel"] = offerShown ? ButtonPixel(offer->adsButton.Get()) : nullptr;
    j["offerClosePixel"] = offerShown ? ButtonPixel(offer->closeButton.Get()) : nullptr;
    const PopUpBallon* balloon = seen.balloon.Get();
    // The balloon's text counts only while this very balloon is the active pop-up; otherwise an
    // old message would still be reported after it had gone.
    j["offerMessage"] = balloon && PopUpBallon::activePopUp == balloon && balloon->text ? balloon->text->text : "";
    const PowerUpPurchaseConfirmationScreen* confirmation = seen.confirmation.Get();
    const bool confirmationShown = confirmation && confirmation->Shown();
    j["confirmationShown"] = confirmationShown;
    j["confirmationTitle"] = confirmation && confirmation->title ? confirmation->title->text : "";
    j["confirmationProduct"] = confirmation && confirmation->productName ? confirmation->productName->text : "";
    j["confirmationBackPixel"] = confirmationShown ? ButtonPixel(confirmation->backButton.Get()) : nullptr;
    return j;
}

// Board buttons: a row in the world between the board and the tray.
std::vector<UI::BoardButton*> BuildBoardButtonRow(GameSceneParts& parts, Observed& seen) {
    GameObject* row = GameObject::Create("Power-up Buttons", parts.world ? parts.world->transform() : nullptr);
    row->transform()->position(Vector3(0, PowerupButtonsY, 0));
    std::vector<UI::BoardButton*> boardButtons;
    for (size_t i = 0; i < kButtons.size(); ++i) {
        // Centres the row on x = 0: four buttons stand at -1.5, -0.5, 0.5 and 1.5. The index is
        // cast before the subtraction, because the result is negative for the left half and an
        // unsigned type would wrap round.
        const float x = (static_cast<float>(i) - static_cast<float>(kButtons.size() - 1) / 2) * kButtonSpacing;
        UI::BoardButton* button = BuildBoardButton(row->transform(), kButtons[i], x);
        boardButtons.push_back(button);
        parts.powerupButtons[static_cast<size_t>(kButtons[i].powerUp)] = button->transform();
        seen.buttons.emplace_back(button->gameObject()->GetComponent<UI::PowerupButton>());
    }
    parts.powerupButtonRow = row;
    // A mask has one bit per layer, so the layer number is shifted into place. It must name the
    // same layer that BuildBoardButton gives the roots.
    if (parts.input) parts.input->PowerupButtonMask = 1 << PowerupButtonLayer;
    return boardButtons;
}

// The buttons' icons, counts and locks, drawn on the in-game screen under the HUD.
void BuildBadges(GameSceneParts& parts, const std::vector<UI::BoardButton*>& boardButtons) {
    GameObject* badgesObject = engine::ui::CreateObject("Power-up Badges", parts.inGame->transform());
    engine::ui::RectOf(badgesObject)->Stretch();
    // First among its siblings means drawn first, so the rest of the in-game screen lies over the
    // badges.
    badgesObject->transform()->SetSiblingIndex(0);
    auto* badges = badgesObject->AddComponent<BoardButtonBadges>();
    badges->canvas = parts.canvas;
    for (size_t i = 0; i < boardButtons.size(); ++i) {
        UI::BoardButton* button = boardButtons[i];
        const std::string name(ToString(kButtons[i].powerUp));
        // Anchored at the bottom left with a central pivot, which is what Place relies on: the
        // anchored position is then the icon's centre measured from the screen's corner.
        GameObject* icon =
            Box(badgesObject->transform(), name + " Icon", Vector2(0, 0), Vector2(0, 0), Vector2(80, 80));
        engine::ui::RectOf(icon)->pivot(Vector2(0.5f, 0.5f));
        engine::Image* iconImage =
            AddWidgetImage(icon, engine::Sprites::Icon(kButtons[i].icon), Palette::kIcon, false);
        // A child of the icon, so it needs no placing of its own. Its centre lies 40 + 30 = 70
        // units right of and above the icon's centre.
        GameObject* countBadge =
            Box(icon->transform(), "Count", Vector2(1, 1), Vector2(30, 30), Vector2(64, 64));
        engine::ui::RectOf(countBadge)->pivot(Vector2(0.5f, 0.5f));
        AddWidgetImage(countBadge, engine::Sprites::Circle(), Palette::kBadge, false);
        engine::Text* count = Label(countBadge->transform(), "Text", "0", 36);
        count->bold = true;
        count->wrap = false;
        count->bestFit = true;
        count->bestFitMinSize = 12;
        count->color = Color(1, 1, 1, 1);
        GameObject* lock =
            Box(badgesObject->transform(), name + " Lock", Vector2(0, 0), Vector2(0, 0), Vector2(58, 58));
        engine::ui::RectOf(lock)->pivot(Vector2(0.5f, 0.5f));
        engine::Image* lockImage =
            AddWidgetImage(lock, engine::Sprites::Icon(engine::IconKind::Lock), Palette::kTitle, false);
        // An empty stock is not locked: a bright plus in the lock's place says a video refills it.
        GameObject* refill =
            Box(lock->transform(), "Refill", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(66, 66));
        engine::ui::RectOf(refill)->pivot(Vector2(0.5f, 0.5f));
        engine::Image* refillImage =
            AddWidgetImage(refill, engine::Sprites::Icon(engine::IconKind::Plus), Palette::kRefill, false);
        parts.badgeIcons[static_cast<size_t>(kButtons[i].powerUp)] = icon->transform();
        button->countText = count;
        button->lockIcon = lockImage;
        button->refillIcon = refillImage;
        badges->badges.push_back(
            {button, engine::ui::RectOf(icon), iconImage, countBadge, engine::ui::RectOf(lock)});
    }
}

// The feedback overlay takes the HUD's place while a power-up waits for its target.
void BuildFeedbackOverlay(const GameSceneParts& parts, Observed& seen) {
    GameObject* overlay = engine::ui::CreateObject("Power-up Feedback", parts.inGame->transform());
    engine::ui::RectOf(overlay)->Stretch();
    auto* group = overlay->AddComponent<engine::CanvasGroup>();
    // Starts invisible and deaf to touches. The overlay spans the whole in-game screen, and a
    // group that still blocked raycasts could take touches meant for what lies under it.
    group->alpha = 0;
    group->interactable = false;
    group->blocksRaycasts = false;
    auto* fader = overlay->AddComponent<UI::CanvasGroupFader>();
    fader->group = group;
    fader->fadeDuration = 0.25f;
    auto* feedback = overlay->AddComponent<UI::PowerupFeebackUI>();
    feedback->me = fader;
    feedback->InGameUI = parts.hudFader;
    GameObject* rotate =
        BuildFeedbackPanel(overlay->transform(), "Rotate Panel", "Tap a piece in the tray to turn it",
                           "powerup-hint-rotate", feedback);
    GameObject* destroy =
        BuildFeedbackPanel(overlay->transform(), "Destroy Panel", "Tap a block on the board to destroy it",
                           "powerup-hint-destroy", feedback);
    GameObject* swap =
        BuildFeedbackPanel(overlay->transform(), "Swap Panel",
                           "Tap a piece in the tray to swap it for another", "powerup-hint-swap", feedback);
    feedback->rotateUI = rotate;
    feedback->destroyUI = destroy;
    feedback->swapUI = swap;
    seen.feedback = feedback;
    for (GameObject* panel : {rotate, destroy, swap})
        seen.cancelButtons.emplace_back(panel->GetComponentInChildren<engine::Button>(true));
}

// A screen's dark veil and the panel centred over it.
GameObject* DimmedPanel(engine::CanvasGroup* screen, Vector2 size) {
    GameObject* dim = engine::ui::CreateObject("Dim", screen->transform());
    engine::ui::RectOf(dim)->Stretch();
    AddWidgetImage(dim, nullptr, Palette::Shade(0.6f), true);
    GameObject* panel =
        Panel(screen->transform(), "Panel", Vector2(0.5f, 0.5f), Vector2(0, 0), size, Palette::kPanel);
    engine::ui::RectOf(panel)->pivot(Vector2(0.5f, 0.5f));
    return panel;
}

// The balloon for loading and failure messages, just under the offer's panel.
PopUpBallon* BuildOfferBalloon(GameObject* offerPanel) {
    GameObject* balloonBox =
        Box(offerPanel->transform(), "Message", Vector2(0.5f, 0), Vector2(0, -150), Vector2(900, 120));
    return BuildBalloon(balloonBox, "Offer Message", 44, true);
}

// The refill offer: what the power-up is, a video to watch for one more, and a way out.
PurchaseScreen* BuildRefillOffer(engine::Canvas* offerCanvas) {
    CanvasGroupTransition* offerSwitcher = Switcher(offerCanvas->transform(), "Offer Switcher");
    engine::CanvasGroup* offerScreen = QuietScreen(offerSwitcher->transform(), "Power-up Offer");
    GameObject* offerPanel = DimmedPanel(offerScreen, Vector2(900, 820));
    GameObject* titleBox = Box(offerPanel->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -40), Vector2(840, 120));
    engine::Text* offerTitle = Label(titleBox->transform(), "Text", "", 64);
    offerTitle->bold = true;
    offerTitle->color = Palette::kTitle;
    // Icon, name and hint are stacked around the panel's centre without overlap: the icon covers
    // 90 to 240, the name 10 to 90 and the hint -100 to 10. Changing one height means shifting its
    // neighbours.
    GameObject* offerIcon = Box(offerPanel->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(0, 165), Vector2(150, 150));
    engine::ui::RectOf(offerIcon)->pivot(Vector2(0.5f, 0.5f));
    engine::Image* offerIconImage =
        AddWidgetImage(offerIcon, engine::Sprites::Icon(engine::IconKind::Play), Palette::kTitle, false);
    GameObject* offerNameBox = Box(offerPanel->transform(), "Name", Vector2(0.5f, 0.5f), Vector2(0, 50), Vector2(820, 80));
    engine::ui::RectOf(offerNameBox)->pivot(Vector2(0.5f, 0.5f));
    engine::Text* offerName = Label(offerNameBox->transform(), "Text", "", 52);
    offerName->bold = true;
    offerName->color = Palette::kTitle;
    GameObject* offerHint = Box(offerPanel->transform(), "Hint", Vector2(0.5f, 0.5f), Vector2(0, -45), Vector2(820, 110));
    engine::ui::RectOf(offerHint)->pivot(Vector2(0.5f, 0.5f));
    TranslatedLabel(offerHint->transform(), "Text", "Watch a short video to get one more", 40,
                    "powerup-offer-hint")
        ->color = Palette::kTitle;
    // No click action is passed for this button or the next; both are handed to the PurchaseScreen
    // below.
    engine::Button* adsButton = TranslatedButton(offerPanel->transform(), "Watch Video Button", "Watch video",
                                                 "watch-video", Vector2(0.5f, 0), Vector2(0, 180), Vector2(600, 130), nullptr);
    engine::Button* closeButton = TranslatedButton(offerPanel->transform(), "Close Button", "No, thanks", "no-thanks",
                                                   Vector2(0.5f, 0), Vector2(0, 40), Vector2(420, 110), nullptr);
    closeButton->gameObject()->AddComponent<ClickOnBackPress>();
    MakeSecondary(closeButton);

    PopUpBallon* balloon = BuildOfferBalloon(offerPanel);

    auto* offer = offerSwitcher->gameObject()->AddComponent<PurchaseScreen>();
    offer->groupTransition = offerSwitcher;
    offer->holder = offerScreen->gameObject();
    offer->title = offerTitle;
    offer->productIcon = offerIconImage;
    offer->productName = offerName;
    offer->adsButton = adsButton;
    offer->closeButton = closeButton;
    offer->notAvailablePopUp = balloon;
    CollectScreens(offerSwitcher);
    return offer;
}

// The confirmation of what was granted, after a video or from a reminder's gift.
PowerUpPurchaseConfirmationScreen* BuildPurchaseConfirmation(engine::Canvas* offerCanvas) {
    CanvasGroupTransition* confirmationSwitcher = Switcher(offerCanvas->transform(), "Confirmation Switcher");
    engine::CanvasGroup* confirmationScreen = QuietScreen(confirmationSwitcher->transform(), "Purchase Confirmation");
    GameObject* confirmationPanel = DimmedPanel(confirmationScreen, Vector2(800, 720));
    GameObject* confirmationTitleBox =
        Box(confirmationPanel->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -40), Vector2(740, 120));
    engine::Text* confirmationTitle = Label(confirmationTitleBox->transform(), "Text", "", 64);
    confirmationTitle->bold = true;
    confirmationTitle->color = Palette::kTitle;
    GameObject* productIcon =
        Box(confirmationPanel->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(0, 70), Vector2(190, 190));
    engine::ui::RectOf(productIcon)->pivot(Vector2(0.5f, 0.5f));
    // Created without a sprite, since the product differs from one showing to the next; the image
    // is passed on as the confirmation's icon.
    engine::Image* productImage = AddWidgetImage(productIcon, nullptr, Palette::kTitle, false);
    GameObject* productBox =
        Box(confirmationPanel->transform(), "Product", Vector2(0.5f, 0.5f), Vector2(0, -100), Vector2(740, 100));
    engine::ui::RectOf(productBox)->pivot(Vector2(0.5f, 0.5f));
    engine::Text* productName = Label(productBox->transform(), "Text", "", 60);
    productName->color = Palette::kTitle;
    auto* confirmation = confirmationScreen->gameObject()->AddComponent<PowerUpPurchaseConfirmationScreen>();
    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmationRef = confirmation;
    engine::Button* backButton = TranslatedButton(confirmationPanel->transform(), "Continue Button", "Continue",
                                                  "continue", Vector2(0.5f, 0), Vector2(0, 50), Vector2(440, 120), [confirmationRef] {
                                                      if (confirmationRef) confirmationRef->Hide();
                                                  });
    backButton->gameObject()->AddComponent<ClickOnBackPress>();
    confirmation->groupTransition = confirmationSwitcher;
    confirmation->icon = productImage;
    confirmation->title = confirmationTitle;
    confirmation->productName = productName;
    confirmation->backButton = backButton;
    CollectScreens(confirmationSwitcher);
    return confirmation;
}

// Gifts of tapped reminders are shown on the same confirmation.
void BuildNotificationGifts(engine::Canvas* offerCanvas, PowerUpPurchaseConfirmationScreen* confirmation) {
    GameObject* giftsObject = GameObject::Create("Notification Rewards", offerCanvas->transform());
    auto* gifts = giftsObject->AddComponent<NotificationsRewardsManager>();
    gifts->confirmationScreen = confirmation;
    // These repeat the icon kinds of kButtons. Change both together, or a gift would show a
    // different picture from the button it fills.
    gifts->rotateSprite = engine::Sprites::Icon(engine::IconKind::Rotate);
    gifts->destroySprite = engine::Sprites::Icon(engine::IconKind::Bomb);
    gifts->swapSprite = engine::Sprites::Icon(engine::IconKind::Swap);
    gifts->undoSprite = engine::Sprites::Icon(engine::IconKind::Undo);
}

} // namespace

// Builds the board row first, because the badges need its buttons, then the offer and the
// confirmation on a canvas of their own. Without parts.inGame the buttons still exist, but have no
// badges and no feedback overlay, and the state report gives "none" for their marks.
void BuildPowerupControls(GameSceneParts& parts) {
    Observed seen;
    const std::vector<UI::BoardButton*> boardButtons = BuildBoardButtonRow(parts, seen);
    if (parts.inGame) {
        BuildBadges(parts, boardButtons);
        BuildFeedbackOverlay(parts, seen);
    }

    // The refill offer and its confirmation, over everything but the video itself.
    engine::Canvas* offerCanvas = engine::ui::CreateCanvas("Power-up Offer Interface", kOfferSortingOrder);
    PurchaseScreen* offer = BuildRefillOffer(offerCanvas);
    // Built after the offer on the same canvas, so it is drawn over the offer if both are visible.
    PowerUpPurchaseConfirmationScreen* confirmation = BuildPurchaseConfirmation(offerCanvas);
    BuildNotificationGifts(offerCanvas, confirmation);

    seen.offer = offer;
    seen.confirmation = confirmation;
    seen.balloon = offer->notAvailablePopUp.Get();
    // The lambda takes a copy of seen at this moment. Anything added to it afterwards would not
    // reach the report, so registering has to stay the last step.
    engine::ObservableState::Register("powerups", [seen] { return Snapshot(seen); });
}
} // namespace Grainfall
