// Play by keys in the game scene as the app builds it: lifting, carrying and dropping a piece,
// the power-up keys and the Destroy cursor, and keys mixed with fingers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Focus.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "game/input/KeyboardPlay.h"
#include "game/scenes/GameScene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using Shape = std::vector<std::pair<int, int>>;
const Shape kSquare = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
const Shape kSingle = {{0, 0}};
const Shape kBar = {{0, 0}, {1, 0}, {2, 0}};

class KeyboardPlayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Settings::DeleteAll();
        GameStats::ResetInstance();
        GameStats::Instance().isFirstPlay = false;
        // Every power-up introduced and in stock, so their buttons answer.
        GameStats::Instance().powerUps = {3, 3, 3, 3};
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        Frames(1);
        gm = GameManager::instance;
        keys = KeyboardPlay::Instance;
        ASSERT_TRUE(gm && keys && InputManager::Instance);
        gm->StartGame();
        Deal({kSquare, kSquare, kBar});
        Frames(3);
    }
    void TearDown() override {
        EngineTest::TearDown();
        GameManager::onStartGame.Clear();
        GameManager::onEndGame.Clear();
        GameManager::onMatch.Clear();
        GameManager::onUsePowerUp.Clear();
        GameManager::onAddPowerUp.Clear();
        GameStats::ResetInstance();
        Settings::DeleteAll();
        Focus::Reset();
    }

    void Deal(const std::vector<Shape>& shapes) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            PieceScheme scheme;
            for (const auto& [x, y] : shapes[i]) scheme.cells.emplace_back(x, y);
            scheme.probability = 1;
            gm->previewContainer->OverridePiece(gm->CreatePiece(scheme), static_cast<int>(i));
        }
    }
    // Pressed and let go, a frame each.
    void Key(KeyCode k) {
        Input::QueueKey(k, true);
        Frames(1);
        Input::QueueKey(k, false);
        Frames(1);
    }
    int Sound(const std::string& name) const {
        const auto& counts = SFX::instance->PlayedCounts();
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
    Piece* TrayPiece(int slot) const { return gm->previewContainer->pieces[static_cast<size_t>(slot)].Get(); }
    int Blocks() const {
        int n = 0;
        for (const auto& cell : gm->grid->elements.occupiedPositions) n += cell ? 1 : 0;
        return n;
    }
    bool Occupied(int x, int y) const { return gm->grid->elements(x, y).Get() != nullptr; }
    static Vector2 Pixel(const Vector3& world) {
        const Vector3 p = Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }

    GameManager* gm = nullptr;
    KeyboardPlay* keys = nullptr;
};

TEST_F(KeyboardPlayTest, AKeyLiftsAPieceOntoTheBoardTheArrowsMoveItAndEnterDropsItInTheSameFrame) {
    Piece* square = TrayPiece(0);
    Input::QueueKey(KeyCode::Alpha1, true);
    Frames(1);
    // In the frame of the key: picked as a finger picks it, over the slot the keys chose.
    ASSERT_EQ(gm->selectedPiece.Get(), square);
    ASSERT_TRUE(keys->Carrying());
    EXPECT_EQ(TrayPiece(0), nullptr);
    EXPECT_EQ(keys->cursor(), Vector2Int(4, 4));
    EXPECT_EQ(gm->previousHoverCell, Vector2Int(4, 4));
    EXPECT_EQ(Sound("pick-piece"), 1);
    Input::QueueKey(KeyCode::Alpha1, false);
    Frames(10);

    // One slot a press; the hovered slot and the piece follow in the frame of the press.
    const Vector3 before = square->transform()->position();
    Input::QueueKey(KeyCode::RightArrow, true);
    Frames(1);
    EXPECT_EQ(keys->cursor(), Vector2Int(5, 4));
    EXPECT_EQ(gm->previousHoverCell, Vector2Int(5, 4));
    EXPECT_GT(square->transform()->position().x, before.x);
    Input::QueueKey(KeyCode::RightArrow, false);
    Frames(1);
    Key(KeyCode::S); // WASD as the arrows
    Key(KeyCode::DownArrow);
    EXPECT_EQ(keys->cursor(), Vector2Int(5, 2));
    // Pressed on against the edge it stays on the board.
    for (int i = 0; i < 4; ++i) Key(KeyCode::DownArrow);
    EXPECT_EQ(keys->cursor(), Vector2Int(5, 0));
    for (int i = 0; i < 5; ++i) Key(KeyCode::D);
    EXPECT_EQ(keys->cursor(), Vector2Int(7, 0));

    Key(KeyCode::Return);
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_FALSE(keys->Carrying());
    EXPECT_EQ(Blocks(), 4);
    EXPECT_TRUE(Occupied(7, 0) && Occupied(8, 0) && Occupied(7, 1) && Occupied(8, 1));
    EXPECT_EQ(Sound("place-piece-wrong"), 0);
}

TEST_F(KeyboardPlayTest, ADropWhereThePieceDoesNotFitSendsItBackAsAFingersDoesAndEscapePutsItBackQuietly) {
    Key(KeyCode::Alpha1);
    Key(KeyCode::Return); // the first square in the middle
    ASSERT_EQ(Blocks(), 4);
    Piece* second = TrayPiece(1);
    Key(KeyCode::Alpha2); // lifted over the same slots
    ASSERT_TRUE(keys->Carrying());
    Key(KeyCode::Space);
    EXPECT_EQ(Sound("place-piece-wrong"), 1);
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_EQ(Blocks(), 4);
    Frames(15);
    EXPECT_EQ(TrayPiece(1), second);

    // Escape: back into its slot, no failure sound, and the back key does nothing else.
    Key(KeyCode::Alpha2);
    ASSERT_TRUE(keys->Carrying());
    const std::string screen = gm->ObservableSnapshot()["screen"];
    Key(KeyCode::Escape);
    EXPECT_FALSE(gm->selectedPiece);
    EXPECT_EQ(Sound("place-piece-wrong"), 1);
    Frames(15);
    EXPECT_EQ(TrayPiece(1), second);
    EXPECT_EQ(gm->ObservableSnapshot()["screen"], screen);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Active);
}

// Keys held, pressed together or pressed while a finger drags: one piece out at a time, none lost.
TEST_F(KeyboardPlayTest, KeysTogetherHeldOrBesideAFingerNeverTakeASecondPieceOrLoseOne) {
    // Two choices in one frame: the second replaces the first, which goes back.
    Input::QueueKey(KeyCode::Alpha1, true);
    Input::QueueKey(KeyCode::Alpha3, true);
    Frames(1);
    ASSERT_TRUE(keys->Carrying());
    EXPECT_EQ(keys->Snapshot()["carriedSlot"], 2);
    EXPECT_NE(TrayPiece(0), nullptr);
    // Held down (the platform's repeats): still the one press.
    Input::QueueKey(KeyCode::Alpha3, true);
    Input::QueueKey(KeyCode::Alpha1, true);
    Frames(1);
    EXPECT_EQ(keys->Snapshot()["carriedSlot"], 2);
    Input::QueueKey(KeyCode::Alpha1, false);
    Input::QueueKey(KeyCode::Alpha3, false);
    Frames(2);
    // Tab walks on to the next piece.
    Key(KeyCode::Tab);
    EXPECT_EQ(keys->Snapshot()["carriedSlot"], 0);
    Key(KeyCode::LeftShoulder);
    EXPECT_EQ(keys->Snapshot()["carriedSlot"], 2);

    // A finger on another tray piece while the keys carry one: the keys keep theirs and the
    // finger's release drops nothing.
    Frames(15);
    Piece* carried = gm->selectedPiece.Get();
    const Vector2 onTray = Pixel(TrayPiece(0)->cells.front()->transform()->position());
    Input::QueueTouchDown(0, onTray);
    Frames(1);
    Input::QueueTouchMove(0, onTray + Vector2(0, 200));
    Frames(1);
    Input::QueueTouchUp(0, onTray + Vector2(0, 200));
    Frames(2);
    EXPECT_EQ(gm->selectedPiece.Get(), carried);
    EXPECT_EQ(Blocks(), 0);
    Key(KeyCode::Escape);
    Frames(15);

    // A finger drags a piece: the keys leave it alone, and its release drops it as always.
    Piece* first = TrayPiece(0);
    Input::QueueTouchDown(0, Pixel(first->cells.front()->transform()->position()));
    Frames(1);
    ASSERT_EQ(gm->selectedPiece.Get(), first);
    for (KeyCode k : {KeyCode::Alpha2, KeyCode::Tab, KeyCode::RightArrow, KeyCode::Return, KeyCode::F1}) {
        Input::QueueKey(k, true);
        Frames(1);
        Input::QueueKey(k, false);
        EXPECT_EQ(gm->selectedPiece.Get(), first) << KeyCodeName(k);
        EXPECT_FALSE(keys->Carrying());
    }
    EXPECT_EQ(gm->selectedPowerUp(), PowerUp::None);
    EXPECT_NE(TrayPiece(1), nullptr);
    EXPECT_NE(TrayPiece(2), nullptr);
    Input::QueueTouchUp(0, Pixel(first->cells.front()->transform()->position()));
    Frames(15);
    EXPECT_FALSE(gm->selectedPiece);
    // Dropped over the tray: back in its slot, every piece still there.
    EXPECT_EQ(TrayPiece(0), first);
}

TEST_F(KeyboardPlayTest, PowerUpKeysPressTheirButtonsAndDestroyAimsWithTheBoardCursor) {
    // F1 chooses Rotate, and the piece key then turns that piece in its slot.
    Key(KeyCode::F1);
    ASSERT_EQ(gm->selectedPowerUp(), PowerUp::Rotate);
    Key(KeyCode::Alpha3);
    Frames(20);
    EXPECT_FALSE(keys->Carrying());
    ASSERT_NE(TrayPiece(2), nullptr);
    EXPECT_EQ(GameStats::Instance().powerUps[0], 2);

    // Put a square down, then Destroy one of its blocks with the cursor.
    Key(KeyCode::Alpha1);
    Key(KeyCode::Return);
    ASSERT_EQ(Blocks(), 4);
    Key(KeyCode::F2);
    ASSERT_EQ(gm->selectedPowerUp(), PowerUp::Destroy);
    EXPECT_EQ(keys->destroyCursor(), Vector2Int(4, 4));
    EXPECT_EQ(keys->Snapshot()["destroyCursor"], nlohmann::json({4, 4}));
    Frames(1);
    // The ring sits on the cursor's square.
    const std::optional<Rect> ring = Focus::RingRect();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->Contains(Pixel(gm->grid->GetCellPosition(4, 4))));
    // A piece key does not pick while Destroy waits.
    Key(KeyCode::Alpha2);
    EXPECT_FALSE(gm->selectedPiece);
    Key(KeyCode::RightArrow);
    Key(KeyCode::Return);
    Frames(30);
    EXPECT_FALSE(Occupied(5, 4));
    EXPECT_EQ(Blocks(), 3);
    EXPECT_EQ(GameStats::Instance().powerUps[1], 2);
    EXPECT_EQ(gm->selectedPowerUp(), PowerUp::None);
}

} // namespace
