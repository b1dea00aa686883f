/*
 * Reads the piece sets from JSON and checks them before the game uses them. Load parses the
 * manifest, then sends each set file it names through LoadSet to ParseSet, which checks the shapes
 * one by one. Each stage fills a local value and moves it into the caller's only after the last
 * check. The first fault ends the load: it is reported where it is found, and the callers above
 * just pass the false on.
 */
#include "game/content/PieceContent.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/Log.h"
#include "game/content/ContentFiles.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace Grainfall {

namespace {

bool Fail(std::string message, std::string* error) { return ContentFiles::Fail("Piece", std::move(message), error); }

using ContentFiles::ReadText;

// Reports through `problem`; the caller adds the file.
bool ParseFile(const fs::path& path, ordered_json& out, std::string& problem) {
    std::string text;
    if (!ReadText(path, text)) {
        problem = "cannot read the file";
        return false;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, which has to
    // be tested before anything else is asked of it.
    out = ordered_json::parse(text, nullptr, false);
    if (out.is_discarded()) {
        problem = "not JSON";
        return false;
    }
    if (!out.is_object()) {
        problem = "not a JSON object";
        return false;
    }
    return true;
}

// Stream formatting drops trailing zeros, so a weight of 0.5 reads "0.5" where std::to_string
// would give "0.500000".
std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Names an array element by its zero-based position: Entry("sets", 2) gives "sets"[2], the third
// one.
std::string Entry(const char* member, size_t index) {
    return std::string("\"") + member + "\"[" + std::to_string(index) + "]";
}

} // namespace

bool PieceContentLoader::LoadSet(const std::string& path, Pieces& out, std::string* error) {
    std::string text;
    if (!ReadText(path, text)) return Fail(path + ": cannot read the file", error);
    return ParseSet(text, path, out, error);
}

bool PieceContentLoader::ParseSet(std::string_view text, const std::string& path, Pieces& out, std::string* error) {
    const ordered_json j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    std::string problem;
    if (j.is_discarded()) return Fail(path + ": not JSON", error);
    if (!j.is_object()) return Fail(path + ": not a JSON object", error);
    const auto list = j.find("schemes");
    if (list == j.end() || !list->is_array()) return Fail(path + ": \"schemes\": missing or not an array", error);
    if (list->empty()) return Fail(path + ": \"schemes\": the set has no shape", error);

    Pieces read;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string where = path + ": " + Entry("schemes", i) + ": ";
        PieceScheme scheme;
        if (!PieceScheme::FromJson((*list)[i], scheme, &problem)) return Fail(where + problem, error);
        // The key must be in the file itself as well as yield cells, whatever FromJson accepts
        // without it.
        if (!(*list)[i].contains("cells") || scheme.cells.empty()) return Fail(where + "a shape without cells", error);
        if (const std::string why = scheme.ShapeProblem(); !why.empty()) return Fail(where + why, error);
        // Written as a negation so that NaN is refused along with zero and negative weights; a
        // plain <= 0 would let NaN through.
        if (!(scheme.probability > 0))
            return Fail(where + "weight " + Number(scheme.probability) + " is not above 0", error);
        if (scheme.probability > PieceScheme::MaxProbability)
            return Fail(where + "weight " + Number(scheme.probability) + " is above " +
                            Number(PieceScheme::MaxProbability),
                        error);
        read.schemes.push_back(std::move(scheme));
    }
    out = std::move(read);
    return true;
}

bool PieceContentLoader::Load(const std::string& directory, PieceContent& out, std::string* error) {
    const fs::path folder(directory);
    const std::string manifest = (folder / ManifestName).string();
    ordered_json j;
    std::string problem;
    if (!ParseFile(manifest, j, problem)) return Fail(manifest + ": " + problem, error);

    // Set files are checked and read in manifest order, so the first fault is the one reported.
    auto readNamed = [&](const ordered_json& name, const std::string& entry, Pieces& set) {
        // The type is tested first because get<std::string>() throws on any other JSON type. An
        // empty name would resolve to the folder itself.
        if (!name.is_string() || name.get<std::string>().empty())
            return Fail(manifest + ": " + entry + ": not a file name", error);
        const std::string path = (folder / name.get<std::string>()).string();
        // Checked ahead of LoadSet so that the error can name the manifest entry that asked for
        // the file.
        if (!fs::is_regular_file(path)) return Fail(path + " (" + entry + " of " + manifest + "): missing file", error);
        return LoadSet(path, set, error);
    };

    PieceContent read;
    const auto sets = j.find("sets");
    if (sets == j.end() || !sets->is_array()) return Fail(manifest + ": \"sets\": missing or not an array", error);
    if (sets->empty()) return Fail(manifest + ": \"sets\": no piece set listed", error);
    for (size_t i = 0; i < sets->size(); ++i) {
        Pieces set;
        if (!readNamed((*sets)[i], Entry("sets", i), set)) return false;
        // Appending in manifest order makes the position in "sets" the index: the second file
        // listed becomes pieceSchemes[1].
        read.pieceSchemes.push_back(std::move(set));
    }
    const auto onboarding = j.find("onboarding");
    if (onboarding == j.end()) return Fail(manifest + ": \"onboarding\": no onboarding set named", error);
    if (!readNamed(*onboarding, "\"onboarding\"", read.onboardingPieces)) return false;

    out = std::move(read);
    return true;
}

// Looks for the manifest and returns its folder. Under $GRAINFALL_CONTENT_DIR the manifest may be
// absent, and Load then reports it.
std::string PieceContentLoader::DefaultDirectory() {
    const fs::path manifest = ContentFiles::Find(fs::path("pieces") / ManifestName);
    return manifest.empty() ? std::string() : manifest.parent_path().string();
}

} // namespace Grainfall
