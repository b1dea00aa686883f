/*
 * Both faders keep their current tween so that a new fade can cut the old one short, and both
 * switch input at the start of a fade rather than at its end. The group fader restarts from a
 * fixed opacity and holds the fade-out's callback itself; the graphic fader starts from the
 * present alpha and hands its callback to the tween.
 */
#include "game/ui/Faders.h"

using namespace engine;

namespace Grainfall::UI {

namespace {
Tween FadeGroup(CanvasGroup* g, float to, float duration) {
    // The tween can outlive the group, so its callbacks hold a Ref: once the group is gone they
    // read 0 and write nothing.
    Ref<CanvasGroup> ref = g;
    return Tweens::To([ref] { return ref ? ref->alpha : 0.0f; },
                      [ref](float v) {
                          if (ref) ref->alpha = v;
                      },
                      to, duration)
        .SetTarget(g);
}
} // namespace

void CanvasGroupFader::FadeIn(bool immediately) {
    if (!group) return;
    if (tween.IsPlaying()) {
        // A fade-out being cut short still owes its caller the completion.
        if (auto done = std::move(pendingComplete_)) {
            // A moved-from std::function has no guaranteed state, so it is emptied explicitly to
            // keep the callback from running twice.
            pendingComplete_ = nullptr;
            done();
        }
        tween.Kill(false);
    }
    pendingComplete_ = nullptr;
    group->alpha = 0;
    tween = FadeGroup(group.Get(), 1, immediately ? 0.0f : fadeDuration);
    group->interactable = true;
    group->blocksRaycasts = true;
}

void CanvasGroupFader::FadeOut(bool immediately, std::function<void()> onFadeOutComplete) {
    if (!group) return;
    if (tween.IsActive()) tween.Kill(false);
    // Unlike FadeIn, a repeated fade-out drops the earlier callback without calling it.
    pendingComplete_ = nullptr;
    group->alpha = 1;
    tween = FadeGroup(group.Get(), 0, immediately ? 0.0f : fadeDuration);
    group->interactable = false;
    group->blocksRaycasts = false;
    if (onFadeOutComplete) {
        pendingComplete_ = std::move(onFadeOutComplete);
        // The callback stays in the member, not in the tween, so that FadeIn can still deliver it;
        // `self` guards against the fader being destroyed first.
        tween.OnComplete([this, self = Ref<CanvasGroupFader>(this)] {
            if (!self) return;
            if (auto done = std::move(pendingComplete_)) {
                pendingComplete_ = nullptr;
                done();
            }
        });
    }
}

void MaskedGraphicFader::FadeTo(float alpha, bool immediately, std::function<void()> onComplete) {
    if (!graphic) return;
    if (tween.IsPlaying()) tween.Kill(false);
    Ref<Graphic> ref = graphic;
    // Only alpha is read and written, so colour changes made during the fade survive.
    tween = Tweens::To([ref] { return ref ? ref->color.a : 0.0f; },
                       [ref](float v) {
                           if (ref) ref->color.a = v;
                       },
                       alpha, immediately ? 0.0f : fadeDuration)
                .SetTarget(graphic.Get());
    if (onComplete) tween.OnComplete(std::move(onComplete));
}

void MaskedGraphicFader::FadeIn(bool immediately) {
    if (!graphic) return;
    FadeTo(1, immediately, nullptr);
    graphic->raycastTarget = true;
}

void MaskedGraphicFader::FadeOut(bool immediately, std::function<void()> onFadeOutComplete) {
    if (!graphic) return;
    FadeTo(0, immediately, std::move(onFadeOutComplete));
    graphic->raycastTarget = false;
}

} // namespace Grainfall::UI
