// The touch router and the drag handle in the game scene as the app builds it: real fingers,
// camera, colliders and interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/storage/Settings.h"
#include "engine/ui/UI.h"
#include "game/core/GameManager.h"
#include "game/input/ITapable.h"
#include "game/input/InputManager.h"
#include "game/scenes/GameScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// A layer index, not a mask: the mask for it is 1 << 10, which is 1024.
constexpr int kButtonLayer = 10;

// Counts the taps that the router delivers through the ITapable interface.
struct CountingTapable : Component, ITapable {
    int taps = 0;
    void OnTap() override { ++taps; }
};

class DragInputTest : public GameTest {
protected:
    // The controller and router pointers are read after the scene has loaded, since loading
    // creates them. A fatal failure inside LoadGameScene would return from that call alone, so the
    // wrapper is what ends the setup here.
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadGameScene());
        gm = GameManager::instance;
        input = InputManager::Instance;
        ASSERT_TRUE(gm && input);
        gm->StartGame();
        Frames(2);
    }

    // Touches are queued in pixels, so the depth of the projected point is dropped.
    static Vector2 Pixel(const Vector3& world) {
        const Vector3 p = Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // The slot must exist. Tests read a non-null result as a piece still lying in its slot.
    Piece* TrayPiece(int slot) const { return gm->previewContainer->pieces[static_cast<size_t>(slot)].Get(); }
    // On one of the piece's blocks, where a finger would press it.
    static Vector2 OnPiece(const Piece* piece) { return Pixel(piece->cells.front()->transform()->position()); }

    // Queued touches are handled when a frame runs, so each helper runs one. The position is kept
    // in `finger`, from which MoveBy and Up carry on.
    void Down(Vector2 at) {
        finger = at;
        Input::QueueTouchDown(0, at);
        Frames(1);
    }
    // Takes a step but queues an absolute position: two calls with {100, 0} end 200 pixels to the
    // right of the touch down.
    void MoveBy(Vector2 delta) {
        finger += delta;
        Input::QueueTouchMove(0, finger);
        Frames(1);
    }
    void Up() {
        Input::QueueTouchUp(0, finger);
        Frames(1);
    }
    // A finger down and up again, with the frames the tray needs to settle a returned piece.
    void Tap(Vector2 at) {
        Down(at);
        Up();
        Frames(15);
    }

    // Matches the start of the message, so the rejected value may follow it and unrelated warnings
    // are not counted.
    static int SensitivityWarnings(const LogCapture& cap) {
        int n = 0;
        for (const LogEntry& e : cap.Entries())
            n += e.level == LogLevel::Warning && e.message.rfind("Stored drag_sensitivity is not usable", 0) == 0;
        return n;
    }

    GameManager* gm = nullptr;
    InputManager* input = nullptr;
    Vector2 finger;
};

TEST_F(DragInputTest, ATapOnATrayPiecePicksItAndTheHandleCarriesItByTheScaledFingerMove) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A row stores a number, a text or nothing. A missing key gives 1.0 silently, while a value
    // that is negative, zero, NaN, huge or not a number gives 1.0 with a warning.
    const struct {
        const char* name;
        std::optional<float> stored;
        const char* storedText;
        float expected;
        bool warns;
    } cases[] = {
        {"absent", std::nullopt, nullptr, 1.0f, false},
        {"1.5", 1.5f, nullptr, 1.5f, false},
        {"negative", -2.0f, nullptr, 1.0f, true},
        {"zero", 0.0f, nullptr, 1.0f, true},
        {"NaN", nan, nullptr, 1.0f, true},
        {"huge", 1e30f, nullptr, 1.0f, true},
        {"text", std::nullopt, "fast", 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's value would otherwise still be stored, and a row that stores nothing
        // relies on the key being absent.
        Settings::DeleteKey(DragHandler::PREFS_DRAG_SENSITIVITY);
        if (c.stored) Settings::SetFloat(DragHandler::PREFS_DRAG_SENSITIVITY, *c.stored);
        if (c.storedText) Settings::SetString(DragHandler::PREFS_DRAG_SENSITIVITY, c.storedText);
        // Capturing starts before the touch, so a warning raised at the pick or at a later move is
        // counted alike.
        LogCapture cap;
        Piece* piece = TrayPiece(1);
        ASSERT_TRUE(piece && !piece->locked);
        Down(OnPiece(piece));
        ASSERT_EQ(gm->selectedPiece.Get(), piece) << "the tap picks the piece";
        // Taken after the pick, so that whatever the pick does to the handle is not measured as
        // finger movement.
        const Vector2 start = Pixel(input->GetDragHandlerPosition());
        // Sideways below the board, so that the release puts the piece back.
        MoveBy({100, 0});
        // Out, back and out again leaves a net 100 pixels, which a sensitivity of 1.5 turns into
        // 150. Three moves also give a warning repeated at each move the chance to show up.
        MoveBy({-100, 0});
        MoveBy({100, 0});
        const Vector2 moved = Pixel(input->GetDragHandlerPosition()) - start;
        EXPECT_NEAR(moved.x, 100 * c.expected, 0.5f);
        EXPECT_NEAR(moved.y, 0, 0.5f);
        EXPECT_EQ(SensitivityWarnings(cap), c.warns ? 1 : 0)
            << "an unusable value is reported once, not at every move";
        Up();
        Frames(15);
        EXPECT_FALSE(gm->selectedPiece);
        EXPECT_EQ(TrayPiece(1), piece) << "back in its slot";
    }
}

TEST_F(DragInputTest, ATouchThatBeginsOnAnInterfaceButtonNeverReachesThePieceUnderIt) {
    Canvas* canvas = ui::CreateCanvas("Overlay", 10);
    GameObject* go = ui::CreateObject("Cover", canvas->transform());
    // Stretched over its canvas, the button covers the tray piece's pixel wherever the piece lies.
    ui::RectOf(go)->Stretch();
    go->AddComponent<Image>();
    int clicks = 0;
    go->AddComponent<Button>()->onClick.Subscribe([&] { ++clicks; });
    Frames(1);

    Tap(OnPiece(TrayPiece(0)));
    // The click proves that the touch arrived and went to the button. Without it, an unpicked
    // piece could just mean a lost touch.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_TRUE(TrayPiece(0));
}

TEST_F(DragInputTest, WithDestroySelectedATouchIsADestroyTargetOnTheBoardPlane) {
    std::vector<Vector3> targets;
    // Replaces the installed handler with a recorder, so both taps are noted and no block is
    // destroyed between them.
    input->destroyTarget = [&](const Vector3& at) { targets.push_back(at); };
    gm->selectedPowerUp(PowerUp::Destroy);

    const Vector3 slot = gm->grid->GetCellPosition(2, 7);
    Tap(Pixel(slot));
    Tap(OnPiece(TrayPiece(0)));

    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NEAR(targets[0].x, slot.x, 1e-3f);
    EXPECT_NEAR(targets[0].y, slot.y, 1e-3f);
    EXPECT_NEAR(targets[0].z, slot.z, 1e-3f);
    // Row 0 is the lowest row, so a smaller y lies below the board. The tap on the tray still
    // yields a target, because the point is not limited to the board's slots.
    EXPECT_LT(targets[1].y, gm->grid->GetCellPosition(0, 0).y) << "the tray piece's place, not the piece";
    EXPECT_FALSE(gm->selectedPiece) << "a tray piece is not picked while Destroy waits for a target";
    EXPECT_TRUE(TrayPiece(0));
}

TEST_F(DragInputTest, BlockPieceInputStopsPicksButNotBoardButtons) {
    GameObject* button = GameObject::Create("Board Button");
    button->layer = kButtonLayer;
    button->transform()->position(gm->grid->GetCellPosition(4, 4));
    button->AddComponent<BoxCollider>()->size = Vector3(0.4f, 0.4f, 0.4f);
    auto* tapable = button->AddComponent<CountingTapable>();
    // The mask has to contain the button's layer for the router to find its collider.
    input->PowerupButtonMask = 1 << kButtonLayer;
    gm->BlockPieceInput(true);

    Tap(OnPiece(TrayPiece(0)));
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_TRUE(TrayPiece(0));
    Tap(Pixel(gm->grid->GetCellPosition(4, 4)));
    EXPECT_EQ(tapable->taps, 1);
    // There is no button at (0, 0), so the count stays at 1 from the tap before.
    Tap(Pixel(gm->grid->GetCellPosition(0, 0)));
    EXPECT_EQ(tapable->taps, 1) << "a miss does nothing";
}

TEST_F(DragInputTest, NoFingerDownIsProcessedWhileOnboardingPausedOrInactive) {
    std::vector<Vector3> targets;
    input->destroyTarget = [&](const Vector3& at) { targets.push_back(at); };
    // Each row has one reason to refuse the touch. The last keeps the state Active, so the
    // router's own switch is tested alone.
    const struct {
        const char* name;
        GameState state;
        bool active;
    } cases[] = {{"Onboarding", GameState::Onboarding, true},
                 {"Paused", GameState::Paused, true},
                 {"inactive", GameState::Active, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameStats::Instance().gameState = c.state;
        input->Active(c.active);
        // A touch takes a different path with Destroy selected: it reports a target instead of
        // picking a piece. Both paths have to be closed.
        for (PowerUp selected : {PowerUp::None, PowerUp::Destroy}) {
            gm->selectedPowerUp(selected);
            Tap(OnPiece(TrayPiece(0)));
            EXPECT_FALSE(gm->selectedPiece);
            EXPECT_TRUE(TrayPiece(0));
        }
        EXPECT_TRUE(targets.empty());
    }
}

TEST_F(DragInputTest, LockedPiecesNeverReachTheControllerAndUnplayableOnesOnlyWithSwap) {
    std::vector<Piece*> taps;
    // The receiver is static and shared by the pieces, and the recorder refers to the local
    // `taps`, so the installed one is kept to be put back before this test ends.
    const auto installed = Piece::tapReceiver;
    Piece::tapReceiver = [&](Piece* piece) { taps.push_back(piece); };
    // Swap lets an unplayable piece through but not a locked one, and Rotate lets neither reach
    // the controller by this table's unplayable row.
    const struct {
        const char* name;
        bool locked, unplayable;
        PowerUp selected;
        bool reaches;
    } cases[] = {
        {"locked", true, false, PowerUp::None, false},
        {"locked, Swap", true, false, PowerUp::Swap, false},
        {"unplayable", false, true, PowerUp::None, false},
        {"unplayable, Rotate", false, true, PowerUp::Rotate, false},
        {"unplayable, Swap", false, true, PowerUp::Swap, true},
        {"playable", false, false, PowerUp::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps.clear();
        // The recorder picks nothing up, so the same piece is still in slot 2 for the next row.
        Piece* piece = TrayPiece(2);
        piece->locked = c.locked;
        piece->unplayable = c.unplayable;
        gm->selectedPowerUp(c.selected);
        Tap(OnPiece(piece));
        EXPECT_EQ(taps.size(), c.reaches ? 1u : 0u);
        // Guards the index: after a failed size check the test goes on, and taps[0] of an empty
        // list must not be read.
        if (!taps.empty()) {
            EXPECT_EQ(taps[0], piece);
        }
    }
    Piece::tapReceiver = installed;

    // Through the controller: a locked piece stays in the tray.
    gm->selectedPowerUp(PowerUp::None);
    Piece* piece = TrayPiece(2);
    // Leaves the lock as the one reason for refusing the tap.
    piece->unplayable = false;
    piece->SetLocked(true);
    Tap(OnPiece(piece));
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_EQ(TrayPiece(2), piece);
}

} // namespace

namespace {

TEST_F(DragInputTest, ASecondFingerOnTheTrayWhileAPieceIsDraggedPicksNothingAndStrandsNothing) {
    Piece* first = TrayPiece(0);
    Piece* second = TrayPiece(1);
    ASSERT_TRUE(first && second && !first->locked && !second->locked);
    Down(OnPiece(first));
    ASSERT_EQ(gm->selectedPiece.Get(), first);

    // Another finger on the next piece while the first is held.
    const Vector2 other = OnPiece(second);
    // Queued directly, because the helpers drive finger 0 and `finger` must keep the position of
    // the one that drags.
    Input::QueueTouchDown(1, other);
    Frames(1);
    EXPECT_EQ(gm->selectedPiece.Get(), first) << "the dragged piece stays the dragged one";
    EXPECT_EQ(TrayPiece(1), second) << "the other piece stays in its slot";
    // The second finger lifts while the first still holds its piece, so this release must not end
    // the drag.
    Input::QueueTouchUp(1, other);
    Frames(1);

    // The first finger lets go below the board: the piece goes home.
    MoveBy({60, 0});
    Up();
    Frames(15);
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_EQ(TrayPiece(0), first);
    EXPECT_EQ(TrayPiece(1), second);

    // A new game deals three pieces and nothing is left lying about from the last one.
    gm->StartGame();
    // Gives the old pieces time to go before the count.
    Frames(30);
    int live = 0;
    // The search may still return pieces already marked as destroyed, so these are left out. A
    // piece stranded by the second finger would make the count 4.
    for (const Piece* piece : FindObjectsOfType<Piece>())
        if (!piece->IsDestroyed()) ++live;
    EXPECT_EQ(live, 3);
}

} // namespace
