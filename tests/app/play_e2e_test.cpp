// A whole game played through input scripts by a simple player that fills the bottom rows: each
// move is one launch of the real app (which resumes the saved match), a finger drag from the tray
// to the board, and the state read back. The first clearing must score by the chain rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/StoredGameApp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using stored_game::ChooseMove;
using stored_game::Move;

namespace {

class PlayAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }

    nlohmann::json Play(const std::string& script) {
        const fs::path path = dir / "move.txt";
        std::ofstream(path) << kWaitForStartup << script << "state " << (dir / "state.json").string() << "\n";
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed 11 --data-dir " + (dir / "data").string() +
                                " --script " + path.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(dir / "state.json");
        return nlohmann::json::parse(f, nullptr, false)["game"];
    }
    static int Blocks(const nlohmann::json& game) {
        int n = 0;
        for (const auto& s : game["slots"]) n += s.get<bool>() ? 1 : 0;
        return n;
    }
    // Points for clearing `cells` cells from a fresh chain: 20 each, 10 more for each further nine.
    static int FreshChainPoints(int cells) {
        int points = 0;
        for (int k = 1; k <= cells; ++k) points += 20 + 10 * ((k - 1) / 9);
        return points;
    }

    TempDir dir{"grainfall-play"};
};

std::string DragScript(const nlohmann::json& from, const nlohmann::json& to) {
    return "wait 0.5\n" + stored_game::Drag(from, to, 1);
}

} // namespace

TEST_F(PlayAppTest, DraggedPiecesFillTheBoardAndTheFirstClearingScoresByTheChain) {
    nlohmann::json game = Play("wait 0.5\ntap 360 520\nwait 1\n");
    ASSERT_EQ(game["state"], "Active") << game.dump();
    for (int move = 0; move < 30; ++move) {
        const Move m = ChooseMove(game);
        ASSERT_GE(m.slot, 0) << "no piece fits: " << game.dump();
        const int before = Blocks(game);
        const nlohmann::json next = Play(DragScript(game["trayPiecePixels"][static_cast<size_t>(m.slot)],
                                                    game["boardSlotPixels"][static_cast<size_t>(m.x + m.y * 9)]));
        ASSERT_EQ(next["state"], "Active") << next.dump();
        const int cleared = before + m.cells - Blocks(next);
        if (cleared == 0) {
            ASSERT_EQ(next["slots"][static_cast<size_t>(m.x + m.y * 9)], true) << "the piece landed where it was released";
            EXPECT_EQ(next["score"], 0);
            game = next;
            continue;
        }
        EXPECT_GE(cleared, 9);
        std::printf("first clearing: %d cells after %d moves, score %d\n", cleared, move + 1, next["score"].get<int>());
        EXPECT_EQ(next["score"].get<int>(), FreshChainPoints(cleared)) << cleared << " cells cleared";
        if (cleared == 9) {
            EXPECT_EQ(next["score"], 180);
        }
        EXPECT_EQ(next["chain"], cleared);
        return;
    }
    FAIL() << "no clearing in 30 moves";
}
