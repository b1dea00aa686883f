#pragma once
// Shows and hides the consent question with a fade and tells the start-up when it is settled:
// answered now, or at an earlier launch.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "game/ads/ConsentScreen.h"

class ConsentManager : public engine::Component {
public:
    engine::Ref<Lumora::UI::ConsentScreen> consentScreen;
    float fadeTime = 0.25f;
    // Taken from the screen's object at start.
    engine::Ref<engine::CanvasGroup> consentScreenGroup;
    bool ConsentGiven = false;

    void FadeIn();
    // The answer handler on the screen's OnGivenConsent.
    void GivenConsent(bool consent);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Fade(float endAlpha, bool interactable, std::function<void()> onComplete);
    void RunFade(float endAlpha, bool interactable, std::function<void()> onComplete);
    engine::RoutineHandle fade_;
};
