// The real game, headless: a group of the score service that turns snapping off and puts the
// rate-us prompt's first appearance at the third finished game changes both on the next launch,
// played through to the end of a game. The same player without the service keeps snapping and
// sees no prompt after that game (by default it comes after the second).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/SettingsStore.h"
#include "support/ServerProcess.h"
#include "support/StoredGameApp.h"

namespace {

using namespace stored_game;

class RemoteValuesAppTest : public StoredGameAppTest {
protected:
    RemoteValuesAppTest() : StoredGameAppTest("grainfall-remote-values", 5) {}

    // A returning player two games in, snapping on (an earlier group's value), and a Standard game
    // one move from its end.
    void SeedPlayerTwoGamesIn() {
        SeedPosition(OneBarFromTheEnd());
        StoreInts({{"games_played", 2}, {"auto_snap", 1}});
    }
};

TEST_F(RemoteValuesAppTest, AGroupWithoutSnappingAndAFirstPromptAtThreeTakesEffectOnTheNextLaunch) {
    std::ifstream example(GRAINFALL_EXAMPLE_CONFIG);
    json groups = json::parse(example);
    for (auto& g : groups["groups"]) {
        g["values"]["auto_snap"] = false;
        g["values"]["rating_first"] = 3;
    }
    fs::create_directories(dir / "server");
    std::ofstream(dir / "groups.json") << groups.dump();
    ServerProcess server((dir / "server").string(), {"--config", (dir / "groups.json").string()});
    ASSERT_GT(server.port(), 0);
    UseOnlyShapes({kBar});

    // Rotate turns the first bar upright; the second bar goes to the one place left: the last move.
    const std::string lastMove =
        Keys({"F1", "1"}) + "wait 1\n" + Keys({"Tab"}) + KeysToTheTopLeft() + Keys({"Enter"}) + "wait 2\n" + kState;
    const std::string offline = "--ads instant --server http://127.0.0.1:9";
    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "after a launch that met the service" : "never met the service");
        SeedPlayerTwoGamesIn();
        if (served) {
            // The launch that meets the service only fetches and stores the group's values.
            const std::vector<json> fetched =
                Run("frames 40\nsettle 20\nwait 0.2\nsettle 20\nwait 0.2\n" + kState, "--server " + server.url());
            ASSERT_EQ(fetched.size(), 1u);
            std::string error;
            auto store = engine::SettingsStore::Open((dir / "data").string(), &error);
            ASSERT_TRUE(store) << error;
            EXPECT_EQ(store->GetInt("auto_snap", -1), 0);
            EXPECT_EQ(store->GetInt("rating_first", -1), 3);
        }
        // The next launch, with no service to reach, plays the game to its end.
        const std::vector<json> states = Run(lastMove, offline);
        ASSERT_EQ(states.size(), 1u);
        const json& over = states[0];
        EXPECT_EQ(over["game"]["autoSnap"], !served);
        ASSERT_EQ(over["game"]["screen"], "End Screen") << over["game"].dump();
        EXPECT_EQ(over["endscreen"]["panel"], "score");
        EXPECT_EQ(over["endscreen"]["rating"]["visible"], served) << over["endscreen"].dump();
    }
}

} // namespace
