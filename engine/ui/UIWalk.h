#pragma once
// The walk over a canvas tree shared by drawing and hit testing: lays out each rectangle in its
// parent, carries the local-to-screen mapping, group alpha / flags and the clip rectangle down.
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/math/Rect.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Affine2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

struct NodeState {
    Affine2D toScreen;
    Rect rect; // local rect of the node
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool clipped = false;
    Rect clip; // screen pixels
};

inline Rect ScreenBounds(const Affine2D& m, const Rect& r) {
    const Vector2 c[4] = {m.Apply({r.xMin(), r.yMin()}), m.Apply({r.xMin(), r.yMax()}),
                          m.Apply({r.xMax(), r.yMax()}), m.Apply({r.xMax(), r.yMin()})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = c[i].x < x0 ? c[i].x : x0;
        x1 = c[i].x > x1 ? c[i].x : x1;
        y0 = c[i].y < y0 ? c[i].y : y0;
        y1 = c[i].y > y1 ? c[i].y : y1;
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

inline Rect IntersectRects(const Rect& a, const Rect& b) {
    const float x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
    const float x1 = a.xMax() < b.xMax() ? a.xMax() : b.xMax();
    const float y1 = a.yMax() < b.yMax() ? a.yMax() : b.yMax();
    return Rect(x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0);
}

// Visitor: void Node(GameObject*, const NodeState&); void PushClip(const Rect&); void PopClip();
// bool Prune(const NodeState&) to skip a subtree (fully transparent drawing, for instance).
template <class Visitor>
void WalkNode(Transform* t, const NodeState& parent, Visitor& v) {
    GameObject* go = t->gameObject();
    if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return;
    NodeState s = parent;
    if (auto* rt = dynamic_cast<RectTransform*>(t)) s.rect = rt->ApplyLayout(parent.rect);
    else s.rect = Rect();
    s.toScreen = parent.toScreen * Affine2D::Local(*t);

    bool mask = false;
    for (const auto& c : go->components()) {
        if (c->IsDestroyed() || !c->enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) {
            if (g->ignoreParentGroups) {
                s.alpha = g->alpha;
                s.interactable = g->interactable;
                s.blocksRaycasts = g->blocksRaycasts;
            } else {
                s.alpha *= g->alpha;
                s.interactable = s.interactable && g->interactable;
                s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            }
        } else if (dynamic_cast<RectMask2D*>(c.get())) {
            mask = true;
        }
    }
    if (v.Prune(s)) return;
    if (mask) {
        const Rect r = ScreenBounds(s.toScreen, s.rect);
        s.clip = s.clipped ? IntersectRects(s.clip, r) : r;
        s.clipped = true;
        v.PushClip(s.clip);
    }
    v.Node(go, s);
    // Index loop: a visitor's handler must not re-parent, but be robust if the list shrinks.
    const auto& kids = t->children();
    for (size_t i = 0; i < kids.size(); ++i) WalkNode(kids[i], s, v);
    if (mask) v.PopClip();
}

template <class Visitor>
void WalkCanvas(Canvas& canvas, Visitor& v) {
    canvas.RefreshRoot();
    NodeState root;
    root.rect = Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    WalkNode(canvas.transform(), root, v);
}

} // namespace engine::ui
