#include "game/ui/KeyboardFocus.h"

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Focus.h"
#include "engine/ui/UI.h"

namespace Grainfall::UI {

namespace {
constexpr int kRingSortingOrder = 1000; // over every panel and pop-up
const engine::Color kRingColor{1.0f, 0.82f, 0.18f, 1};
const engine::Color kRingShadow{0.08f, 0.05f, 0.02f, 0.85f};
const engine::Color kHintFill{0.08f, 0.05f, 0.02f, 0.8f};
const engine::Color kHintText{1.0f, 0.92f, 0.6f, 1};
} // namespace

FocusRing* FocusRing::Instance = nullptr;

void FocusRing::Awake() {
    Instance = this;
    engine::Ref<FocusRing> self(this);
    engine::ObservableState::Register("focus", [self]() -> nlohmann::json {
        const FocusRing* r = self.Get();
        return r ? r->Snapshot() : nlohmann::json(nullptr);
    });
}

void FocusRing::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    engine::ObservableState::Unregister("focus");
}

void FocusRing::LateUpdate() {
    engine::RectTransform* r = ring.Get();
    if (!r) return;
    const std::optional<engine::Rect> at = engine::Input::keyboardInUse() ? engine::Focus::RingRect() : std::nullopt;
    r->gameObject()->SetActive(at.has_value());
    if (!at) return;
    r->anchoredPosition(at->min() - engine::Vector2(padding, padding));
    r->sizeDelta(at->size() + engine::Vector2(2 * padding, 2 * padding));
}

nlohmann::json FocusRing::Snapshot() const {
    nlohmann::json j;
    j["keyboardInUse"] = engine::Input::keyboardInUse();
    const engine::GameObject* focused = engine::Focus::Current();
    j["focused"] = focused ? nlohmann::json(focused->name) : nlohmann::json(nullptr);
    const float h = static_cast<float>(engine::Screen::height());
    if (const std::optional<engine::Rect> c = engine::Focus::CurrentRect())
        j["focusedPixel"] = {c->center().x, h - c->center().y};
    else
        j["focusedPixel"] = nullptr;
    const engine::RectTransform* r = ring.Get();
    if (r && r->gameObject()->activeSelf()) {
        const engine::Vector2 p = r->anchoredPosition(), s = r->sizeDelta();
        j["ring"] = {p.x, h - p.y - s.y, s.x, s.y};
    } else {
        j["ring"] = nullptr;
    }
    return j;
}

void KeyHint::Apply() {
    const bool shown = engine::Input::keyboardInUse();
    for (const engine::Ref<engine::Graphic>& g : graphics)
        if (engine::Graphic* graphic = g.Get(); graphic && graphic->enabled() != shown) graphic->enabled(shown);
}

FocusRing* BuildFocusRing() {
    engine::GameObject* root = engine::ui::CreateObject("Focus Ring");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = kRingSortingOrder;
    auto* group = root->AddComponent<engine::CanvasGroup>();
    group->interactable = false;
    group->blocksRaycasts = false;

    engine::GameObject* frame = engine::ui::CreateObject("Ring", root->transform());
    engine::RectTransform* rect = engine::ui::RectOf(frame);
    rect->SetAnchors(engine::Vector2(0, 0), engine::Vector2(0, 0));
    rect->pivot(engine::Vector2(0, 0));
    // A dark edge under the bright one, so the ring reads on light and dark themes alike.
    auto* shadow = frame->AddComponent<engine::Image>();
    shadow->sprite = engine::Sprites::RoundedRect(14, 9);
    shadow->type = engine::Image::Type::Sliced;
    shadow->color = kRingShadow;
    shadow->raycastTarget = false;
    engine::GameObject* bright = engine::ui::CreateObject("Bright", frame->transform());
    engine::ui::RectOf(bright)->Stretch(2, 2, 2, 2);
    auto* image = bright->AddComponent<engine::Image>();
    image->sprite = engine::Sprites::RoundedRect(12, 5);
    image->type = engine::Image::Type::Sliced;
    image->color = kRingColor;
    image->raycastTarget = false;
    frame->SetActive(false);

    auto* focusRing = root->AddComponent<FocusRing>();
    focusRing->ring = rect;
    return focusRing;
}

KeyHint* AddKeyHint(engine::Transform* parent, const std::string& label, float size) {
    engine::GameObject* box = engine::ui::CreateObject("Key " + label, parent);
    engine::RectTransform* rect = engine::ui::RectOf(box);
    rect->SetAnchors(engine::Vector2(0, 1), engine::Vector2(0, 1));
    rect->pivot(engine::Vector2(0.5f, 0.5f));
    rect->anchoredPosition(engine::Vector2(0, 0));
    rect->sizeDelta(engine::Vector2(size * 1.3f, size));
    auto* fill = box->AddComponent<engine::Image>();
    fill->sprite = engine::Sprites::RoundedRect(size * 0.25f);
    fill->type = engine::Image::Type::Sliced;
    fill->color = kHintFill;
    fill->raycastTarget = false;
    engine::GameObject* textObject = engine::ui::CreateObject("Text", box->transform());
    engine::ui::RectOf(textObject)->Stretch();
    auto* text = textObject->AddComponent<engine::Text>();
    text->text = label;
    text->fontSize = size * 0.6f;
    text->bold = true;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->color = kHintText;
    text->raycastTarget = false;
    auto* hint = box->AddComponent<KeyHint>();
    hint->graphics = {engine::Ref<engine::Graphic>(fill), engine::Ref<engine::Graphic>(text)};
    return hint;
}

} // namespace Grainfall::UI
