// Through the real app: a returning player swipes the mode carousel to Timed and presses Play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class MenusAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }

    nlohmann::json Run(const std::string& script, const std::string& extra = "", bool headless = true) {
        const fs::path path = dir / "script.txt";
        std::ofstream(path) << AfterStartup(script);
        const AppRun r = RunApp(std::string(headless ? "--headless " : "") + "--fixed-dt 0.05 --seed 5 --data-dir " +
                                (dir / "data").string() + " --script " + path.string() + " " + extra);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(dir / "state.json");
        return nlohmann::json::parse(f, nullptr, false);
    }
    std::string State() const { return "state " + (dir / "state.json").string() + "\n"; }

    TempDir dir{"grainfall-menus"};
};

TEST_F(MenusAppTest, ASwipeToTimedThenPlayStartsATimedGame) {
    const nlohmann::json menu = Run("wait 0.3\n" + State());
    ASSERT_TRUE(menu.contains("menus")) << menu.dump();
    ASSERT_EQ(menu["menus"]["targetPage"], 0);
    const nlohmann::json centre = menu["menus"]["pixels"]["carousel"];
    const nlohmann::json play = menu["menus"]["pixels"]["play"];
    const double x = centre[0], y = centre[1];

    // A short flick to the left, one move a frame: less than half a page, so only its speed
    // turns the page.
    std::ostringstream script;
    script << "wait 0.3\ndown " << x + 60 << " " << y << "\n";
    for (int step = 1; step <= 4; ++step) script << "move " << x + 60 - 30 * step << " " << y << "\n";
    script << "up\nwait 0.5\n"
           << "state " << (dir / "swiped.json").string() << "\n"
           << "tap " << play[0].get<double>() << " " << play[1].get<double>() << "\nwait 1\n"
           << State();
    const nlohmann::json game = Run(script.str());
    std::ifstream swipedFile(dir / "swiped.json");
    const nlohmann::json swiped = nlohmann::json::parse(swipedFile, nullptr, false);
    EXPECT_EQ(swiped["menus"]["page"], 1) << swiped["menus"].dump();
    EXPECT_EQ(swiped["menus"]["mode"], "Timed");
    EXPECT_EQ(game["game"]["mode"], "Timed");
    EXPECT_EQ(game["game"]["state"], "Active");
    EXPECT_EQ(game["game"]["screen"], "In Game");
}

// The menu opens with its mode's card whole on the carousel's centre, in any window it starts in
// (a window is fitted to its size only once it is up, which is what the first snap must follow).
TEST_F(MenusAppTest, TheCardShownSitsOnTheCarouselsCentreInAnyWindow) {
    struct Case {
        int width, height;
        bool headless;
    };
    std::vector<Case> cases{{720, 1280, true}, {2400, 1080, true}};
    if (std::getenv("DISPLAY")) cases.push_back({1200, 800, false});
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        // A headless screen takes its size from the script; a window from the command line.
        const std::string resize = c.headless ? "resize " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n" : "";
        const nlohmann::json state = Run(resize + "wait 0.5\n" + State(), c.headless ? "" : "--size " + size, c.headless);
        EXPECT_EQ(state["camera"]["screen"], nlohmann::json({c.width, c.height}));
        const nlohmann::json menus = state["menus"];
        ASSERT_TRUE(menus["pagePixel"].is_array()) << menus.dump();
        EXPECT_EQ(menus["targetPage"], 0);
        EXPECT_NEAR(menus["pagePixel"][0].get<double>(), menus["pixels"]["carousel"][0].get<double>(), 1.0);
        EXPECT_NEAR(menus["pagePixel"][1].get<double>(), menus["pixels"]["carousel"][1].get<double>(), 1.0);
    }
}

} // namespace
