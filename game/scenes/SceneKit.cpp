/*
 * Builds interface objects, the main camera and mesh renderers in code, and hands them back as raw
 * pointers for the caller to place and wire. The larger builders are stacked from the smaller: a
 * translated button is a plain button, which is a box with an image, a click event and a stretched
 * label, and the quit question and the balloon add a switcher with a screen under it. The
 * restyling functions look up the image and text of a finished button, so they run after its
 * builder. The theme followers attach a callback that repaints graphics gathered at the time of
 * the call, so they must run after every child is in place.
 */
#include "game/scenes/SceneKit.h"

#include <algorithm>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/platform/Screen.h"
#include "engine/render/Material.h"
#include "game/audio/Haptics.h"
#include "game/audio/SFX.h"
#include "game/localization/TextTranslation.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemePreset.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/PopUpBallon.h"
#include "game/ui/QuitQuestion.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall::SceneKit {

engine::MeshRenderer* AddMesh(GameObject* go, std::shared_ptr<engine::Mesh> mesh, const Color& color,
                              const char* materialName) {
    go->AddComponent<engine::MeshFilter>()->mesh = std::move(mesh);
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    renderer->sharedMaterial(engine::Material::Create(materialName, color));
    return renderer;
}

// One point serves as both anchor and pivot, so the position is the gap between that point of the
// parent and the same point of the box. With anchor (1, 0.5) and position (-40, 0) the right edge
// lies 40 units inside the parent's right edge; a box at the top needs a negative y to move down
// into its parent.
GameObject* Box(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::RectTransform* rect = engine::ui::RectOf(go);
    rect->SetAnchors(anchor, anchor);
    rect->pivot(anchor);
    rect->anchoredPosition(position);
    rect->sizeDelta(size);
    return go;
}

// The text has no size of its own: it takes its parent's. To give words a fixed area, make a Box
// first and put the label inside it.
engine::Text* Label(Transform* parent, const std::string& name, const std::string& text, float fontSize) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    auto* label = go->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->alignment = engine::TextAnchor::MiddleCenter;
    // Every language's words must fit the box drawn for the English ones: shrink rather than
    // spill or break a word.
    label->bestFit = true;
    // The floor is 40% of the asked size but never under 12: size 56 may shrink to 22.4, while 20
    // would give 8 and is held at 12.
    label->bestFitMinSize = std::max(12.0f, fontSize * 0.4f);
    return label;
}

engine::Button* MakeButton(Transform* parent, const std::string& name, const std::string& caption, Vector2 anchor,
                           Vector2 position, Vector2 size, std::function<void()> onClick) {
    GameObject* go = Box(parent, name, anchor, position, size);
    go->AddComponent<engine::Image>()->color = Palette::kButton;
    auto* button = go->AddComponent<engine::Button>();
    // An empty function is not subscribed, so a caller can leave it out and wire onClick later.
    if (onClick) button->onClick.Subscribe(std::move(onClick));
    engine::Text* label = Label(go->transform(), "Label", caption, 56);
    label->color = Palette::kButtonText;
    // A margin inside the face, so a long caption shrinks before it touches the edge.
    engine::ui::RectOf(label->gameObject())->Stretch(24, 8, 24, 8);
    return button;
}

engine::Text* TranslatedLabel(Transform* parent, const std::string& name, const std::string& text, float fontSize,
                              const std::string& key) {
    engine::Text* label = Label(parent, name, text, fontSize);
    if (!key.empty()) AddTranslation(label, key);
    return label;
}

engine::Button* TranslatedButton(Transform* parent, const std::string& name, const std::string& caption,
                                 const std::string& key, Vector2 anchor, Vector2 position, Vector2 size,
                                 std::function<void()> onClick) {
    engine::Button* button = MakeButton(parent, name, caption, anchor, position, size, std::move(onClick));
    // MakeButton returns only the button, so its caption is found again by searching the children,
    // inactive ones included.
    if (auto* label = button->gameObject()->GetComponentInChildren<engine::Text>(true)) AddTranslation(label, key);
    return button;
}

// Does nothing to a button without an image on its own object. Call it before MakeSecondary, not
// after: both set the same sprite, and this one would put a filled face in place of the outline.
void RoundCorners(engine::Button* button, float radius) {
    if (auto* image = button->gameObject()->GetComponent<engine::Image>()) {
        image->sprite = engine::Sprites::RoundedRect(radius);
        image->type = engine::Image::Type::Sliced;
    }
}

void MakeSecondary(engine::Button* button) {
    GameObject* go = button->gameObject();
    if (auto* face = go->GetComponent<engine::Image>()) {
        face->sprite = engine::Sprites::RoundedRect(28, 5);
        face->type = engine::Image::Type::Sliced;
        // The outline and the caption below share one colour; the face tint now colours the
        // outline alone.
        face->color = Palette::kTitle;
    }
    if (auto* label = go->GetComponentInChildren<engine::Text>(true)) {
        label->color = Palette::kTitle;
        label->bold = false;
    }
}

void AddClickFeedback(engine::Button* button) {
    if (!button) return;
    GameObject* go = button->gameObject();
    // The helper doubles as the mark that the sound is already wired. The subscription is made
    // only along with it, so a second call cannot make one click play twice.
    if (!go->GetComponent<SFXPlayerHelper>()) {
        engine::Ref<SFXPlayerHelper> helper = go->AddComponent<SFXPlayerHelper>();
        // The helper is tested again at the click, so a click after it has gone plays nothing.
        button->onClick.Subscribe(helper.Get(), [helper] {
            if (helper) helper->Play(kButtonClickSound);
        });
    }
    // Tested apart from the sound, so a button that already has one of the two gets just the
    // other.
    if (!go->GetComponent<VibrationButton>()) go->AddComponent<VibrationButton>()->element = button;
}

void GiveEveryButtonClickFeedback() {
    // This reaches only the buttons that exist at the call; one made later needs its own
    // AddClickFeedback.
    for (engine::Button* button : engine::FindObjectsOfType<engine::Button>(true)) AddClickFeedback(button);
}

QuitQuestion* BuildQuitQuestion(engine::Canvas* canvas) {
    GameObject* root = engine::ui::CreateObject("Quit Question", canvas->transform());
    engine::ui::RectOf(root)->Stretch();
    auto* switcher = root->AddComponent<CanvasGroupTransition>();
    switcher->transitionTime = 0.2f;
    engine::CanvasGroup* panel = Screen(root->transform(), "Quit Question Panel");
    // Screen leaves the touch flags alone, so they are cleared here; otherwise the transparent
    // panel could still take touches.
    panel->interactable = false;
    panel->blocksRaycasts = false;
    switcher->screens = {engine::Ref<engine::CanvasGroup>(panel)};
    // No screen is named as the first one, so the question does not come up by itself.
    switcher->initialScreen.clear();

    // Made before the dialog, so it lies behind it as the earlier sibling.
    GameObject* dim = engine::ui::CreateObject("Dim", panel->transform());
    engine::ui::RectOf(dim)->Stretch();
    dim->AddComponent<engine::Image>()->color = Palette::Dim(0.72f);
    GameObject* dialog = Box(panel->transform(), "Dialog", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(900, 460));
    auto* face = dialog->AddComponent<engine::Image>();
    face->color = Palette::kPanel;
    face->sprite = engine::Sprites::RoundedRect(48);
    face->type = engine::Image::Type::Sliced;
    GameObject* titleBox = Box(dialog->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -60), Vector2(820, 130));
    engine::Text* title = TranslatedLabel(titleBox->transform(), "Text", "Quit the game?", 80, "quit-title");
    title->color = Palette::kTitle;
    title->bold = true;
    // Each button stands 50 units in from its own bottom corner. Two widths of 380 and two margins
    // of 50 take 860 of the dialog's 900, which leaves 40 between them.
    engine::Button* confirm = TranslatedButton(dialog->transform(), "Quit Confirm Button", "Quit", "quit-confirm",
                                               Vector2(0, 0), Vector2(50, 60), Vector2(380, 170));
    engine::Button* cancel = TranslatedButton(dialog->transform(), "Quit Cancel Button", "Stay", "quit-cancel",
                                              Vector2(1, 0), Vector2(-50, 60), Vector2(380, 170));
    MakeSecondary(confirm);
    cancel->gameObject()->AddComponent<ClickOnBackPress>()->_button = cancel;
    // Only the panel is switched off. The root stays active, because it carries the switcher and
    // the QuitQuestion that have to bring the panel back.
    panel->gameObject()->SetActive(false);

    auto* question = root->AddComponent<QuitQuestion>();
    question->groupTransition = switcher;
    question->canvasGroup = panel;
    question->buttonConfirm = confirm;
    question->buttonCancel = cancel;
    return question;
}

void OnUnansweredBackKey(std::function<void()> onBack) {
    GameObject::Create("Back Key")->AddComponent<BackKeyFallback>()->onBack = std::move(onBack);
}

// Only the alpha is set. The touch flags keep their defaults, which is the whole difference from
// QuietScreen.
engine::CanvasGroup* Screen(Transform* parent, const std::string& name) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    auto* group = go->AddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    return group;
}

engine::Camera* MainCamera() {
    GameObject* cameraObject = GameObject::Create("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->transform()->position(Vector3(0, 0, -10));
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->orthographic = true;
    camera->backgroundColor = Palette::kBackground;
    return camera;
}

engine::CanvasGroup* QuietScreen(Transform* parent, const std::string& name) {
    engine::CanvasGroup* group = Screen(parent, name);
    group->interactable = false;
    group->blocksRaycasts = false;
    return group;
}

// Call it once the screens are in place: they are gathered from the switcher's children as they
// stand at that moment.
void CollectScreens(CanvasGroupTransition* switcher) {
    switcher->CollectScreensFromChildren();
    switcher->initialScreen.clear();
}

PopUpBallon* BuildBalloon(GameObject* box, const std::string& screenName, float fontSize, bool quiet) {
    auto* switcher = box->AddComponent<CanvasGroupTransition>();
    engine::CanvasGroup* screen =
        quiet ? QuietScreen(box->transform(), screenName) : Screen(box->transform(), screenName);
    // The face takes no touches, so a balloon does not block what lies behind it with its face.
    AddImage(screen->gameObject(), Palette::kButton, engine::Sprites::RoundedRect(28))->raycastTarget = false;
    engine::Text* text = Label(screen->transform(), "Text", "", fontSize);
    text->color = Palette::kButtonText;
    auto* balloon = box->AddComponent<PopUpBallon>();
    balloon->text = text;
    balloon->groupTransition = switcher;
    balloon->canvasGroupContainer = screen;
    CollectScreens(switcher);
    return balloon;
}

engine::Image* AddImage(GameObject* go, const Color& color, std::shared_ptr<engine::Sprite> sprite,
                        bool sliced) {
    auto* image = go->AddComponent<engine::Image>();
    image->color = color;
    image->sprite = std::move(sprite);
    // The image's own sprite is tested because the parameter was moved from on the line above.
    // Without a sprite there is nothing to slice and the type stays at its default.
    if (image->sprite && sliced) image->type = engine::Image::Type::Sliced;
    return image;
}

nlohmann::json WindowCentre(engine::RectTransform* rect) {
    if (!rect) return nullptr;
    rect->ForceUpdate();
    const engine::Rect screen = rect->screenRect();
    // The rectangle is measured up from the bottom and window pixels down from the top: in a
    // window 1920 high, a centre at y 1500 comes out as 420. The two numbers form a JSON array, x
    // first.
    return {screen.center().x, static_cast<float>(engine::Screen::height()) - screen.center().y};
}

nlohmann::json ShownCentre(const engine::Component* component) {
    // The whole chain of parents counts, so a button inside a closed overlay gives null even
    // though its own flag is still on.
    if (!component || !component->gameObject()->activeInHierarchy()) return nullptr;
    return WindowCentre(engine::ui::RectOf(component->gameObject()));
}

Ref<engine::RectTransform> RectRef(const engine::Component* component) {
    return component ? Ref<engine::RectTransform>(engine::ui::RectOf(component->gameObject()))
                     : Ref<engine::RectTransform>();
}

namespace {

// Relative luminance with the screen's curve taken as a square: close enough to choose between
// two inks, and no pow() in the browser's bundle.
float Luminance(const Color& c) { return 0.2126f * c.r * c.r + 0.7152f * c.g * c.g + 0.0722f * c.b * c.b; }

// The lighter one is always on top, so the order of the arguments does not matter. The result runs
// from 1 for equal luminance to 1.05 / 0.05 = 21 for white on black, and the added 0.05 keeps
// black from dividing by zero.
float Contrast(const Color& a, const Color& b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Every graphic on `go` or under it except its face: the words and icons a restyle inks.
std::vector<Ref<engine::Graphic>> InksBeside(GameObject* go, const engine::Image* face) {
    std::vector<Ref<engine::Graphic>> inks;
    // Hidden graphics are gathered too, so they have the right ink when they appear. A null face
    // excludes nothing, and a graphic added after this call is not in the list.
    for (engine::Graphic* g : go->GetComponentsInChildren<engine::Graphic>(true))
        if (g != face) inks.emplace_back(g);
    return inks;
}

} // namespace

Color InkOn(const Color& face) {
    // A tie goes to kButtonText.
    return Contrast(Palette::kButtonText, face) >= Contrast(Palette::kTitle, face) ? Palette::kButtonText
                                                                                 : Palette::kTitle;
}

void FollowThemeInk(engine::Graphic* graphic) {
    if (!graphic) return;
    Ref<engine::Graphic> ref = graphic;
    graphic->gameObject()->AddComponent<Themes::ThemeChangerAction>()->apply = [ref](const Themes::ThemePreset& theme) {
        // Only the hue changes: a graphic faded to alpha 0.5 stays at 0.5 in every theme.
        if (engine::Graphic* g = ref.Get()) g->color = Palette::WithAlpha(theme.palette.uiText, g->color.a);
    };
}

void FollowThemeButton(engine::Button* button, bool face) {
    if (!button) return;
    GameObject* go = button->gameObject();
    Ref<engine::Image> faceRef = go->GetComponent<engine::Image>();
    const std::vector<Ref<engine::Graphic>> inks = InksBeside(go, faceRef.Get());
    // The callback outlives this function, so it holds copies, and Refs rather than pointers,
    // because a child may be destroyed before the button is.
    go->AddComponent<Themes::ThemeChangerAction>()->apply = [faceRef, inks, face](const Themes::ThemePreset& theme) {
        const Color colour = theme.palette.uiButton;
        if (face)
            if (engine::Image* f = faceRef.Get()) f->color = colour;
        // The ink is chosen against uiButton even when the face is not painted here, so it suits
        // the face only where the other painter uses a similar colour.
        const Color ink = InkOn(colour);
        for (const Ref<engine::Graphic>& ref : inks)
            if (engine::Graphic* g = ref.Get()) g->color = Palette::WithAlpha(ink, g->color.a);
    };
}

void FollowThemeCard(GameObject* card) {
    if (!card) return;
    Ref<engine::Image> faceRef = card->GetComponent<engine::Image>();
    const std::vector<Ref<engine::Graphic>> inks = InksBeside(card, faceRef.Get());
    card->AddComponent<Themes::ThemeChangerAction>()->apply = [faceRef, inks](const Themes::ThemePreset& theme) {
        // The card keeps its own alpha, so a translucent card stays translucent; FollowThemeButton
        // by contrast sets the whole face colour. The ink here is the theme's text colour as
        // given, with no contrast test.
        if (engine::Image* f = faceRef.Get()) f->color = Palette::WithAlpha(theme.palette.uiBackground, f->color.a);
        for (const Ref<engine::Graphic>& ref : inks)
            if (engine::Graphic* g = ref.Get()) g->color = Palette::WithAlpha(theme.palette.uiText, g->color.a);
    };
}

} // namespace Grainfall::SceneKit
