// Writes the seed corpus of every fuzz target into <out>/<target>/: records written by the game's
// own writer, the shipped content files, and a few small hand-made inputs per reader.
//   fuzz_make_seeds OUT_DIR CONTENT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/GameStats.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty string,
// with no error raised.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One target's seed directory, created on construction. Files are numbered from seed-1 in the
// order added, so a second run overwrites the same names but leaves any higher-numbered leftovers
// in place.
class Corpus {
public:
    Corpus(const fs::path& root, const std::string& target) : dir_(root / target) { fs::create_directories(dir_); }
    void Add(const std::string& bytes) {
        std::ofstream(dir_ / ("seed-" + std::to_string(++count_)), std::ios::binary) << bytes;
    }

private:
    fs::path dir_;
    int count_ = 0;
};

GameStats Played() {
    GameStats s;
    s.powerUps = {4, 0, 7, -1};
    s.bestScoreStandard = 5000;
    s.bestScoreTimed = 880;
    s.gameMode = GameMode::Timed;
    s.gameState = GameState::Active;
    s.currentScore = 420;
    s.timedModeCounter = 12.5f;
    s.isFirstPlay = false;
    s.activeTheme = Grainfall::Themes::Theme::Neon;
    std::vector<bool> occupied(81, false);
    // Marks 12 of the 81 cells: 0, 7, 14 and so on up to 77.
    for (int i = 0; i < 81; i += 7) occupied[static_cast<size_t>(i)] = true;
    GameStateFrame frame;
    frame.OccupiedCells(GameStateFrame::GridElementsBool(occupied, 9));
    // The empty middle slot and the negative offset put both cases into the written record.
    frame.PreviewPieces({PieceScheme({{0, 0}, {1, 0}, {0, 1}}), std::nullopt, PieceScheme({{0, 0}, {-1, 2}})});
    frame.PreviewPiecesLockState({false, false, true});
    // Score and chain repeat currentScore (420) and squaresInComboCount (18); change them in pairs
    // to keep the record consistent.
    frame.Score(420);
    frame.Chain(18);
    s.currentStateFrame = frame;
    s.squaresInComboCount = 18;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUT_DIR CONTENT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path content = argv[2];

    Corpus records(out, "progress_record");
    records.Add(GameStats().ToJson());
    GameStats played = Played();
    records.Add(played.ToJson());
    // The earlier seed is already written, so the same record is reused: largest int score,
    // paused, no board frame.
    played.bestScoreStandard = std::numeric_limits<int>::max();
    played.currentStateFrame.reset();
    played.gameState = GameState::Paused;
    records.Add(played.ToJson());
    // Written by hand because the game's writer cannot produce it: the score is one past the
    // 32-bit int maximum, and 1e39 exceeds the float range.
    records.Add(R"({"bestScoreStandard": 2147483648, "timedModeCounter": 1e39, "sfxOn": "yes"})");

    Corpus translations(out, "translation_table");
    // The target splits its input at the first NUL, translations before it and language codes
    // after. Appending it as a char keeps it; inside a plain literal it would end the string.
    translations.Add(Read(content / "translations" / "translations.tsv") + '\0' +
                     Read(content / "translations" / "language-codes.tsv"));
    translations.Add(std::string("key\tEnglish\tSpanish\nhi\tHi\tHola\n# note\nbye\tBye\\nnow\tAdi\xC3\xB3s\r\n") + '\0' +
                     "English\ten\tEnglish\nEspa\xC3\xB1ol\tes\tSpanish\n");
    // Without a NUL the target passes no language codes at all.
    translations.Add("key\tEnglish\nhi\tHi\n");

    Corpus pieces(out, "piece_set");
    // A missing directory throws here and ends the program. Iteration order is unspecified, so a
    // seed's number does not identify its piece file.
    for (const auto& entry : fs::directory_iterator(content / "pieces"))
        if (entry.path().filename() != "sets.json") pieces.Add(Read(entry.path()));

    Corpus tutorial(out, "tutorial_stages");
    tutorial.Add(Read(content / "tutorial" / "stages.json"));

    Corpus themes(out, "theme_preset");
    // In the order of the theme enumeration: the first byte is the theme the file must describe.
    const char* const themeFiles[] = {"light-wood", "dark-wood", "gold", "marble", "metal",
                                      "casino", "retro", "polished-wood", "neon"};
    // The 9 must match the length of themeFiles. The target reduces the first byte modulo
    // ThemeCount, so i = 8 goes with neon.json.
    for (int i = 0; i < 9; ++i)
        themes.Add(std::string(1, static_cast<char>(i)) + Read(content / "themes" / (std::string(themeFiles[i]) + ".json")));

    Corpus sounds(out, "sound_list");
    sounds.Add(Read(content / "sounds" / "sounds.json"));
    // The second entry leaves out volume, pitch and loop, so omitted settings are covered too.
    sounds.Add(R"({"sounds": [{"name": "pick-piece", "volume": 0.5, "pitch": 0.9, "loop": true}, {"name": "x", "clip": "button-click"}]})");

    Corpus scripts(out, "input_script");
    // The two scripts share no command, so a new command needs a line in either one.
    scripts.Add("wait 5.3\ntap 360 520\nwait 1\n# a comment\ndrag 360 1090 360 640 0.5\nstate s.json\nquit\n");
    scripts.Add("down 10 20\nmove 30 40\nup\nkey Escape\nframes 3\nscreenshot shot.png\n");
    return 0;
}
