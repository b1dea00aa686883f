#pragma once
// The real app, headless, resuming a game stored for the case at hand and driven by a script of
// taps and drags at the pixels its states report: the stored position, the piece sets it deals
// from, one launch returning the states its script wrote, and the helpers that read those states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/SettingsStore.h"
#include "game/content/ContentFiles.h"
#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace stored_game {

namespace fs = std::filesystem;
using nlohmann::json;

// Cells of a piece, (x, y) from its origin.
using Shape = std::vector<std::pair<int, int>>;
// Stock in the stored order: Rotate, Destroy, Swap, Undo.
using Stock = std::array<int, 4>;
enum Button { RotateButton = 0, DestroyButton = 1, SwapButton = 2, UndoButton = 3 };

// The shapes the stored positions deal.
inline const Shape kSingle = {{0, 0}};
inline const Shape kDominoAcross = {{0, 0}, {1, 0}};
inline const Shape kDominoUp = {{0, 0}, {0, 1}};
inline const Shape kBar = {{0, 0}, {1, 0}, {2, 0}};
inline const Shape kBar5 = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
inline const Shape kL = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
inline const Shape kSquare = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
inline const Shape kBigSquare = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};

// A bare "state" line of a script body: the launch writes a state there and returns it.
inline const std::string kState = "state\n";

inline PieceScheme SchemeOf(const Shape& shape) {
    PieceScheme scheme;
    for (const auto& [x, y] : shape) scheme.cells.emplace_back(x, y);
    return scheme;
}

inline Shape Sorted(Shape shape) {
    std::sort(shape.begin(), shape.end());
    return shape;
}

// A tray piece's cells as the state reports them, in a fixed order for comparing.
inline Shape CellsOf(const json& piece) {
    Shape cells;
    if (!piece.is_object()) return cells;
    for (const auto& c : piece["cells"]) cells.emplace_back(c[0].get<int>(), c[1].get<int>());
    return Sorted(cells);
}

inline std::string At(const json& pixel) {
    std::ostringstream s;
    s << pixel[0].get<double>() << " " << pixel[1].get<double>();
    return s.str();
}

// A finger pressed on `from`, moved to `to` in small steps, held a second while the piece catches
// up, lifted, and `settle` seconds for what follows the drop.
inline std::string Drag(const json& from, const json& to, double settle = 0.5) {
    const double fx = from[0], fy = from[1], tx = to[0], ty = to[1];
    std::ostringstream s;
    s << "down " << fx << " " << fy << "\n";
    for (int i = 1; i <= 10; ++i) s << "move " << fx + (tx - fx) * i / 10 << " " << fy + (ty - fy) * i / 10 << "\n";
    s << "wait 1\nup\nwait " << settle << "\n";
    return s.str();
}

inline const json& ButtonPixel(const json& state, Button button) {
    return state["powerups"]["buttons"][static_cast<size_t>(button)]["pixel"];
}

inline json SlotPixel(const json& state, int x, int y) {
    return state["game"]["boardSlotPixels"][static_cast<size_t>(x + y * 9)];
}

// The fitting placement that puts most blocks into the bottom row, then the lowest; slot -1 when
// nothing fits.
struct Move {
    int slot = -1, x = 0, y = 0, cells = 0;
};
inline Move ChooseMove(const json& game) {
    auto occupied = [&](int x, int y) { return game["slots"][static_cast<size_t>(x + y * 9)].get<bool>(); };
    Move best;
    int bestValue = -1000000;
    for (int i = 0; i < 3; ++i) {
        const json& piece = game["tray"][static_cast<size_t>(i)];
        if (piece.is_null() || piece["locked"].get<bool>()) continue;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                bool fits = true;
                int inRow = 0, top = 0;
                for (const auto& c : piece["cells"]) {
                    const int cx = x + c[0].get<int>(), cy = y + c[1].get<int>();
                    if (cx < 0 || cx > 8 || cy < 0 || cy > 8 || occupied(cx, cy)) {
                        fits = false;
                        break;
                    }
                    inRow += cy == 0 ? 1 : 0;
                    top = std::max(top, cy);
                }
                const int value = inRow * 100 - top * 10 - x;
                if (fits && value > bestValue) {
                    bestValue = value;
                    best = {i, x, y, static_cast<int>(piece["cells"].size())};
                }
            }
    }
    return best;
}

// Holes no bar of three fits in (every third slot on each diagonal), and one row of three free
// slots at the top left where the last move goes without clearing anything.
inline std::vector<std::string> NoRoomButTheTopLeft() {
    std::vector<std::string> rows;
    for (int y = 8; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < 9; ++x) row += (x + y) % 3 == 0 || (y == 8 && x < 3) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// Script lines pressing `keys` one after the other.
inline std::string Keys(std::initializer_list<const char*> keys) {
    std::string s;
    for (const char* k : keys) s += std::string("key ") + k + "\n";
    return s;
}

// Moves a lifted piece from the middle of the board to the top left slot, where the last bar goes.
inline std::string KeysToTheTopLeft() { return Keys({"Left", "Left", "Left", "Up", "Up", "Up", "Up"}); }

// What the store holds before a launch: a returning player with `stock` and, with `inGame`, a
// game in progress at this position (board rows top first, '#' for a block, as the state shows
// them).
struct StoredPosition {
    Stock stock{};
    std::vector<std::pair<Shape, bool>> tray; // shape, locked
    std::vector<std::string> board;
    bool inGame = true;
    int score = 0, best = 0;
    GameMode mode = GameMode::Standard;
    float timedModeCounter = 0;
};

// A Standard game one move from its end: two of each power-up, three bars in the tray and room for
// one bar only, in the free row at the top left.
inline StoredPosition OneBarFromTheEnd() {
    StoredPosition p;
    p.stock = {2, 2, 2, 2};
    p.board = NoRoomButTheTopLeft();
    p.tray = {{kBar, false}, {kBar, false}, {kBar, false}};
    return p;
}

// The progress record of a player past the first play, holding `p`.
inline GameStats StatsOf(const StoredPosition& p) {
    GameStats stats;
    stats.isFirstPlay = false;
    stats.gameMode = p.mode;
    stats.timedModeCounter = p.timedModeCounter;
    std::copy(p.stock.begin(), p.stock.end(), stats.powerUps.begin());
    if (p.inGame) {
        std::vector<bool> slots(81, false);
        for (size_t row = 0; row < p.board.size(); ++row)
            for (size_t x = 0; x < p.board[row].size(); ++x) slots[x + (8 - row) * 9] = p.board[row][x] == '#';
        GameStateFrame frame;
        frame.OccupiedCells(GameStateFrame::GridElementsBool(slots, 9));
        std::vector<std::optional<PieceScheme>> pieces;
        std::vector<bool> locks;
        for (const auto& [shape, locked] : p.tray) {
            pieces.emplace_back(SchemeOf(shape));
            locks.push_back(locked);
        }
        frame.PreviewPieces(pieces);
        frame.PreviewPiecesLockState(locks);
        frame.Score(p.score);
        stats.currentScore = p.score;
        stats.bestScoreStandard = p.best;
        stats.gameState = GameState::Active;
        stats.currentStateFrame = frame;
    }
    return stats;
}

class StoredGameAppTest : public ::testing::Test {
protected:
    // `options` go to every launch that names none of its own.
    StoredGameAppTest(std::string_view prefix, int seed, std::string options = "")
        : dir(prefix), seed_(seed), options_(std::move(options)) {}

    // A fresh store holding `p`.
    void SeedPosition(const StoredPosition& p) {
        fs::remove_all(dir / "data");
        const GameStats stats = StatsOf(p);
        ASSERT_TRUE(SeedPlayer((dir / "data").string(), &stats));
    }

    // Whole-number settings stored beside what SeedPosition wrote.
    void StoreInts(std::initializer_list<std::pair<const char*, int>> values) {
        std::string error;
        auto store = engine::SettingsStore::Open((dir / "data").string(), &error);
        ASSERT_TRUE(store) << error;
        for (const auto& [key, value] : values) store->SetInt(key, value);
        ASSERT_TRUE(store->Commit());
    }

    // The game's own content with `shapes` as its only piece set.
    void UseOnlyShapes(const std::vector<Shape>& shapes) {
        const fs::path source = Grainfall::ContentFiles::Find("pieces/sets.json").parent_path().parent_path();
        ASSERT_FALSE(source.empty()) << "no content folder";
        const fs::path content = dir / "content";
        fs::copy(source, content, fs::copy_options::recursive);
        json set;
        for (const Shape& shape : shapes) {
            json cells = json::array();
            for (const auto& [x, y] : shape) cells.push_back({{"x", x}, {"y", y}});
            set["schemes"].push_back({{"cells", cells}, {"probability", 1}});
        }
        std::ofstream(content / "pieces" / "only.json") << set.dump();
        std::ofstream(content / "pieces" / "sets.json") << R"({"sets": ["only.json"], "onboarding": "onboarding.json"})";
        prefix = "GRAINFALL_CONTENT_DIR=" + content.string() + " ";
    }

    // One launch of the app on the stored data: `body` runs once the game scene is up and settled;
    // its bare "state" lines write the states returned, in order.
    std::vector<json> Run(const std::string& body, const std::string& options) {
        std::istringstream in(body);
        std::string script = AfterStartup("wait 0.5\n");
        std::vector<fs::path> written;
        for (std::string line; std::getline(in, line);) {
            if (line == "state") {
                written.push_back(dir / ("state" + std::to_string(written.size()) + ".json"));
                line += " " + written.back().string();
            }
            script += line + "\n";
        }
        const fs::path path = dir / "script.txt";
        std::ofstream(path) << script;
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed " + std::to_string(seed_) + " --data-dir " +
                                    (dir / "data").string() + " " + options + " --script " + path.string(),
                                prefix);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<json> states;
        for (const fs::path& state : written) {
            std::ifstream f(state);
            states.push_back(json::parse(f, nullptr, false));
            fs::remove(state);
        }
        return states;
    }
    std::vector<json> Run(const std::string& body) { return Run(body, options_); }
    // The first state of the stored position, for its pixels.
    json Look() { return Run(kState).at(0); }

    TempDir dir;
    // Goes before the program: the content folder once UseOnlyShapes chose one.
    std::string prefix;

private:
    int seed_;
    std::string options_;
};

} // namespace stored_game
