/*
 * Tracks enabled canvases, fits root canvases to the screen and turns their trees into a draw
 * list. OnEnable registers a canvas under a running number; RootCanvasesInOrder filters and sorts
 * that registry, and BuildAll and LayoutAll walk the result with different visitors. The
 * CanvasGroup queries go the other way, climbing from an object through its parents and combining
 * the groups they meet.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/platform/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIWalk.h"

namespace engine {

namespace {
struct Registered {
    Ref<Canvas> canvas;
    uint64_t order;
};
std::vector<Registered>& Registry() {
    static std::vector<Registered> r;
    return r;
}
uint64_t g_nextOrder = 1;

struct DrawVisitor {
    UIMesh mesh;
    bool Prune(const ui::NodeState& s) const { return s.alpha <= 0; }
    void PushClip(const Rect& r) { mesh.list().PushClip(r); }
    void PopClip() { mesh.list().PopClip(); }
    void Node(GameObject* go, const ui::NodeState& s) {
        for (const auto& c : go->components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->enabled() || g->IsDestroyed()) continue;
            // One mesh serves all graphics in turn, so its state has to be set again before each
            // Populate, or a graphic would be drawn with the previous one's transform and colours.
            mesh.toScreen = s.toScreen;
            mesh.alpha = s.alpha;
            mesh.tint = g->tint;
            mesh.grey = g->grey;
            g->Populate(mesh, s.rect);
        }
    }
};

// Draws nothing: LayoutAll wants only the layout done by the walk itself. It never prunes, so
// fully faded subtrees are laid out too.
struct LayoutVisitor {
    bool Prune(const ui::NodeState&) const { return false; }
    void PushClip(const Rect&) {}
    void PopClip() {}
    void Node(GameObject*, const ui::NodeState&) {}
};
} // namespace

float CanvasScaler::ComputeScaleFactor(float w, float h) const {
    // A factor of zero or less becomes 1, because RefreshRoot divides the screen size by the
    // result.
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
    if (screenMatchMode == ScreenMatchMode::Expand)
        return std::min(w / referenceResolution.x, h / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float lw = std::log2(w / referenceResolution.x);
    const float lh = std::log2(h / referenceResolution.y);
    // Blends in log space: for a 1080x1920 reference on a 2160x1920 screen, lw is 1 and lh is 0,
    // so a match of 0.5 gives 2^0.5, about 1.41. Expand would give min(2, 1) = 1.
    return std::exp2(lw + (lh - lw) * m);
}

float Canvas::scaleFactor() const {
    if (auto* s = gameObject()->GetComponent<CanvasScaler>(); s && s->enabled())
        return s->ComputeScaleFactor(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    return baseScaleFactor > 0 ? baseScaleFactor : 1;
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::RefreshRoot() {
    if (!isRootCanvas()) return;
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const float s = scaleFactor();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // With both anchors in one corner, sizeDelta is the full size and anchoredPosition is measured
    // from that corner. On a 2160x3840 screen with a factor of 2, the rect is 1080x1920 units,
    // centred at (1080, 1920) and scaled by 2 to cover the screen.
    rt->SetAnchors({0, 0}, {0, 0});
    rt->pivot({0.5f, 0.5f});
    rt->sizeDelta({w / s, h / s});
    rt->anchoredPosition({w * 0.5f, h * 0.5f});
    rt->localScale({s, s, 1});
    rt->localRotation(Quaternion::identity());
}

void Canvas::OnEnable() {
    auto& reg = Registry();
    // Removes this canvas's earlier entry along with expired ones, so a canvas is listed once. The
    // fresh number places a re-enabled canvas above others of equal sortingOrder.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [this](const Registered& r) { return !r.canvas || r.canvas.Get() == this; }),
              reg.end());
    reg.push_back({Ref<Canvas>(this), g_nextOrder++});
    EventSystem::Ensure();
}

void Canvas::OnDisable() {
    auto& reg = Registry();
    reg.erase(std::remove_if(reg.begin(), reg.end(), [this](const Registered& r) { return !r.canvas || r.canvas.Get() == this; }),
              reg.end());
}

std::vector<Canvas*> Canvas::RootCanvasesInOrder() {
    std::vector<Registered> live;
    for (const Registered& r : Registry()) {
        Canvas* c = r.canvas.Get();
        // Root status is tested at each query rather than stored, since a canvas can be moved
        // under another one after it was enabled.
        if (c && c->isActiveAndEnabled() && c->rectTransform() && c->isRootCanvas()) live.push_back(r);
    }
    std::stable_sort(live.begin(), live.end(), [](const Registered& a, const Registered& b) {
        const int sa = a.canvas->sortingOrder, sb = b.canvas->sortingOrder;
        return sa != sb ? sa < sb : a.order < b.order;
    });
    std::vector<Canvas*> out;
    out.reserve(live.size());
    for (const Registered& r : live) out.push_back(r.canvas.Get());
    return out;
}

void Canvas::BuildAll(UIDrawList& list, int /*screenWidth*/, int /*screenHeight*/) {
    // Laid out against Screen (which the platform keeps equal to the drawable size), so that the
    // hit tests between two draws agree with what is on screen.
    list.Clear();
    DrawVisitor v{UIMesh(list)};
    for (Canvas* c : RootCanvasesInOrder()) ui::WalkCanvas(*c, v);
}

void Canvas::LayoutAll() {
    LayoutVisitor v;
    for (Canvas* c : RootCanvasesInOrder()) ui::WalkCanvas(*c, v);
}

namespace {
// Calls f on enabled groups from the object upwards. A null object visits none, which leaves the
// callers' neutral start values: alpha 1 and flags true.
template <class F>
void ForGroups(const GameObject* object, F f) {
    for (const Transform* t = object ? object->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            f(*g);
            // The loop ends only after all groups on this object were visited, so the ignoring
            // group and its neighbours still count. Alpha 0.5 inside a parent of 0.5 gives 0.25,
            // or 0.5 when the inner group ignores parents.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
}
} // namespace

float CanvasGroup::EffectiveAlpha(const GameObject* object) {
    float a = 1;
    ForGroups(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::EffectiveInteractable(const GameObject* object) {
    bool v = true;
    ForGroups(object, [&](const CanvasGroup& g) { v = v && g.interactable; });
    return v;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const GameObject* object) {
    bool v = true;
    ForGroups(object, [&](const CanvasGroup& g) { v = v && g.blocksRaycasts; });
    return v;
}

} // namespace engine
