/*
 * Plays the splash as one coroutine whose waits add up: activateList comes on after 0.2 s and
 * Animation after a further 0.5 s.
 */
#include "game/core/Intro.h"

void Intro::Start() { StartCoroutine(Play()); }

engine::Routine Intro::Play() {
    co_await engine::WaitForSeconds(ActivateDelay);
    for (const engine::Ref<engine::GameObject>& object : activateList)
        if (object) object->SetActive(true);
    co_await engine::WaitForSeconds(AnimationDelay);
    if (Animation) Animation->SetActive(true);
    if (consentManager && !consentManager->ConsentGiven) {
        co_await engine::WaitForSeconds(animationLength);
        // Tested again because the manager may have been destroyed during the wait.
        if (consentManager) consentManager->FadeIn();
    }
}
