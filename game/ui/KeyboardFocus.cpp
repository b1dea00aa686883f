/*
 * Follows the engine's focus and keyboard state each frame, moving the ring and switching the key
 * labels to match. The ring also publishes its state under the name "focus", which belongs to the
 * ring made last. Layout counts y upwards from the bottom, while the published snapshot counts it
 * downwards from the top.
 */
#include "game/ui/KeyboardFocus.h"

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Focus.h"

namespace Grainfall::UI {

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
    // When scenes overlap, the newer ring has already taken over Instance, so the older one must
    // leave the "focus" entry alone.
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
    // The ring grows by the padding on each side: a 100 by 40 control at (10, 20) with padding 6
    // gives a ring at (4, 14) of 112 by 52.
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
        // The top edge is the height minus the ring's bottom and its size: on a screen 1000 high,
        // 1000 - 14 - 52 = 934.
        j["ring"] = {p.x, h - p.y - s.y, s.x, s.y};
    } else {
        j["ring"] = nullptr;
    }
    return j;
}

void KeyHint::Apply() {
    // Graphics are written only when their state differs, so the per-frame call costs little while
    // nothing changes.
    const bool shown = engine::Input::keyboardInUse();
    for (const engine::Ref<engine::Graphic>& g : graphics)
        if (engine::Graphic* graphic = g.Get(); graphic && graphic->enabled() != shown) graphic->enabled(shown);
}

} // namespace Grainfall::UI
