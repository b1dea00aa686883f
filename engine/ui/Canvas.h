#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/render/UIDrawList.h"

namespace engine {

class GameObject;
class RectTransform;

// Root of a screen-space overlay: its subtree is drawn over the 3D scene in hierarchy order (later
// siblings on top). Canvases with a higher sortingOrder are drawn over lower ones; equal orders keep
// the order in which they were enabled. A canvas below another canvas is part of its parent's tree.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    // Used when there is no CanvasScaler: how many screen pixels one canvas unit spans.
    float baseScaleFactor = 1;

    float scaleFactor() const;
    RectTransform* rectTransform() const;
    bool isRootCanvas() const;
    // Sizes the root rect to the screen and scales it by the scale factor.
    void RefreshRoot();

    // Enabled root canvases in draw order (bottom first).
    static std::vector<Canvas*> RootCanvasesInOrder();
    // Builds the draw list of every canvas; this is the overlay builder the renderer calls.
    static void BuildAll(UIDrawList& list, int screenWidth, int screenHeight);
    // Lays out every canvas for the current screen (drawing and hit tests do this themselves).
    static void LayoutAll();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Makes a canvas look the same across screens: a reference pixel of a design made for
// referenceResolution becomes scaleFactor screen pixels, matching the width (0), the height (1)
// or a blend in between (logarithmic, so halving one axis and doubling the other cancel out).
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    // Expand: the whole reference area always fits, and the screen's extra room widens or heightens
    // the canvas (no element designed inside the reference ever leaves the screen).
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1; // ConstantPixelSize

    float ComputeScaleFactor(float screenWidth, float screenHeight) const;
};

// Fades and gates a subtree. Nested groups multiply alpha and AND the flags, up to (and including)
// a group that ignores its parents.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static float EffectiveAlpha(const GameObject* object);
    static bool EffectiveInteractable(const GameObject* object);
    static bool EffectiveBlocksRaycasts(const GameObject* object);
};

// Clips the drawing and the hit tests of its subtree (itself included) to its rectangle.
class RectMask2D : public Component {};

} // namespace engine
