/*
 * Stores batches of game events and draws a statistics page from them. Parse turns a request body
 * into StoredEvent records or an error text, Add writes the records in one transaction, and
 * Dashboard queries the table and returns HTML with SVG bar charts. An event is identified by its
 * install and seq, so a batch can be sent again without being counted twice. Groups are not stored
 * with the events but worked out each time the page is drawn, so a changed group setup also
 * regroups old installs.
 */
#include "server/Events.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "server/RemoteConfig.h"

namespace grainfall::server {

using nlohmann::json;

namespace {

// The limit counts bytes, not characters: é takes two. The unsigned type matters, since bytes of
// UTF-8 letters would be negative as signed char and be refused as control characters.
bool PlainText(const std::string& s, std::size_t max) {
    if (s.empty() || s.size() > max) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Covers both quote characters, so the result fits in attribute values as well as in element text.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DayText(std::int64_t day) {
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    std::int64_t z = day + 719468;
    // Subtracting 146096 first makes the division round down for days before the epoch, where C++
    // would round towards zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, which puts the leap day at the end of the year. Day 0 gives
    // yoe 369, doy 306 and mp 10, so January 1 of 1969, and the step for m <= 2 makes it 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[64];  // room for any year the day count may give
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

// A bar chart as SVG: one bar per label, its value in a data attribute for checks.
std::string BarChart(const std::string& id, const std::string& title, const std::vector<std::pair<std::string, double>>& bars,
                     const std::string& unit = "") {
    std::ostringstream o;
    double top = 0;
    for (const auto& [_, v] : bars) top = std::max(top, v);
    // Four bars just fill the minimum width of 320; a fifth makes it 390.
    const int width = std::max(320, 70 * static_cast<int>(bars.size()) + 40), height = 220;
    // The id and the unit are written without escaping, so pass fixed text for them. Titles and
    // labels are escaped.
    o << "<section><h2>" << Escape(title) << "</h2>\n<svg class=\"plot\" id=\"" << id << "\" data-points=\"" << bars.size()
      << "\" width=\"" << width << "\" height=\"" << height + 40 << "\" role=\"img\" aria-label=\"" << Escape(title) << "\">\n";
    if (bars.empty()) o << "<text x=\"10\" y=\"30\">no events yet</text>\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double v = bars[i].second;
        // The largest value gets the full height: with a top of 40, a value of 10 is 55 high. When
        // all values are 0, top is 0 and the test avoids dividing by it.
        const double h = top > 0 ? v / top * height : 0;
        const int x = 30 + static_cast<int>(i) * 70;
        char value[32];
        std::snprintf(value, sizeof value, "%g", v);
        o << "<rect class=\"bar\" x=\"" << x << "\" y=\"" << (height - h) << "\" width=\"50\" height=\"" << h
          << "\" fill=\"#b5793f\" data-label=\"" << Escape(bars[i].first) << "\" data-value=\"" << value << "\"></rect>"
          << "<text x=\"" << x << "\" y=\"" << (height - h - 4) << "\" font-size=\"12\">" << value << unit << "</text>"
          << "<text x=\"" << x << "\" y=\"" << (height + 16) << "\" font-size=\"11\">" << Escape(bars[i].first) << "</text>\n";
    }
    o << "</svg></section>\n";
    return o.str();
}

} // namespace

// Returns an empty string on success. The output arguments are filled while checking goes on, so
// after an error they may hold part of the batch and must be thrown away.
std::string EventStore::Parse(const std::string& body, std::string& install, std::vector<StoredEvent>& events) {
    // Parsing without exceptions gives a discarded value for malformed JSON. That is not an
    // object, so the next check reports it.
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return "body must be a JSON object";
    if (!doc.contains("install") || !doc["install"].is_string() || !PlainText(doc["install"], 128))
        return "install must be 1 to 128 bytes of text";
    install = doc["install"];
    if (!doc.contains("events") || !doc["events"].is_array()) return "events must be a list";
    if (doc["events"].size() > kMaxBatch) return "at most 500 events a batch";
    for (const json& e : doc["events"]) {
        if (!e.is_object()) return "each event must be an object";
        StoredEvent s;
        // The type is tested before the value is read, because get throws on a wrong type. A
        // number written as 1.0 is a float to the parser and is refused.
        if (!e.contains("seq") || !e["seq"].is_number_integer() || e["seq"].get<std::int64_t>() < 1) return "seq must be a positive integer";
        s.seq = e["seq"];
        if (!e.contains("time_ms") || !e["time_ms"].is_number_integer()) return "time_ms must be an integer";
        s.timeMs = e["time_ms"];
        if (!e.contains("route") || !e["route"].is_string() || !PlainText(e["route"], 32)) return "route must be 1 to 32 bytes";
        s.route = e["route"];
        if (!e.contains("name") || !e["name"].is_string() || !PlainText(e["name"], 64)) return "name must be 1 to 64 bytes";
        s.name = e["name"];
        // A missing or null value leaves s.value unset, and Add stores it as NULL, not as 0.
        if (e.contains("value") && !e["value"].is_null()) {
            if (!e["value"].is_number() || !std::isfinite(e["value"].get<double>())) return "value must be a number";
            s.value = e["value"].get<double>();
        }
        // Missing parameters become an empty object and are stored as {}, which the rate-us query
        // in Dashboard relies on. An explicit null is refused.
        json params = e.value("parameters", json::object());
        if (!params.is_object()) return "parameters must be an object";
        // Written back in compact form, so the length limit applies to the stored text and not to
        // the spacing the client sent.
        s.parameters = params.dump(-1, ' ', false, json::error_handler_t::replace);
        if (s.parameters.size() > 2048) return "parameters too long";
        events.push_back(std::move(s));
    }
    return {};
}

// Returns how many events were new; sending the same batch again gives 0. If one insert fails, the
// transaction rolls back the whole batch.
int EventStore::Add(const std::string& install, const std::vector<StoredEvent>& events, std::int64_t receivedAt) {
    return db_.Transaction([&](Connection& c) {
        int added = 0;
        for (const StoredEvent& e : events) {
            // Param has no floating-point type, so the number goes in as text. Seventeen
            // significant digits are enough to read back the same double.
            char value[40] = "";
            if (e.value) std::snprintf(value, sizeof value, "%.17g", *e.value);
            Rows r = c.Exec("INSERT INTO events (install, seq, time_ms, route, name, value, parameters, received_at) "
                            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (install, seq) DO NOTHING RETURNING seq",
                            {install, e.seq, e.timeMs, e.route, e.name, e.value ? Param(std::string(value)) : Param(nullptr),
                             e.parameters, receivedAt});
            // RETURNING gives one row for an inserted event and none for a skipped duplicate, so
            // the row count is 1 or 0.
            added += static_cast<int>(r.size());
        }
        return added;
    });
}

std::string EventStore::Dashboard(RemoteConfigFile* groupsFile) {
    // One connection serves all the queries, but no transaction surrounds them, so an event stored
    // meanwhile may appear only in the later charts.
    auto c = db_.Acquire();
    // Installs per day.
    std::vector<std::pair<std::string, double>> installs;
    // Integer division turns milliseconds into whole UTC days: 90000000 gives day 1, shown as
    // 1970-01-02. An install counts once a day however many events it sent.
    for (const Row& r : c->Exec("SELECT time_ms / 86400000 AS day, COUNT(DISTINCT install) FROM events "
                                "WHERE name = 'installs' AND route = 'social' GROUP BY day ORDER BY day"))
        installs.emplace_back(DayText(std::stoll(*r[0])), std::stod(*r[1]));

    // Retention: of the installs of each group, the share that reached D1, D7 and D30.
    std::shared_ptr<const RemoteGroups> groups = groupsFile ? groupsFile->Current() : nullptr;
    // The groups were fetched once above, so the whole page sorts installs by the same set.
    // Without a groups file they all fall into one group named "all".
    auto groupOf = [&](const std::string& install) { return groups ? groups->GroupFor(install).name : std::string("all"); };
    std::map<std::string, std::set<std::string>> installed;
    std::map<std::string, std::map<std::string, std::set<std::string>>> reached; // group -> day -> installs
    for (const Row& r : c->Exec("SELECT DISTINCT install, name FROM events WHERE route = 'social' AND "
                                "name IN ('installs', 'D1', 'D7', 'D30')")) {
        const std::string g = groupOf(*r[0]);
        if (*r[1] == "installs") installed[g].insert(*r[0]);
        else reached[g][*r[1]].insert(*r[0]);
    }
    std::vector<std::pair<std::string, double>> retention;
    // A group enters this map together with its first install, so members is never empty and the
    // division below never meets a zero. Groups without an install event get no bars.
    for (const auto& [g, members] : installed) {
        for (const char* d : {"D1", "D7", "D30"}) {
            int n = 0;
            // Counts only installs whose install event is also known, which keeps the share at
            // 100% or less.
            for (const std::string& i : reached[g][d]) n += members.count(i) ? 1 : 0;
            // Rounds to one decimal: 1 of 3 gives 333.3, rounded to 333, then 33.3.
            retention.emplace_back(g + " " + d, std::round(1000.0 * n / static_cast<double>(members.size())) / 10);
        }
    }

    // Finished games per mode.
    std::map<std::string, double> modes;
    for (const Row& r : c->Exec("SELECT parameters FROM events WHERE route = 'social' AND name LIKE 'finished_game_%'")) {
        json p = json::parse(*r[0], nullptr, false);
        std::string mode = p.is_object() ? p.value("af_content_id", "") : "";
        // Removes the nine characters of the prefix, so gamemode_x is counted as x. A mode without
        // the prefix keeps its full name, and an empty one is counted as "unknown".
        if (mode.rfind("gamemode_", 0) == 0) mode = mode.substr(9);
        modes[mode.empty() ? "unknown" : mode] += 1;
    }
    // Rate-us taps per day: the cloud route's "session_time" without a "Time".
    std::vector<std::pair<std::string, double>> taps;
    // Compares the stored text exactly, so it depends on Parse writing empty parameters as {}
    // without spaces.
    for (const Row& r : c->Exec("SELECT time_ms / 86400000 AS day, COUNT(*) FROM events WHERE route = 'cloud' AND "
                                "name = 'session_time' AND parameters = '{}' GROUP BY day ORDER BY day"))
        taps.emplace_back(DayText(std::stoll(*r[0])), std::stod(*r[1]));

    std::ostringstream o;
    o << "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Grainfall dashboard</title>\n"
         "<style>body{font-family:sans-serif;background:#2a1e18;color:#f7e0b3;margin:24px}section{margin-bottom:28px}"
         "svg{background:#3d2b20}text{fill:#f7e0b3}</style></head><body>\n<h1>Grainfall</h1>\n";
    o << BarChart("installs", "Installs per day", installs);
    o << BarChart("retention", "Retention per group (% of installs)", retention, "%");
    o << BarChart("finished", "Finished games per mode", {modes.begin(), modes.end()});
    o << BarChart("rateus", "Rate-us taps per day", taps);
    o << "</body></html>\n";
    return o.str();
}

} // namespace grainfall::server
