// Taking back placements: the history of frames recorded at the start of a game and after each
// placement, walked backwards by the Undo power-up and the revive.
#include <algorithm>

#include "game/core/GameManager.h"

void GameManager::UndoMove(bool usePowerUp) {
    // The last frame is the position on the board now; it takes a second one to step back to.
    if (gameStateFrames.size() < 2) return;
    // A piece in hand (another finger pressed Undo mid-drag) goes home first: the tray is rebuilt
    // from the frame, and a piece still held would come down as a second copy of its shape.
    if (selectedPiece) PutBackSelectedPiece();
    gameStateFrames.pop_back();
    const GameStateFrame& target = gameStateFrames.back();

    GameStats& stats = GameStats::Instance();
    stats.currentScore = target.Score();
    if (target.Chain()) stats.squaresInComboCount = std::max(0, *target.Chain());
    // The best score stays where the game took it (it is saved, and may have been sent), but the
    // new-best mark only holds while the position standing still scores the best.
    const int best = stats.gameMode == GameMode::Timed ? stats.bestScoreTimed : stats.bestScoreStandard;
    if (newBestScore_ && stats.currentScore < best) newBestScore_ = false;
    ApplyStateToBoardGame(target);
    ApplyStateToPreviewPiecesContainer(target);
    stats.currentStateFrame = target;
    // The tray is new pieces: their look must say again which of them fit.
    bool anyPlayable = false;
    UpdateUnplayablePieces(anyPlayable);
    onScoreChanged(stats.currentScore);

    // Without the power-up nothing is saved here: the revive's gifts save right after.
    if (!usePowerUp) return;
    OnUsePowerUp(PowerUp::Undo);
    EndGameIfNothingPlayable();
}
