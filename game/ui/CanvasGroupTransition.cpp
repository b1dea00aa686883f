/*
 * Runs at most one fade coroutine over the list of screens, raising the target's opacity and
 * lowering the others in the same pass. A new request stops the running fade before starting its
 * own, since two of them would pull the same opacities in different directions. Hiding is the same
 * fade with a null target, or a direct write when it must happen at once.
 */
#include "game/ui/CanvasGroupTransition.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

using namespace engine;

void CanvasGroupTransition::CollectScreensFromChildren() {
    screens.clear();
    for (Transform* child : transform()->children())
        if (auto* group = child->gameObject()->GetComponent<CanvasGroup>()) screens.emplace_back(group);
    initialScreen = screens.empty() ? std::string() : screens.front()->gameObject()->name;
}

void CanvasGroupTransition::Awake() {
    if (!initialScreen.empty()) ShowScreen(initialScreen);
}

void CanvasGroupTransition::StopTransition() {
    if (transitionRoutine) StopCoroutine(transitionRoutine);
    transitionRoutine = {};
}

void CanvasGroupTransition::ShowScreen(const std::string& name) {
    CanvasGroup* found = nullptr;
    for (const auto& s : screens)
        if (s && s->gameObject()->name == name) {
            found = s.Get();
            break;
        }
    // An unknown name returns before StopTransition, so a fade already running carries on.
    if (!found) {
        Log::Warning("Screen not found: " + name, gameObject());
        return;
    }
    StopTransition();
    transitionRoutine = StartCoroutine(Transition(found));
}

void CanvasGroupTransition::HideAll(bool immediate) {
    StopTransition();
    // An inactive object takes the immediate path too, whatever the caller asked for.
    if (immediate || !gameObject()->activeInHierarchy()) {
        for (const auto& s : screens) {
            if (!s) continue;
            s->alpha = 0;
            s->interactable = false;
            s->blocksRaycasts = false;
            if (deactivateOnSwitch) s->gameObject()->SetActive(false);
        }
        target_ = nullptr;
        return;
    }
    transitionRoutine = StartCoroutine(Transition(nullptr));
}

Routine CanvasGroupTransition::Transition(Ref<CanvasGroup> target) {
    target_ = target;
    // An earlier switch may have deactivated the target, so it is woken before its opacity rises.
    if (target) target->gameObject()->SetActive(true);
    float timer = 0;
    // Opacities move from wherever they are, so an interrupted transition carries on smoothly.
    while (timer <= transitionTime) {
        // Counting the frame before the loop test makes the steps add up to more than 1 by the
        // end, so fades finish. With 0.25 s and frames of 0.1 s, three passes of 0.4 give 1.2,
        // clamped to 1.
        timer += Time::deltaTime();
        const float step = transitionTime > 0 ? Time::deltaTime() / transitionTime : 1.0f;
        for (const auto& s : screens) {
            if (!s) continue;
            if (s == target) {
                s->alpha = std::min(1.0f, s->alpha + step);
                if (s->alpha >= 1) {
                    s->interactable = true;
                    s->blocksRaycasts = true;
                }
            } else {
                s->alpha = std::max(0.0f, s->alpha - step);
                // Input changes at the ends of the fade: a leaving screen keeps its input state
                // until it reaches 0, and the target gains input at 1.
                if (s->alpha <= 0) {
                    s->interactable = false;
                    s->blocksRaycasts = false;
                    if (deactivateOnSwitch) s->gameObject()->SetActive(false);
                }
            }
        }
        co_await NextFrame();
    }
    transitionRoutine = {};
}
