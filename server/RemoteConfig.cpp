/*
 * Turns the operator's JSON text into checked A/B groups and shares installs out among them.
 * Load() does the first read and Current() the later ones; both go through ReadIfChanged(), which
 * hands the text to RemoteGroups::Parse() and swaps groups_ only when the whole file passes.
 * Callers get a shared snapshot, so a reload doesn't alter groups a request is still using. mutex_
 * covers the groups, the file's stamp and size, and the time of the last check.
 */
#include "server/RemoteConfig.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace grainfall::server {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// One bucket is 0.01 % of installs, so a share finer than 0.0001 gets rounded in GroupFor().
constexpr int kBuckets = 10000;

const char* const kThemes[] = {"LightWood", "DarkWood", "Gold", "Marble", "Metal", "Casino", "Retro", "PolishedWood", "Neon"};

bool SameNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && !b[i];
}

// Case is ignored here, yet an accepted value is passed on in the operator's own spelling: "gold"
// stays "gold".
bool IsTheme(const std::string& name) {
    for (const char* t : kThemes) {
        if (SameNoCase(name, t)) return true;
    }
    return false;
}

// Returns an empty text when the value fits, otherwise the end of a message that Parse() puts
// after the entry's path.
std::string KindCheck(RemoteKind kind, const json& v) {
    switch (kind) {
    case RemoteKind::Int:
        if (!v.is_number_integer()) return "must be a whole number";
        if (v.get<std::int64_t>() < INT32_MIN || v.get<std::int64_t>() > INT32_MAX) return "is out of the 32-bit range";
        return {};
    case RemoteKind::Text:
        return v.is_string() ? std::string() : "must be a text";
    case RemoteKind::Bool:
        return v.is_boolean() ? std::string() : "must be true or false";
    case RemoteKind::Double:
        if (!v.is_number()) return "must be a number";
        if (!std::isfinite(v.get<double>())) return "must be finite";
        return {};
    case RemoteKind::Theme:
        if (!v.is_string()) return "must be a theme name";
        if (!IsTheme(v.get<std::string>())) return "names no theme ('" + v.get<std::string>() + "')";
        return {};
    }
    return "has an unknown kind";
}

// Steady time, so setting the system clock can't stretch or skip the wait between checks. Only the
// difference of two calls means anything.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LogLine(const std::string& line) {
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    std::fprintf(stderr, "%s grainfall-server: %s\n", stamp, line.c_str());
}

} // namespace

// Decides which keys a file must hold: adding a row makes a file without that key refused. Its
// order is also the order of the values in a parsed group.
const std::vector<RemoteKey>& RemoteKeys() {
    static const std::vector<RemoteKey> keys = {
        {"probability_int", RemoteKind::Int},        {"interstitial_interval_int", RemoteKind::Int},
        {"interstitial_moment_int", RemoteKind::Int}, {"banner_start_level_int", RemoteKind::Int},
        {"default_theme", RemoteKind::Theme},         {"rating_first", RemoteKind::Int},
        {"rating_frequency", RemoteKind::Int},        {"rating_max", RemoteKind::Int},
        {"auto_snap", RemoteKind::Bool},              {"drag_sensitivity", RemoteKind::Double},
        {"cohort_name", RemoteKind::Text},
    };
    return keys;
}

std::uint64_t StableHash(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    // Bytes are taken unsigned, so an id with bytes above 127 hashes alike whether the platform's
    // char is signed or not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::optional<RemoteGroups> RemoteGroups::Parse(const std::string& text, const std::string& file, std::string* error) {
    auto fail = [&](const std::string& entry, const std::string& what) -> std::optional<RemoteGroups> {
        if (error) *error = file + ": " + entry + ": " + what;
        return std::nullopt;
    };
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail("(whole file)", "not valid JSON");
    if (!doc.is_object()) return fail("(whole file)", "must be an object with \"groups\"");
    for (const auto& [key, _] : doc.items()) {
        if (key != "groups") return fail(key, "unknown entry (only \"groups\")");
    }
    if (!doc.contains("groups") || !doc["groups"].is_array() || doc["groups"].empty())
        return fail("groups", "must be a list of one or more groups");
    RemoteGroups out;
    double total = 0;
    for (std::size_t i = 0; i < doc["groups"].size(); ++i) {
        const json& g = doc["groups"][i];
        std::string where = "groups[" + std::to_string(i) + "]";
        if (!g.is_object()) return fail(where, "must be an object");
        RemoteGroup group;
        if (!g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty() ||
            g["name"].get<std::string>().size() > 64)
            return fail(where + ".name", "must be a text of 1 to 64 bytes");
        group.name = g["name"];
        where = "group \"" + group.name + "\"";
        for (const RemoteGroup& other : out.groups) {
            if (other.name == group.name) return fail(where, "named twice");
        }
        for (const auto& [key, _] : g.items()) {
            if (key != "name" && key != "share" && key != "values") return fail(where + "." + key, "unknown entry");
        }
        if (!g.contains("share") || !g["share"].is_number() || g["share"].get<double>() < 0 || g["share"].get<double>() > 1)
            return fail(where + ".share", "must be a number from 0 to 1");
        group.share = g["share"];
        total += group.share;
        if (!g.contains("values") || !g["values"].is_object()) return fail(where + ".values", "must be an object");
        const json& values = g["values"];
        for (const auto& [key, _] : values.items()) {
            bool known = false;
            for (const RemoteKey& k : RemoteKeys()) known = known || key == k.name;
            if (!known) return fail(where + ".values." + key, "unknown remote key");
        }
        group.values = ordered_json::object();
        // The loop above refuses unknown keys and this one missing keys, so a group that passes
        // holds exactly the keys of RemoteKeys().
        for (const RemoteKey& k : RemoteKeys()) {
            if (!values.contains(k.name)) return fail(where + ".values." + k.name, "missing");
            std::string bad = KindCheck(k.kind, values[k.name]);
            if (!bad.empty()) return fail(where + ".values." + k.name, bad);
            group.values[k.name] = values[k.name];
        }
        out.groups.push_back(std::move(group));
    }
    // Leaves room for decimal rounding: three shares of 0.3333333 pass with a total of 0.9999999,
    // three of 0.33 are refused at 0.99.
    if (std::fabs(total - 1.0) > 1e-6) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", total);
        return fail("groups", std::string("shares add up to ") + buf + ", not 1");
    }
    return out;
}

// Limits are rounded from the running total, not per group, so no bucket is lost between two
// groups. Shares 0.5, 0.25 and 0.25 give limits 5000, 7500 and 10000: bucket 7499 falls in the
// second group, 7500 in the third. Reordering groups or changing shares can move installs. The
// result refers into this object, which must outlive it.
const RemoteGroup& RemoteGroups::GroupFor(const std::string& installId) const {
    const int bucket = static_cast<int>(StableHash(installId) % kBuckets);
    double upTo = 0;
    for (const RemoteGroup& g : groups) {
        upTo += g.share * kBuckets;
        if (bucket < static_cast<int>(std::lround(upTo))) return g;
    }
    // back() needs a non-empty list, which Parse() ensures.
    return groups.back();
}

// The caller must hold mutex_. True can also mean that nothing changed; on false groups_ is as it
// was.
bool RemoteConfigFile::ReadIfChanged(bool first, std::string* error) {
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(path_, ec);
    auto size = ec ? 0 : std::filesystem::file_size(path_, ec);
    if (ec) {
        if (error) *error = path_ + ": cannot be read (" + ec.message() + ")";
        return false;
    }
    if (!first && stamp == stamp_ && size == size_) return true;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        if (error) *error = path_ + ": cannot be read";
        return false;
    }
    // Recorded before parsing, so a bad file is reported once and not at each check. A file that
    // can't be read isn't recorded and is tried again.
    stamp_ = stamp;
    size_ = size;
    auto parsed = RemoteGroups::Parse(text.str(), path_, error);
    if (!parsed) return false;
    groups_ = std::make_shared<const RemoteGroups>(std::move(*parsed));
    return true;
}

bool RemoteConfigFile::Load(std::string* error) {
    std::lock_guard lock(mutex_);
    lastCheckMs_ = NowMs();
    return ReadIfChanged(true, error);
}

std::shared_ptr<const RemoteGroups> RemoteConfigFile::Current() {
    std::lock_guard lock(mutex_);
    const std::int64_t now = NowMs();
    if (now - lastCheckMs_ >= 1000) {
        // Set before the read, so a failed read also waits a second before the next try.
        lastCheckMs_ = now;
        const bool had = static_cast<bool>(groups_);
        // Holding the old pointer keeps its address from being reused, so comparing pointers shows
        // whether new groups came in.
        auto before = groups_;
        std::string error;
        if (!ReadIfChanged(false, &error)) {
            LogLine("remote configuration kept as it was: " + error);
        } else if (had && groups_ != before) {
            LogLine("remote configuration reloaded from " + path_);
        }
    }
    // Null only if no read has succeeded yet.
    return groups_;
}

} // namespace grainfall::server
