#pragma once
// The game controller: owns the board, the tray and the dragged piece, starts, resumes and ends
// games, keeps the game state, runs the timed clock, places pieces, clears full lines and deals
// new pieces. Other components change the game only through it and hear about it through its
// static events.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Template.h"
#include "engine/events/Event.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"
#include "game/board/BoardRules.h"
#include "game/board/Cell.h"
#include "game/board/GridCells.h"
#include "game/board/Piece.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/board/PieceScheme.h"
#include "game/board/Pieces.h"
#include "game/board/UpcomingPieceInfo.h"
#include "game/core/GameEnums.h"
#include "game/core/GameEvents.h"
#include "game/core/GameStateFrame.h"
#include "game/core/GameStats.h"
#include "game/core/TutorialStage.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/Faders.h"
#include "game/ui/OnBoardingUIManager.h"

class GameManager : public engine::Component {
public:
    // Cells reported by the line checks; the matched set holds each cell once, in slot order.
    using CellList = BoardRules::CellList;
    using CellLines = BoardRules::CellLines;
    using BoardElements = BoardRules::BoardElements;

    static constexpr const char* PREFS_GAME_STATS = GameStats::PREFS_GAME_STATS;
    static constexpr const char* PREFS_GAMES_PLAYED = "games_played";
    static constexpr const char* PREFS_AB_PIECES = "abpieces";

    // The one live controller, or null.
    static GameManager* instance;

    static inline engine::Event<> onStartGame;
    static inline engine::Event<bool> onEndGame;
    static inline engine::Event<int> onMatch;
    static inline engine::Event<PowerUp>& onUsePowerUp = GameEvents::onUsePowerUp;
    static inline engine::Event<PowerUp, int> onAddPowerUp;
    static inline engine::Event<> onFinishTutorial;
    // The score was set back to an earlier position's (undo, revive); the score display listens.
    static inline engine::Event<int> onScoreChanged;

    // Design-time references and values, in declaration order.
    engine::Ref<CanvasGroupTransition> mainCanvasGroup;
    engine::Ref<Grainfall::UI::CanvasGroupFader> inGameUI;
    engine::Ref<engine::GameObject> gameWorldUI;
    engine::Ref<GridCells> grid;
    engine::Template<Piece> pieceTemplate;
    std::vector<Pieces> pieceSchemes;
    engine::Ref<PiecePreviewContainer> previewContainer;
    bool alreadySawAds = false;
    bool autoSnapToGrid = false;
    float overlappingSnapMultipler = 0.1f;
    engine::Vector3 pieceHoverOffset{0, 0, -1};
    engine::Vector2 pieceHoverYLimit{0, 0};
    engine::Ref<UpcomingPieceInfo> upcomingPieceInfo;
    Pieces onboardingPieces;
    float timedModeTime = 60;

    bool BlockPieceInput() const { return blockPieceInput_; }
    void BlockPieceInput(bool value) { blockPieceInput_ = value; }
    PowerUp selectedPowerUp() const { return selectedPowerUp_; }
    void selectedPowerUp(PowerUp value) { selectedPowerUp_ = value; }
    bool newBestScore() const { return newBestScore_; }
    void newBestScore(bool value) { newBestScore_ = value; }

    engine::Ref<Piece> selectedPiece;
    int selectedPiecePositionInPreview = 0;
    std::vector<GameStateFrame> gameStateFrames;
    engine::Vector2Int previousHoverCell{0, 0};
    std::vector<engine::Ref<Cell>> previousMatchPreviewMatchedCells;
    bool _matchedFoundWhileInPreview = false;
    int tutorialStage = 0;
    bool alreadySawUpcomingPieceInfo = false;

    // --- Game flow ---
    void StartGame();
    void SetGameMode(int mode);
    void PauseGame();
    void ResumeGame();
    void BackToMenu();
    void StartCounter();
    void OnEndGame();
    void ClearGame();
    void LoadPreviousMatch();
    void SaveGame(bool sendMessage);

    // --- Placement and matching ---
    // Without a shape (or with an empty one) the dragged piece's shape is tested; a shape with no
    // cells fits everywhere.
    bool DoPieceFit(int x, int y) const;
    bool DoPieceFit(int x, int y, const PieceScheme& scheme) const;
    bool TryPlacePiece(const engine::Vector3& mousePos);
    bool PlacePiece(const engine::Vector3& mousePos);
    void HandlePlacePiece();
    void OnPlacePiece();
    void HandleFailToPlacePiece();
    // The keys' drop and put-back of the dragged piece: the drop at board slot (x, y) is a
    // finger's release there (placed, or back to the tray with the failure sound); the put-back
    // returns it to its tray slot without a word.
    void DropSelectedPieceAt(engine::Vector2Int slot);
    void PutBackSelectedPiece();
    int CheckMatch();
    static void GetMatches(const BoardElements& elements, CellList& matchedCells, CellLines& rows,
                           CellLines& columns, CellLines& squares);
    static CellLines CheckRows(const BoardElements& grid);
    static CellLines CheckColumns(const BoardElements& grid);
    static CellLines CheckSquares(const BoardElements& grid);
    engine::Vector3 CalculateCenterPointForMatchedCells(const CellList& matchedCells) const;
    std::vector<bool> GetPlayablesPieces() const;
    void UpdateUnplayablePieces(bool& anyPlayable);

    // --- Piece supply ---
    const Pieces& PieceSchemes() const;
    // Without a shape, one is drawn from the active set and turned a random number of quarter turns.
    Piece* CreatePiece(std::optional<PieceScheme> scheme = std::nullopt);
    void PopulatePiecesContainer();
    // False when no piece could be dealt (the Relaxing mode then ends the game).
    bool UpdatePiecesContainer();

    // --- Snapshots of the position (undo history and the saved match) ---
    void CaptureCurrentGameState();
    // The position on the board and in the tray now, as a frame (recorded nowhere).
    GameStateFrame SnapshotPosition() const;
    void ApplyStateToBoardGame(const GameStateFrame& state);
    void ApplyStateToPreviewPiecesContainer(const GameStateFrame& state);

    // Undo history
    // Back to the position before the last placement. With fewer than two frames nothing happens
    // and nothing is spent; usePowerUp spends one Undo (the buttons), the revive passes false.
    void UndoMove(bool usePowerUp);
    // True when the history holds a placement to take back.
    bool CanUndoMove() const { return gameStateFrames.size() >= 2; }
    // In an active game where no tray piece fits any more, ends the game as a placement would and
    // returns true; refreshes the tray's playable look either way.
    bool EndGameIfNothingPlayable();
    // Puts back, from the current position's frame, every tray piece that is missing: a timed
    // game's dragged piece goes with the clock, and a revive must give the game back whole.
    void RestoreMissingTrayPieces();

    // Power-ups
    // Stock plus amount (may be negative), saved, onAddPowerUp raised with the new stock.
    // A grant to a power-up not introduced yet (stock -1) counts the -1 as 0 and queues its hint.
    void AddPowerUp(PowerUp powerUp, int amount);
    // Stock set, saved, no event.
    void SetPowerUp(PowerUp powerUp, int value);
    void ResetActivePowerup();
    // Spends one unit: selection cleared, stock minus one, onUsePowerUp, saved, the power-up's sound.
    void OnUsePowerUp(PowerUp powerUp);
    // The Destroy action at a point on the board plane; off the board or on an empty slot nothing
    // happens and Destroy stays chosen.
    void TryRemoveCell(const engine::Vector3& mousePos);
    // After a power-up changed the board or the tray: the tray's playable look follows the new
    // position and the saved match holds it (no undo frame), so a piece that now fits can be
    // dragged and a relaunch does not undo what the spent unit did. The spending caller then
    // ends the game when nothing fits.
    void RefreshAfterPowerUpEffect();
    // Rotate and Swap on a piece the pick has just taken out of tray slot `slot`; the piece, or its
    // replacement, goes back into that slot. A Swap with no other shape to offer keeps the piece
    // and spends nothing.
    void RotatePieceInTray(Piece* piece, int slot);
    void SwapPieceInTray(Piece* piece, int slot);
    // After a turn that left the shape as it was: turns the piece in selectedPiecePositionInPreview
    // back and refunds the unit.
    engine::Routine RewindRotate();
    static constexpr float REWIND_ROTATE_DELAY = 0.5f;
    static constexpr float REWIND_ROTATE_REFUND_DELAY = 0.125f;

    // Tutorial
    // The overlay (its object is shown only during the tutorial), its switcher, the switcher that
    // holds the screen "End Tutorial", the stages in play order, and what the tutorial hides.
    engine::Ref<engine::CanvasGroup> tutorialCanvasGroup;
    engine::Ref<CanvasGroupTransition> tutorialGroupTransition;
    engine::Ref<CanvasGroupTransition> tutorialEndScreenGroupTransition;
    std::vector<TutorialStage> tutorialStages = std::vector<TutorialStage>(3);
    std::vector<engine::Ref<engine::GameObject>> hideOnTutorial;
    engine::Ref<Grainfall::UI::OnBoardingUIManager> onBoardingManager;
    // Some stage gives a piece; without one a first launch goes to the menus like any other.
    bool HasTutorial() const;
    void StartTutorial();
    // Sets up the stage at tutorialStage and moves past it; after the last one, ends the tutorial.
    void NextTutorialStage();
    // After a placement in an active game: the upcoming-piece hint, then one power-up at a time.
    void UpdateOnboarding();

    // --- Picking and dragging ---
    void PieceTaped(Piece* piece);
    void TryPickPieceFromContainer(Piece* piece);
    void DragPiece();

    // Dragging
    static constexpr const char* PREFS_AUTO_SNAP = "auto_snap";
    // The stored "auto_snap" (true exactly when it is 1) when it is an integer, else autoSnapToGrid.
    bool AutoSnapToGrid() const;
    // True when one cell from gridPos towards mousePos (diagonally, sideways or vertically) leaves
    // the board or meets occupied slots.
    bool IsOverlapping(const engine::Vector3& gridPos, const engine::Vector3& mousePos) const;
    void UpdateMatchPreview(int x, int y, bool changedHoveringPosition, bool doPieceFit);
    bool PreviewMatch(int x, int y);
    void ClearMatchPreview(const CellList* newMatches = nullptr);
    // A drop ended the drag without clearing: the blocks that previewed a clearing settle.
    void EndMatchPreview();
    void SetGridCellsState(PieceState state);

    // Board occupancy (rows top first, '#' for a block), tray, score, mode, state and clock, for
    // scripts and tests.
    nlohmann::json ObservableSnapshot() const;

    // The sound word of a theme, completing "place-piece-" and the other theme sounds.


protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    using Occupancy = BoardRules::Occupancy;
    Occupancy SnapshotOccupancy() const;
    static bool IsOccupied(const engine::Ref<Cell>& slot);
    bool UpdatePiecesContainerRelaxing();
    void ShowMenus();
    // Takes the tutorial's overlay and captions away and brings back what it hid.
    void LeaveTutorial();
    // Hints up when the game is left go with it; a power-up's waits for the next game.
    void PutAwayHint();
    // The tutorial's look is up: set when it starts, cleared when it ends or a game replaces it.
    bool tutorialShown_ = false;
    const engine::Template<Cell>& BoardCellTemplate();

    // Kept between placements so that the line checks reuse their arrays.
    struct MatchScratch {
        CellList matched;
        CellLines rows, columns, squares;
    } matchScratch_;
    bool inert_ = false;
    // The stock plus amount, saved and announced, whatever the stock was.
    void AddStock(PowerUp powerUp, int amount);
    // The timed clock as last written to the store; it is written again once it has run a second
    // further, so a killed app loses at most that second.
    float savedTimedModeCounter_ = 0;
    bool TimedClockRuns() const;
    void SaveTimedClock();
    bool blockPieceInput_ = false;
    PowerUp selectedPowerUp_ = PowerUp::None;
    bool newBestScore_ = false;
    // Dragging: the preview's reusable scratch, and the last unusable "auto_snap" reported.
    BoardElements previewElements_;
    MatchScratch previewScratch_;
    mutable bool autoSnapWarned_ = false;
    std::optional<engine::Template<Cell>> boardCellTemplate_;
};
