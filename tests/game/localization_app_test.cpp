// The language the real app picks from the device locale, as an input script sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "game/content/ContentFiles.h"
#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// One data directory and one script serve the whole table of locales. Each turn starts the app
// with its locale in an environment prefix, and the script's state command writes the JSON file
// that the checks read back.
TEST(LocalizationApp, LocaleChoosesTheLanguageOfTheShippedTable) {
    const TempDir tmp("grainfall-locale");
    const fs::path& dir = tmp.path();
    const fs::path state = dir / "state.json";
    const fs::path script = dir / "script.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the app is started on it.
    std::ofstream(script) << AfterStartup("wait 0.2\nstate " + state.string() + "\n");
    // A returning player goes straight from the splash to the game scene.
    ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));

    // pt-PT has no entry of its own and reaches pt-br through the shared base pt. xx_YY matches
    // nothing and ends in English.
    struct Case {
        const char* locale;
        const char* language;
        const char* nice;
    } cases[] = {
        {"pt_BR", "pt-br", "Muito bem!"},
        {"pt-PT", "pt-br", "Muito bem!"},
        {"ru_RU.UTF-8", "ru", "Отлично!"},
        {"xx_YY", "en", "Nice!"},
    };
    for (const Case& c : cases) {
        // Without this, a run that writes no state would be judged on the file left by the locale
        // before it.
        fs::remove(state);
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --data-dir " + (dir / "data").string() + " --script " +
                                    script.string(),
                                std::string("GRAINFALL_LOCALE=") + c.locale + " ");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Every translated text of both scenes has its key in the shipped table.
        EXPECT_EQ(r.output.find("Failed to get text"), std::string::npos) << c.locale << ":\n" << r.output;
        // and none is looked up before the language is chosen (it would stay English).
        EXPECT_EQ(r.output.find("Missing translation manager instance"), std::string::npos) << c.locale << ":\n"
                                                                                          << r.output;
        std::ifstream in(state);
        // With exceptions off, a missing or broken file parses to a discarded value. contains() is
        // then false, so the next line fails with the locale named instead of throwing.
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(j.contains("translation")) << c.locale << ": " << j.dump();
        EXPECT_EQ(j["translation"]["language"], c.language) << c.locale;
        EXPECT_EQ(j["translation"]["texts"]["nice"], c.nice) << c.locale;
    }
}

TEST(LocalizationApp, GameStartsWithoutTheTranslationFiles) {
    const TempDir tmp("grainfall-no-table");
    const fs::path& dir = tmp.path();
    // Two steps up from pieces/sets.json lead to the content root. An empty path stays empty
    // through both steps, so the assertion below catches a failed search.
    const fs::path shipped = Grainfall::ContentFiles::Find("pieces/sets.json").parent_path().parent_path();
    ASSERT_FALSE(shipped.empty());
    // The test works on a copy so that it can delete the translations and leave the shipped
    // content whole.
    fs::copy(shipped, dir / "content", fs::copy_options::recursive);
    fs::remove_all(dir / "content" / "translations");
    ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    const fs::path state = dir / "state.json";
    std::ofstream(dir / "script.txt") << AfterStartup("wait 0.2\nstate " + state.string() + "\n");

    const AppRun r = RunApp("--headless --fixed-dt 0.05 --data-dir " + (dir / "data").string() + " --script " +
                                (dir / "script.txt").string(),
                            "GRAINFALL_CONTENT_DIR=" + (dir / "content").string() + " GRAINFALL_LOCALE=de_DE ");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("LANGUAGE - Cannot read the translations file"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Failed to get text"), std::string::npos) << r.output;
    std::ifstream in(state);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(j.contains("translation")) << j.dump();
    // The translation entry is still published without a table, with an empty language and a null
    // text.
    EXPECT_EQ(j["translation"]["language"], "");
    EXPECT_TRUE(j["translation"]["texts"]["nice"].is_null());
    EXPECT_TRUE(j.contains("game")) << j.dump();
}

// The rewarded video's own screen speaks the game's language too.
TEST(LocalizationApp, TheRewardedVideoScreenIsTranslated) {
    const TempDir tmp("grainfall-locale-ad");
    const fs::path& dir = tmp.path();
    // With no power-ups of any kind left, tapping the Rotate button brings up the offer that leads
    // to the video.
    GameStats stats;
    stats.isFirstPlay = false;
    stats.powerUps = {0, 0, 0, 0};
    ASSERT_TRUE(SeedPlayer((dir / "data").string(), &stats));
    // Each call starts a new app process, so the body must hold every tap needed to get from
    // startup to the wanted screen.
    const auto run = [&](const std::string& body) {
        const fs::path state = dir / "state.json", script = dir / "script.txt";
        fs::remove(state);
        std::ofstream(script) << AfterStartup("wait 0.3\n" + body + "state " + state.string() + "\n");
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --ads instant --data-dir " + (dir / "data").string() +
                                    " --script " + script.string(),
                                "GRAINFALL_LOCALE=de_DE ");
        // This is an EXPECT because the lambda returns a value, and gtest's ASSERT macros work
        // only in functions returning void.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(state);
        return nlohmann::json::parse(in, nullptr, false);
    };
    // Turns an [x, y] pair from a state file into a tap command followed by a wait, so that the
    // screen has moved on before the next command.
    const auto tap = [](const nlohmann::json& pixel) {
        return "tap " + std::to_string(pixel[0].get<double>()) + " " + std::to_string(pixel[1].get<double>()) +
               "\nwait 1\n";
    };
    // Play, then the empty Rotate button's offer, then its video.
    std::string script = tap(run("")["menus"]["pixels"]["play"]);
    // Positions are read from the running app, one screen at a time: run(script) replays the taps
    // so far and reports where the next button is, and that tap is then appended.
    script += tap(run(script)["powerups"]["buttons"][0]["pixel"]);
    const nlohmann::json offer = run(script)["powerups"];
    // Stops here when no offer is open, since tap() could not take a position from a null.
    ASSERT_TRUE(offer["offerAdsPixel"].is_array()) << offer.dump();
    const nlohmann::json ads = run(script + tap(offer["offerAdsPixel"]))["ads"];
    ASSERT_TRUE(ads["showing"].get<bool>()) << ads.dump();
    // A development build plays test ads, titled as such.
    const nlohmann::json title = ads["overlayTexts"][0];
    EXPECT_TRUE(title == "Gesponsertes Video" || title == "Testanzeige") << ads.dump();
    // The seconds left depend on the waits in the script, so changing those can change this text.
    EXPECT_EQ(ads["overlayTexts"][1], "Belohnung in 4 s") << ads.dump();
    EXPECT_EQ(ads["overlayTexts"].size(), 2u) << ads.dump();
}
