/*
 * Real drops on a nine-wide board are checked for the score, the text on display and the voices
 * the audio backend reports. SetUp wires the board, tray, sound player and score keeper together
 * and starts a game; CompleteRow then prepares a row and hands over to DropSingle, which goes
 * through the controller as a player's move would. Results are read back from GameStats, a shared
 * singleton, so its mode and counters have to be set before the game or frame that uses them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/GameObject.h"
#include "engine/storage/Settings.h"
#include "engine/ui/UI.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "game/core/ScoreManager.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

const PieceScheme kSingle(std::vector<Vector2Int>{{0, 0}}, 1);

// The clip holds 200 samples at a rate of 1000, so it lasts 0.2 s. Tests look at its voice
// straight after the drop, before frames can run it out.
std::shared_ptr<AudioClip> Clip(const std::string& name) {
    return AudioClip::Create(name, std::vector<float>(200, 0.1f), 1000);
}

// The controller with a board, a tray, the sound player and the score keeper, playing real drops
// into a silent audio output that tells which clips sound at which pitch.
class ScorePlayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Audio::Init(std::make_unique<NullAudioBackend>());
        auto sounds = std::make_shared<SFXList>();
        for (const char* name : {"line-explode-wood", "square-explode-wood", "match-line", "match-square"})
            sounds->sfxList.push_back({name, Clip(name), {}});
        // The third setting makes this clip loop, so it sounds until something stops it and its
        // voice can be looked for after a frame.
        sounds->sfxList.push_back({"countdown", Clip("countdown"), {1, 1, true, false}});
        GameObject::Create("Sounds")->AddComponent<SFX>()->sfxList = sounds;
        {
            // Objects built inside this scope get their references and values before they wake;
            // the score keeper would otherwise wake without its text.
            ConstructionScope scope;
            Pieces singles;
            singles.schemes = {kSingle};
            BuildScene({singles});
            scoreText = ui::CreateObject("Score")->AddComponent<Text>();
            keeper = GameObject::Create("Score Manager")->AddComponent<ScoreManager>();
            keeper->text = scoreText;
            keeper->lineTime = ScoreManager::DESIGN_LINE_TIME;
        }
        Frames(1);
        GameStats::Instance().powerUps = {0, 0, 0, 0}; // no power-up hints in the way
        controller->StartGame();
    }
    // Undoes SetUp in reverse, so the audio backend is still there while the fixture's objects are
    // taken down.
    void TearDown() override {
        GameTest::TearDown();
        Audio::Shutdown();
    }

    // Drops a single block at (x, y) from the first tray slot.
    void DropSingle(int x, int y) {
        // Overwriting slot 0 makes the drop independent of the pieces the tray has dealt. A failed
        // ASSERT below leaves this helper, but the calling test goes on.
        tray->OverridePiece(controller->CreatePiece(kSingle), 0);
        controller->TryPickPieceFromContainer(tray->pieces[0].Get());
        ASSERT_TRUE(controller->selectedPiece);
        Vector3 at = grid->GetCellPosition(x, y);
        at.z = 0;
        ASSERT_TRUE(controller->TryPlacePiece(at));
        controller->HandlePlacePiece();
    }
    // Fills row y but for its last slot, then drops the block that completes it.
    void CompleteRow(int y) {
        // Put fills x 0 to 7 without making a move, so it does not break the chain: the drop at x
        // 8 is the one placement that counts.
        for (int x = 0; x < 8; ++x) Put(x, y);
        DropSingle(8, y);
    }

    static std::vector<VoiceInfo> VoicesOf(const std::string& clip) {
        std::vector<VoiceInfo> out;
        for (const VoiceInfo& v : Audio::backend().Voices())
            if (v.clipName == clip) out.push_back(v);
        return out;
    }

    ScoreManager* keeper = nullptr;
    Text* scoreText = nullptr;
};

TEST_F(ScorePlayTest, RowsScoreByTheChainThatAPlacementWithoutClearingBreaks) {
    const GameStats& stats = GameStats::Instance();
    EXPECT_EQ(scoreText->text, "0");
    CompleteRow(0);
    // Nine blocks for 180 is 20 a block. The next row in the chain adds 270, or 30 a block, giving
    // 450, and the combo count reaches 9 + 9 = 18.
    EXPECT_EQ(stats.currentScore, 180);
    CompleteRow(1);
    EXPECT_EQ(stats.currentScore, 450);
    EXPECT_EQ(stats.squaresInComboCount, 18);

    // A lone block at (4, 4) completes nothing, so it scores nothing and resets the combo count.
    // The next row is therefore worth 180 again: 450 + 180 = 630.
    DropSingle(4, 4);
    EXPECT_EQ(stats.squaresInComboCount, 0);
    EXPECT_EQ(stats.currentScore, 450);
    CompleteRow(2);
    EXPECT_EQ(stats.currentScore, 630);
    EXPECT_EQ(scoreText->text, "630");
    EXPECT_EQ(stats.bestScoreStandard, 630);
    EXPECT_TRUE(controller->newBestScore());

    // A new game starts a fresh chain and a fresh display, but keeps the best.
    controller->StartGame();
    EXPECT_EQ(scoreText->text, "0");
    EXPECT_FALSE(controller->newBestScore());
    CompleteRow(0);
    EXPECT_EQ(stats.currentScore, 180);
    EXPECT_EQ(stats.bestScoreStandard, 630);
}

TEST_F(ScorePlayTest, ATimedGameSoundsTheChainAndTicksThroughItsLastTenSeconds) {
    GameStats& stats = GameStats::Instance();
    // SetUp has already started a game in the earlier mode, so the new mode needs another
    // StartGame to take effect.
    stats.gameMode = GameMode::Timed;
    controller->StartGame();
    Frames(1);
    EXPECT_EQ(scoreText->text, "60 | 0");
    // The counter holds time used, not time left: 60 - 49.9 leaves 10.1 s, and one frame later the
    // display reads 10 and the countdown loop starts.
    stats.timedModeCounter = 49.9f;
    Frames(1);
    EXPECT_EQ(scoreText->text, "10 | 0");
    ASSERT_EQ(VoicesOf("countdown").size(), 1u);
    EXPECT_TRUE(VoicesOf("countdown")[0].loop);

    CompleteRow(0);
    ASSERT_EQ(VoicesOf("match-line").size(), 1u);
    EXPECT_FLOAT_EQ(VoicesOf("match-line")[0].pitch, 1.0f);
    EXPECT_EQ(VoicesOf("line-explode-wood").size(), 1u);
    Frames(1); // 3 s given back: 13 left
    EXPECT_EQ(scoreText->text, "13 | 180");
    // With 13 s left the game is out of its last ten seconds, so the looping countdown has to be
    // stopped.
    EXPECT_TRUE(VoicesOf("countdown").empty());

    CompleteRow(1);
    // The second clear of the chain is a row as well, yet it is heard as match-square, with the
    // pitch raised from 1.0 to 1.1.
    ASSERT_EQ(VoicesOf("match-square").size(), 1u);
    EXPECT_FLOAT_EQ(VoicesOf("match-square")[0].pitch, 1.1f);
    // Best scores are kept per mode, so 450 in a timed game leaves the standard best at 0.
    EXPECT_EQ(stats.bestScoreTimed, 450);
    EXPECT_EQ(stats.bestScoreStandard, 0);
}

} // namespace
