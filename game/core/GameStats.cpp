#include "game/core/GameStats.h"

#include <algorithm>
#include <memory>

#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"

using nlohmann::ordered_json;

namespace {

std::unique_ptr<GameStats>& Shared() {
    static std::unique_ptr<GameStats> instance;
    return instance;
}

// Keeps `text` under the backup key; a different text already kept there gets a numbered key of
// its own rather than being replaced.
std::string KeepUnreadable(const std::string& text) {
    std::string key = GameStats::PREFS_GAME_STATS_UNREADABLE;
    for (int n = 2; engine::Settings::HasKey(key) && engine::Settings::GetString(key) != text; ++n)
        key = std::string(GameStats::PREFS_GAME_STATS_UNREADABLE) + "-" + std::to_string(n);
    engine::Settings::SetString(key, text);
    return key;
}

struct Reader {
    const ordered_json& obj;
    std::string error;

    const ordered_json* Find(const char* name) const {
        const auto it = obj.find(name);
        return it == obj.end() ? nullptr : &*it;
    }
    bool Fail(const char* name, const char* what) {
        error = std::string("\"") + name + "\" is not " + what;
        return false;
    }
    bool Int(const char* name, int& field) {
        const ordered_json* v = Find(name);
        if (!v) return true;
        if (!v->is_number_integer()) return Fail(name, "an integer");
        field = v->get<int>();
        return true;
    }
    bool Float(const char* name, float& field) {
        const ordered_json* v = Find(name);
        if (!v) return true;
        if (!v->is_number()) return Fail(name, "a number");
        field = v->get<float>();
        return true;
    }
    bool Bool(const char* name, bool& field) {
        const ordered_json* v = Find(name);
        if (!v) return true;
        if (!v->is_boolean()) return Fail(name, "a boolean");
        field = v->get<bool>();
        return true;
    }
    // A theme the game does not have would leave every themed object without a look: the first
    // theme instead, loudly, and the rest of the record reads on.
    bool ThemeValue(const char* name, Grainfall::Themes::Theme& field) {
        int value = static_cast<int>(field);
        if (!Int(name, value)) return false;
        if (value < 0 || value >= Grainfall::Themes::ThemeCount) {
            engine::Log::Error(std::string("GameStats: stored \"") + name + "\" " + std::to_string(value) +
                               " is no theme, using LightWood");
            field = Grainfall::Themes::Theme::LightWood;
            return true;
        }
        field = static_cast<Grainfall::Themes::Theme>(value);
        return true;
    }
    template <class E>
    bool Enum(const char* name, E& field, int count) {
        int value = static_cast<int>(field);
        if (!Int(name, value)) return false;
        if (value < 0 || value >= count) {
            engine::Log::Warning(std::string("GameStats: stored \"") + name + "\" " + std::to_string(value) +
                                 " is unknown, using the default");
            return true;
        }
        field = static_cast<E>(value);
        return true;
    }
};

} // namespace

GameStats& GameStats::Instance() {
    auto& shared = Shared();
    if (shared) return *shared;
    shared = std::make_unique<GameStats>();
    if (engine::Settings::HasKey(PREFS_GAME_STATS)) {
        const std::string text = engine::Settings::GetString(PREFS_GAME_STATS);
        std::string error;
        if (!FromJson(text, *shared, &error)) {
            const std::string key = KeepUnreadable(text);
            engine::Log::Error("GameStats: stored record is unreadable (" + error + "); kept under \"" + key +
                               "\", starting from a new record");
            *shared = GameStats();
        }
    }
    return *shared;
}

bool GameStats::HasInstance() {
    return Shared() != nullptr;
}

void GameStats::Save() {
    const auto& shared = Shared();
    if (!shared) {
        engine::Log::Error("GameStats not initiated");
        return;
    }
    engine::Settings::SetString(PREFS_GAME_STATS, shared->ToJson());
}

void GameStats::ResetInstance() {
    Shared().reset();
}

bool GameStats::IsOnboardingComplete() const {
    return std::none_of(powerUps.begin(), powerUps.end(), [](int stock) { return stock == -1; });
}

void GameStats::ToggleNotification(bool value) {
    notificationsOn = value;
    if (!value)
        engine::sdk::Notifications::Get().CancelAll();
    else
        engine::sdk::Notifications::Get().RequestPermission();  // a browser asks only once the player chose them
}

std::string GameStats::ToJson() const {
    ordered_json stock = ordered_json::array();
    for (int s : powerUps) stock.push_back(s);
    ordered_json j;
    j["powerUps"] = std::move(stock);
    j["bestScoreStandard"] = bestScoreStandard;
    j["bestScoreTimed"] = bestScoreTimed;
    j["gameMode"] = static_cast<int>(gameMode);
    j["gameState"] = static_cast<int>(gameState);
    j["currentScore"] = currentScore;
    j["timedModeCounter"] = JsonText::TidyFloat(timedModeCounter);
    j["isFirstPlay"] = isFirstPlay;
    j["darkThemeOn"] = darkThemeOn;
    j["sfxOn"] = sfxOn;
    j["hapticsOn"] = hapticsOn;
    j["notificationsOn"] = notificationsOn;
    j["activeTheme"] = static_cast<int>(activeTheme);
    j["currentStateFrame"] = currentStateFrame ? currentStateFrame->ToJson() : ordered_json(nullptr);
    j["squaresInComboCount"] = squaresInComboCount;
    return j.dump();
}

bool GameStats::FromJson(std::string_view text, GameStats& out, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    const ordered_json j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return fail("not JSON");
    if (!j.is_object()) return fail("not a JSON object");

    GameStats read;
    Reader r{j, {}};
    if (const ordered_json* stock = r.Find("powerUps")) {
        if (!stock->is_array() || stock->size() != read.powerUps.size())
            return fail("\"powerUps\" is not an array of " + std::to_string(read.powerUps.size()) + " integers");
        for (size_t i = 0; i < read.powerUps.size(); ++i) {
            if (!(*stock)[i].is_number_integer())
                return fail("\"powerUps\" is not an array of " + std::to_string(read.powerUps.size()) + " integers");
            read.powerUps[i] = (*stock)[i].get<int>();
        }
    }
    const bool members = r.Int("bestScoreStandard", read.bestScoreStandard) &&
                         r.Int("bestScoreTimed", read.bestScoreTimed) &&
                         r.Enum("gameMode", read.gameMode, GameModeCount) &&
                         r.Enum("gameState", read.gameState, GameStateCount) &&
                         r.Int("currentScore", read.currentScore) &&
                         r.Float("timedModeCounter", read.timedModeCounter) &&
                         r.Bool("isFirstPlay", read.isFirstPlay) && r.Bool("darkThemeOn", read.darkThemeOn) &&
                         r.Bool("sfxOn", read.sfxOn) && r.Bool("hapticsOn", read.hapticsOn) &&
                         r.Bool("notificationsOn", read.notificationsOn) &&
                         r.ThemeValue("activeTheme", read.activeTheme) &&
                         r.Int("squaresInComboCount", read.squaresInComboCount);
    if (!members) return fail(r.error);

    // A broken stored game costs only that game, never the rest of the record.
    if (const ordered_json* frame = r.Find("currentStateFrame"); frame && !frame->is_null()) {
        GameStateFrame f;
        std::string why;
        if (!GameStateFrame::FromJson(*frame, f, &why)) {
            engine::Log::Warning("GameStats: stored game dropped: " + why);
            read.gameState = GameState::Paused;
        } else if (why = f.ProblemForBoard(); !why.empty()) {
            engine::Log::Warning("GameStats: stored game dropped: " + why);
            read.gameState = GameState::Paused;
        } else {
            read.currentStateFrame = std::move(f);
        }
    }
    if (read.gameState == GameState::Active && !read.currentStateFrame) {
        engine::Log::Warning("GameStats: stored game is active but has no frame; pausing");
        read.gameState = GameState::Paused;
    }
    out = std::move(read);
    return true;
}
