// The stored form of the progress record: the JSON writer and the forgiving reader. Kept apart
// from the shared instance and the store so the reader can be fuzzed on its own.
#include "game/core/GameStats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "engine/json/Json.h"
#include "engine/log/Log.h"

using nlohmann::ordered_json;

namespace {

// Reads the members one by one. A member that cannot be read takes its default and a number out
// of its field's range is clamped, each with a warning naming it, so one damaged member never
// costs the rest of the record.
struct Reader {
    const ordered_json& obj;
    bool repaired = false;

    const ordered_json* Find(const char* name) const {
        const auto it = obj.find(name);
        return it == obj.end() ? nullptr : &*it;
    }
    void Warn(const std::string& what) {
        repaired = true;
        engine::Log::Warning("GameStats: stored " + what);
    }
    static std::string Quote(const std::string& name) { return "\"" + name + "\""; }
    template <class T>
    static std::string Text(T value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }

    // Any JSON number: a fraction is cut to its whole part and anything outside [lo, hi] is
    // clamped, so 2^31 stored as a best score reads as the largest int, never as a negative one.
    bool Number(const std::string& name, const ordered_json& v, int& field, int lo, int hi) {
        if (!v.is_number()) {
            Warn(Quote(name) + " is not a number; using the default " + Text(field));
            return false;
        }
        std::int64_t value = 0;
        bool exact = v.is_number_integer();
        if (v.is_number_unsigned()) {
            const std::uint64_t u = v.get<std::uint64_t>();
            value = u > static_cast<std::uint64_t>(hi) ? static_cast<std::int64_t>(hi) + 1 : static_cast<std::int64_t>(u);
        } else if (v.is_number_integer()) {
            value = v.get<std::int64_t>();
        } else {
            // Past int's range the exact figure no longer matters, only its side.
            const double d = std::clamp(std::trunc(v.get<double>()), -1e18, 1e18);
            value = static_cast<std::int64_t>(d);
        }
        const int clamped = static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
        if (!exact || clamped != value)
            Warn(Quote(name) + " " + v.dump() + " is out of range; using " + std::to_string(clamped));
        field = clamped;
        return true;
    }
    void Int(const char* name, int& field, int lo = 0, int hi = std::numeric_limits<int>::max()) {
        if (const ordered_json* v = Find(name)) Number(name, *v, field, lo, hi);
    }
    void Float(const char* name, float& field, float lo, float hi) {
        const ordered_json* v = Find(name);
        if (!v) return;
        if (!v->is_number()) return Warn(Quote(name) + " is not a number; using the default " + Text(field));
        const double d = v->get<double>();
        const float clamped = static_cast<float>(std::clamp<double>(d, lo, hi));
        if (d < lo || d > hi) Warn(Quote(name) + " " + v->dump() + " is out of range; using " + Text(clamped));
        field = clamped;
    }
    void Bool(const char* name, bool& field) {
        const ordered_json* v = Find(name);
        if (!v) return;
        if (!v->is_boolean())
            return Warn(Quote(name) + " is not true or false; using the default " + (field ? "true" : "false"));
        field = v->get<bool>();
    }
    template <class E>
    void Enum(const char* name, E& field, int count) {
        const ordered_json* v = Find(name);
        if (!v) return;
        if (!Known(*v, count))
            return Warn(Quote(name) + " " + v->dump() + " is unknown; using the default " +
                        std::to_string(static_cast<int>(field)));
        field = static_cast<E>(v->get<int>());
    }
    // A theme the game does not have would leave every themed object without a look: the first
    // theme instead, loudly, and the rest of the record reads on.
    void ThemeValue(const char* name, Grainfall::Themes::Theme& field) {
        const ordered_json* v = Find(name);
        if (!v) return;
        if (!Known(*v, Grainfall::Themes::ThemeCount)) {
            repaired = true;
            engine::Log::Error(std::string("GameStats: stored \"") + name + "\" " + v->dump() +
                               " is no theme, using LightWood");
            field = Grainfall::Themes::Theme::LightWood;
            return;
        }
        field = static_cast<Grainfall::Themes::Theme>(v->get<int>());
    }
    static bool Known(const ordered_json& v, int count) {
        return v.is_number_integer() && !v.is_number_unsigned()
                   ? v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() < count
                   : v.is_number_unsigned() && v.get<std::uint64_t>() < static_cast<std::uint64_t>(count);
    }
    void Stock(std::array<int, PowerUpCount>& stock) {
        const ordered_json* v = Find("powerUps");
        if (!v) return;
        if (!v->is_array())
            return Warn("\"powerUps\" is not an array; every power-up takes the default -1");
        if (v->size() != stock.size())
            Warn("\"powerUps\" has " + std::to_string(v->size()) + " entries, not " + std::to_string(stock.size()));
        for (size_t i = 0; i < stock.size() && i < v->size(); ++i)
            Number("powerUps[" + std::to_string(i) + "]", (*v)[i], stock[i], std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
    }
};

} // namespace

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
    // Written as it will read back: JSON has no infinity or NaN, and the reader clamps the range.
    j["timedModeCounter"] = engine::Json::TidyFloat(
        std::isnan(timedModeCounter) ? 0.0f : std::clamp(timedModeCounter, -TimedModeCounterLimit, TimedModeCounterLimit));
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

bool GameStats::FromJson(std::string_view text, GameStats& out, std::string* error, bool* repaired) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    const ordered_json j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return fail("not JSON");
    if (!j.is_object()) return fail("not a JSON object");

    GameStats read;
    Reader r{j};
    r.Stock(read.powerUps);
    r.Int("bestScoreStandard", read.bestScoreStandard);
    r.Int("bestScoreTimed", read.bestScoreTimed);
    r.Enum("gameMode", read.gameMode, GameModeCount);
    r.Enum("gameState", read.gameState, GameStateCount);
    r.Int("currentScore", read.currentScore);
    r.Float("timedModeCounter", read.timedModeCounter, -TimedModeCounterLimit, TimedModeCounterLimit);
    r.Bool("isFirstPlay", read.isFirstPlay);
    r.Bool("darkThemeOn", read.darkThemeOn);
    r.Bool("sfxOn", read.sfxOn);
    r.Bool("hapticsOn", read.hapticsOn);
    r.Bool("notificationsOn", read.notificationsOn);
    r.ThemeValue("activeTheme", read.activeTheme);
    r.Int("squaresInComboCount", read.squaresInComboCount);

    // A broken stored game costs only that game, never the rest of the record.
    if (const ordered_json* frame = r.Find("currentStateFrame"); frame && !frame->is_null()) {
        GameStateFrame f;
        std::string why;
        if (!GameStateFrame::FromJson(*frame, f, &why) || !(why = f.ProblemForBoard()).empty()) {
            r.Warn("game dropped: " + why);
            read.gameState = GameState::Paused;
        } else {
            read.currentStateFrame = std::move(f);
        }
    }
    if (read.gameState == GameState::Active && !read.currentStateFrame) {
        engine::Log::Warning("GameStats: stored game is active but has no frame; pausing");
        read.gameState = GameState::Paused;
    }
    if (repaired) *repaired = r.repaired;
    out = std::move(read);
    return true;
}

bool operator==(const GameStats& a, const GameStats& b) {
    return a.powerUps == b.powerUps && a.bestScoreStandard == b.bestScoreStandard &&
           a.bestScoreTimed == b.bestScoreTimed && a.gameMode == b.gameMode && a.gameState == b.gameState &&
           a.currentScore == b.currentScore &&
           std::bit_cast<std::uint32_t>(a.timedModeCounter) == std::bit_cast<std::uint32_t>(b.timedModeCounter) &&
           a.isFirstPlay == b.isFirstPlay && a.darkThemeOn == b.darkThemeOn && a.sfxOn == b.sfxOn &&
           a.hapticsOn == b.hapticsOn && a.notificationsOn == b.notificationsOn && a.activeTheme == b.activeTheme &&
           a.currentStateFrame == b.currentStateFrame && a.squaresInComboCount == b.squaresInComboCount;
}
