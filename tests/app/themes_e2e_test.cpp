// The theme and settings screens through the real binary: a player opens the settings during a
// game, picks each theme in turn, and the board and its blocks change look; the choice and the
// switches survive a restart, and a switched-off sound makes the next click silent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "game/core/GameStats.h"
#include "support/AppRunner.h"
#include "support/StoredGameApp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks themes, settings and window layout by launching the real binary with scripts and reading
// the state it writes at the end. Pixel positions found in one launch are tapped in later ones,
// which works because each launch starts at the same window size. Seed resets the stored player,
// so a test calls it for a fresh start and leaves it out to see what survived the last launch.
// Looks are compared through screenshots taken in a real window, so those parts need a display.
// The names here follow the order of the theme buttons.
const char* const kThemes[] = {"LightWood", "DarkWood", "Gold", "Marble", "Metal", "Casino", "Retro", "PolishedWood", "Neon"};

// Keeps the player's data, the script, the state and the screenshots in one directory per test.
// Launches share the data until Seed wipes it.
class ThemesAppTest : public ::testing::Test {
protected:
    // Runs while the fixture, and so its directory, still exists, which is the last chance to call
    // Keep(). The variable only has to be set; its value is not read.
    void TearDown() override {
        if (!std::getenv("GRAINFALL_KEEP_SHOTS")) return;
        dir.Keep();
        std::printf("screenshots kept in %s\n", dir.string().c_str());
    }

    // A returning player with a Standard game in progress: a few blocks on the board, three pieces.
    void Seed() {
        // Also drops the theme and switches stored by earlier launches, so the next one starts
        // from the defaults. A directory that does not exist yet is no error.
        fs::remove_all(dir / "data");
        stored_game::StoredPosition p;
        p.stock = {2, 2, 2, 2};
        p.board = {"........#", ".......##", "......#..", ".....#...", "....###..",
                   "...##....", ".##......", "#####....", "####....."};
        p.tray = {{stored_game::kL, false}, {stored_game::kBar, false}, {stored_game::kSquare, false}};
        const GameStats stats = stored_game::StatsOf(p);
        // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
        ASSERT_TRUE(SeedPlayer((dir / "data").string(), &stats));
    }

    // Runs `script` after the start-up and returns the observable state at its end.
    json Run(const std::string& script, const std::string& mode = "--headless --fixed-dt 0.05") {
        const fs::path path = dir / "script.txt";
        const fs::path state = dir / "state.json";
        // Without this, a launch that dies before writing its state would hand back the previous
        // launch's.
        fs::remove(state);
        // The start-up wait comes first, so `script` can tap the game straight away, and the state
        // line comes last, so the result shows the effect of the whole script.
        std::ofstream(path) << kWaitForStartup << "wait 0.5\n" << script << "state " << state.string() << "\n";
        // An empty `mode` drops --headless and --fixed-dt and opens a window. The size stays the
        // same in both modes, so pixels found headless can be tapped in the window.
        const AppRun r = RunApp(mode + " --size 720x1280 --seed 3 --data-dir " + (dir / "data").string() +
                                " --script " + path.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(state);
        return json::parse(f, nullptr, false);
    }

    TempDir dir{"grainfall-themes"};
};

// The wait gives the app time to react before the next command. A pixel of [360, 640] gives "tap
// 360 640" and then "wait 0.3", six frames at the fixed step of 0.05 s.
std::string Tap(const json& pixel, double wait = 0.3) {
    std::ostringstream s;
    s << "tap " << pixel[0].get<double>() << " " << pixel[1].get<double>() << "\nwait " << wait << "\n";
    return s.str();
}

// An image as three bytes per pixel, row after row with no padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The mean absolute difference per channel over a window-pixel box.
    double Difference(const Picture& other, int x0, int y0, int x1, int y1) const {
        // The box includes x0 and y0 but not x1 and y1. It must lie inside both pictures, and both
        // must have the same width, since one index serves both.
        double sum = 0;
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c, ++n) {
                    // In a picture 720 wide, channel 1 of pixel (10, 2) is at (2 * 720 + 10) * 3 +
                    // 1 = 4351.
                    const size_t i = (static_cast<size_t>(y) * width + x) * 3 + c;
                    sum += std::abs(static_cast<int>(rgb[i]) - static_cast<int>(other.rgb[i]));
                }
        // An empty box counts as no difference instead of dividing by zero.
        return n ? sum / static_cast<double>(n) : 0;
    }
};

std::optional<Picture> ReadPicture(const fs::path& path) {
    int w = 0, h = 0, channels = 0;
    // Asking for 3 channels makes stb drop any alpha, so the rgb layout holds whatever the file
    // contains; `channels` only receives the file's own count.
    unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &channels, 3);
    if (!data) return std::nullopt;
    Picture p;
    p.width = w;
    p.height = h;
    // Copied because the buffer belongs to stb and is freed on the next line.
    p.rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    return p;
}

} // namespace

TEST_F(ThemesAppTest, ThemeChoiceAndSettingsSwitchesAreKeptAcrossLaunches) {
    Seed();
    const json first = Run("");
    ASSERT_EQ(first["game"]["state"], "Active") << first.dump();
    ASSERT_EQ(first["themes"]["activeTheme"], "LightWood");
    // A reference into `first`, used by launches down to the end of the test.
    const json& at = first["settings"]["pixels"];
    ASSERT_TRUE(at["gameSettings"].is_array()) << first["settings"].dump();

    // Open the settings during the game: it pauses; the theme screen from there.
    const json opened = Run(Tap(at["gameSettings"]));
    ASSERT_TRUE(opened["settings"]["shown"].get<bool>()) << opened["settings"].dump();
    EXPECT_EQ(opened["settings"]["gamePaused"], true);
    EXPECT_EQ(opened["game"]["state"], "Active") << "the stored game stays resumable";
    const json switches = opened["settings"]["switches"];
    for (const char* name : {"Sounds", "NightMode", "Haptic", "Notifications"})
        ASSERT_TRUE(switches[name]["pixel"].is_array()) << name;
    EXPECT_EQ(switches["Sounds"]["on"], true);
    EXPECT_EQ(switches["NightMode"]["on"], false);

    // Pick Marble, leave both screens: the game runs again and the choice is stored.
    Seed();
    // Leads from the running game to the theme screen; the launch that picks a theme repeats it
    // and taps on from there.
    const std::string toThemes = Tap(at["gameSettings"]) + Tap(opened["settings"]["pixels"]["settingsThemes"]);
    const json themes = Run(toThemes);
    ASSERT_TRUE(themes["themes"]["shown"].get<bool>()) << themes["themes"].dump();
    const json buttons = themes["themes"]["buttons"];
    ASSERT_EQ(buttons.size(), 9u);
    // Counting catches a second button left highlighted, which a look at the first alone would
    // miss.
    int selected = 0;
    for (const json& b : buttons) selected += b["selected"].get<bool>() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(buttons[0]["selected"], true);

    // The last reset in this test: each launch below builds on what the ones before it stored,
    // starting with the theme picked here.
    Seed();
    // Button 3 is Marble. The theme screen was opened from the settings, so both have to be
    // closed, the theme screen first.
    const json picked = Run(toThemes + Tap(buttons[3]["pixel"]) + Tap(themes["settings"]["pixels"]["themesBack"]) +
                            Tap(opened["settings"]["pixels"]["settingsBack"]));
    EXPECT_EQ(picked["themes"]["activeTheme"], "Marble");
    EXPECT_EQ(picked["settings"]["gamePaused"], false) << "closing the settings resumes the game";
    const json again = Run("");
    EXPECT_EQ(again["themes"]["activeTheme"], "Marble") << "the choice survives a restart";
    EXPECT_EQ(again["game"]["state"], "Active") << "and the game in progress is resumed";

    // Flip every switch; the next launch shows them as left, with night mode's dark theme.
    std::string flips = Tap(at["gameSettings"]);
    // A wait of 0.05 s is a single fixed step, so these three switches are flipped on nearly
    // consecutive frames.
    for (const char* name : {"Haptic", "Notifications", "NightMode"}) flips += Tap(switches[name]["pixel"], 0.05);
    // The snapshot is taken with the settings still open, so it shows the volume falling to 0 at
    // the flip itself and not only after a restart.
    flips += Tap(switches["Sounds"]["pixel"]) + "state " + (dir / "flipped.json").string() + "\n" +
             Tap(opened["settings"]["pixels"]["settingsBack"]);
    Run(flips);
    const json flipped = json::parse(std::ifstream(dir / "flipped.json"), nullptr, false);
    EXPECT_EQ(flipped["settings"]["masterVolume"], 0.0);
    // A new launch with no Seed before it, so the switches it shows can only come from storage.
    // The snapshot is again taken before the screen closes.
    Run(Tap(at["gameSettings"]) + "state " + (dir / "kept.json").string() + "\n" +
        Tap(opened["settings"]["pixels"]["settingsBack"]));
    const json kept = json::parse(std::ifstream(dir / "kept.json"), nullptr, false);
    EXPECT_EQ(kept["game"]["state"], "Active") << kept["game"].dump();
    const json s = kept["settings"];
    EXPECT_EQ(s["sfxOn"], false);
    EXPECT_EQ(s["hapticsOn"], false);
    EXPECT_EQ(s["notificationsOn"], false);
    EXPECT_EQ(s["darkThemeOn"], true);
    EXPECT_EQ(s["darkThemeUsed"], true);
    EXPECT_EQ(s["masterVolume"], 0.0);
    EXPECT_EQ(s["hapticsActive"], false);
    // Each switch was flipped once, so NightMode, which began off, is the one now on. The
    // std::string makes == compare the text and not two pointers.
    for (const char* name : {"Sounds", "NightMode", "Haptic", "Notifications"})
        EXPECT_EQ(s["switches"][name]["on"], std::string(name) == "NightMode") << name;
    // Night mode overrides the active theme but must not overwrite the stored choice: Marble has
    // to come back when it is switched off below.
    EXPECT_EQ(kept["themes"]["activeTheme"], "DarkWood");

    // Night mode off brings back the theme chosen before it.
    const json day = Run(Tap(at["gameSettings"]) + Tap(switches["NightMode"]["pixel"]));
    EXPECT_EQ(day["themes"]["activeTheme"], "Marble");
    EXPECT_EQ(day["settings"]["darkThemeOn"], false);
}

TEST_F(ThemesAppTest, EachThemeGivesTheBoardAndItsBlocksTheirOwnLook) {
    // Checked before any launch, since the screenshots below come from a windowed run. The
    // launches before that one are headless and only collect pixels.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    Seed();
    const json first = Run("");
    const json at = first["settings"]["pixels"];
    ASSERT_TRUE(at["gameSettings"].is_array());
    Seed();
    const json settings = Run(Tap(at["gameSettings"]));
    const json inSettings = settings["settings"]["pixels"];
    Seed();
    const json themes = Run(Tap(at["gameSettings"]) + Tap(inSettings["settingsThemes"]));
    const json buttons = themes["themes"]["buttons"];
    ASSERT_EQ(buttons.size(), 9u);
    const json slots = first["game"]["boardSlotPixels"];
    ASSERT_EQ(slots.size(), 81u);

    // One windowed run: each theme in turn, a screenshot of the game after each.
    Seed();
    // Each round opens the settings and the themes, picks one and closes both, so the screenshot
    // shows the game and not a menu. Its waits add up to 0.2 * 4 + 0.4 = 1.2 s, about 11 s for the
    // nine themes.
    std::string script;
    for (int i = 0; i < 9; ++i) {
        script += Tap(at["gameSettings"], 0.2) + Tap(inSettings["settingsThemes"], 0.2) +
                  Tap(buttons[static_cast<size_t>(i)]["pixel"], 0.2) + Tap(themes["settings"]["pixels"]["themesBack"], 0.2) +
                  Tap(inSettings["settingsBack"], 0.4);
        // The number in the file name is the theme's index in kThemes, which the comparison below
        // uses to name a pair.
        script += "screenshot " + (dir / ("theme-" + std::to_string(i) + ".png")).string() + "\n";
    }
    const json end = Run(script, "");
    // The last button is Neon, so this fails if the taps drifted off their targets by the final
    // round.
    EXPECT_EQ(end["themes"]["activeTheme"], "Neon");

    // The board object: its frame and free tiles; the blocks: a slot that holds one.
    auto box = [&](const json& pixel, int half) {
        // Fractions are cut off: a pixel at (100.7, 200.2) with half 14 gives the box from (86,
        // 186) to (114, 214).
        const int x = static_cast<int>(pixel[0].get<double>()), y = static_cast<int>(pixel[1].get<double>());
        return std::array<int, 4>{x - half, y - half, x + half, y + half};
    };
    const auto block = box(slots[0], 14);                 // slot (0, 0) holds a block
    const auto tile = box(slots[4 + 4 * 9 + 1], 14);      // (5, 4) is free
    const auto corner = box(slots[8 + 8 * 9 - 1], 30);    // around (7, 8): tiles, gaps, frame nearby
    std::vector<Picture> shots;
    for (int i = 0; i < 9; ++i) {
        auto p = ReadPicture(dir / ("theme-" + std::to_string(i) + ".png"));
        // Must stop here on a missing file, because the next line dereferences the optional.
        ASSERT_TRUE(p) << "screenshot " << i;
        shots.push_back(*p);
    }
    // Compares all 36 pairs, not just neighbours, so two themes far apart in the list cannot share
    // a look unnoticed.
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j) {
            SCOPED_TRACE(std::string(kThemes[i]) + " vs " + kThemes[j]);
            // The block box is 28 by 28 pixels, or 2352 channel values, so a mean above 6 of 255
            // levels needs a total difference above 14112.
            EXPECT_GT(shots[i].Difference(shots[j], block[0], block[1], block[2], block[3]), 6) << "block material";
            EXPECT_GT(std::max(shots[i].Difference(shots[j], tile[0], tile[1], tile[2], tile[3]),
                               shots[i].Difference(shots[j], corner[0], corner[1], corner[2], corner[3])),
                      6)
                << "board object";
        }
}

namespace {

// Edges count as inside. A control that is not shown has a null pixel, which gives false here
// instead of a failed conversion to double.
bool Inside(const json& pixel, int width, int height) {
    if (!pixel.is_array()) return false;
    const double x = pixel[0], y = pixel[1];
    return x >= 0 && y >= 0 && x <= width && y <= height;
}

// Every board slot, tray piece, power-up button and game button in the window, the board centred.
void ExpectWholeGame(const json& state, int width, int height) {
    const json& game = state["game"];
    // Guards the fixed indexes 0 and 8 below.
    ASSERT_EQ(game["boardSlotPixels"].size(), 81u);
    for (const json& p : game["boardSlotPixels"]) EXPECT_TRUE(Inside(p, width, height)) << p;
    for (const json& p : game["trayPiecePixels"]) EXPECT_TRUE(Inside(p, width, height)) << p;
    for (const json& b : state["powerups"]["buttons"]) EXPECT_TRUE(Inside(b["pixel"], width, height)) << b;
    EXPECT_TRUE(Inside(state["settings"]["pixels"]["gameSettings"], width, height));
    EXPECT_TRUE(Inside(state["menus"]["pixels"]["leave"], width, height));
    // Slots 0 and 8 are the two ends of one row, so their midpoint is the board's middle column.
    // At 1080x2400 it must lie within 21.6 pixels of 540, and the two must be more than 324 pixels
    // apart.
    const double left = game["boardSlotPixels"][0][0], right = game["boardSlotPixels"][8][0];
    EXPECT_NEAR((left + right) / 2, width / 2.0, width * 0.02) << "the board is centred";
    EXPECT_GT(right - left, std::min(width, height) * 0.3) << "and not lost in a corner";
}

} // namespace

// Covers ordinary shapes, extreme ones and a resize in a live window. Without a display the last
// part is left out and the test still counts as passed, since the headless checks have already
// run.
TEST_F(ThemesAppTest, TheGameStaysWholeOnEveryWindowShapeAndFollowsAResize) {
    struct Shape {
        int width, height;
    };
    for (const Shape s : {Shape{720, 1280}, Shape{1080, 2400}, Shape{1536, 2048}, Shape{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Seed();
        // The app starts at 720x1280 and is resized while running, so this tests the change of
        // layout and not only the first one. The two frames let it settle before the state is
        // written.
        const json state = Run("resize " + std::to_string(s.width) + " " + std::to_string(s.height) + "\nframes 2\n");
        ASSERT_EQ(state["game"]["state"], "Active");
        ExpectWholeGame(state, s.width, s.height);
        const json camera = state["camera"];
        EXPECT_EQ(camera["screen"][0], s.width);
        EXPECT_EQ(camera["gyroscope"], false) << "no gyroscope here";
        ASSERT_TRUE(camera["anchorsX"].is_array());
        // The edge markers lie left and right of the board's centre, as far out as the screen.
        const double l = camera["anchorsX"][0], r = camera["anchorsX"][1];
        // Strictly beyond 1 on the left, and by the next check equally far on the right, so
        // markers that both collapsed to the centre would fail.
        EXPECT_LT(l, -1.0);
        EXPECT_NEAR(l, -r, 0.01);
        // Landscape windows add the panel power-up column beside the board; portrait ones do not.
        const json panel = state["panelPowerups"]["buttons"];
        // All four buttons are listed in either orientation; what changes is whether they have a
        // pixel.
        ASSERT_EQ(panel.size(), 4u);
        for (const json& b : panel) {
            if (s.width > s.height)
                EXPECT_TRUE(Inside(b["pixel"], s.width, s.height)) << b;
            else
                EXPECT_TRUE(b["pixel"].is_null()) << b;
        }
    }

    // Degenerate windows draw something and keep the camera finite.
    for (const Shape s : {Shape{1, 1}, Shape{8192, 8192}, Shape{1, 4000}, Shape{4000, 1}}) {
        // No layout is expected at these sizes. Run still checks the exit code, so a crash on a
        // window one pixel wide fails the test.
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Seed();
        const json state = Run("resize " + std::to_string(s.width) + " " + std::to_string(s.height) + "\nframes 2\n");
        const json camera = state["camera"];
        // Checked first because get<double>() on the next line throws for anything but a number.
        ASSERT_TRUE(camera["orthographicSize"].is_number()) << camera.dump();
        EXPECT_GT(camera["orthographicSize"].get<double>(), 0);
        // JSON has no way to write NaN or infinity as a number, so is_number() is enough to show
        // that a parsed value is finite.
        for (const json& v : camera["position"]) EXPECT_TRUE(v.is_number()) << "no NaN: " << camera.dump();
    }

    // In a window: portrait, then the same game dragged to landscape.
    if (!std::getenv("DISPLAY")) return;
    Seed();
    const fs::path portrait = dir / "portrait.png", landscape = dir / "landscape.png";
    // One launch takes both pictures, with half a second after the resize for the new layout to be
    // drawn.
    const json live = Run("screenshot " + portrait.string() + "\nresize 1280 720\nwait 0.5\nscreenshot " +
                              landscape.string() + "\n",
                          "");
    // The state comes from the end of the script, so it is measured against the landscape size.
    ExpectWholeGame(live, 1280, 720);
    const auto a = ReadPicture(portrait), b = ReadPicture(landscape);
    // Both must have loaded before the -> accesses below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 720);
    EXPECT_EQ(b->width, 1280);
    EXPECT_EQ(b->height, 720);
}
