/*
 * Checks how cleared cells become points, sounds, haptics, pop-up text, best scores and won-back
 * time, and how the timed countdown is shown. Tests raise the controller's static events; the
 * keeper answers by updating the shared game record, the texts and the recorded effects. The chain
 * count in that record decides the tier, and the tier decides nearly everything else, so a test
 * sets mode and chain before it clears. Countdown tests place the clock by hand and run one frame,
 * because the keeper refreshes that display per frame and not per event.
 */
#include <gtest/gtest.h>

#include <limits>

#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/random/Random.h"
#include "engine/storage/Settings.h"
#include "engine/ui/UI.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/core/ScoreManager.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// One call of the keeper's playSound hook. A clearing makes two: the effect on the default source,
// then the match sound off it, whose pitch rises with the tier.
struct Sound {
    std::string name;
    bool useDefaultSource;
    float pitch;
};

// A score keeper with its texts, animators and icon, next to an idle controller (the record stays
// Paused, so the controller's clock does not run and the tests set it by hand). Sounds, haptics and
// animator pops are recorded instead of played.
class ScoreTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Haptics::SetObserver([this](const HapticPulse& p) { haptics.push_back(p.type); });

        controller = GameObject::Create("Game Manager")->AddComponent<GameManager>();
        {
            ConstructionScope scope;
            GameObject* display = ui::CreateObject("Score");
            scoreText = display->AddComponent<Text>();
            scoreAnim = display->AddComponent<Animator>();
            GameObject* floating = ui::CreateObject("Points");
            pointsText = floating->AddComponent<Text>();
            pointsAnim = floating->AddComponent<Animator>();
            icon = ui::CreateObject("Relax Icon")->AddComponent<Image>();

            keeper = GameObject::Create("Score Manager")->AddComponent<ScoreManager>();
            keeper->text = scoreText;
            keeper->textAnim = scoreAnim;
            keeper->popUpText = pointsText;
            keeper->popUpTextAnimator = pointsAnim;
            keeper->icon = icon;
            // The hooks replace real playback. This one just records, while the next returns a
            // live source, because the keeper has to be able to stop the tick later.
            keeper->playSound = [this](const std::string& name, bool useDefault, float pitch) {
                sounds.push_back({name, useDefault, pitch});
            };
            keeper->playAndAddAudioSource = [this](const std::string& name) { return StartTick(name); };
        }
        // The two animators are counted apart, since some actions pop the floating points without
        // touching the score display.
        scoreAnim->OnTrigger("Pop", [this] { ++scorePops; });
        pointsAnim->OnTrigger("Pop", [this] { ++pointsPops; });
        Frames(1);
    }

    // What the controller does when a placement clears cells.
    void Clear(int cells) { GameManager::onMatch(cells); }

    AudioSource* StartTick(const std::string& name) {
        ++tickStarts;
        auto* source = GameObject::Create("Tick " + name)->AddComponent<AudioSource>();
        // The clip is a tenth of a second of silence at 44100 samples per second. Looping keeps it
        // playing however many frames pass, so a tick that is no longer playing was stopped and
        // did not just run out.
        source->clip = AudioClip::Create(name, std::vector<float>(4410, 0.0f), 44100);
        source->loop(true);
        source->Play();
        ticks.push_back(source);
        return source;
    }
    // Leaves the running clock at `secondsLeft` of the 60 and lets the keeper refresh the
    // countdown (the controller holds still, so the clock stays where it was put).
    void ShowClock(float secondsLeft, GameState state = GameState::Active) {
        controller->gameObject()->SetActive(false);
        Stats().gameState = state;
        // The counter holds time used, not time left: 10 s left of 60 is stored as 50. Giving time
        // back therefore lowers it.
        Stats().timedModeCounter = controller->timedModeTime - secondsLeft;
        Frames(1);
    }
    // Looks at the newest tick alone, and is false before the first one has started.
    bool TickPlaying() const { return !ticks.empty() && ticks.back() && ticks.back()->isPlaying(); }

    GameManager* controller = nullptr;
    ScoreManager* keeper = nullptr;
    Text* scoreText = nullptr;
    Text* pointsText = nullptr;
    Animator* scoreAnim = nullptr;
    Animator* pointsAnim = nullptr;
    Image* icon = nullptr;
    std::vector<Sound> sounds;
    std::vector<HapticType> haptics;
    std::vector<Ref<AudioSource>> ticks;
    int scorePops = 0;
    int pointsPops = 0;
    int tickStarts = 0;
};

// --- Points of the chain ------------------------------------------------------------------------

TEST(ScoreChainTest, EachFullNineCellsOfTheChainAddTenPointsPerCell) {
    // `chainBefore` is the number of cells cleared so far in the chain, `squares` the cells of
    // this clearing, and `tier` the tier of its last cell.
    struct Case {
        int chainBefore, squares, points, tier;
    };
    // A cell is worth 20 points plus 10 per tier, and the tier goes up after every nine cells of
    // the chain. For 18 + 17, cells 19 to 27 are tier 2 (9 x 40 = 360) and cells 28 to 35 are tier
    // 3 (8 x 50 = 400), 760 in total. One clearing can thus span several tiers, and each cell is
    // paid by its own.
    const Case cases[] = {
        {0, 9, 180, 0},   // a row from a fresh chain
        {9, 9, 270, 1},   // the next row
        {18, 17, 760, 3}, // then a row and a column together
        {0, 17, 420, 1},  // a row and a column from a fresh chain
        {5, 9, 230, 1},   // four cells finish tier 0, five start tier 1
        {8, 1, 20, 0},    // the ninth cell is still tier 0
        {9, 1, 30, 1},    // the tenth is not
        {3, 27, 900, 3},  // partial first and last groups around two full ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("chain " + std::to_string(c.chainBefore) + " + " + std::to_string(c.squares));
        // The calculation takes the chain as an argument and needs no keeper, so these cases run
        // without the fixture.
        const ScoreManager::Clearing clearing = ScoreManager::ScoreClearing(c.chainBefore, c.squares);
        EXPECT_EQ(clearing.points, c.points);
        EXPECT_EQ(clearing.tier, c.tier);
    }
}

TEST_F(ScoreTest, TheChainGrowsAcrossClearingsUntilAPlacementClearsNothing) {
    Clear(9);
    EXPECT_EQ(Stats().currentScore, 180);
    EXPECT_EQ(Stats().squaresInComboCount, 9);
    // Cells 10 to 18 of the chain are tier 1 at 30 each, so the same nine cells now bring 270 and
    // the score goes from 180 to 450.
    Clear(9);
    EXPECT_EQ(Stats().currentScore, 450);
    EXPECT_EQ(Stats().squaresInComboCount, 18);
    EXPECT_EQ(scoreText->text, "450");

    Stats().squaresInComboCount = 0; // a placement that cleared nothing
    // With the chain back at 0 the clearing pays 180 again, not the 360 that tier 2 would give.
    // The keeper adds to the chain; the reset comes from outside it.
    Clear(9);
    EXPECT_EQ(Stats().currentScore, 630);
    EXPECT_EQ(pointsText->text, "+180 ");
    EXPECT_EQ(pointsPops, 3);
    EXPECT_EQ(scorePops, 3);
}

TEST_F(ScoreTest, ScoresAndChainsNearTheTopOfIntStopThereInsteadOfWrapping) {
    constexpr int kMax = std::numeric_limits<int>::max();
    // Both sums leave the range of int here: the chain passes the maximum after three cells, and
    // at a tier near 238 million a single cell is already worth about 2.39 billion. The result has
    // to be capped, not merely the final addition.
    const ScoreManager::Clearing huge = ScoreManager::ScoreClearing(kMax - 3, 81);
    EXPECT_EQ(huge.points, kMax);
    EXPECT_GT(huge.tier, 2);

    // The score is 100 and the chain 4 below the top, so nine cells push both over it. The best
    // score follows the capped value.
    Stats().currentScore = kMax - 100;
    Stats().squaresInComboCount = kMax - 4;
    Clear(9);
    EXPECT_EQ(Stats().currentScore, kMax);
    EXPECT_EQ(Stats().squaresInComboCount, kMax);
    EXPECT_EQ(Stats().bestScoreStandard, kMax);
    // Starts from values already at the maximum, where adding anything at all would wrap to a
    // negative number.
    Clear(18);
    EXPECT_EQ(Stats().currentScore, kMax) << "a further clearing keeps the largest score";
    EXPECT_EQ(Stats().squaresInComboCount, kMax);
}

// The cases reach tiers 0, 1, 2 and 3. Tier 0 has the line sounds, tier 1 the square ones, and
// tiers 2 and 3 share the combo sound and heavy haptic, so from there the pitch alone tells them
// apart: 1.0 plus 0.1 per tier.
TEST_F(ScoreTest, TheTierPicksSoundsHapticAndPitch) {
    struct Case {
        int chainBefore, squares;
        const char* effect;
        HapticType haptic;
        const char* match;
        float pitch;
    };
    const Case cases[] = {
        {0, 9, "line-explode-wood", HapticType::LightImpact, "match-line", 1.0f},
        {5, 9, "square-explode-wood", HapticType::MediumImpact, "match-square", 1.1f},
        {9, 17, "square-explode-wood", HapticType::HeavyImpact, "match-combo", 1.2f},
        {18, 17, "square-explode-wood", HapticType::HeavyImpact, "match-combo", 1.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match + std::string(" from ") + std::to_string(c.chainBefore));
        // Both records are emptied per case, because the checks below count and index from the
        // start.
        sounds.clear();
        haptics.clear();
        Stats().squaresInComboCount = c.chainBefore;
        Clear(c.squares);
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_EQ(sounds[0].name, c.effect);
        EXPECT_TRUE(sounds[0].useDefaultSource);
        EXPECT_EQ(sounds[1].name, c.match);
        EXPECT_FALSE(sounds[1].useDefaultSource);
        EXPECT_FLOAT_EQ(sounds[1].pitch, c.pitch);
        EXPECT_EQ(haptics, std::vector<HapticType>{c.haptic});
        EXPECT_EQ(Stats().squaresInComboCount, c.chainBefore + c.squares);
    }
}

TEST_F(ScoreTest, TheEffectSoundFollowsTheThemeMaterial) {
    Stats().activeTheme = Grainfall::Themes::Theme::Casino;
    Clear(9);
    Stats().activeTheme = Grainfall::Themes::Theme::Marble;
    // The chain is not reset, so this clearing is cells 10 to 18 and tier 1. That is why the
    // marble sound is the square one while the first was a line. Entries 1 and 3 are the match
    // sounds.
    Clear(9);
    ASSERT_EQ(sounds.size(), 4u);
    EXPECT_EQ(sounds[0].name, "line-explode-plastic");
    EXPECT_EQ(sounds[2].name, "square-explode-marble");
}

TEST_F(ScoreTest, RelaxingHasNoScoreButStillSoundsAndShowsThePoints) {
    Stats().gameMode = GameMode::Relaxing;
    // A leftover text, so the empty display below has to come from the game start.
    scoreText->text = "999";
    GameManager::onStartGame();
    EXPECT_EQ(scoreText->text, "");
    EXPECT_TRUE(icon->gameObject()->activeSelf());

    // The points are still worked out and shown as "+180 ", but they reach neither the score nor
    // the best, and the score display does not pop.
    Clear(9);
    EXPECT_EQ(Stats().currentScore, 0);
    EXPECT_EQ(Stats().bestScoreStandard, 0);
    EXPECT_EQ(scoreText->text, "");
    EXPECT_EQ(scorePops, 0);
    EXPECT_EQ(pointsText->text, "+180 ");
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(haptics.size(), 1u);
}

// A timed start leaves the text as it was, since the countdown writes it on the next frame. No
// frame runs here, so the marker text survives in that mode.
TEST_F(ScoreTest, AGameStartPreparesTheDisplayForItsMode) {
    struct Case {
        GameMode mode;
        const char* text;
        bool iconShown;
    };
    const Case cases[] = {
        {GameMode::Standard, "120", false},
        {GameMode::Relaxing, "", true},
        {GameMode::Timed, "left alone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.mode)));
        Stats().gameMode = c.mode;
        Stats().currentScore = 120;
        scoreText->text = "left alone";
        // The icon starts in the opposite state, so each case needs a real change and none passes
        // by default.
        icon->gameObject()->SetActive(!c.iconShown);
        GameManager::onStartGame();
        EXPECT_EQ(scoreText->text, c.text);
        EXPECT_EQ(icon->gameObject()->activeSelf(), c.iconShown);
    }
}

TEST_F(ScoreTest, AGoneKeeperNoLongerHearsTheController) {
    // The events are static and outlive the keeper. A listener left behind would be called on a
    // destroyed object at the next clearing.
    DestroyImmediate(keeper->gameObject());
    EXPECT_FALSE(GameManager::onMatch.HasListeners());
    EXPECT_FALSE(GameManager::onStartGame.HasListeners());
    Clear(9);
    EXPECT_EQ(Stats().currentScore, 0);
}

// --- Best scores ----------------------------------------------------------------------------------

TEST_F(ScoreTest, TheModesBestIsReplacedAsSoonAsTheScorePassesIt) {
    // Both modes run in one test on the same record, so score, chain, bests and the flag are all
    // set again at the top of each pass.
    for (GameMode mode : {GameMode::Standard, GameMode::Timed}) {
        SCOPED_TRACE(std::string(ToString(mode)));
        Stats().gameMode = mode;
        Stats().currentScore = 0;
        Stats().squaresInComboCount = 0;
        Stats().bestScoreStandard = 300;
        Stats().bestScoreTimed = 300;
        controller->newBestScore(false);
        // `best` is the record of the mode being played and `other` that of the mode that must
        // stay at 300. Both are references, so they show later changes.
        int& best = mode == GameMode::Timed ? Stats().bestScoreTimed : Stats().bestScoreStandard;
        const int& other = mode == GameMode::Timed ? Stats().bestScoreStandard : Stats().bestScoreTimed;

        Clear(9); // 180
        EXPECT_EQ(best, 300);
        EXPECT_FALSE(controller->newBestScore());
        // Adds 120 to the 180 for exactly 300, without touching the chain. The next nine cells are
        // therefore still tier 1 and bring 270, which makes 570.
        keeper->UpdateScore(120); // level with the best is not a new best
        EXPECT_EQ(best, 300);
        EXPECT_FALSE(controller->newBestScore());
        Clear(9); // 570
        EXPECT_EQ(best, 570);
        EXPECT_TRUE(controller->newBestScore());

        // One cell of a fresh chain adds 20. Once passed, the best moves along with every gain,
        // and the flag stays set.
        Stats().squaresInComboCount = 0;
        Clear(1);
        EXPECT_EQ(best, 590);
        EXPECT_TRUE(controller->newBestScore());
        EXPECT_EQ(other, 300);
    }
}

// --- Floating points --------------------------------------------------------------------------------

TEST_F(ScoreTest, ThePopUpTextAddsTheMultiplierAndItsTranslatedPraise) {
    // An empty string stands for a missing translation. The line break is then dropped with the
    // word, as the case with multiplier 5 shows. Multipliers 0 and 1 show the points alone.
    keeper->getText = [](const std::string& key) { return key == "good" ? "Good!" : key == "nice" ? "Nice!" : ""; };
    struct Case {
        int value, multiplier;
        const char* shown;
    };
    const Case cases[] = {
        {180, 0, "+180 "},
        {50, 1, "+50 "},
        {50, 2, "+50 x2\nGood!"},
        {50, 3, "+50 x3\nNice!"},
        {50, 5, "+50 x5"}, // no translation for either word of larger multipliers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        keeper->ShowPopUpText(c.value, c.multiplier);
        EXPECT_EQ(pointsText->text, c.shown);
    }
    EXPECT_EQ(pointsPops, 5);
    EXPECT_EQ(scorePops, 0);
}

TEST_F(ScoreTest, LargeMultipliersPraiseWithEitherWordAtRandom) {
    // The fixed seed makes the draws repeatable, so the test cannot fail by chance because one
    // word never came up.
    Random::InitState(7);
    std::set<std::string> shown;
    for (int i = 0; i < 40; ++i) {
        // The multiplier runs through 4, 5 and 6, and either word may follow each of them.
        keeper->ShowPopUpText(10, 4 + i % 3);
        // Keeps the text after the line break. Without a break, find gives npos and npos + 1 is 0,
        // so the whole text would enter the set and fail the comparison.
        shown.insert(pointsText->text.substr(pointsText->text.find('\n') + 1));
    }
    // Without a lookup the keys themselves show.
    EXPECT_EQ(shown, (std::set<std::string>{"awesome", "fantastic"}));
}

// --- Timed mode -------------------------------------------------------------------------------------

TEST_F(ScoreTest, TimedClearingsGiveTimeBackByTier) {
    // The times are set here because a keeper as created gives none back, which the next test
    // relies on.
    keeper->lineTime = ScoreManager::DESIGN_LINE_TIME;
    keeper->squareTime = ScoreManager::DESIGN_SQUARE_TIME;
    keeper->comboTime = ScoreManager::DESIGN_COMBO_TIME;
    struct Case {
        GameMode mode;
        int chainBefore, squares;
        float counterAfter;
    };
    // From 50 the counter falls by 3 at tier 0, by 5 at tier 1 and by 8 at tier 2. The Standard
    // case repeats the tier 2 clearing and leaves the counter alone.
    const Case cases[] = {
        {GameMode::Timed, 0, 9, 47},
        {GameMode::Timed, 5, 9, 45},
        {GameMode::Timed, 18, 9, 42},
        {GameMode::Standard, 18, 9, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chainBefore) + " + " + std::to_string(c.squares));
        Stats().gameMode = c.mode;
        Stats().timedModeCounter = 50;
        Stats().squaresInComboCount = c.chainBefore;
        Clear(c.squares);
        EXPECT_FLOAT_EQ(Stats().timedModeCounter, c.counterAfter);
    }
}

TEST_F(ScoreTest, WithoutDesignTimesAClearingAddsNoTimeAndTheClockMayPassTheGamesLength) {
    Stats().gameMode = GameMode::Timed;
    Stats().timedModeCounter = 20;
    Clear(9);
    EXPECT_FLOAT_EQ(Stats().timedModeCounter, 20);

    // 20 used minus 30 is -10, and 60 - (-10) shows as 70. The counter is not held at zero, so a
    // player can have more than the full length left.
    keeper->AddTime(30);
    EXPECT_FLOAT_EQ(Stats().timedModeCounter, -10);
    Frames(1);
    EXPECT_EQ(scoreText->text, "70 | 180");
}

TEST_F(ScoreTest, TheCountdownTicksInTheLastTenSecondsAndStopsWhenTimeIsWonBack) {
    Stats().gameMode = GameMode::Timed;
    Stats().currentScore = 40;
    ShowClock(60);
    EXPECT_EQ(scoreText->text, "60 | 40");
    ShowClock(11);
    EXPECT_EQ(tickStarts, 0);
    // Taken just before the last ten seconds, so the counts below cover those seconds alone.
    const int popsBefore = scorePops;

    ShowClock(10);
    EXPECT_EQ(scoreText->text, "10 | 40");
    EXPECT_EQ(tickStarts, 1);
    EXPECT_TRUE(TickPlaying());
    EXPECT_EQ(scorePops, popsBefore + 1);
    // 9.8 rounds to 10, the number already on show. Pops follow the displayed second, not the
    // frame, so the next one comes at 9.
    ShowClock(9.8f); // still shows 10: nothing new
    ShowClock(9);
    EXPECT_EQ(tickStarts, 1);
    EXPECT_EQ(scorePops, popsBefore + 2);

    ShowClock(13); // a clearing gave time back
    EXPECT_FALSE(TickPlaying());
    // Entering the last ten seconds again starts a second tick, not the stopped one, hence the
    // count of 2.
    ShowClock(10);
    EXPECT_EQ(tickStarts, 2);
    EXPECT_TRUE(TickPlaying());
}

TEST_F(ScoreTest, ANewTimedGameStopsTheTickLeftFromTheLastOne) {
    Stats().gameMode = GameMode::Timed;
    ShowClock(20);
    ShowClock(3);
    ASSERT_TRUE(TickPlaying());
    // The game ended at 3 s left; the next one starts from the full length.
    ShowClock(60);
    EXPECT_FALSE(TickPlaying());
    // The remembered second also follows the clock upwards. If it stayed at 3, the new game would
    // be compared with the end of the old one.
    EXPECT_EQ(keeper->previousTime, 60);
}

TEST_F(ScoreTest, TheTickAndTheLowTimeLookLastOnlyWhileTheClockRuns) {
    Stats().gameMode = GameMode::Timed;
    // Read before the clock gets low, as the colour to which the display must return.
    const Color normal = scoreText->color;
    ShowClock(20);
    EXPECT_FALSE(keeper->LowTimeLook());
    ShowClock(8);
    ASSERT_TRUE(TickPlaying());
    EXPECT_TRUE(keeper->LowTimeLook());
    EXPECT_EQ(scoreText->color, keeper->lowTimeColor);

    // Ended (or paused, or left for the menus): silent, and the display looks as it always does.
    ShowClock(0, GameState::Paused);
    EXPECT_FALSE(TickPlaying());
    EXPECT_FALSE(keeper->LowTimeLook());
    EXPECT_EQ(scoreText->color, normal);
    // More frames with the clock stopped must not bring the tick back, even though the time left
    // is still under ten seconds.
    Frames(5);
    EXPECT_FALSE(TickPlaying());

    // A revive (or the warning closed) in the last ten seconds starts the tick again.
    ShowClock(8);
    EXPECT_EQ(tickStarts, 2);
    EXPECT_TRUE(TickPlaying());

    // A Standard game after it: no tick either.
    Stats().gameMode = GameMode::Standard;
    // The same 8 s with a running game as before, so the mode alone keeps the tick silent.
    ShowClock(8);
    EXPECT_FALSE(TickPlaying());
    EXPECT_EQ(tickStarts, 2);
}

TEST_F(ScoreTest, TheCountdownRoundsHalvesToTheEvenSecond) {
    Stats().gameMode = GameMode::Timed;
    struct Case {
        float secondsLeft;
        const char* shown;
    };
    // 12.5 and 11.5 both show 12, and 10.5 and 9.5 both show 10: a half goes to the even
    // neighbour. These halves are exact in a float, as is 60 minus each of them, so they reach the
    // rounding as true halves. 10.6 is the ordinary case beside them.
    const Case cases[] = {
        {12.5f, "12 | 0"}, {11.5f, "12 | 0"}, {10.6f, "11 | 0"}, {10.5f, "10 | 0"}, {9.5f, "10 | 0"}, {0.5f, "0 | 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ShowClock(c.secondsLeft);
        EXPECT_EQ(scoreText->text, c.shown);
    }
    // 10.5 s left already shows 10, so that is where the tick began.
    EXPECT_EQ(tickStarts, 1);
}

TEST_F(ScoreTest, OutsideTheTimedModeTheCountdownDoesNotRun) {
    Stats().gameMode = GameMode::Standard;
    Stats().currentScore = 7;
    GameManager::onStartGame();
    // Five seconds left would tick and rewrite the text in a timed game. Here the 7 written at the
    // game start stays.
    ShowClock(5);
    EXPECT_EQ(scoreText->text, "7");
    EXPECT_EQ(tickStarts, 0);
}

} // namespace
