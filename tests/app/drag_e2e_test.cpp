// The real app, headless, with a finger dragging tray pieces: the first run starts a game and
// reports where things are on the screen, the second resumes that game and drags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Both launches of a test go through one data directory, so the game the first run leaves there is
// the one the second resumes. Pixel positions read from the first run's state are therefore still
// good for the script of the second.
class DragAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }

    // Parsing is told not to throw on bad text; a valid object without a "game" member gives null
    // here.
    nlohmann::json Game(const std::string& name) {
        std::ifstream f(dir / name);
        return nlohmann::json::parse(f, nullptr, false)["game"];
    }
    std::string Common() const { return "--headless --fixed-dt 0.05 --seed 7 --data-dir " + (dir / "data").string(); }
    std::string State(const std::string& name) const { return "state " + (dir / name).string() + "\n"; }

    // A finger pressed at `from`, moved to `to` in small steps, held while the piece settles and
    // lifted there.
    static std::string Drag(double fx, double fy, double tx, double ty) {
        std::ostringstream s;
        s << "down " << fx << " " << fy << "\n";
        // The coordinates are doubles, so the tenths are not cut off: from 100 to 200 the finger
        // passes 110, 120 and so on, and the tenth step is the target itself.
        for (int i = 1; i <= 10; ++i)
            s << "move " << fx + (tx - fx) * i / 10 << " " << fy + (ty - fy) * i / 10 << "\n";
        // The wait before the release lets the piece catch up with the finger; the one after it
        // lets the drop or the return finish before a state is written.
        s << "wait 1.5\nup\nwait 1.5\n";
        return s.str();
    }

    TempDir dir{"grainfall-drag"};
};

TEST_F(DragAppTest, APieceDroppedOnTheBoardLandsThereAndOneDroppedOffItReturns) {
    const fs::path start = dir.Write("start.txt", AfterStartup("wait 0.5\ntap 360 520\nwait 1\n" + State("before.json")));
    AppRun r = RunApp(Common() + " --script " + start.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json before = Game("before.json");
    ASSERT_EQ(before["state"], "Active") << before.dump();
    ASSERT_EQ(before["boardSlotPixels"].size(), 81u);
    ASSERT_EQ(before["traySlotPixels"].size(), 3u);

    // A piece with a block at its origin, so that the finger presses that block.
    int slot = -1;
    // Ends at the first usable slot; empty and locked ones are passed over.
    for (int i = 0; i < 3 && slot < 0; ++i) {
        const nlohmann::json& piece = before["tray"][static_cast<size_t>(i)];
        if (piece.is_null() || piece["locked"].get<bool>()) continue;
        for (const auto& c : piece["cells"])
            if (c[0] == 0 && c[1] == 0) slot = i;
    }
    ASSERT_GE(slot, 0) << before["tray"].dump();
    const nlohmann::json origin = before["trayPiecePixels"][static_cast<size_t>(slot)];
    const double ox = origin[0], oy = origin[1];
    // Slots are numbered x + 9 * y, so this is 40, the middle of the board.
    const nlohmann::json target = before["boardSlotPixels"][4 + 4 * 9];

    // The second drag starts from the same pixel as the first, so it only finds the piece if the
    // first one really sent it back to its slot.
    const fs::path play = dir.Write("play.txt", AfterStartup("wait 0.5\n" + Drag(ox, oy, 650, 200) + State("returned.json") +
                                                             Drag(ox, oy, target[0], target[1]) + State("placed.json")));
    r = RunApp(Common() + " --script " + play.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const nlohmann::json returned = Game("returned.json");
    EXPECT_EQ(returned["board"], before["board"]) << "dropped above the board: nothing placed";
    EXPECT_EQ(returned["tray"], before["tray"]) << "the piece is back in its slot";
    EXPECT_EQ(returned["dragging"], false);

    const nlohmann::json placed = Game("placed.json");
    EXPECT_EQ(placed["dragging"], false);
    // Starts from an empty board, as the game has just begun.
    std::vector<std::string> expected(9, ".........");
    for (const auto& c : before["tray"][static_cast<size_t>(slot)]["cells"]) {
        const int x = 4 + c[0].get<int>(), y = 4 + c[1].get<int>();
        // Text rows run from the top while y counts upwards: a cell at (0, 1) has x 4 and y 5 and
        // is expected in row 3, column 4.
        expected[static_cast<size_t>(8 - y)][static_cast<size_t>(x)] = '#';
    }
    EXPECT_EQ(placed["board"], nlohmann::json(expected)) << "the piece's origin on the slot it was released over";
}

} // namespace
