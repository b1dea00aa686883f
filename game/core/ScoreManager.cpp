#include "game/core/ScoreManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/math/Saturate.h"
#include "engine/platform/Haptics.h"
#include "engine/random/Random.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/audio/Haptics.h"
#include "game/audio/SoundNames.h"
#include "game/themes/ThemeManager.h"

namespace {

// The controller's length of a timed game, or its default when there is no controller.
float TimedModeTime() {
    return GameManager::instance ? GameManager::instance->timedModeTime : 60.0f;
}

} // namespace

ScoreManager::Clearing ScoreManager::ScoreClearing(int chainBefore, int squares) {
    Clearing result;
    if (squares <= 0) return result;
    // A chain read back from an old record can be near the top of int: count in 64 bits and stop
    // at the largest score rather than wrap.
    const std::int64_t chain = std::max(chainBefore, 0);
    std::int64_t tier = chain / SQUARESFORCOMBO;
    std::int64_t chunk = std::min<std::int64_t>(SQUARESFORCOMBO - chain % SQUARESFORCOMBO, squares);
    std::int64_t left = squares;
    std::int64_t points = 0;
    while (left > 0) {
        points += chunk * (SQUAREVALUE + SQUARECOMBOEXTRA * tier);
        left -= chunk;
        ++tier;
        chunk = std::min<std::int64_t>(SQUARESFORCOMBO, left);
    }
    result.points = engine::Saturate::Clamp(points);
    result.tier = engine::Saturate::Clamp((chain + squares - 1) / SQUARESFORCOMBO);
    return result;
}

void ScoreManager::Awake() {
    GameManager::onStartGame.Subscribe(this, [this] { Init(); });
    GameManager::onMatch.Subscribe(this, [this](int squares) { OnMatch(squares); });
    GameManager::onScoreChanged.Subscribe(this, [this](int) { ShowScore(); });
    // The end screen takes the display's place, so the tick stops here rather than in Update.
    GameManager::onEndGame.Subscribe(this, [this](bool) { StopCountdown(); });
}

void ScoreManager::OnDisable() { StopCountdown(); }

void ScoreManager::OnDestroy() {
    GameManager::onStartGame.Unsubscribe(this);
    GameManager::onMatch.Unsubscribe(this);
    GameManager::onScoreChanged.Unsubscribe(this);
    GameManager::onEndGame.Unsubscribe(this);
}

void ScoreManager::ShowScore() {
    switch (GameStats::Instance().gameMode) {
    case GameMode::Standard:
        if (text) text->text = std::to_string(GameStats::Instance().currentScore);
        Pop(textAnim);
        break;
    case GameMode::Timed:
        // Only a running clock may start the tick; a stopped one just shows the new score.
        if (GameStats::Instance().gameState == GameState::Active)
            UpdateTimerText();
        else if (text)
            text->text = TimerText();
        break;
    case GameMode::Relaxing: break; // no score to show
    }
}

void ScoreManager::Update() {
    const GameStats& stats = GameStats::Instance();
    if (stats.gameMode != GameMode::Timed) {
        StopCountdown();
        return;
    }
    // The tick belongs to a running clock: an ended, paused or left game, a hint or the tutorial
    // holds the clock still, and the tick with it.
    if (stats.gameState == GameState::Active) {
        UpdateTimerText();
    } else {
        StopCountdown();
        if (text) text->text = TimerText();
    }
}

bool ScoreManager::Ticking() const {
    engine::AudioSource* tick = _tickSound.Get();
    return tick && tick->isPlaying();
}

std::string ScoreManager::TimerText() const {
    const int remaining = engine::Mathf::RoundToInt(TimedModeTime() - GameStats::Instance().timedModeCounter);
    return std::to_string(remaining) + " | " + std::to_string(GameStats::Instance().currentScore);
}

void ScoreManager::StopCountdown() {
    if (engine::AudioSource* tick = _tickSound.Get()) tick->Stop();
    _tickSound = nullptr;
    // Unknown until the clock runs again, so that a clock still in its last ten seconds then
    // starts the tick afresh.
    previousTime = INT_MAX;
    SetLowTimeLook(false);
}

void ScoreManager::SetLowTimeLook(bool low) {
    if (low == lowTime_) return;
    lowTime_ = low;
    engine::Text* shown = text.Get();
    if (!shown) return;
    if (low) {
        normalColor_ = shown->color;
        shown->color = lowTimeColor;
    } else {
        shown->color = normalColor_;
    }
}

void ScoreManager::Init() {
    const GameStats& stats = GameStats::Instance();
    if (icon) icon->gameObject()->SetActive(false);
    switch (stats.gameMode) {
    case GameMode::Standard:
        if (text) text->text = std::to_string(stats.currentScore);
        break;
    case GameMode::Relaxing:
        if (text) text->text.clear();
        if (icon) icon->gameObject()->SetActive(true);
        break;
    case GameMode::Timed:
        // The countdown writes the display. Its last reading belongs to the game before: a game
        // resumed in its last ten seconds starts the tick at its first reading.
        StopCountdown();
        break;
    }
}

void ScoreManager::OnMatch(int squares) {
    if (squares <= 0) {
        engine::Log::Warning("A match without cleared cells scores nothing", this);
        return;
    }
    GameStats& stats = GameStats::Instance();
    const Clearing clearing = ScoreClearing(stats.squaresInComboCount, squares);
    const std::string material = Constant::Sounds::MaterialWord(Grainfall::Themes::ThemeManager::ActiveTheme());

    int timeBonus = 0;
    const char* matchSound = nullptr;
    if (clearing.tier == 0) {
        PlaySound("line-explode-" + material, true);
        ::Haptics::Vibrate(engine::HapticType::LightImpact);
        timeBonus = lineTime;
        matchSound = "match-line";
    } else if (clearing.tier == 1) {
        PlaySound("square-explode-" + material, true);
        ::Haptics::Vibrate(engine::HapticType::MediumImpact);
        timeBonus = squareTime;
        matchSound = "match-square";
    } else {
        PlaySound("square-explode-" + material, true);
        ::Haptics::Vibrate(engine::HapticType::HeavyImpact);
        timeBonus = comboTime;
        matchSound = "match-combo";
    }

    UpdateScore(clearing.points);
    ShowPopUpText(clearing.points, 0);
    if (stats.gameMode == GameMode::Timed) AddTime(timeBonus);
    // Each step up the chain sounds a little higher.
    PlaySound(matchSound, false, 1.0f + 0.1f * static_cast<float>(clearing.tier));
    stats.squaresInComboCount = engine::Saturate::Add(stats.squaresInComboCount, squares);
}

void ScoreManager::UpdateScore(int value) {
    GameStats& stats = GameStats::Instance();
    if (stats.gameMode == GameMode::Relaxing) return;
    stats.currentScore = engine::Saturate::Add(stats.currentScore, value);
    if (text) text->text = std::to_string(stats.currentScore);
    Pop(textAnim);

    int& best = stats.gameMode == GameMode::Timed ? stats.bestScoreTimed : stats.bestScoreStandard;
    if (stats.currentScore > best) {
        best = stats.currentScore;
        if (GameManager::instance) GameManager::instance->newBestScore(true);
    }
}

void ScoreManager::AddTime(int time) {
    GameStats::Instance().timedModeCounter -= static_cast<float>(time);
    Pop(textAnim);
}

void ScoreManager::ShowPopUpText(int value, int multiplier) {
    std::string shown = "+" + std::to_string(value) + " ";
    if (multiplier >= 2) {
        shown += "x" + std::to_string(multiplier);
        std::string key;
        if (multiplier == 2)
            key = "good";
        else if (multiplier == 3)
            key = "nice";
        else
            key = engine::Random::value() > 0.5f ? "awesome" : "fantastic";
        const std::string word = Translate(key);
        if (!word.empty()) shown += "\n" + word;
    }
    if (popUpText) popUpText->text = shown;
    Pop(popUpTextAnimator);
}

void ScoreManager::UpdateTimerText() {
    const GameStats& stats = GameStats::Instance();
    const int remaining = engine::Mathf::RoundToInt(TimedModeTime() - stats.timedModeCounter);
    if (text) text->text = TimerText();
    if (remaining == previousTime) return;

    if (remaining <= 10) {
        // The last ten seconds: the display turns to its warning colour and pops every second.
        SetLowTimeLook(true);
        Pop(textAnim);
        if (previousTime > 10) {
            if (engine::AudioSource* old = _tickSound.Get()) old->Stop();
            _tickSound = StartOwnSound("countdown");
        }
    } else {
        SetLowTimeLook(false);
        if (previousTime <= 10 && _tickSound) {
            // Time was won back above the last ten seconds.
            _tickSound->Stop();
        }
    }
    previousTime = remaining;
}

engine::Ref<engine::AudioSource> ScoreManager::StartOwnSound(const std::string& name) const {
    if (playAndAddAudioSource) return playAndAddAudioSource(name);
    if (!SFX::instance) {
        engine::Log::Warning("No SFX instance in the scene");
        return nullptr;
    }
    return SFX::instance->PlayAndAddAudioSource(name);
}

void ScoreManager::Pop(const engine::Ref<engine::Animator>& animator) {
    if (animator) animator->SetTrigger("Pop");
}

std::string ScoreManager::Translate(const std::string& key) const { return getText ? getText(key) : key; }

void ScoreManager::PlaySound(const std::string& name, bool useDefaultSource, float pitch) const {
    if (playSound)
        playSound(name, useDefaultSource, pitch);
    else
        SFX::Play(name, useDefaultSource, pitch);
}
