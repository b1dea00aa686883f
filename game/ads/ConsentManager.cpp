/*
 * Waking copies whether an answer is already stored into a flag; starting hides the screen's
 * canvas group and subscribes to its answer event. FadeIn and the answer handler share one fade
 * routine, which moves the opacity frame by frame and runs an optional callback at its end. After
 * an answer, that callback is what raises the flag, so whoever waits on it sees it change only
 * when the fade out is over.
 */
#include "game/ads/ConsentManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"
#include "game/ads/AdsManagerScript.h"

using Lumora::UI::ConsentScreen;

void ConsentManager::Awake() { ConsentGiven = ConsentScreen::AskedForConsent(); }

void ConsentManager::Start() {
    ConsentScreen* screen = consentScreen.Get();
    if (!screen) {
        engine::Log::Error("ConsentManager: no consent screen", this);
        return;
    }
    // Removing this owner's handler first keeps a single subscription.
    screen->OnGivenConsent.Unsubscribe(this);
    screen->OnGivenConsent.Subscribe(this, [this](bool consent) { GivenConsent(consent); });
    consentScreenGroup = screen->gameObject()->GetComponent<engine::CanvasGroup>();
    if (engine::CanvasGroup* group = consentScreenGroup.Get()) {
        // Alpha alone would leave an invisible screen that still takes taps, so its input is
        // switched off with it.
        group->alpha = 0;
        group->interactable = false;
        group->blocksRaycasts = false;
    } else {
        engine::Log::Error("ConsentManager: the consent screen has no canvas group", this);
    }
}

void ConsentManager::OnDestroy() {
    if (ConsentScreen* screen = consentScreen.Get()) screen->OnGivenConsent.Unsubscribe(this);
}

void ConsentManager::FadeIn() { RunFade(1, true, nullptr); }

// The answer can be ignored because the screen stores it before raising the event, and a refusal
// settles the question as much as an acceptance.
void ConsentManager::GivenConsent(bool /*consent*/) {
    RunFade(0, false, [this] { ConsentGiven = true; });
    // The network hears the answer at once; only the start-up waits for the fade.
    AdsManagerScript::UpdateConsent();
}

void ConsentManager::RunFade(float endAlpha, bool interactable, std::function<void()> onComplete) {
    // A new fade takes over from one still running, so two never fight over the opacity.
    if (fade_) StopCoroutine(fade_);
    fade_ = StartCoroutine(Fade(endAlpha, interactable, std::move(onComplete)));
}

engine::Routine ConsentManager::Fade(float endAlpha, bool interactable, std::function<void()> onComplete) {
    // The group is looked up again through this reference each frame, as it may be destroyed while
    // the routine is suspended.
    engine::Ref<engine::CanvasGroup> groupRef = consentScreenGroup;
    engine::CanvasGroup* group = groupRef.Get();
    if (!group) {
        if (onComplete) onComplete();
        co_return;
    }
    // Input switches before the first opacity step, so a screen fading out takes no second tap.
    group->interactable = interactable;
    group->blocksRaycasts = interactable;
    const float start = group->alpha;
    float t = 0;
    for (;;) {
        // Tested before advancing, so the final opacity gets its own frame before the callback.
        // With fadeTime 0.25 and frames of 0.1 s, t runs 0.4, 0.8, 1.2; the third step is clamped
        // to endAlpha and the callback runs one frame later.
        if (t >= 1) {
            if (onComplete) onComplete();
            co_return;
        }
        // A fadeTime of zero or less finishes in one step instead of dividing by it.
        t += fadeTime > 0 ? engine::Time::deltaTime() / fadeTime : 1.0f;
        if (engine::CanvasGroup* g = groupRef.Get())
            g->alpha = start + (endAlpha - start) * std::min(t, 1.0f);
        co_await engine::WaitForEndOfFrame();
    }
}
