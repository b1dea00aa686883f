// Taking back placements: the history of frames recorded at the start of a game and after each
// placement, walked backwards by the Undo power-up and the revive.
#include "game/core/GameManager.h"

void GameManager::UndoMove(bool usePowerUp) {
    // The last frame is the position on the board now; it takes a second one to step back to.
    if (gameStateFrames.size() < 2) return;
    gameStateFrames.pop_back();
    const GameStateFrame& target = gameStateFrames.back();

    GameStats& stats = GameStats::Instance();
    stats.currentScore = target.Score();
    ApplyStateToBoardGame(target);
    ApplyStateToPreviewPiecesContainer(target);
    stats.currentStateFrame = target;

    // Without the power-up nothing is saved here: the revive's gifts save right after.
    if (usePowerUp) OnUsePowerUp(PowerUp::Undo);
}
