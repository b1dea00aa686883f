#pragma once
// The player's progress record: power-up stock, best scores, the current game's mode, state, score
// and clock, the settings, the theme and the snapshot of the game in progress. One shared instance
// per run, stored as one JSON text under "game-stats" and rewritten in full at every save. Callers
// save after each change that must survive; the record never saves itself.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "game/core/GameEnums.h"
#include "game/core/GameStateFrame.h"

class GameStats {
public:
    static constexpr const char* PREFS_GAME_STATS = "game-stats";
    // Where a stored text that could not be read is kept, so that a fault never loses progress.
    static constexpr const char* PREFS_GAME_STATS_UNREADABLE = "game-stats-unreadable";
    // The timed counter is read back within this many seconds either way (about eleven days).
    static constexpr float TimedModeCounterLimit = 1e6f;

    // Members in stored order. powerUps is indexed by PowerUp; -1 means not yet introduced.
    std::array<int, PowerUpCount> powerUps{-1, -1, -1, -1};
    int bestScoreStandard = 0;
    int bestScoreTimed = 0;
    GameMode gameMode = GameMode::Standard;
    GameState gameState = GameState::Paused;
    int currentScore = 0;
    float timedModeCounter = 0;
    bool isFirstPlay = true;
    bool darkThemeOn = false;
    bool sfxOn = true;
    bool hapticsOn = true;
    bool notificationsOn = true;
    Grainfall::Themes::Theme activeTheme = Grainfall::Themes::Theme::LightWood;
    std::optional<GameStateFrame> currentStateFrame;
    int squaresInComboCount = 0;

    // Not a stored member: stock a refund owes the player, shown only once the refund comes (a
    // turn of a piece that the turn leaves as it was). Every save stores it with the stock, so a
    // quit or a kill before it comes loses nothing.
    std::array<int, PowerUpCount> owedPowerUps{};

    // The shared record, read from the settings store on first use (or made fresh) and kept for
    // the rest of the run. Nothing is written then, except the backup of an unreadable text.
    static GameStats& Instance();
    static bool HasInstance();
    // Writes the shared record under "game-stats"; without one, logs and writes nothing.
    static void Save();
    // Forgets the shared record so the next Instance() reads the store again (tests, full reset).
    static void ResetInstance();

    bool IsOnboardingComplete() const;
    // Switching off also cancels every pending reminder. Does not save.
    void ToggleNotification(bool value);

    // Always a text FromJson reads back to the same values.
    std::string ToJson() const;
    // Missing members keep their defaults. A member of the wrong type or an enumeration value out
    // of range takes its default, and a number outside its field's range is clamped (a best score
    // never goes down for it), each with a warning naming the member. A stored game that cannot be
    // rebuilt as a whole is dropped with a warning and the state becomes Paused. *repaired tells
    // whether any of that happened. False, with a reason, only when the text is not a JSON object.
    static bool FromJson(std::string_view text, GameStats& out, std::string* error = nullptr,
                         bool* repaired = nullptr);

    friend bool operator==(const GameStats& a, const GameStats& b);
};
