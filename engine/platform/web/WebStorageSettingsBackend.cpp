/*
 * Converts a map of typed settings to one JSON text under a browser storage key and back. LoadAll
 * decodes the text into stored_, the backend's own full copy, and hands out a copy of that; Apply
 * merges a batch into stored_ and writes all of it. LoadAll therefore has to run before the first
 * Apply, or that write would replace the saved settings with the batch alone. A failed main read
 * or write switches to memory for good, and both calls still report success.
 */
#include "engine/platform/web/WebStorageSettingsBackend.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/platform/web/WebStorage.h"

namespace engine {

namespace {
using nlohmann::json;

// JSON has no NaN or infinity, and the library would write them as null, so they become strings.
// Widening to double is exact, so narrowing on the way back restores the same float.
json FloatJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    return static_cast<double>(f);
}

// Leaves `out` untouched when it returns false. A whole number is accepted too, so {"f": 3} reads
// as 3.0.
bool FloatFromJson(const json& j, float& out) {
    if (j.is_number()) {
        out = static_cast<float>(j.get<double>());
        return true;
    }
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    if (s == "nan") out = std::numeric_limits<float>::quiet_NaN();
    else if (s == "inf") out = std::numeric_limits<float>::infinity();
    else if (s == "-inf") out = -std::numeric_limits<float>::infinity();
    else return false;
    return true;
}
} // namespace

std::string WebStorageSettingsBackend::Location() const {
    return persistent_ ? "browser storage '" + key_ + "'" : "memory (browser storage unavailable)";
}

std::string WebStorageSettingsBackend::Encode(const SettingsMap& values) {
    json all = json::object();
    for (const auto& [key, value] : values) {
        // The one-letter member records the type, which a bare number would lose: an int 3 and a
        // float 3 must come back as different setting types.
        switch (TypeOf(value)) {
        case SettingType::Int: all[key] = {{"i", std::get<int>(value)}}; break;
        case SettingType::Float: all[key] = {{"f", FloatJson(std::get<float>(value))}}; break;
        case SettingType::String: all[key] = {{"s", std::get<std::string>(value)}}; break;
        }
    }
    // Text that is not UTF-8 cannot be JSON; it is stored with replacement characters rather than lost.
    return json{{"values", std::move(all)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool WebStorageSettingsBackend::Decode(std::string_view text, SettingsMap& out, std::string& error) {
    out.clear();
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) {
        error = "no \"values\" object";
        return false;
    }
    for (const auto& [key, entry] : values->items()) {
        // Exactly one member keeps the type unambiguous. An entry such as {"i": 2.5} passes this
        // test but matches no branch below, so it is skipped while the others still load.
        if (!entry.is_object() || entry.size() != 1) continue;
        if (const auto i = entry.find("i"); i != entry.end() && i->is_number_integer()) {
            out.insert_or_assign(key, SettingValue(i->get<int>()));
        } else if (const auto f = entry.find("f"); f != entry.end()) {
            float value = 0;
            if (FloatFromJson(*f, value)) out.insert_or_assign(key, SettingValue(value));
        } else if (const auto s = entry.find("s"); s != entry.end() && s->is_string()) {
            out.insert_or_assign(key, SettingValue(s->get<std::string>()));
        }
    }
    return true;
}

void WebStorageSettingsBackend::FallBackToMemory(const std::string& why) {
    if (!persistent_) return;
    persistent_ = false;
    Log::Warning("Settings: the browser's storage cannot be used (" + why +
                 "); progress is kept in memory for this visit only");
}

bool WebStorageSettingsBackend::LoadAll(SettingsMap& out, std::string*) {
    out.clear();
    std::string text;
    const web::StorageRead read = web::ReadStorage(key_, text);
    if (read == web::StorageRead::Failed) {
        // `text` is the failure reason here. `out` stays empty and the call succeeds, so the game
        // starts with no saved values.
        FallBackToMemory(text);
        return true;
    }
    if (read == web::StorageRead::Missing) return true;
    std::string error;
    // Decoding goes into stored_ because later commits write that copy whole.
    if (!Decode(text, stored_, error)) {
        // Kept aside for a look later; the next commit writes a fresh copy under the key.
        Log::Error("Settings: the saved settings in browser storage '" + key_ + "' are unreadable (" + error +
                   "); starting empty, the old text is kept under '" + key_ + ".corrupt'");
        stored_.clear();
        web::WriteStorage(key_ + ".corrupt", text);
        return true;
    }
    out = stored_;
    return true;
}

bool WebStorageSettingsBackend::Apply(const SettingsBatch& batch, std::string*) {
    // Merged before the persistence check, so the copy stays current even when nothing can be
    // written.
    batch.ApplyTo(stored_);
    if (!persistent_) return true;
    const std::string why = web::WriteStorage(key_, Encode(stored_));
    if (!why.empty()) FallBackToMemory(why);
    // Either way the values are safe for this run, so the store has nothing to retry.
    return true;
}

} // namespace engine
