// The direction of the code's dependencies, read from the sources' own #include lines: the engine
// knows nothing of the game or the app, the platform's headers (SDL, GL, OpenAL, emscripten) stay
// in the platform layer and the render/audio backends, and the board, input, interface and audio
// folders never reach the game controller, not even through another header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This file sits at <root>/tests/structure/.
fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

struct Include {
    std::string target; // as written between the quotes or brackets
    bool quoted = false;
    int line = 0;
};

std::vector<Include> ParseIncludes(std::istream& in) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::smatch m;
        if (std::regex_search(text, m, kInclude)) found.push_back({m[2].str(), m[1].str() == "\"", line});
    }
    return found;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Every C++ source and header of the project, by path from the root ("game/ui/Faders.h").
class SourceTree {
public:
    explicit SourceTree(const fs::path& root) {
        for (const char* top : {"app", "engine", "game", "server", "tools", "fuzz", "tests", "bench", "web"}) {
            const fs::path dir = root / top;
            if (!fs::is_directory(dir)) continue;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
                if (!entry.is_regular_file()) continue;
                const std::string ext = entry.path().extension().string();
                if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc" && ext != ".inl") continue;
                std::ifstream in(entry.path());
                files_[fs::relative(entry.path(), root).generic_string()] = ParseIncludes(in);
            }
        }
    }

    const std::map<std::string, std::vector<Include>>& files() const { return files_; }

    // The project file a quoted include names: from the root, or beside the including file.
    std::string Resolve(const std::string& from, const Include& include) const {
        if (!include.quoted) return {};
        if (files_.count(include.target)) return include.target;
        const std::string beside = (fs::path(from).parent_path() / include.target).lexically_normal().generic_string();
        return files_.count(beside) ? beside : std::string{};
    }

    // The first path from `file` through the project's headers to an include `matches` accepts,
    // as "a.cpp -> b.h -> <SDL.h>"; empty when there is none.
    std::string FindChain(const std::string& file, const std::function<bool(const Include&)>& matches) const {
        std::set<std::string> seen;
        return Walk(file, matches, seen);
    }

private:
    std::string Walk(const std::string& file, const std::function<bool(const Include&)>& matches,
                     std::set<std::string>& seen) const {
        if (!seen.insert(file).second) return {};
        const auto it = files_.find(file);
        if (it == files_.end()) return {};
        for (const Include& include : it->second) {
            if (matches(include))
                return file + ":" + std::to_string(include.line) + " -> " + (include.quoted ? "\"" : "<") +
                       include.target + (include.quoted ? "\"" : ">");
        }
        for (const Include& include : it->second) {
            const std::string next = Resolve(file, include);
            if (next.empty()) continue;
            const std::string rest = Walk(next, matches, seen);
            if (!rest.empty()) return file + " -> " + rest;
        }
        return {};
    }

    std::map<std::string, std::vector<Include>> files_;
};

const SourceTree& Tree() {
    static const SourceTree tree(SourceRoot());
    return tree;
}

bool InAny(const std::string& file, std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return StartsWith(file, p); });
}

// Tests and benchmarks drive the backends directly (reading pixels back, a bare window to compare
// with), so the platform rule leaves them out.
bool IsTestOrBenchmark(const std::string& file) {
    return InAny(file, {"tests/", "bench/", "fuzz/", "web/tests/", "web/bench/", "server/tests/", "server/bench/"});
}

std::string Report(const std::vector<std::string>& violations) {
    std::ostringstream out;
    for (const std::string& v : violations) out << "  " << v << "\n";
    return out.str();
}

TEST(IncludeRules, TheScanReadsTheWholeTree) {
    const auto& files = Tree().files();
    ASSERT_GT(files.size(), 300u) << "sources under " << SourceRoot();
    ASSERT_TRUE(files.count("game/core/GameManager.cpp"));
    const auto& includes = files.at("game/core/GameManager.cpp");
    EXPECT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& i) {
        return i.quoted && i.target == "game/core/GameManager.h" && i.line == 1;
    }));

    std::istringstream text("#include <SDL2/SDL.h>\n  #  include \"game/x.h\" // why\n// #include \"game/y.h\"\n"
                            "int x; #include <nope>\n#include_next <z.h>\n");
    const std::vector<Include> parsed = ParseIncludes(text);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].target, "SDL2/SDL.h");
    EXPECT_FALSE(parsed[0].quoted);
    EXPECT_EQ(parsed[1].target, "game/x.h");
    EXPECT_TRUE(parsed[1].quoted);
    EXPECT_EQ(parsed[1].line, 2);
}

TEST(IncludeRules, TheEngineNeverIncludesTheGameOrTheApp) {
    std::vector<std::string> violations;
    for (const auto& [file, includes] : Tree().files()) {
        if (!StartsWith(file, "engine/")) continue;
        for (const Include& include : includes)
            if (include.quoted && InAny(include.target, {"game/", "app/"}))
                violations.push_back(file + ":" + std::to_string(include.line) + " includes \"" + include.target + "\"");
    }
    EXPECT_TRUE(violations.empty()) << "the engine must not know the game or the app:\n" << Report(violations);
}

TEST(IncludeRules, PlatformHeadersStayInThePlatformLayerAndTheBackends) {
    // Each family of outside headers and where it may be included (directly or through our own
    // headers): the platform layer, plus the GL renderer and the OpenAL audio backend.
    const struct {
        const char* family;
        std::regex header;
        std::vector<const char*> allowed;
    } families[] = {
        {"SDL", std::regex(R"(^(SDL2?/|SDL[_.]))"), {"engine/platform/"}},
        {"GL", std::regex(R"(^(GL/|GLES\d*/|EGL/|KHR/|webgl/))"), {"engine/platform/", "engine/render/"}},
        {"OpenAL", std::regex(R"(^(AL/|al\.h$|alc\.h$))"), {"engine/platform/", "engine/audio/OpenAL"}},
        {"emscripten", std::regex(R"(^emscripten(\.h$|/))"), {"engine/platform/"}},
    };
    std::vector<std::string> violations;
    for (const auto& family : families) {
        const auto matches = [&](const Include& i) { return std::regex_search(i.target, family.header); };
        for (const auto& [file, includes] : Tree().files()) {
            if (IsTestOrBenchmark(file)) continue;
            if (std::any_of(family.allowed.begin(), family.allowed.end(),
                            [&](const char* p) { return StartsWith(file, p); }))
                continue;
            const std::string chain = Tree().FindChain(file, matches);
            if (!chain.empty()) violations.push_back(std::string(family.family) + ": " + chain);
        }
    }
    EXPECT_TRUE(violations.empty()) << "platform headers outside engine/platform and the backends:\n"
                                    << Report(violations);
}

TEST(IncludeRules, BoardInputInterfaceAndAudioNeverReachTheController) {
    const auto controller = [](const Include& i) { return i.quoted && i.target == "game/core/GameManager.h"; };
    std::vector<std::string> violations;
    for (const auto& [file, includes] : Tree().files()) {
        if (!InAny(file, {"game/board/", "game/input/", "game/ui/", "game/audio/"})) continue;
        const std::string chain = Tree().FindChain(file, controller);
        if (!chain.empty()) violations.push_back(chain);
    }
    EXPECT_TRUE(violations.empty()) << "these folders raise events or take injected actions instead:\n"
                                    << Report(violations);
}

} // namespace
