#pragma once
// The score keeper: turns each clearing placement into points by the chain of cleared cells, keeps
// the best score of the mode, plays the clearing sounds and haptics, shows the floating points and,
// in the timed mode, the countdown with its tick sound and the time won back by clearings.
#include <functional>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

class ScoreManager : public engine::Component {
public:
    static constexpr int SQUAREVALUE = 20;
    static constexpr int SQUARECOMBOEXTRA = 10;
    static constexpr int SQUARESFORCOMBO = 9;

    // Seconds the game scene gives back per clearing tier; the fields below start at 0 so that an
    // unconfigured keeper adds no time.
    static constexpr int DESIGN_LINE_TIME = 3;
    static constexpr int DESIGN_SQUARE_TIME = 5;
    static constexpr int DESIGN_COMBO_TIME = 8;

    // What one clearing is worth and how it is classed.
    struct Clearing {
        int points = 0;
        int tier = 0; // of the last cell scored
    };
    // Cells numbered chainBefore + 1 .. chainBefore + squares; the cell k is worth
    // SQUAREVALUE + SQUARECOMBOEXTRA * floor((k - 1) / SQUARESFORCOMBO).
    static Clearing ScoreClearing(int chainBefore, int squares);

    // Design-time references and values.
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Animator> textAnim;
    engine::Ref<engine::Image> icon;
    int lineTime = 0;
    int squareTime = 0;
    int comboTime = 0;
    engine::Ref<engine::Text> popUpText;
    engine::Ref<engine::Animator> popUpTextAnimator;
    int previousTime = 0;
    engine::Ref<engine::AudioSource> _tickSound;
    // The display's colour in the last ten seconds of a timed game.
    engine::Color lowTimeColor{1.0f, 0.36f, 0.30f, 1.0f};

    // The praise words' translation lookup; while unset the key itself is shown.
    std::function<std::string(const std::string& key)> getText;
    // Plays a sound by name; SFX::Play unless replaced.
    std::function<void(const std::string& name, bool useDefaultSource, float pitch)> playSound;
    // Starts a sound on a source of its own and hands the source back so it can be stopped;
    // SFX::PlayAndAddAudioSource unless replaced.
    std::function<engine::Ref<engine::AudioSource>(const std::string& name)> playAndAddAudioSource;

    void Init();
    // Writes the current score to the display at once (after an undo or a revive set it back).
    void ShowScore();
    void OnMatch(int squares);
    void UpdateScore(int value);
    void AddTime(int time);
    void ShowPopUpText(int value, int multiplier);
    void UpdateTimerText();
    // Stops the tick and drops the low-time look (the clock stands still or is not shown).
    void StopCountdown();

    bool Ticking() const;
    bool LowTimeLook() const { return lowTime_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static void Pop(const engine::Ref<engine::Animator>& animator);
    std::string Translate(const std::string& key) const;
    void PlaySound(const std::string& name, bool useDefaultSource, float pitch = -1) const;
    engine::Ref<engine::AudioSource> StartOwnSound(const std::string& name) const;
    std::string TimerText() const;
    void SetLowTimeLook(bool low);

    bool lowTime_ = false;
    engine::Color normalColor_ = engine::Color::white();
};
