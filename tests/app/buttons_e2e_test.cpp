// Through the real app: every interface button clicks and taps when pressed, and the phone's back
// key does on each screen what a phone player expects of it.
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

class ButtonsAppTest : public ::testing::Test {
protected:
    // Each launch starts from the same record (a game left would be resumed otherwise): a
    // returning player, with `stats` when given.
    AppRun Launch(const std::string& script, const GameStats* stats = nullptr) {
        fs::remove_all(dir / "data");
        GameStats returning;
        returning.isFirstPlay = false;
        EXPECT_TRUE(SeedPlayer((dir / "data").string(), stats ? stats : &returning));
        const fs::path path = dir / "script.txt";
        std::ofstream(path) << AfterStartup(script);
        return RunApp("--headless --fixed-dt 0.05 --seed 5 --data-dir " + (dir / "data").string() + " --script " +
                      path.string());
    }
    // Runs the script; each `state NAME` line of it wrote dir/NAME.json.
    void Run(const std::string& script, const GameStats* stats = nullptr) {
        const AppRun r = Launch(script, stats);
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    nlohmann::json Read(const std::string& name) const {
        std::ifstream f(dir / (name + ".json"));
        return nlohmann::json::parse(f, nullptr, false);
    }
    std::string State(const std::string& name) const { return "state " + (dir / (name + ".json")).string() + "\n"; }
    static std::string Tap(const nlohmann::json& pixel) {
        std::ostringstream s;
        s << "tap " << pixel[0].get<double>() << " " << pixel[1].get<double>() << "\n";
        return s.str();
    }
    static int Clicks(const nlohmann::json& state) {
        return state["feedback"]["sounds"].value("button-click", 0);
    }
    static int Taps(const nlohmann::json& state) { return state["feedback"]["haptics"].value("LightImpact", 0); }

    TempDir dir{"grainfall-buttons"};
};

TEST_F(ButtonsAppTest, MenuAndDialogButtonsClickAndTap) {
    Run("wait 0.3\n" + State("menu"));
    const nlohmann::json menu = Read("menu");
    ASSERT_TRUE(menu.contains("feedback")) << menu.dump();
    EXPECT_EQ(Clicks(menu), 0);
    const nlohmann::json& pixels = menu["menus"]["pixels"];

    // Play, then the in-game Menu button, then Stay in the warning it opens: three presses.
    Run("wait 0.3\n" + Tap(pixels["play"]) + "wait 1\n" + State("game") + Tap(pixels["leave"]) + "wait 0.5\n" +
        State("warning") + Tap(pixels["cancel"]) + "wait 0.5\n" + State("stayed"));
    const nlohmann::json game = Read("game"), warning = Read("warning"), stayed = Read("stayed");
    EXPECT_EQ(game["game"]["screen"], "In Game");
    EXPECT_EQ(Clicks(game), 1);
    EXPECT_GE(Taps(game), 1);
    EXPECT_TRUE(warning["menus"]["warningShown"].get<bool>());
    EXPECT_EQ(Clicks(warning), 2);
    EXPECT_FALSE(stayed["menus"]["warningShown"].get<bool>());
    EXPECT_EQ(Clicks(stayed), 3);
    EXPECT_EQ(Taps(stayed) - Taps(game), 2);
}

TEST_F(ButtonsAppTest, BackKeyClosesThePanelLeavesTheGameAndAsksBeforeQuitting) {
    Run("wait 0.3\n" + State("menu"));
    const nlohmann::json pixels = Read("menu")["menus"]["pixels"];

    // In a game: back opens the leave warning, back again stays in the game; a third asks again
    // and Leave goes to the menus, where back asks whether to quit and back again stays.
    Run("wait 0.3\n" + Tap(pixels["play"]) + "wait 1\n" + "key Escape\nwait 0.5\n" + State("warning") +
        "key Escape\nwait 0.5\n" + State("stayed") + "key Escape\nwait 0.5\n" + Tap(pixels["confirm"]) +
        "wait 1\n" + State("menus") + "key Escape\nwait 0.5\n" + State("quit") + "key Escape\nwait 0.5\n" +
        State("notQuit"));
    const nlohmann::json warning = Read("warning"), stayed = Read("stayed"), menus = Read("menus");
    const nlohmann::json quit = Read("quit"), notQuit = Read("notQuit");
    EXPECT_TRUE(warning["menus"]["warningShown"].get<bool>()) << warning["menus"].dump();
    EXPECT_EQ(warning["game"]["state"], "Paused");
    EXPECT_FALSE(stayed["menus"]["warningShown"].get<bool>());
    EXPECT_EQ(stayed["game"]["state"], "Active");
    EXPECT_EQ(stayed["game"]["screen"], "In Game");
    EXPECT_EQ(menus["game"]["screen"], "Menus");
    EXPECT_FALSE(menus["quit"]["shown"].get<bool>());
    ASSERT_TRUE(quit["quit"]["shown"].get<bool>()) << quit["quit"].dump();
    EXPECT_FALSE(notQuit["quit"]["shown"].get<bool>());
    EXPECT_EQ(notQuit["game"]["screen"], "Menus");

    // Confirming the question ends the app: nothing after it runs.
    const nlohmann::json confirm = quit["quit"]["confirmPixel"];
    ASSERT_TRUE(confirm.is_array());
    fs::remove(dir / "after.json");
    const AppRun r = Launch("wait 0.3\nkey Escape\nwait 0.5\n" + Tap(confirm) + "wait 0.5\n" + State("after"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("The player chose to quit"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "after.json"));
}

TEST_F(ButtonsAppTest, BackKeyClosesTheRefillOfferBeforeItTouchesTheGame) {
    // Every power-up introduced, none left: a press of a board button offers a refill.
    GameStats stats;
    stats.isFirstPlay = false;
    stats.powerUps.fill(0);
    Run("wait 0.3\n" + State("menu"), &stats);
    const nlohmann::json pixels = Read("menu")["menus"]["pixels"];
    Run("wait 0.3\n" + Tap(pixels["play"]) + "wait 1\n" + State("game"), &stats);
    const nlohmann::json game = Read("game");
    const nlohmann::json destroy = game["powerups"]["buttons"][1]["pixel"];
    // The board button clicks as it opens the offer.
    Run("wait 0.3\n" + Tap(pixels["play"]) + "wait 1\n" + Tap(destroy) + "wait 0.8\n" + State("offer") +
        "key Escape\nwait 0.8\n" + State("closed"), &stats);
    const nlohmann::json offer = Read("offer"), closed = Read("closed");
    ASSERT_TRUE(offer["powerups"]["offerShown"].get<bool>()) << offer["powerups"].dump();
    EXPECT_EQ(Clicks(offer), 2);
    EXPECT_FALSE(closed["powerups"]["offerShown"].get<bool>());
    EXPECT_FALSE(closed["menus"]["warningShown"].get<bool>());
    EXPECT_EQ(closed["game"]["screen"], "In Game");
}

} // namespace
