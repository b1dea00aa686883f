// The staged first-launch tutorial and the onboarding that introduces the upcoming pieces and the
// power-ups during the first real games.
#include <algorithm>
#include <set>
#include <utility>

#include "engine/log/Log.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"

using engine::Vector2Int;
using engine::Vector3;

// Leads a new player through prepared boards, then introduces the power-ups during real games.
// StartTutorial sets the state and the first stage, and NextTutorialStage builds it; each
// successful drop in the Tutorial state comes back to NextTutorialStage through HandlePlacePiece.
// tutorialStage is the index of the next stage to build, so while a stage is on screen it is
// already one ahead. After the last stage LeaveTutorial undoes the changes to the screen.
// UpdateOnboarding is separate: it runs after placements in an Active game until the onboarding is
// complete.
bool GameManager::HasTutorial() const {
    return std::any_of(tutorialStages.begin(), tutorialStages.end(),
                       [](const TutorialStage& stage) { return !stage.pieceToSelect.cells.empty(); });
}

void GameManager::StartTutorial() {
    if (mainCanvasGroup) mainCanvasGroup->ShowScreen("In Game");
    if (gameWorldUI) gameWorldUI->SetActive(true);
    if (inGameUI) inGameUI->FadeOut(false);

    tutorialStage = 0;
    tutorialShown_ = true;
    // Must be set before the player can drop anything, since HandlePlacePiece chooses by this
    // state between the next stage and a normal turn.
    GameStats::Instance().gameState = GameState::Tutorial;
    for (const engine::Ref<engine::GameObject>& object : hideOnTutorial)
        if (engine::GameObject* go = object.Get()) go->SetActive(false);
    NextTutorialStage();
}

// Builds the stage at tutorialStage, or finishes when none is left. With three stages, the first
// three calls build 0, 1 and 2 and the fourth ends the tutorial; with none, the first call ends
// it.
void GameManager::NextTutorialStage() {
    const int stageCount = static_cast<int>(tutorialStages.size());
    if (tutorialStage >= stageCount) {
        GameStats& stats = GameStats::Instance();
        // Changed before the save below, so that the finished tutorial is what gets stored.
        stats.isFirstPlay = false;
        ClearGame();
        LeaveTutorial();
        SFX::Play("tutorial-finish");
        if (tutorialEndScreenGroupTransition) tutorialEndScreenGroupTransition->ShowScreen("End Tutorial");
        GameStats::Save();
        if (inGameUI) inGameUI->FadeIn(false);
        onFinishTutorial();
        return;
    }

    const TutorialStage& stage = tutorialStages[static_cast<size_t>(tutorialStage)];
    ClearGame();
    if (tutorialStage > 0) SFX::Play("tutorial-pass-stage");
    if (engine::CanvasGroup* overlay = tutorialCanvasGroup.Get()) overlay->gameObject()->SetActive(true);

    // The piece goes to slot 1, or to slot 0 in a tray that has just one. Because a shape is
    // passed, CreatePiece skips its random draw and turn, so the piece matches the target as laid
    // out.
    if (PiecePreviewContainer* tray = previewContainer.Get(); tray && tray->maxPieces() > 0)
        if (Piece* piece = CreatePiece(stage.pieceToSelect)) tray->AddPiece(piece, std::min(1, tray->maxPieces() - 1));

    // Every slot but the target gets a block; the hidden ones leave the target as the one fit
    // while the board looks open.
    if (GridCells* board = grid.Get()) {
        // Sets make the lookup per slot cheap and merge duplicates. Targets are tested first, so a
        // slot listed in both stays empty.
        std::set<std::pair<int, int>> targets, shown;
        for (const Vector2Int& slot : stage.TargetSlots()) targets.insert({slot.x, slot.y});
        for (const Vector2Int& slot : stage.occupiedPositions) shown.insert({slot.x, slot.y});
        BoardElements& elements = board->elements;
        for (int x = 0; x < elements.Width(); ++x)
            for (int y = 0; y < elements.Height(); ++y) {
                if (targets.count({x, y})) continue;
                Vector3 at = board->GetCellPosition(x, y);
                at.z = 0;
                Cell* cell = BoardCellTemplate().Instantiate(at, engine::Quaternion::identity());
                if (!cell) {
                    engine::Log::Error("The piece template has no block template", this);
                    return;
                }
                cell->transform()->localScale(Vector3(board->cellsSize, board->cellsSize, board->cellsSize));
                cell->transform()->SetParent(board->transform());
                // Slot and block must agree on the position, as after a real drop, because the
                // clearing goes from the block back to its slot.
                cell->gridPosition = Vector2Int(x, y);
                if (!shown.count({x, y})) cell->gameObject()->SetActive(false);
                elements(x, y) = cell;
            }
    }

    if (engine::CanvasGroup* overlay = tutorialCanvasGroup.Get()) {
        overlay->alpha = 0;
        if (tutorialGroupTransition) tutorialGroupTransition->ShowScreen(overlay->gameObject()->name);
    }
    // Goes through all the stages, so the objects of the stage just passed are switched off in the
    // same pass that switches on the current ones.
    for (int i = 0; i < stageCount; ++i)
        for (const engine::Ref<engine::GameObject>& object : tutorialStages[static_cast<size_t>(i)].objectsToActivate)
            if (engine::GameObject* go = object.Get()) go->SetActive(i == tutorialStage);
    ++tutorialStage;
}

// The stage objects go off before the hidden ones come back, so an object in both lists ends up
// active.
void GameManager::LeaveTutorial() {
    tutorialShown_ = false;
    if (tutorialGroupTransition) tutorialGroupTransition->HideAll();
    for (const TutorialStage& stage : tutorialStages)
        for (const engine::Ref<engine::GameObject>& object : stage.objectsToActivate)
            if (engine::GameObject* go = object.Get()) go->SetActive(false);
    for (const engine::Ref<engine::GameObject>& object : hideOnTutorial)
        if (engine::GameObject* go = object.Get()) go->SetActive(true);
}

// Introduces at most one thing per placement. It waits while the recorded board is empty, for
// example after a placement that cleared everything.
void GameManager::UpdateOnboarding() {
    GameStats& stats = GameStats::Instance();
    if (stats.gameState != GameState::Active || !stats.currentStateFrame) return;
    const auto& occupied = stats.currentStateFrame->OccupiedCells().occupiedPositions;
    if (std::none_of(occupied.begin(), occupied.end(), [](bool filled) { return filled; })) return;

    const size_t frames = gameStateFrames.size();
    if (frames == 2 && !alreadySawUpcomingPieceInfo) {
        // Set even when there is no info panel to show, so this branch is taken once and does not
        // hold up later placements.
        alreadySawUpcomingPieceInfo = true;
        if (UpcomingPieceInfo* info = upcomingPieceInfo.Get()) {
            info->Show();
            info->SetPointerPosition(static_cast<UpcomingPieceInfo::PointerPosition>(selectedPiecePositionInPreview));
        }
        return;
    }

    // The order of the introductions is fixed; at most one per placement.
    struct Step {
        // The least number of recorded positions before the step may run. The steps must stay in
        // ascending order, because the loop stops at the first one not yet due.
        size_t after;
        PowerUp powerUp;
        void (Grainfall::UI::OnBoardingUIManager::*activate)();
    };
    static constexpr Step steps[] = {
        {3, PowerUp::Undo, &Grainfall::UI::OnBoardingUIManager::ActivateUndo},
        {8, PowerUp::Destroy, &Grainfall::UI::OnBoardingUIManager::ActivateDestroy},
        {13, PowerUp::Rotate, &Grainfall::UI::OnBoardingUIManager::ActivateRotate},
        {19, PowerUp::Swap, &Grainfall::UI::OnBoardingUIManager::ActivateSwap},
    };
    for (const Step& step : steps) {
        if (frames < step.after) return;
        // A stock of -1 marks a power-up not yet introduced; any other value, including one
        // AddPowerUp granted early, skips the step. The new stock is -1 + 5 = 4. If Undo and
        // Destroy are both still at -1 with 9 positions recorded, Undo comes now and Destroy after
        // a later placement.
        if (stats.powerUps[static_cast<size_t>(step.powerUp)] != -1) continue;
        // The onboarding's own introduction: five on top of the -1 that marked it.
        AddStock(step.powerUp, 5);
        // One hint at a time: the power-up's replaces the upcoming-piece one.
        if (UpcomingPieceInfo* info = upcomingPieceInfo.Get()) info->Hide();
        if (Grainfall::UI::OnBoardingUIManager* manager = onBoardingManager.Get()) (manager->*step.activate)();
        return;
    }
}
