// The shared start-up, in process, for an entry that reads its content after the first frame (the
// page's): the first frame waits for none of it, and a broken file still stops the game, naming it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "engine/audio/Audio.h"
#include "engine/core/Application.h"
#include "engine/storage/MemorySettingsBackend.h"
#include "game/content/ContentFiles.h"
#include "support/Statics.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Gives Boot what it needs without a window or files for the settings: a store in memory, a
// headless platform and a renderer built on null. Failures are collected instead of ending the
// program, so the test can count them and look at their step and text.
class LaterContentHost final : public grainfall::BootHost {
public:
    struct Failure {
        grainfall::BootStep step;
        std::string error;
    };
    std::vector<Failure> failures;

    // The answer that puts off the content: Boot returns with it pending, and the test then asks
    // for it through ReadContent.
    bool ContentAfterFirstFrame() const override { return true; }
    void Fail(grainfall::BootStep step, const std::string& error) override { failures.push_back({step, error}); }
    std::unique_ptr<engine::SettingsStore> OpenStore(std::string&) override {
        return std::make_unique<engine::SettingsStore>(std::make_unique<engine::MemorySettingsBackend>());
    }
    std::unique_ptr<engine::Platform> OpenPlatform(std::string&) override {
        return std::make_unique<engine::HeadlessPlatform>(0.1);
    }
    void StartSound() override { engine::Audio::Init(true); }
    std::unique_ptr<engine::RenderSystem> MakeRenderer(engine::Platform&, std::string&) override {
        return std::make_unique<engine::RenderSystem>(nullptr);
    }
};

// GRAINFALL_CONTENT_DIR for the test's length.
class ContentDir {
public:
    explicit ContentDir(const fs::path& dir) {
        // Copied into a string, because the pointer from getenv may no longer hold once setenv
        // changes the variable.
        if (const char* old = std::getenv("GRAINFALL_CONTENT_DIR")) previous_ = old;
        setenv("GRAINFALL_CONTENT_DIR", dir.c_str(), 1);
    }
    ~ContentDir() {
        if (previous_)
            setenv("GRAINFALL_CONTENT_DIR", previous_->c_str(), 1);
        else
            unsetenv("GRAINFALL_CONTENT_DIR");
    }

private:
    // Empty when the variable was not set, which differs from set to "": the destructor removes it
    // in the first case and puts the empty text back in the second.
    std::optional<std::string> previous_;
};

// These tests boot the game inside the test process, so the statics of engine and game outlast a
// run. They are reset on both sides, to neither inherit state nor leave any.
class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineStatics();
        ResetGameStatics();
    }
    void TearDown() override {
        ResetEngineStatics();
        ResetGameStatics();
    }
};

TEST_F(BootTest, ContentReadAfterTheFirstFrameIsReadAPartAFrameAndABrokenFileStillStopsTheGame) {
    // Two steps up from content/pieces/sets.json is content itself. This is looked up before
    // ContentDir points the game at a copy.
    const fs::path shipped = Grainfall::ContentFiles::Find(fs::path("pieces") / "sets.json").parent_path().parent_path();
    ASSERT_TRUE(fs::is_directory(shipped)) << shipped;
    struct Case {
        const char* broken; // under content/, empty for none
        const char* text;
        size_t partsRead; // before the broken one
    };
    // The counts follow the reading order: pieces, themes, translations. A broken theme therefore
    // leaves 1 part read, and a broken translation 2; its row has two texts for the one language
    // in the header.
    const Case cases[] = {
        {"", "", 3},
        {"pieces/sets.json", R"({"sets": []})", 0},
        {"themes/gold.json", "{", 1},
        {"translations/translations.tsv", "key\tEnglish\nplay\tPlay\tJouer\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        TempDir dir;
        fs::copy(shipped, dir / "content", fs::copy_options::recursive);
        if (*c.broken) std::ofstream(dir / "content" / c.broken, std::ios::trunc) << c.text;
        // Must stay alive through the reading loop, as the content is read there and not in Boot.
        // Declared after dir, it restores the variable before the copy is deleted.
        const ContentDir content(dir / "content");

        LaterContentHost host;
        std::unique_ptr<grainfall::BootedGame> game = grainfall::Boot(engine::AppOptions{}, host);
        // The start-up scene is up and draws its first frame without any of the content.
        ASSERT_TRUE(game);
        EXPECT_TRUE(host.failures.empty());
        game->app().RunFrame();
        ASSERT_TRUE(game->ContentPending());

        size_t read = 0;
        // Each call reads one part, with a frame between parts. With gold.json broken, the first
        // call succeeds and read becomes 1; the second returns false and ends the loop uncounted.
        // With nothing broken, the loop ends after 3 because nothing is pending.
        while (game->ContentPending() && game->ReadContent(host)) {
            ++read;
            game->app().RunFrame();
        }
        EXPECT_EQ(read, c.partsRead);
        // Holds after a failure too: broken content is given up, not left waiting.
        EXPECT_FALSE(game->ContentPending());
        if (*c.broken) {
            ASSERT_EQ(host.failures.size(), 1u);
            EXPECT_EQ(host.failures[0].step, grainfall::BootStep::Content);
            EXPECT_NE(host.failures[0].error.find(fs::path(c.broken).filename().string()), std::string::npos)
                << host.failures[0].error;
            // Nothing is read or reported again after the failure.
            EXPECT_TRUE(game->ReadContent(host));
            EXPECT_EQ(host.failures.size(), 1u);
        } else {
            EXPECT_TRUE(host.failures.empty());
        }
        game->Shutdown();
        // The next case boots again in this same process, so it needs the clean statics that SetUp
        // gave the first one.
        ResetEngineStatics();
        ResetGameStatics();
    }
}

} // namespace
