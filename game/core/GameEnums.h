#pragma once
// The enumerations shared by the whole game. Each is stored as its 32-bit integer value, so the
// values never change once a record has been written with them.
#include <cstdint>
#include <string_view>

enum class GameMode : std::int32_t {
    Standard = 0,
    Timed = 1,
    Relaxing = 2,
};

enum class GameState : std::int32_t {
    Active = 0,
    Paused = 1,
    Tutorial = 2,
    Onboarding = 3,
};

// Also the index into GameStats::powerUps (None excluded).
enum class PowerUp : std::int32_t {
    Rotate = 0,
    Destroy = 1,
    Swap = 2,
    Undo = 3,
    None = 4,
};

enum class PieceState : std::int32_t {
    Default = 0,
    Highlighted = 1,
    Shadow = 2,
    Locked = 3,
    Unplayable = 4,
    Dragging = 5,
    Reset = 6,
};

namespace Grainfall::Themes {

enum class Theme : std::int32_t {
    LightWood = 0,
    DarkWood = 1,
    Gold = 2,
    Marble = 3,
    Metal = 4,
    Casino = 5,
    Retro = 6,
    PolishedWood = 7,
    Neon = 8,
};

inline constexpr int ThemeCount = 9;

} // namespace Grainfall::Themes

inline constexpr int GameModeCount = 3;
inline constexpr int GameStateCount = 4;
// Power-ups held as stock; None is only a selection value.
inline constexpr int PowerUpCount = 4;

// Names as they appear in analytics parameters ("gamemode_Timed", "powerup_rotate" is built from
// the lower-case form by its caller).
constexpr std::string_view ToString(GameMode mode) {
    switch (mode) {
    case GameMode::Standard: return "Standard";
    case GameMode::Timed: return "Timed";
    case GameMode::Relaxing: return "Relaxing";
    }
    return "";
}

constexpr std::string_view ToString(GameState state) {
    switch (state) {
    case GameState::Active: return "Active";
    case GameState::Paused: return "Paused";
    case GameState::Tutorial: return "Tutorial";
    case GameState::Onboarding: return "Onboarding";
    }
    return "";
}

constexpr std::string_view ToString(PowerUp powerUp) {
    switch (powerUp) {
    case PowerUp::Rotate: return "Rotate";
    case PowerUp::Destroy: return "Destroy";
    case PowerUp::Swap: return "Swap";
    case PowerUp::Undo: return "Undo";
    case PowerUp::None: return "None";
    }
    return "";
}

constexpr std::string_view ToString(PieceState state) {
    switch (state) {
    case PieceState::Default: return "Default";
    case PieceState::Highlighted: return "Highlighted";
    case PieceState::Shadow: return "Shadow";
    case PieceState::Locked: return "Locked";
    case PieceState::Unplayable: return "Unplayable";
    case PieceState::Dragging: return "Dragging";
    case PieceState::Reset: return "Reset";
    }
    return "";
}

namespace Grainfall::Themes {

constexpr std::string_view ToString(Theme theme) {
    switch (theme) {
    case Theme::LightWood: return "LightWood";
    case Theme::DarkWood: return "DarkWood";
    case Theme::Gold: return "Gold";
    case Theme::Marble: return "Marble";
    case Theme::Metal: return "Metal";
    case Theme::Casino: return "Casino";
    case Theme::Retro: return "Retro";
    case Theme::PolishedWood: return "PolishedWood";
    case Theme::Neon: return "Neon";
    }
    return "";
}

} // namespace Grainfall::Themes
