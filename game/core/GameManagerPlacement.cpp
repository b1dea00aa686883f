// The controller's side of the board's rules (which live in board/BoardRules): the drop, the
// clearing of full rows, columns and squares, and which tray pieces can still be played.
#include <vector>

#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/audio/Haptics.h"
#include "game/audio/SoundNames.h"
#include "game/board/BoardRules.h"
#include "game/themes/ThemeManager.h"

using engine::Vector2;
using engine::Vector3;

// Carries a dropped piece through a whole turn. TryPlacePiece tests the fit and PlacePiece hands
// the blocks to the board; HandlePlacePiece, called after a successful drop, then moves the
// tutorial on or runs OnPlacePiece. That refills the tray, clears what is full, records the
// position and marks the tray pieces, in this order, because the marking must see the refilled
// tray and the cleared board. selectedPiece is the piece in hand, and it is null once the piece is
// placed or put back.
bool GameManager::IsOccupied(const engine::Ref<Cell>& slot) { return BoardRules::IsOccupied(slot); }

GameManager::Occupancy GameManager::SnapshotOccupancy() const {
    const GridCells* board = grid.Get();
    return board ? BoardRules::SnapshotOccupancy(board->elements) : Occupancy{};
}

bool GameManager::DoPieceFit(int x, int y) const {
    static const PieceScheme noShape;
    return DoPieceFit(x, y, noShape);
}

// An empty scheme means "the piece being dragged". With nothing dragged either, the empty shape
// itself goes to the test.
bool GameManager::DoPieceFit(int x, int y, const PieceScheme& scheme) const {
    const PieceScheme* shape = &scheme;
    if (shape->cells.empty())
        if (const Piece* dragged = selectedPiece.Get()) shape = &dragged->scheme;
    const GridCells* board = grid.Get();
    // With no board, only a shape of no blocks fits.
    return board ? BoardRules::Fits(board->elements, x, y, *shape) : shape->cells.empty();
}

bool GameManager::TryPlacePiece(const Vector3& mousePos) {
    if (!grid || !selectedPiece) return false;
    int x = -1, y = -1;
    grid->GetCellAtPosition(Vector2(mousePos.x, mousePos.y), x, y);
    if (!DoPieceFit(x, y)) return false;
    return PlacePiece(mousePos);
}

// Checks that the position hits a slot but not that the piece fits there, so the caller must have
// tested the fit first, as TryPlacePiece does. The writes to the board below rely on it.
bool GameManager::PlacePiece(const Vector3& mousePos) {
    GridCells* board = grid.Get();
    Piece* piece = selectedPiece.Get();
    if (!board || !piece) return false;
    int x = -1, y = -1;
    if (!board->GetCellAtPosition(Vector2(mousePos.x, mousePos.y), x, y)) return false;

    piece->SetState(PieceState::Default);
    for (const engine::Ref<Cell>& ref : piece->cells) {
        Cell* cell = ref.Get();
        if (!cell) continue;
        // Until the drop, gridPosition is the block's offset within its piece; from here on it is
        // its board slot. A block at offset (1, 0) dropped with the origin on (3, 4) lands on (4,
        // 4), and CheckMatch later uses that value to free the slot.
        const engine::Vector2Int target = cell->gridPosition + engine::Vector2Int(x, y);
        board->elements(target.x, target.y) = cell;
        cell->gridPosition = target;
        if (piece->animation)
            piece->animation->SetChildPosition(cell->transform(), board->GetCellPosition(target.x, target.y));
        else
            cell->transform()->position(board->GetCellPosition(target.x, target.y));
        cell->transform()->SetParent(board->transform());
        // A drop before the pick's growth to board size has finished would otherwise leave the
        // block at an in-between size for good.
        cell->transform()->localScale(Vector3(board->cellsSize, board->cellsSize, board->cellsSize));
    }
    // The blocks belong to the board now; nothing that later destroys the piece may reach them.
    piece->cells.clear();
    selectedPiece = nullptr;
    engine::Destroy(piece->gameObject());
    return true;
}

// In the tutorial a drop that fits passes the stage at once, with no refill or clearing.
// OnPlacePiece must run before UpdateOnboarding, which reads the recorded position; it may also
// have ended the game, so UpdateOnboarding checks the state again.
void GameManager::HandlePlacePiece() {
    GameStats& stats = GameStats::Instance();
    switch (stats.gameState) {
    case GameState::Tutorial:
        NextTutorialStage();
        break;
    case GameState::Active:
        OnPlacePiece();
        if (!stats.IsOnboardingComplete()) UpdateOnboarding();
        break;
    default: break;
    }
}

void GameManager::OnPlacePiece() {
    GameStats& stats = GameStats::Instance();
    // The refill comes before the clearing. A piece the Relaxing mode chose because it fits the
    // fuller board still fits afterwards, since clearing just empties slots. False can also mean a
    // full or absent tray; the game is then still Active and the turn goes on.
    const bool dealt = UpdatePiecesContainer();
    const int cleared = CheckMatch();
    // A Relaxing refill that found nothing has already ended the game; the position is not recorded.
    if (!dealt && stats.gameState != GameState::Active) return;

    if (cleared > 0) {
        previousMatchPreviewMatchedCells.clear();
        onMatch(cleared);
    } else {
        // A placement that clears nothing breaks the run of squares counted for the combo.
        stats.squaresInComboCount = 0;
        // Dropped away from the previewed slot: the blocks that previewed a clearing stay.
        EndMatchPreview();
    }
    // Recorded after the clearing's points and chain, so a resume or an undo back to this
    // position brings back the score the player saw here.
    CaptureCurrentGameState();

    // Checked after the clearing, so the slots it freed count. Locked pieces do not: a tray
    // without an unlocked piece that fits ends the game.
    bool anyPlayable = false;
    UpdateUnplayablePieces(anyPlayable);
    if (!anyPlayable) {
        OnEndGame();
    } else if (cleared == 0) {
        SFX::Play(Constant::Sounds::PlacePiece(Grainfall::Themes::ThemeManager::ActiveTheme()));
        ::Haptics::Vibrate(engine::HapticType::LightImpact);
    }
    GameStats::Save();
}

void GameManager::EndMatchPreview() {
    ClearMatchPreview();
    _matchedFoundWhileInPreview = false;
}

// The preview ends and the sound plays even when no piece is held. A held piece goes back to the
// slot it was lifted from if that index is valid for the tray; otherwise it just returns to its
// default state.
void GameManager::HandleFailToPlacePiece() {
    SFX::Play("place-piece-wrong");
    EndMatchPreview();
    Piece* piece = selectedPiece.Get();
    selectedPiece = nullptr;
    if (!piece) return;
    if (PiecePreviewContainer* tray = previewContainer.Get();
        tray && selectedPiecePositionInPreview >= 0 && selectedPiecePositionInPreview < tray->maxPieces())
        tray->AddLiftedPiece(piece, selectedPiecePositionInPreview);
    piece->SetState(PieceState::Default);
}

GameManager::CellLines GameManager::CheckRows(const BoardElements& grid) { return BoardRules::CheckRows(grid); }

GameManager::CellLines GameManager::CheckColumns(const BoardElements& grid) { return BoardRules::CheckColumns(grid); }

GameManager::CellLines GameManager::CheckSquares(const BoardElements& grid) { return BoardRules::CheckSquares(grid); }

void GameManager::GetMatches(const BoardElements& elements, CellList& matchedCells, CellLines& rows,
                             CellLines& columns, CellLines& squares) {
    BoardRules::GetMatches(elements, matchedCells, rows, columns, squares);
}

// The mean of the blocks' x and y, at the board's depth: blocks at x 1, 2 and 3 give 6 / 3 = 2. An
// empty list divides by 1 instead of 0.
Vector3 GameManager::CalculateCenterPointForMatchedCells(const CellList& matchedCells) const {
    Vector3 sum;
    for (const Cell* cell : matchedCells) sum += cell->transform()->position();
    const float n = matchedCells.empty() ? 1.0f : static_cast<float>(matchedCells.size());
    const float z = grid ? grid->transform()->position().z : 0.0f;
    return Vector3(sum.x / n, sum.y / n, z);
}

// Returns the size of the matched list, so a count of blocks and not of lines; 0 means nothing was
// cleared. The lists are kept in matchScratch_ between calls, which is why matched is emptied
// first.
int GameManager::CheckMatch() {
    GridCells* board = grid.Get();
    if (!board) return 0;
    CellList& matched = matchScratch_.matched;
    matched.clear();
    GetMatches(board->elements, matched, matchScratch_.rows, matchScratch_.columns, matchScratch_.squares);
    if (matched.empty()) return 0;

    // Taken before the loop, while none of the blocks has been destroyed; all of them get the same
    // centre.
    const Vector3 center = CalculateCenterPointForMatchedCells(matched);
    for (Cell* cell : matched) {
        const engine::Vector2Int at = cell->gridPosition;
        if (board->IsInsideTheGrid(at.x, at.y)) board->elements(at.x, at.y) = nullptr;
        cell->Destroy(center, false, true);
    }
    return static_cast<int>(matched.size());
}

// One entry per tray slot, true if the piece fits somewhere on the board. Empty slots and locked
// pieces stay false, so false alone does not mean that a piece was tried.
std::vector<bool> GameManager::GetPlayablesPieces() const {
    const PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return {};
    std::vector<bool> playable(tray->pieces.size(), false);
    const Occupancy board = SnapshotOccupancy();
    for (size_t i = 0; i < tray->pieces.size(); ++i) {
        const Piece* piece = tray->pieces[i].Get();
        if (!piece || piece->locked) continue;
        bool fits = false;
        // The extent limits the scan to origins that keep the whole shape on the board. With minX
        // -1 and maxX 1 on a board 9 wide, x runs from 1 to 7.
        const Occupancy::Extent extent(piece->scheme);
        for (int x = -extent.minX; x < board.width - extent.maxX && !fits; ++x)
            for (int y = -extent.minY; y < board.height - extent.maxY && !fits; ++y)
                fits = board.Fits(x, y, piece->scheme, extent);
        playable[i] = fits;
    }
    return playable;
}

// Without a tray anyPlayable is false, which OnPlacePiece takes as the end of the game. A locked
// piece is left as it is, because it was never tested.
void GameManager::UpdateUnplayablePieces(bool& anyPlayable) {
    anyPlayable = false;
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return;
    const std::vector<bool> playable = GetPlayablesPieces();
    for (size_t i = 0; i < playable.size() && i < tray->pieces.size(); ++i) {
        Piece* piece = tray->pieces[i].Get();
        if (!piece) continue;
        if (playable[i]) {
            anyPlayable = true;
            piece->SetUnplayable(false);
            piece->SetState(PieceState::Default);
        } else if (!piece->locked) {
            piece->SetUnplayable(true);
        }
    }
}
