// The dragged piece's movement: lifted where it does not fit, resting on the board where it does,
// snapped to the hovered slot when snapping is on, when the drop would clear lines or when moving
// on would run into occupied slots or off the board; and the preview of the lines a drop would
// clear.
#include <algorithm>
#include <climits>

#include "engine/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/platform/Haptics.h"
#include "engine/storage/Settings.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "game/audio/Haptics.h"

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

bool GameManager::AutoSnapToGrid() const {
    if (!engine::Settings::HasKey(PREFS_AUTO_SNAP)) return autoSnapToGrid;
    // Only an integer counts; a value stored with another type reads as the sentinel.
    const int stored = engine::Settings::GetInt(PREFS_AUTO_SNAP, INT_MIN);
    if (stored != INT_MIN) return stored == 1;
    if (!autoSnapWarned_) {
        autoSnapWarned_ = true;
        engine::Log::Warning("Stored auto_snap is not an integer; using the built-in snapping setting", this);
    }
    return autoSnapToGrid;
}

void GameManager::DragPiece() {
    Piece* piece = selectedPiece.Get();
    GridCells* board = grid.Get();
    InputManager* input = InputManager::Instance;
    if (!piece || !board || !input) return;

    input->DragHandlerUpdate();
    const Vector3 handle = input->GetDragHandlerPosition();
    const Vector3 hover(handle.x + pieceHoverOffset.x, handle.y + pieceHoverOffset.y, pieceHoverOffset.z);

    int x = -1, y = -1;
    if (!board->GetCellAtPosition(Vector2(hover.x, hover.y), x, y)) x = y = -1;
    const Vector2Int hoverCell(x, y);
    const bool changedHoveringPosition = hoverCell != previousHoverCell;
    previousHoverCell = hoverCell;

    const bool doPieceFit = DoPieceFit(x, y);
    const Vector3 slotCenter = board->GetCellPosition(x, y);
    UpdateMatchPreview(x, y, changedHoveringPosition, doPieceFit);

    Vector3 target = hover;
    float multiplier = 1;
    if (doPieceFit) {
        multiplier = 1.5f;
        if (AutoSnapToGrid() || _matchedFoundWhileInPreview) {
            target = slotCenter;
        } else if (IsOverlapping(slotCenter, Vector3(hover.x, hover.y, slotCenter.z))) {
            target = slotCenter;
            // Already resting on the board: creep into the slot instead of jumping.
            if (piece->transform()->position().z == slotCenter.z) multiplier = overlappingSnapMultipler;
        } else {
            target = Vector3(hover.x, hover.y, slotCenter.z);
        }
    }

    const float base = piece->GetBasePosition(true).y;
    target.y = engine::Mathf::Clamp(target.y, pieceHoverYLimit.x - base, pieceHoverYLimit.y);

    if (Grainfall::PieceAnimations* animation = piece->animation.Get())
        animation->SmoothChangePosition(target, multiplier);
    else
        piece->transform()->position(target);
}

bool GameManager::IsOverlapping(const Vector3& gridPos, const Vector3& mousePos) const {
    const GridCells* board = grid.Get();
    if (!board) return true;
    const float z = board->transform()->position().z;
    const Vector3 from(gridPos.x, gridPos.y, z);
    const Vector3 step = (Vector3(mousePos.x, mousePos.y, z) - from).normalized() * board->cellsSize;
    const Vector3 probes[] = {from + step, from + Vector3(step.x, 0, 0), from + Vector3(0, step.y, 0)};
    for (const Vector3& probe : probes) {
        int px = -1, py = -1;
        if (!board->GetCellAtPosition(Vector2(probe.x, probe.y), px, py)) return true;
        if (!DoPieceFit(px, py)) return true;
    }
    return false;
}

void GameManager::UpdateMatchPreview(int x, int y, bool changedHoveringPosition, bool doPieceFit) {
    if (!changedHoveringPosition) return;
    if (doPieceFit) {
        _matchedFoundWhileInPreview = PreviewMatch(x, y);
        ::Haptics::Vibrate(_matchedFoundWhileInPreview ? engine::HapticType::MediumImpact
                                                          : engine::HapticType::Selection);
    } else {
        ClearMatchPreview();
        _matchedFoundWhileInPreview = false;
    }
}

bool GameManager::PreviewMatch(int x, int y) {
    const GridCells* board = grid.Get();
    const Piece* piece = selectedPiece.Get();
    if (!board || !piece) return false;

    // A copy of the slots (the live board never holds the dragged piece's blocks); the arrays are
    // kept so that a preview per hovered slot does not allocate.
    BoardRules::LayBlocksOnCopy(board->elements, piece->cells, x, y, previewElements_);

    CellList& matched = previewScratch_.matched;
    matched.clear();
    GetMatches(previewElements_, matched, previewScratch_.rows, previewScratch_.columns, previewScratch_.squares);
    for (Cell* cell : matched) cell->SetState(PieceState::Highlighted);

    if (matched.empty() && !previousMatchPreviewMatchedCells.empty()) SFX::Play("match-preview-off");
    if (!matched.empty()) SFX::Play("match-preview-on");
    ClearMatchPreview(&matched);
    return !matched.empty();
}

void GameManager::ClearMatchPreview(const CellList* newMatches) {
    for (const engine::Ref<Cell>& ref : previousMatchPreviewMatchedCells) {
        Cell* cell = ref.Get();
        if (!cell || cell->IsDestroyed()) continue;
        if (newMatches && std::find(newMatches->begin(), newMatches->end(), cell) != newMatches->end()) continue;
        cell->SetState(PieceState::Reset);
    }
    previousMatchPreviewMatchedCells.clear();
    if (newMatches)
        for (Cell* cell : *newMatches) previousMatchPreviewMatchedCells.emplace_back(cell);
}

void GameManager::SetGridCellsState(PieceState state) {
    GridCells* board = grid.Get();
    if (!board) return;
    BoardElements& elements = board->elements;
    for (int x = 0; x < elements.Width(); ++x)
        for (int y = 0; y < elements.Height(); ++y)
            if (IsOccupied(elements(x, y))) elements(x, y)->SetState(state);
}
