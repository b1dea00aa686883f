// Reminders through the real app, headless, at chosen instants of the game's clock: what a first
// and a later launch schedule, and the gifts of a reminder the game was opened from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the app at a chosen instant and checks which reminders it schedules and what gifts it gives
// when opened from one. A test seeds a player, builds a script whose state lines dump JSON into
// the temporary directory, launches the app and reads the files back. Launches within one test
// share the data directory, so a later one continues from what an earlier one saved.
class NotificationsAppTest : public ::testing::Test {
protected:
    // A missing or malformed file gives a discarded value rather than an exception, so check the
    // launch's exit code before reading.
    json ReadJson(const std::string& name) {
        std::ifstream f(dir / name);
        return json::parse(f, nullptr, false);
    }
    // `now` is a UTC instant such as 2027-03-14T10:00:00Z. The script file is overwritten by each
    // call, and `extra` is added to the end of the command line as it stands.
    AppRun Run(const std::string& now, const std::string& script, const std::string& extra = "") {
        const fs::path s = dir.Write("script.txt", script);
        return RunApp("--headless --fixed-dt 0.05 --seed 7 --now " + now + " --data-dir " + (dir / "data").string() +
                      " --script " + s.string() + " " + extra);
    }
    // key -> { due, title } of every pending reminder in a state file.
    std::map<std::string, std::pair<std::string, std::string>> Pending(const std::string& stateFile) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        const json state = ReadJson(stateFile);
        // Keying by name makes the comparison independent of the order in the file, but two
        // reminders with the same key would merge into one; the separate count in the first test
        // covers that.
        for (const auto& n : state["notifications"]["pending"])
            out[n["key"].get<std::string>()] = {n["due"].get<std::string>(), n["title"].get<std::string>()};
        return out;
    }
    // Returns a script line that writes the state at that point of the script, to be read later by
    // ReadJson under the same name.
    std::string State(const std::string& name) const { return "state " + (dir / name).string() + "\n"; }
    TempDir dir{"grainfall-reminders"};
};

TEST_F(NotificationsAppTest, FirstLaunchAtTenThenALaunchThreeHoursLater) {
    ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    AppRun first = Run("2027-03-14T10:00:00Z", AfterStartup(State("first.json") + "quit\n"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    using Due = std::map<std::string, std::pair<std::string, std::string>>;
    // Each due time counts from 10:00 on 14 March: 12 hours give 22:00 the same day, 24 hours
    // 10:00 on the 15th, and 30 days 13 April, as March has 31 days. The best-score reminder comes
    // after one hour.
    const Due expected{
        {"5-days", {"2027-03-19T10:00:00Z", "Gifts are waiting!"}},
        {"12-after-install", {"2027-03-14T22:00:00Z", "Ready for another round?"}},
        {"24-after-last-open", {"2027-03-15T10:00:00Z", "A gift for you"}},
        {"48-after-last-open", {"2027-03-16T10:00:00Z", "Time for a puzzle"}},
        {"120-after-last-open", {"2027-03-19T10:00:00Z", "We kept your board"}},
        {"best-score", {"2027-03-14T11:00:00Z", "Reach 1000 points"}},
        {"inactive-7d", {"2027-03-21T10:00:00Z", "It has been a week"}},
        {"inactive-10d", {"2027-03-24T10:00:00Z", "New day, new high score?"}},
        {"inactive-15d", {"2027-03-29T10:00:00Z", "We miss you!"}},
        {"inactive-30d", {"2027-04-13T10:00:00Z", "A month without puzzles"}},
    };
    EXPECT_EQ(Pending("first.json"), expected);
    const json firstState = ReadJson("first.json")["notifications"];
    // Counted in the raw list, since the map would hide a duplicate key.
    EXPECT_EQ(firstState["pending"].size(), 10u);
    EXPECT_EQ(firstState["pending"][0]["text"], "Open Grainfall for free power-ups: Undo, Swap, Rotate and Destroy.");
    // The sum is 73044, the same id the language test below opens the game with.
    EXPECT_EQ(firstState["pending"][0]["id"], 67489 + 5555);

    AppRun second = Run("2027-03-14T13:00:00Z", AfterStartup(State("second.json") + "quit\n"));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    // Three hours later, what counts from the latest launch moves by three hours. The "5-days" and
    // "12-after-install" entries are left as they were: they keep the times set by the first
    // launch.
    Due moved = expected;
    moved["24-after-last-open"].first = "2027-03-15T13:00:00Z";
    moved["48-after-last-open"].first = "2027-03-16T13:00:00Z";
    moved["120-after-last-open"].first = "2027-03-19T13:00:00Z";
    // Both halves of the pair change here: the time is again one hour after the launch, 14:00, and
    // the title is a different one.
    moved["best-score"] = {"2027-03-14T14:00:00Z", "Beat your record"};
    moved["inactive-7d"].first = "2027-03-21T13:00:00Z";
    moved["inactive-10d"].first = "2027-03-24T13:00:00Z";
    moved["inactive-15d"].first = "2027-03-29T13:00:00Z";
    moved["inactive-30d"].first = "2027-04-13T13:00:00Z";
    EXPECT_EQ(Pending("second.json"), moved);
}

TEST_F(NotificationsAppTest, OpenedFromTheFiftySessionsReminderShowsFourGiftsWhilePaused) {
    GameStats stats;
    stats.isFirstPlay = false;
    // Starting from an empty stock makes every count below come from the gifts alone.
    stats.powerUps = {0, 0, 0, 0};
    ASSERT_TRUE(SeedPlayer((dir / "data").string(), &stats));
    std::string script = kWaitForStartup;
    // Each pass records the gift on screen and only then presses Back, which closes it and brings
    // up the next. The wait lets that change finish before the next state is written.
    for (int i = 0; i < 4; ++i) script += State("gift" + std::to_string(i) + ".json") + "key Back\nwait 0.5\n";
    script += State("after.json") + "quit\n";
    // The sum is 71008, the number expected in the log line below.
    AppRun run = Run("2027-03-14T10:00:00Z", script, "--notification " + std::to_string(67489 + 3519));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Notifications: opened from notification 71008"), std::string::npos) << run.output;

    // Gifts arrive in this order, which differs from the order of the stock array. Undo 2
    // therefore fills the last place, Swap 3 the third, Rotate 3 the first and Destroy 2 the
    // second, ending at {3, 2, 3, 2}.
    const char* products[] = {"Undo 2", "Swap 3", "Rotate 3", "Destroy 2"};
    // Stock in the stored order Rotate, Destroy, Swap, Undo, as each screen opens.
    const std::array<int, 4> stocks[] = {{0, 0, 0, 2}, {0, 0, 3, 2}, {3, 0, 3, 2}, {3, 2, 3, 2}};
    for (int i = 0; i < 4; ++i) {
        const json state = ReadJson("gift" + std::to_string(i) + ".json");
        // Adds the gift's index to any failure message in this pass.
        SCOPED_TRACE(i);
        EXPECT_TRUE(state["powerups"]["confirmationShown"].get<bool>());
        EXPECT_EQ(state["powerups"]["confirmationProduct"], products[i]);
        EXPECT_EQ(state["powerups"]["confirmationTitle"], "You received a gift!");
        EXPECT_EQ(state["game"]["state"], "Paused");
        EXPECT_TRUE(state["notifications"]["showingGifts"].get<bool>());
        // The state was taken before Back was pressed, so this shows that a gift is in the stock
        // as soon as its screen opens, not when it is closed.
        EXPECT_EQ(state["game"]["powerUps"], json(stocks[i]));
    }
    const json after = ReadJson("after.json");
    EXPECT_FALSE(after["notifications"]["showingGifts"].get<bool>());
    EXPECT_TRUE(after["notifications"]["gifts"].empty());
    EXPECT_FALSE(after["powerups"]["confirmationShown"].get<bool>());
    // Closing the last screen adds nothing more: the stock equals the one seen while it was open.
    EXPECT_EQ(after["game"]["powerUps"], json(stocks[3]));
}

// A gift's screen speaks the player's language, the power-up's name included.
TEST_F(NotificationsAppTest, AGiftIsNamedInThePlayersLanguage) {
    GameStats stats;
    stats.isFirstPlay = false;
    ASSERT_TRUE(SeedPlayer((dir / "data").string(), &stats));
    const fs::path s = dir.Write("script.txt", AfterStartup(State("gift.json") + "quit\n"));
    // RunApp is called directly because Run has no way to pass the locale setting. No instant is
    // given either, as the check doesn't depend on the time.
    const AppRun run = RunApp("--headless --fixed-dt 0.05 --data-dir " + (dir / "data").string() + " --script " +
                                  s.string() + " --notification " + std::to_string(67489 + 5555),
                              "GRAINFALL_LOCALE=de_DE ");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const json state = ReadJson("gift.json");
    EXPECT_EQ(state["powerups"]["confirmationProduct"], "Rückgängig 1");
    EXPECT_EQ(state["powerups"]["confirmationTitle"], "Du hast ein Geschenk erhalten!");
}

TEST_F(NotificationsAppTest, BadNotificationIdsAreIgnoredAndTheGameRuns) {
    ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    // Three ways to be refused: not a number, a number too large for a 32-bit int (above
    // 2147483647), and a readable number that belongs to no reminder. The first two share one
    // message, the third has its own.
    const struct {
        const char* id;
        const char* log;
    } cases[] = {{"abc", "Notifications: 'abc' is not a notification id; ignored"},
                 {"99999999999", "Notifications: '99999999999' is not a notification id; ignored"},
                 {"12345", "LocalNotifications: notification 12345 is not one of the game's reminders; ignored"}};
    for (const auto& c : cases) {
        AppRun run = Run("2027-03-14T10:00:00Z", AfterStartup(State("bad.json") + "quit\n"),
                         std::string("--notification ") + c.id);
        // A bad id must not stop the game: it still starts, plays the script and exits with 0.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.log), std::string::npos) << run.output;
        const json state = ReadJson("bad.json");
        EXPECT_TRUE(state["notifications"]["gifts"].empty());
        EXPECT_FALSE(state["powerups"]["confirmationShown"].get<bool>());
    }
    // Month 13 doesn't exist, so the instant is refused with a message. The frame limit keeps the
    // launch short even if the value were accepted; only the message is checked, not the exit
    // code.
    EXPECT_NE(RunApp("--now 2027-13-01T00:00:00Z --headless --frames 1").output.find("--now needs a UTC instant"),
              std::string::npos);
}

} // namespace
