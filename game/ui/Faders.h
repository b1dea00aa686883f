#pragma once
// Fade one screen group, or one graphic's alpha, in and out with a tween.
#include <functional>

#include "engine/core/Component.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace Grainfall::UI {

class CanvasGroupFader : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> group;
    float fadeDuration = 0.5f;
    engine::Tween tween;

    bool Visible() const { return group && group->alpha > 0; }
    void FadeIn(bool immediately = false);
    void FadeOut(bool immediately = false, std::function<void()> onFadeOutComplete = nullptr);

private:
    std::function<void()> pendingComplete_; // the completion of the fade-out in flight
};

class MaskedGraphicFader : public engine::Component {
public:
    engine::Ref<engine::Graphic> graphic;
    float fadeDuration = 0.5f;
    engine::Tween tween;

    bool Visible() const { return graphic && graphic->color.a > 0; }
    void FadeIn(bool immediately = false);
    void FadeOut(bool immediately = false, std::function<void()> onFadeOutComplete = nullptr);

private:
    void FadeTo(float alpha, bool immediately, std::function<void()> onComplete);
};

} // namespace Grainfall::UI
