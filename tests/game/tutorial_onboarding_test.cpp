// The onboarding inside the first real games: the upcoming-piece hint, the power-ups introduced
// one at a time by the number of placements, the hints that hold the tray until their button is
// pressed, and the older halting hint steps.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/core/ObservableState.h"
#include "engine/random/Random.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameManager.h"
#include "game/powerups/PowerupButton.h"
#include "game/scenes/GameScene.h"
#include "game/ui/Onboarding.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// A stock of -1 marks a power-up not introduced yet, as opposed to 0 for one used up. The
// introduction adds 5, which is why fresh stock reads 4 in these tests.
int Stock(PowerUp p) { return GameStats::Instance().powerUps[static_cast<size_t>(p)]; }

// A first game after the tutorial: fresh stock, the tutorial already seen.
class OnboardingTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Seeded before the scene loads, so the pieces dealt are the same in each run and the
        // placements below can be repeated.
        Random::InitState(7);
        GameStats::Instance().isFirstPlay = false;
        // A fatal failure inside a helper only leaves that helper. This wrapper ends SetUp too, so
        // that the lines below don't run without a scene.
        ASSERT_NO_FATAL_FAILURE(LoadGameScene());
        gm = GameManager::instance;
        ASSERT_TRUE(gm);
        gm->StartGame();
        Frames(2);
    }
    // Null when no hint is showing, which tests compare with an empty JSON value.
    static nlohmann::json Hint() { return ObservableState::Snapshot()["tutorial"]["hint"]; }
    // Returns null when each piece in the tray is missing or locked, so callers check the result
    // before they tap it.
    Piece* FreePiece() const {
        for (const Ref<Piece>& ref : gm->previewContainer->pieces)
            if (ref && !ref->locked) return ref.Get();
        return nullptr;
    }
    // The first unlocked piece at its first fitting slot, bottom left first.
    void Place() {
        ASSERT_EQ(GameStats::Instance().gameState, GameState::Active);
        for (const Ref<Piece>& ref : gm->previewContainer->pieces) {
            Piece* piece = ref.Get();
            if (!piece || piece->locked) continue;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x) {
                    if (!gm->DoPieceFit(x, y, piece->scheme)) continue;
                    // Picks through the manager, not through OnTap, which an open hint ignores.
                    // That is how a test can place several pieces in a row without closing the
                    // hints between them. The piece has to be picked before TryPlacePiece, and
                    // HandlePlacePiece then completes the move.
                    gm->TryPickPieceFromContainer(piece);
                    Vector3 at = gm->grid->GetCellPosition(x, y);
                    at.z = 0;
                    ASSERT_TRUE(gm->TryPlacePiece(at));
                    gm->HandlePlacePiece();
                    Frames(1);
                    // One piece per call, so calls and placements can be counted as the same
                    // thing.
                    return;
                }
        }
        // Reached only when no unlocked piece fits any of the 81 positions; a test that needs more
        // placements then fails here and not with a confusing count later.
        FAIL() << "nothing fits";
    }

    GameManager* gm = nullptr;
};

// Plays 18 placements, up to the last introduction, and checks all four stocks after each one, so
// a grant that comes early, late or twice is noticed.
TEST_F(OnboardingTest, PlacementsIntroduceThePowerUpsInOrderOneAtATime) {
    // The placement after which each is granted (stock 5 added to -1).
    const std::array<std::pair<PowerUp, int>, 4> schedule{
        {{PowerUp::Undo, 2}, {PowerUp::Destroy, 7}, {PowerUp::Rotate, 12}, {PowerUp::Swap, 18}}};
    for (int placement = 1; placement <= 18; ++placement) {
        SCOPED_TRACE(placement);
        Place();
        // One frame for the start of the game plus one for each placement: after placement 2 there
        // are 3.
        ASSERT_EQ(gm->gameStateFrames.size(), static_cast<size_t>(placement + 1));
        // Most placements expect no hint. The first expects the upcoming piece, and the loop below
        // puts in the power-up's name at its own placement, such as "Destroy" at 7.
        nlohmann::json expectedHint = placement == 1 ? nlohmann::json("Upcoming") : nlohmann::json();
        for (const auto& [power, after] : schedule) {
            // The stock stays at 4 for the rest of the run, although the hint's button is pressed
            // below: that press closes the hint and uses nothing up.
            EXPECT_EQ(Stock(power), placement >= after ? 4 : -1) << ToString(power);
            if (placement == after) expectedHint = std::string(ToString(power));
        }
        EXPECT_EQ(Hint(), expectedHint);
        if (placement == 1) {
            // The pointer stands over the slot the piece was taken from.
            const float x = gm->upcomingPieceInfo->pointer->anchoredPosition().x;
            // Slots run from left to right around the centre: 0 has a negative x, 1 sits at 0 and
            // 2 has a positive x.
            const int slot = gm->selectedPiecePositionInPreview;
            EXPECT_TRUE(slot == 1 ? x == 0 : (slot == 0 ? x < 0 : x > 0)) << slot << " " << x;
            Frames(60);
            EXPECT_TRUE(Hint().is_null()) << "the upcoming-piece hint puts itself away";
        }
        // Presses the button the hint points to, so no open hint is carried into the next
        // placement's check.
        if (const auto* shown = gm->onBoardingManager->ActiveButton())
            Grainfall::UI::PowerupButton::OnClickedPowerup(shown->power);
    }
    EXPECT_TRUE(GameStats::Instance().IsOnboardingComplete());
}

// The undo hint is reached by two placements and then tested against a tap, a wrong button and the
// right button in turn.
TEST_F(OnboardingTest, AHintHoldsTheTrayUntilItsOwnButtonIsPressed) {
    Place();
    Place();
    ASSERT_EQ(Hint(), "Undo");
    Piece* piece = FreePiece();
    ASSERT_TRUE(piece);
    piece->OnTap();
    EXPECT_FALSE(gm->selectedPiece) << "taps on the tray are ignored";
    Grainfall::UI::PowerupButton::OnClickedPowerup(PowerUp::Rotate);
    piece->OnTap();
    EXPECT_FALSE(gm->selectedPiece) << "another power-up's button does not close the hint";

    Grainfall::UI::PowerupButton::OnClickedPowerup(PowerUp::Undo);
    // Gives the hint a few frames to close before the tray is tapped again.
    Frames(6);
    EXPECT_NE(Hint(), "Undo");
    piece->OnTap();
    EXPECT_EQ(gm->selectedPiece.Get(), piece);
}

// Introductions go by the number of stored frames, not by placements made. Six placements give 7
// frames, the undo leaves 6, the next placement returns to 7 and only the one after reaches 8,
// where Destroy is due.
TEST_F(OnboardingTest, UndoLowersTheCountSoTheNextIntroductionWaits) {
    for (int i = 0; i < 6; ++i) Place();
    ASSERT_EQ(gm->gameStateFrames.size(), 7u);
    ASSERT_EQ(Stock(PowerUp::Undo), 4);
    gm->UndoMove(true);
    ASSERT_EQ(gm->gameStateFrames.size(), 6u);
    Place();
    EXPECT_EQ(Stock(PowerUp::Destroy), -1) << "the seventh frame again, not the eighth";
    Place();
    EXPECT_EQ(Stock(PowerUp::Destroy), 4);
}

TEST_F(OnboardingTest, NothingIsIntroducedOnAnEmptyBoardOrOutsideAnActiveGame) {
    Place();
    ASSERT_EQ(gm->gameStateFrames.size(), 2u);
    // Copies, not references: the push_back below may move the vector's storage and would leave
    // references dangling.
    const GameStateFrame empty = gm->gameStateFrames[0], oneBlock = gm->gameStateFrames[1];
    // A third frame brings the count to where Undo is due, as after two placements. From here only
    // the empty board or the paused state can hold the introduction back.
    gm->gameStateFrames.push_back(oneBlock);
    GameStats& stats = GameStats::Instance();

    stats.currentStateFrame = empty;
    gm->UpdateOnboarding();
    EXPECT_EQ(Stock(PowerUp::Undo), -1) << "an empty board";
    stats.currentStateFrame = oneBlock;
    stats.gameState = GameState::Paused;
    gm->UpdateOnboarding();
    EXPECT_EQ(Stock(PowerUp::Undo), -1) << "a paused game";
    // With both conditions lifted, the same call grants the stock, which proves that the two
    // refusals above were not due to the frame count.
    stats.gameState = GameState::Active;
    gm->UpdateOnboarding();
    EXPECT_EQ(Stock(PowerUp::Undo), 4);
}

// The older steps halt the game until performed, then give it back.
TEST_F(OnboardingTest, AHaltingStepRefusesTheTrayUntilPerformedThenHandsTheGameBack) {
    Place();
    Place();
    // Closes the undo hint raised by the second placement, so that what follows is the work of the
    // steps built here.
    Grainfall::UI::PowerupButton::OnClickedPowerup(PowerUp::Undo);
    ASSERT_EQ(gm->gameStateFrames.size(), 3u);

    GameObject* holder = GameObject::Create("Steps");
    auto* steps = holder->AddComponent<CanvasGroupTransition>();
    GameObject* hidden = GameObject::Create("Score");
    Button* action = nullptr;
    OnboardingUndo* undoStep = nullptr;
    OnboardingPowerUp* destroyStep = nullptr;
    {
        // Keeps the new components from waking until their button, group and power-up have been
        // set.
        ConstructionScope scope;
        GameObject* undoObject = GameObject::Create("Undo Step", holder->transform());
        action = undoObject->AddComponent<Button>();
        undoStep = undoObject->AddComponent<OnboardingUndo>();
        undoStep->actionButton = action;
        undoStep->parentTransitionGroup = steps;
        // The null entry checks that Activate skips empty places in this list.
        undoStep->hideOnActivate = {hidden, nullptr};
        GameObject* destroyObject = GameObject::Create("Destroy Step", holder->transform());
        destroyStep = destroyObject->AddComponent<OnboardingPowerUp>();
        destroyStep->powerUp = PowerUp::Destroy;
        destroyStep->parentTransitionGroup = steps;
    }
    // Each step needs a CanvasGroup before the screens are collected, and one is added only where
    // the step doesn't have it already.
    for (GameObject* step : {undoStep->gameObject(), destroyStep->gameObject()})
        if (!step->GetComponent<CanvasGroup>()) step->AddComponent<CanvasGroup>();
    steps->CollectScreensFromChildren();
    // Starts with no step shown, so the target found after Activate can only come from that call.
    steps->HideAll(true);

    undoStep->Activate();
    Frames(4);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Onboarding);
    EXPECT_FALSE(hidden->activeSelf());
    ASSERT_TRUE(steps->Target());
    EXPECT_EQ(steps->Target()->gameObject()->name, "Undo Step");
    Piece* piece = FreePiece();
    // Goes directly to the manager: a halted game refuses even this way, while a power-up hint
    // only ignores taps on the piece.
    gm->TryPickPieceFromContainer(piece);
    EXPECT_FALSE(gm->selectedPiece) << "the halted game refuses the tray";

    // Performs the step through its button. This is a real undo: the frames go from 3 to 2, one
    // unit of stock is spent, and the hidden object and the active state come back.
    action->onClick.Invoke();
    Frames(4);
    EXPECT_EQ(gm->gameStateFrames.size(), 2u) << "the step takes back the last move";
    EXPECT_EQ(Stock(PowerUp::Undo), 3);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Active);
    EXPECT_TRUE(hidden->activeSelf());
    EXPECT_EQ(steps->Target(), nullptr);

    // A power-up step chooses its power-up and is performed by the first use of one.
    GameStats::Instance().powerUps[static_cast<size_t>(PowerUp::Destroy)] = 2;
    destroyStep->Activate();
    EXPECT_EQ(gm->selectedPowerUp(), PowerUp::Destroy);
    // Unlike the undo step, this one leaves the game running, since the power-up has to be used on
    // the board.
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Active);
    Frames(4);
    gm->OnUsePowerUp(PowerUp::Destroy);
    Frames(4);
    EXPECT_EQ(steps->Target(), nullptr);
    // Paused serves as a marker here: a step performed a second time would hand the game back as
    // active, so an unchanged state shows that the second use was ignored.
    GameStats::Instance().gameState = GameState::Paused;
    gm->OnUsePowerUp(PowerUp::Destroy);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused) << "performed once only";
}

} // namespace
