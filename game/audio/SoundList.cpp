/*
 * Turns the JSON sound list into an SFXList whose clips come from synthesis recipes. Load reads a
 * file and passes its text to Parse; Parse and ReadEntries share one tolerant reader that skips
 * bad entries, and differ in whether clips are attached. Check applies the same entry rules but
 * stops at the first problem and builds no list. Shipped ties it together: it finds the file,
 * loads it, starts the background synthesis once and hands the same list to its callers.
 */
#include "game/audio/SoundList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
#include <utility>

#include "engine/audio/Synth.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "game/content/ContentFiles.h"
#include "game/audio/SoundRecipes.h"

namespace Grainfall {

namespace fs = std::filesystem;
using nlohmann::json;

namespace Sounds {

std::shared_ptr<engine::AudioClip> Synthesize(std::string_view clipName) {
    // Material recipes are searched first and would win if a name stood in both tables. Deferred
    // searches in the same order, so both resolve a name to the same recipe.
    for (auto recipes : {MaterialRecipes(), GameRecipes()})
        for (const Recipe& r : recipes)
            if (clipName == r.name) return engine::Synth::ToClip(r.name, r.make());
    return nullptr;
}

// Passes the recipe function on uncalled, where Synthesize runs it at once, so filling a whole
// list costs no synthesis.
std::shared_ptr<engine::AudioClip> Deferred(std::string_view clipName) {
    for (auto recipes : {MaterialRecipes(), GameRecipes()})
        for (const Recipe& r : recipes)
            if (clipName == r.name) return engine::AudioClip::CreateDeferred(r.name, r.make, engine::Synth::kSampleRate);
    return nullptr;
}

std::vector<std::string> RecipeNames() {
    std::vector<std::string> names;
    for (auto recipes : {MaterialRecipes(), GameRecipes()})
        for (const Recipe& r : recipes) names.emplace_back(r.name);
    return names;
}

} // namespace Sounds

namespace {

// Logs, fills the optional error and returns false, so a caller can fail in a single return
// statement.
bool Fail(const std::string& message, std::string* error) {
    engine::Log::Error(message);
    if (error) *error = message;
    return false;
}

// Logs nothing, unlike Fail: the reason lacks the entry's position, which ParseList and Check add
// in their own way.
bool Reject(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// Reads one optional member; false (with the reason) when it is there with the wrong type or
// outside its range.
template <class T>
bool ReadMember(const json& entry, const char* key, T& value, std::string& why) {
    const auto it = entry.find(key);
    // A missing member is no error: the value keeps the default it already has from
    // AudioSourceSettings.
    if (it == entry.end()) return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) return Reject(why, std::string("\"") + key + "\" is not true or false");
        value = it->get<bool>();
    } else {
        if (!it->is_number()) return Reject(why, std::string("\"") + key + "\" is not a number");
        // Range checks follow; a value no float can hold is already out of every range.
        const double d = it->get<double>();
        // A volume of 1e300 becomes infinity here and then fails the 0..1 check in ReadItem,
        // whereas casting a double beyond float's range is undefined. The limit of 1e30 lies well
        // inside that range, which ends near 3.4e38. NaN fails the comparison too and also ends as
        // infinity.
        value = std::fabs(d) <= 1e30 ? static_cast<T>(d) : std::numeric_limits<T>::infinity();
    }
    return true;
}

bool ReadItem(const json& entry, SFXListItem& item, std::string& clipName, std::string& why) {
    if (!entry.is_object()) return Reject(why, "not an object");
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
        return Reject(why, "no \"name\"");
    item.name = name->get<std::string>();
    // The clip defaults to the sound's own name. {"name": "a"} looks for clip "a", while {"name":
    // "a", "clip": "b"} is still played as "a" but sounds like "b".
    clipName = item.name;
    if (const auto clip = entry.find("clip"); clip != entry.end()) {
        if (!clip->is_string()) return Reject(why, "\"clip\" is not a text");
        clipName = clip->get<std::string>();
    }
    AudioSourceSettings& s = item.settings;
    // Evaluation stops at the first bad member, so why holds the reason for that one.
    if (!ReadMember(entry, "volume", s.volume, why) || !ReadMember(entry, "pitch", s.pitch, why) ||
        !ReadMember(entry, "loop", s.loop, why) || !ReadMember(entry, "playOnAwake", s.playOnAwake, why))
        return false;
    if (!(s.volume >= 0 && s.volume <= 1)) return Reject(why, "\"volume\" is outside 0..1");
    if (!(s.pitch >= engine::AudioSource::kMinPitch && s.pitch <= engine::AudioSource::kMaxPitch))
        return Reject(why, "\"pitch\" is outside 0.01..3");
    return true;
}

} // namespace

namespace {
bool ParseList(std::string_view text, const std::string& origin, SFXList& out, std::string* error, bool synthesize) {
    json doc;
    std::string parseError;
    if (!engine::Json::TryParse(text, doc, &parseError)) return Fail(origin + ": " + parseError, error);
    const auto sounds = doc.is_object() ? doc.find("sounds") : doc.end();
    // The order of the tests matters: sounds may be dereferenced only once it is known not to be
    // the end iterator.
    if (!doc.is_object() || sounds == doc.end() || !sounds->is_array())
        return Fail(origin + ": no \"sounds\" list", error);

    // Filled aside and moved out at the end, so the failures above leave the caller's list
    // untouched and a success replaces it rather than adding to it.
    SFXList list;
    for (size_t i = 0; i < sounds->size(); ++i) {
        SFXListItem item;
        std::string clipName, why;
        if (!ReadItem((*sounds)[i], item, clipName, why)) {
            // The number is the zero-based position in the file, which runs ahead of the position
            // in the finished list once an entry has been skipped.
            engine::Log::Error(origin + ": sound " + std::to_string(i) + " left out: " + why);
            continue;
        }
        if (synthesize) {
            // Made on first play or by the background worker the shipped list starts.
            item.clip = Sounds::Deferred(clipName);
            if (!item.clip) engine::Log::Error(origin + ": sound \"" + item.name + "\" has no clip \"" + clipName + "\"");
        }
        // An entry without a clip is kept as well; playing it later ends in the warning from
        // SFX::Find.
        list.sfxList.push_back(std::move(item));
    }
    out = std::move(list);
    return true;
}
} // namespace

bool SoundListLoader::Parse(std::string_view text, const std::string& origin, SFXList& out, std::string* error) {
    return ParseList(text, origin, out, error, true);
}

// Since no clip is looked up, a clip name without a recipe goes unreported here.
bool SoundListLoader::ReadEntries(std::string_view text, const std::string& origin, SFXList& out, std::string* error) {
    return ParseList(text, origin, out, error, false);
}

bool SoundListLoader::Check(std::string_view text, const std::string& origin, std::string* error) {
    json doc;
    std::string parseError;
    // Unlike the shared Fail, this only fills the error, leaving it to the caller whether to log
    // it.
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (!engine::Json::TryParse(text, doc, &parseError)) return fail(origin + ": " + parseError);
    const auto sounds = doc.is_object() ? doc.find("sounds") : doc.end();
    if (!doc.is_object() || sounds == doc.end() || !sounds->is_array()) return fail(origin + ": no \"sounds\" list");
    // Names are enough to tell whether a clip exists, so the recipes themselves are never run.
    const std::vector<std::string> recipes = Sounds::RecipeNames();
    for (size_t i = 0; i < sounds->size(); ++i) {
        SFXListItem item;
        std::string clipName, why;
        const std::string where = origin + ": \"sounds\"[" + std::to_string(i) + "]";
        if (!ReadItem((*sounds)[i], item, clipName, why)) return fail(where + ": " + why);
        if (std::find(recipes.begin(), recipes.end(), clipName) == recipes.end())
            return fail(where + " (\"" + item.name + "\"): there is no clip \"" + clipName + "\"");
    }
    return true;
}

bool SoundListLoader::Load(const std::string& path, SFXList& out, std::string* error) {
    std::string text;
    if (!ContentFiles::ReadText(path, text)) return Fail("Cannot read the sound list " + path, error);
    // The path doubles as the origin, so messages about single entries name the file.
    return Parse(text, path, out, error);
}

std::string SoundListLoader::DefaultPath() { return ContentFiles::Find(fs::path("sounds") / FileName).string(); }

std::shared_ptr<const SFXList> SoundListLoader::Shipped() {
    // A function-local static is initialized once, even if several threads arrive together. The
    // outcome is kept for the whole run, so a failed load is not tried again.
    static const std::shared_ptr<const SFXList> shipped = [] {
        auto list = std::make_shared<SFXList>();
        const std::string path = DefaultPath();
        if (path.empty()) {
            engine::Log::Error("No sound list found (content/sounds/" + std::string(FileName) + ")");
            return std::shared_ptr<const SFXList>(list);
        }
        if (Load(path, *list)) {
            // The first frame does not wait for the sounds: a worker makes them meanwhile, and a
            // sound played before its turn is made on the spot.
            std::vector<std::shared_ptr<engine::AudioClip>> clips;
            // Copies the shared pointers, not the clips, so the worker prepares the same objects
            // that the list plays.
            for (const SFXListItem& item : list->sfxList) clips.push_back(item.clip);
            engine::AudioClip::PrepareInBackground(std::move(clips));
            engine::Log::Info("Sounds: " + std::to_string(list->sfxList.size()) + " clips listed; synthesizing them in the background");
        }
        // After a failed load this is an empty list, not null, so SFX::Find holds on to it and
        // warns for each name.
        return std::shared_ptr<const SFXList>(list);
    }();
    return shipped;
}

} // namespace Grainfall
