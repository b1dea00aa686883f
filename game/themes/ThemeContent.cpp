/*
 * Reads one JSON file per theme and turns each into a preset for the rest of the game.
 * LoadThemeContent finds the folder, ThemeContentLoader::Load walks the themes in enum order, and
 * ParseFile checks each file through a Reader before CreateThemePreset builds the preset. Each
 * stage fills a local result and hands it over only on success, so a fault anywhere leaves the
 * presets loaded earlier in place. Faults travel back as a false return with a text naming the
 * file and, where there is one, the entry.
 */
#include "game/themes/ThemeContent.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "game/content/ContentFiles.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace Grainfall::Themes {

namespace {

// Puts the "Theme" label on each message; callers return the result directly as their own failure.
bool Fail(std::string message, std::string* error) { return ContentFiles::Fail("Theme", std::move(message), error); }

using ContentFiles::ReadText;

// Reads the members of one file, remembering the first fault with the entry it concerns.
class Reader {
public:
    // Empty means no fault so far. ParseFile accepts the file only if this is still empty after
    // the last check.
    std::string problem;

    // The returned pointer refers into `root` and is valid only as long as that document lives.
    // Null means the fault is already recorded, so the caller just skips the group's entries.
    const ordered_json* Group(const ordered_json& root, const char* name) {
        const auto it = root.find(name);
        if (it == root.end()) {
            Fault(Quote(name), "missing");
            return nullptr;
        }
        if (!it->is_object()) {
            Fault(Quote(name), "not an object");
            return nullptr;
        }
        return &*it;
    }
    // On a fault `out` keeps its value, and the caller may ignore the result because the fault is
    // remembered in `problem`.
    bool Colour(const ordered_json& group, const char* groupName, const char* name, engine::Color& out) {
        const std::string entry = Quote(groupName) + "." + Quote(name);
        const auto it = group.find(name);
        if (it == group.end()) return Fault(entry, "missing");
        if (!it->is_string()) return Fault(entry, "not a colour text");
        const auto colour = engine::Color::FromHex(it->get<std::string>());
        if (!colour) return Fault(entry, "\"" + it->get<std::string>() + "\" is not a colour (#RRGGBB or #RRGGBBAA)");
        out = *colour;
        return true;
    }
    bool Fraction(const ordered_json& group, const char* groupName, const char* name, float& out) {
        const std::string entry = Quote(groupName) + "." + Quote(name);
        const auto it = group.find(name);
        if (it == group.end()) return Fault(entry, "missing");
        if (!it->is_number()) return Fault(entry, "not a number");
        const double value = it->get<double>();
        // Both ends are allowed. A "metallic" of 1.5 in the block group is reported as
        // "block"."metallic": 1.5 is not within [0, 1].
        if (!(value >= 0 && value <= 1)) {
            std::ostringstream text;
            text << value << " is not within [0, 1]";
            return Fault(entry, text.str());
        }
        out = static_cast<float>(value);
        return true;
    }
    bool Shader(const ordered_json& group, const char* groupName, engine::ShaderKind& out) {
        const std::string entry = Quote(groupName) + "." + Quote("shader");
        const auto it = group.find("shader");
        // The shader is the one optional entry: without it `out` keeps the palette's default. A
        // value that is present must still be one of the two names.
        if (it == group.end()) return true;
        if (it->is_string() && *it == "lit") out = engine::ShaderKind::Lit;
        else if (it->is_string() && *it == "unlit") out = engine::ShaderKind::Unlit;
        else return Fault(entry, "not \"lit\" or \"unlit\"");
        return true;
    }
    // Reads an enum entry through `parse`, which returns no value for an unknown name. `choices`
    // is only text for the message, so a name added to the enum's parser must be added to the
    // caller's list as well.
    template <class E>
    bool Name(const ordered_json& group, const char* groupName, const char* name,
              std::optional<E> (*parse)(std::string_view), const char* choices, E& out) {
        const std::string entry = Quote(groupName) + "." + Quote(name);
        const auto it = group.find(name);
        if (it == group.end()) return Fault(entry, "missing");
        if (!it->is_string()) return Fault(entry, "not a name");
        const auto value = parse(it->get<std::string>());
        if (!value) return Fault(entry, "\"" + it->get<std::string>() + "\" is not one of " + choices);
        out = *value;
        return true;
    }
    // A key the game does not read is a typo or a look that would silently be dropped.
    void OnlyKnown(const ordered_json& object, const std::string& where, std::initializer_list<const char*> known) {
        for (const auto& [key, value] : object.items()) {
            bool found = false;
            for (const char* k : known) found = found || key == k;
            // An empty `where` stands for the top level. An extra "gloss" in the block group is
            // reported as "block"."gloss": unknown entry.
            if (!found) Fault(where.empty() ? Quote(key.c_str()) : where + "." + Quote(key.c_str()), "unknown entry");
        }
    }
    // Keeps the first fault and drops later ones. It always returns false, so that a reader can
    // record a fault and fail in one statement.
    bool Fault(const std::string& entry, const std::string& what) {
        if (problem.empty()) problem = entry + ": " + what;
        return false;
    }

private:
    static std::string Quote(const char* name) { return std::string("\"") + name + "\""; }
};

} // namespace

std::string ThemeContentLoader::FileName(Theme theme) {
    // "PolishedWood" -> "polished-wood.json"
    std::string name;
    for (char c : ToString(theme)) {
        // The casts matter: the character functions are undefined for negative char values. In
        // "PolishedWood" the P comes while the name is still empty and gets no dash, and the W
        // becomes "-w".
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (!name.empty()) name += '-';
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            name += c;
        }
    }
    return name + ".json";
}

bool ThemeContentLoader::LoadFile(const std::string& path, Theme expected, ThemePalette& out, std::string* error) {
    std::string text;
    if (!ReadText(path, text)) return Fail(path + ": cannot read the file", error);
    return ParseFile(text, path, expected, out, error);
}

bool ThemeContentLoader::ParseFile(std::string_view text, const std::string& path, Theme expected, ThemePalette& out,
                                   std::string* error) {
    // With exceptions switched off, malformed text yields a discarded value instead of a throw,
    // which the next line turns into an ordinary failure.
    const ordered_json root = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return Fail(path + ": not JSON", error);
    if (!root.is_object()) return Fail(path + ": not a JSON object", error);

    const auto theme = root.find("theme");
    if (theme == root.end() || !theme->is_string()) return Fail(path + ": \"theme\": missing or not a name", error);
    const auto named = ThemeFromName(theme->get<std::string>());
    if (!named) return Fail(path + ": \"theme\": \"" + theme->get<std::string>() + "\" is no theme", error);
    // A file must name the theme its file name stands for; otherwise a copy saved under another
    // theme's name would load with the wrong look.
    if (*named != expected)
        return Fail(path + ": \"theme\": names " + std::string(ToString(*named)) + " in the file of " +
                        std::string(ToString(expected)),
                    error);

    // Only the first fault is kept, so the reads simply run in file order.
    ThemePalette read;
    Reader r;
    if (const ordered_json* block = r.Group(root, "block")) {
        r.Colour(*block, "block", "body", read.blockBody);
        r.Colour(*block, "block", "corners", read.blockCorners);
        r.Fraction(*block, "block", "smoothness", read.blockSmoothness);
        r.Fraction(*block, "block", "metallic", read.blockMetallic);
        r.Shader(*block, "block", read.blockShader);
        // Through a lambda: the browser toolchain's linker takes the address of these functions with a
        // wrong signature and the call traps.
        r.Name<BlockGrain>(*block, "block", "grain", +[](std::string_view n) { return BlockGrainFromName(n); },
                           "smooth, wood, brushed, veined, pixel, glow", read.blockGrain);
        r.OnlyKnown(*block, "\"block\"", {"body", "corners", "smoothness", "metallic", "shader", "grain"});
    }
    if (const ordered_json* board = r.Group(root, "board")) {
        r.Colour(*board, "board", "slab", read.boardSlab);
        r.Colour(*board, "board", "cell", read.boardCell);
        r.Colour(*board, "board", "frame", read.boardFrame);
        r.Name<BoardStyle>(*board, "board", "style", +[](std::string_view n) { return BoardStyleFromName(n); },
                           "plank, carved, gilded, stone, riveted, felt, pixel, lacquer, grid", read.boardStyle);
        r.OnlyKnown(*board, "\"board\"", {"slab", "cell", "frame", "style"});
    }
    if (const ordered_json* ui = r.Group(root, "interface")) {
        r.Colour(*ui, "interface", "background", read.uiBackground);
        r.Colour(*ui, "interface", "panel", read.uiPanel);
        r.Colour(*ui, "interface", "button", read.uiButton);
        r.Colour(*ui, "interface", "text", read.uiText);
        r.OnlyKnown(*ui, "\"interface\"", {"background", "panel", "button", "text"});
    }
    // The top level is checked last, so an unknown group is reported only when the groups
    // themselves read without a fault.
    r.OnlyKnown(root, "", {"theme", "block", "board", "interface"});
    if (!r.problem.empty()) return Fail(path + ": " + r.problem, error);
    out = read;
    return true;
}

bool ThemeContentLoader::Load(const std::string& directory, std::vector<ThemePresetPtr>& out, std::string* error) {
    // Filled in enum order, so a preset's index equals its theme's number. `out` is replaced only
    // after the last file has been read; the first bad file ends the load and leaves it as it was.
    std::vector<ThemePresetPtr> read;
    for (int i = 0; i < ThemeCount; ++i) {
        const Theme theme = static_cast<Theme>(i);
        const std::string path = (fs::path(directory) / FileName(theme)).string();
        if (!fs::is_regular_file(path)) return Fail(path + ": missing file", error);
        ThemePalette palette;
        if (!LoadFile(path, theme, palette, error)) return false;
        read.push_back(CreateThemePreset(theme, palette));
    }
    out = std::move(read);
    return true;
}

// Finds the folder by looking for the LightWood file, so a folder without that file is not
// recognised. An empty result means not found, and LoadThemeContent reports it.
std::string ThemeContentLoader::DefaultDirectory() {
    const fs::path marker = ContentFiles::Find(fs::path("themes") / FileName(Theme::LightWood));
    return marker.empty() ? std::string() : marker.parent_path().string();
}

namespace {
// The one store that loading writes and ThemePresets reads. As a function-local static it is built
// on first use, whatever order other statics are initialised in.
std::vector<ThemePresetPtr>& Loaded() {
    static std::vector<ThemePresetPtr> presets;
    return presets;
}
} // namespace

bool LoadThemeContent(std::string& error) { return LoadThemeContent(ThemeContentLoader::DefaultDirectory(), error); }

bool LoadThemeContent(const std::string& directory, std::string& error) {
    if (directory.empty()) return Fail("no content/themes folder was found", &error);
    return ThemeContentLoader::Load(directory, Loaded(), &error);
}

// Empty until a load has succeeded. The reference stays valid across a reload, but references to
// its elements do not, so keep a copy of the ThemePresetPtr instead.
const std::vector<ThemePresetPtr>& ThemePresets() { return Loaded(); }

} // namespace Grainfall::Themes
