#pragma once
// The splash sequence: switches on the backdrop, then the logo animation, and brings in the consent
// question once the animation has played, unless it was answered at an earlier launch.
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "game/ads/ConsentManager.h"

class Intro : public engine::Component {
public:
    static constexpr float ActivateDelay = 0.2f;
    static constexpr float AnimationDelay = 0.5f;

    engine::Ref<engine::GameObject> Animation;
    engine::Ref<engine::AudioSource> AudioSource;
    // Seconds the logo animation plays before the consent question comes in.
    float animationLength = 1.5f;
    engine::Ref<ConsentManager> consentManager;
    std::vector<engine::Ref<engine::GameObject>> activateList;

protected:
    void Start() override;

private:
    engine::Routine Play();
};
