// The four power-ups on the board: the stock and its spending, Destroy on a board cell, and Rotate
// and Swap on a tray piece (Undo is the undo history's).
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"

namespace Log = engine::Log;
using engine::Vector2;

namespace {

bool IsStocked(PowerUp powerUp) {
    const int index = static_cast<int>(powerUp);
    return index >= 0 && index < PowerUpCount;
}

int& Stock(PowerUp powerUp) { return GameStats::Instance().powerUps[static_cast<size_t>(powerUp)]; }

// Gifts from several sources can pile onto a huge stored stock; it stops at the ends of int
// instead of wrapping round to a negative stock.
int SaturatingAdd(int value, int amount) {
    if (amount > 0 && value > INT_MAX - amount) return INT_MAX;
    if (amount < 0 && value < INT_MIN - amount) return INT_MIN;
    return value + amount;
}

const char* SoundOf(PowerUp powerUp) {
    switch (powerUp) {
    case PowerUp::Rotate: return "powerup-rotate";
    case PowerUp::Destroy: return "powerup-removecell";
    case PowerUp::Swap: return "powerup-changepiece";
    case PowerUp::Undo: return "powerup-undo";
    case PowerUp::None: break;
    }
    return nullptr;
}

// The piece seated in a tray slot, left where it is.
Piece* PieceIn(const PiecePreviewContainer* tray, int slot) {
    if (!tray || slot < 0 || slot >= static_cast<int>(tray->pieces.size())) return nullptr;
    return tray->pieces[static_cast<size_t>(slot)].Get();
}

std::string NameOf(PowerUp powerUp) {
    const std::string_view name = ToString(powerUp);
    return name.empty() ? std::to_string(static_cast<int>(powerUp)) : std::string(name);
}

} // namespace

void GameManager::AddPowerUp(PowerUp powerUp, int amount) {
    if (!IsStocked(powerUp)) {
        Log::Error("Cannot add stock to power-up " + NameOf(powerUp), this);
        return;
    }
    int& stock = Stock(powerUp);
    // A video, a revive or a gift for a power-up the onboarding has not reached yet: the grant is
    // all there is (the -1 counts as none), the power-up is introduced by it and its hint follows
    // once the game runs. Left at -1 + 1 = 0 it would stay locked and never be introduced.
    const bool introduces = stock == -1 && amount > 0;
    if (introduces) stock = 0;
    AddStock(powerUp, amount);
    if (introduces)
        if (Grainfall::UI::OnBoardingUIManager* manager = onBoardingManager.Get())
            manager->QueueHint(manager->ButtonFor(powerUp));
}

void GameManager::AddStock(PowerUp powerUp, int amount) {
    int& stock = Stock(powerUp);
    stock = SaturatingAdd(stock, amount);
    GameStats::Save();
    onAddPowerUp(powerUp, stock);
}

void GameManager::SetPowerUp(PowerUp powerUp, int value) {
    if (!IsStocked(powerUp)) {
        Log::Error("Cannot set the stock of power-up " + NameOf(powerUp), this);
        return;
    }
    Stock(powerUp) = value;
    GameStats::Save();
}

void GameManager::ResetActivePowerup() { selectedPowerUp_ = PowerUp::None; }

void GameManager::OnUsePowerUp(PowerUp powerUp) {
    selectedPowerUp_ = PowerUp::None;
    if (!IsStocked(powerUp)) {
        Log::Warning("No power-up to spend: " + NameOf(powerUp), this);
        return;
    }
    // No floor: the buttons only offer a power-up in stock.
    int& stock = Stock(powerUp);
    stock = SaturatingAdd(stock, -1);
    onUsePowerUp(powerUp);
    GameStats::Save();
    if (const char* sound = SoundOf(powerUp)) SFX::Play(sound);
}

void GameManager::RefreshAfterPowerUpEffect() {
    bool anyPlayable = false;
    UpdateUnplayablePieces(anyPlayable);
    GameStats& stats = GameStats::Instance();
    if (stats.gameState == GameState::Active || stats.gameState == GameState::Onboarding)
        stats.currentStateFrame = SnapshotPosition();
}

void GameManager::TryRemoveCell(const engine::Vector3& mousePos) {
    GridCells* board = grid.Get();
    if (!board) return;
    int x = -1, y = -1;
    if (!board->GetCellAtPosition(Vector2(mousePos.x, mousePos.y), x, y)) return;
    BoardElements& elements = board->elements;
    if (x >= elements.Width() || y >= elements.Height()) return;
    engine::Ref<Cell>& slot = elements(x, y);
    if (!IsOccupied(slot)) return;

    Cell* cell = slot.Get();
    cell->Destroy(cell->transform()->position(), false, false);
    // The block flies off for a while, but the slot is free for the next drop at once.
    slot = nullptr;
    RefreshAfterPowerUpEffect();
    OnUsePowerUp(PowerUp::Destroy);
    EndGameIfNothingPlayable();
}

void GameManager::RotatePieceInTray(Piece* piece, int slot) {
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!piece || !tray) return;
    const bool changed = piece->Rotate(true, true);
    tray->AddPiece(piece, slot);
    RefreshAfterPowerUpEffect();
    // The refund comes in a moment; the record owes it from now on.
    if (!changed) ++GameStats::Instance().owedPowerUps[static_cast<size_t>(PowerUp::Rotate)];
    OnUsePowerUp(PowerUp::Rotate);
    if (!changed) StartCoroutine(RewindRotate());
    // A turn that leaves nothing playable ends the game like a placement that does.
    EndGameIfNothingPlayable();
}

engine::Routine GameManager::RewindRotate() {
    const int slot = selectedPiecePositionInPreview;
    PiecePreviewContainer* tray = previewContainer.Get();
    engine::Ref<Piece> piece(PieceIn(tray, slot));

    co_await engine::WaitForSeconds(REWIND_ROTATE_DELAY);
    // A piece picked, placed, swapped or replaced meanwhile is no longer the one to turn back;
    // the refund stands all the same, since the turn changed nothing.
    tray = previewContainer.Get();
    if (piece && tray && PieceIn(tray, slot) == piece.Get()) {
        piece->Rotate(false, true);
        tray->AddPiece(piece.Get(), slot);
        RefreshAfterPowerUpEffect();
    }
    co_await engine::WaitForSeconds(REWIND_ROTATE_REFUND_DELAY);
    int& owed = GameStats::Instance().owedPowerUps[static_cast<size_t>(PowerUp::Rotate)];
    owed = std::max(0, owed - 1);
    AddPowerUp(PowerUp::Rotate, 1);
}

void GameManager::SwapPieceInTray(Piece* piece, int slot) {
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!piece || !tray) return;
    // Weights do not matter here: every other shape of the set is as likely.
    std::vector<const PieceScheme*> candidates;
    for (const PieceScheme& shape : PieceSchemes().schemes)
        if (!shape.Equals(&piece->originalScheme)) candidates.push_back(&shape);
    if (candidates.empty()) {
        Log::Warning("Swap found no other shape in the piece set; the piece stays", this);
        tray->AddPiece(piece, slot);
        return;
    }
    const PieceScheme& chosen = *candidates[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(candidates.size())))];
    Piece* replacement = CreatePiece(chosen);
    if (!replacement) {
        tray->AddPiece(piece, slot);
        return;
    }
    engine::Destroy(piece->gameObject());
    tray->AddPiece(replacement, slot);
    RefreshAfterPowerUpEffect();
    OnUsePowerUp(PowerUp::Swap);
    EndGameIfNothingPlayable();
}
