#include "game/core/GameManager.h"

#include <algorithm>
#include <string>

#include "engine/audio/AudioListener.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/render/Camera.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "game/audio/SFX.h"
#include "game/input/InputManager.h"
#include "game/ui/OnBoardingUIButton.h"
#include "game/ui/Onboarding.h"
#include "game/audio/Haptics.h"
#include "game/services/AnalyticsManager.h"

namespace Log = engine::Log;
using engine::Vector2;
using engine::Vector3;

GameManager* GameManager::instance = nullptr;

void GameManager::Awake() {
    engine::Time::targetFrameRate(60);
    if (instance && instance != this && !instance->IsDestroyed()) {
        Log::Error("Multiple game managers in the scene", this);
        inert_ = true;
        return;
    }
    instance = this;
    engine::Haptics::SetImpactDurations(7, 12, 18);
    if (grid) grid->CreateCells();

    GameStats& stats = GameStats::Instance();
    ::Haptics::Active(stats.hapticsOn);
    engine::AudioListener::volume(stats.sfxOn ? 1.0f : 0.0f);

    Piece::tapReceiver = [](Piece* piece) {
        if (instance) instance->PieceTaped(piece);
    };
    Piece::selectedPowerUp = [] { return instance ? instance->selectedPowerUp() : PowerUp::None; };
    InputManager::selectedPowerUp = Piece::selectedPowerUp;
    InputManager::removeCell = [](const Vector3& at) {
        if (instance) instance->TryRemoveCell(at);
    };
    Onboarding::choosePowerUp = [](PowerUp powerUp) {
        if (instance) instance->selectedPowerUp(powerUp);
    };
    Onboarding::undoMove = [] {
        if (instance) instance->UndoMove(true);
    };
    Grainfall::UI::OnBoardingUIButton::blockPieceInput = [](bool value) {
        if (instance) instance->BlockPieceInput(value);
    };
}

void GameManager::OnDestroy() {
    if (instance != this) return;
    // The app quits (or the scene goes) mid-game: the clock keeps the time the player used.
    if (TimedClockRuns()) SaveTimedClock();
    instance = nullptr;
    Piece::tapReceiver = nullptr;
    Piece::selectedPowerUp = nullptr;
    InputManager::selectedPowerUp = nullptr;
    InputManager::removeCell = nullptr;
    Onboarding::choosePowerUp = nullptr;
    Onboarding::undoMove = nullptr;
    Grainfall::UI::OnBoardingUIButton::blockPieceInput = nullptr;
}

void GameManager::Start() {
    if (inert_) return;
    GameStats& stats = GameStats::Instance();
    if (stats.gameState == GameState::Active) {
        LoadPreviousMatch();
    } else if (stats.isFirstPlay && HasTutorial()) {
        StartTutorial();
    } else {
        stats.gameMode = GameMode::Standard;
        ShowMenus();
    }
}

void GameManager::ShowMenus() {
    if (mainCanvasGroup) mainCanvasGroup->ShowScreen("Menus");
}

void GameManager::Update() {
    if (inert_) return;
    GameStats& stats = GameStats::Instance();
    if (stats.gameState == GameState::Paused) {
        // Halted with a piece in hand (the back key mid-drag asks whether to leave): the finger is
        // lifted over the question, so the piece goes home instead of hanging over the board.
        if (selectedPiece) PutBackSelectedPiece();
        return;
    }

    if (stats.gameMode == GameMode::Timed && stats.gameState != GameState::Tutorial &&
        stats.gameState != GameState::Onboarding) {
        stats.timedModeCounter += engine::Time::deltaTime();
        if (stats.timedModeCounter >= timedModeTime) {
            OnEndGame();
            return;
        }
        if (stats.timedModeCounter - savedTimedModeCounter_ >= 1.0f || stats.timedModeCounter < savedTimedModeCounter_)
            SaveTimedClock();
    }

    Piece* piece = selectedPiece.Get();
    if (!piece) return;
    // A piece the keys carry is dropped by a key, not by a finger let go elsewhere.
    const bool byFinger = !InputManager::Instance || InputManager::Instance->HandleFollowsFingers();
    if (byFinger && engine::Input::GetMouseButtonUp(0)) {
        Vector3 position = piece->transform()->position();
        position.z = 0;
        if (TryPlacePiece(position))
            HandlePlacePiece();
        else
            HandleFailToPlacePiece();
    } else {
        DragPiece();
    }
}

bool GameManager::TimedClockRuns() const {
    const GameStats& stats = GameStats::Instance();
    return !inert_ && stats.gameMode == GameMode::Timed && stats.gameState == GameState::Active;
}

void GameManager::SaveTimedClock() {
    savedTimedModeCounter_ = GameStats::Instance().timedModeCounter;
    GameStats::Save();
}

void GameManager::OnApplicationPause(bool paused) {
    if (paused && TimedClockRuns()) SaveTimedClock();
}

void GameManager::StartGame() {
    // Nothing of a tutorial left midway stays over a real game.
    if (tutorialShown_) LeaveTutorial();
    if (mainCanvasGroup) mainCanvasGroup->ShowScreen("In Game");
    if (gameWorldUI) gameWorldUI->SetActive(true);
    if (inGameUI) inGameUI->FadeIn(false);

    GameStats& stats = GameStats::Instance();
    alreadySawAds = false;
    newBestScore_ = false;
    selectedPowerUp_ = PowerUp::None;
    stats.squaresInComboCount = 0;

    ClearGame();
    PopulatePiecesContainer();
    if (stats.gameMode == GameMode::Timed) stats.timedModeCounter = 0;
    CaptureCurrentGameState();

    stats.gameState = GameState::Active;
    onStartGame();
    GameStats::Save();
}

void GameManager::SetGameMode(int mode) {
    if (mode < 0 || mode >= GameModeCount) {
        Log::Error("game mode index out of range", this);
        return;
    }
    GameStats::Instance().gameMode = static_cast<GameMode>(mode);
}

void GameManager::PauseGame() { GameStats::Instance().gameState = GameState::Paused; }

void GameManager::ResumeGame() { GameStats::Instance().gameState = GameState::Active; }

void GameManager::BackToMenu() {
    // No save: a relaunch resumes the game the player left, unless something else saves first.
    GameStats::Instance().gameState = GameState::Paused;
    // A tutorial left midway takes its captions with it; it starts over at the next launch.
    if (tutorialShown_) LeaveTutorial();
    selectedPowerUp_ = PowerUp::None;
    PutAwayHint();
    ShowMenus();
}

void GameManager::PutAwayHint() {
    if (Grainfall::UI::OnBoardingUIManager* manager = onBoardingManager.Get()) manager->PutAwayHint();
    // The upcoming-piece hint points at the tray; it is shown once a run and does not come back.
    if (UpcomingPieceInfo* info = upcomingPieceInfo.Get()) info->Hide();
}

void GameManager::StartCounter() { GameStats::Instance().timedModeCounter = 0; }

void GameManager::OnEndGame() {
    GameStats& stats = GameStats::Instance();
    if (stats.gameMode == GameMode::Timed) {
        if (Piece* dragged = selectedPiece.Get()) {
            dragged->Destroy();
            // The clearing it previewed will not come: the blocks it lit up stop wobbling.
            EndMatchPreview();
        }
        selectedPiece = nullptr;
    }
    stats.gameState = GameState::Paused;
    // A power-up chosen and never used does not wait into the revive or the next game.
    selectedPowerUp_ = PowerUp::None;
    PutAwayHint();
    // Counted before the end screen hears of it: its score view may come up at once and asks the
    // rate-us prompt, which reads this game in the count.
    const int gamesPlayed = engine::Settings::GetInt(PREFS_GAMES_PLAYED, 0) + 1;
    engine::Settings::SetInt(PREFS_GAMES_PLAYED, gamesPlayed);
    onEndGame(alreadySawAds);
    ::Haptics::Vibrate(engine::HapticType::Success);
    GameStats::Save();

    AnalyticsManager::LogRichEvent("finished_game_" + std::to_string(gamesPlayed),
                                   {{"af_content_id", "gamemode_" + std::string(ToString(stats.gameMode))},
                                    {"af_score", std::to_string(stats.currentScore)}},
                                   0);
}

void GameManager::ClearGame() {
    if (GridCells* board = grid.Get()) {
        const Vector3 center = board->transform()->position();
        BoardElements& elements = board->elements;
        for (int x = 0; x < elements.Width(); ++x)
            for (int y = 0; y < elements.Height(); ++y) {
                engine::Ref<Cell>& slot = elements(x, y);
                if (Cell* cell = slot.Get()) cell->Destroy(center, false, false);
                slot = nullptr;
            }
    }
    SFX::Play("clear-board");
    if (Piece* dragged = selectedPiece.Get()) dragged->Destroy();
    selectedPiece = nullptr;
    if (PiecePreviewContainer* tray = previewContainer.Get())
        for (int i = 0; i < tray->maxPieces(); ++i)
            if (Piece* piece = tray->GetPiece(i)) piece->Destroy();
    gameStateFrames.clear();
    GameStats::Instance().currentScore = 0;
}

void GameManager::LoadPreviousMatch() {
    GameStats& stats = GameStats::Instance();
    if (!stats.currentStateFrame) {
        Log::Warning("No stored game to resume", this);
        stats.gameState = GameState::Paused;
        ShowMenus();
        return;
    }
    const GameStateFrame frame = *stats.currentStateFrame;
    const int width = grid ? grid->gridSize.x : 0;
    const int slots = previewContainer ? previewContainer->maxPieces() : 0;
    if (const std::string problem = frame.ProblemForBoard(width, slots); !problem.empty()) {
        Log::Warning("The stored game cannot be resumed: " + problem, this);
        stats.gameState = GameState::Paused;
        ShowMenus();
        return;
    }

    if (gameWorldUI) gameWorldUI->SetActive(true);
    if (mainCanvasGroup) mainCanvasGroup->ShowScreen("In Game");
    // The score and the buttons live on the in-game interface; a resumed game needs them as much
    // as a new one.
    if (inGameUI) inGameUI->FadeIn(false);

    // Undo never reaches behind a resume: older frames describe a position it has replaced.
    gameStateFrames.clear();
    stats.currentScore = frame.Score();
    if (frame.Chain()) stats.squaresInComboCount = std::max(0, *frame.Chain());
    ApplyStateToBoardGame(frame);
    ApplyStateToPreviewPiecesContainer(frame);
    // The best score was saved when this game passed it; a score that still stands at the best
    // is this game's new best.
    const int best = stats.gameMode == GameMode::Timed ? stats.bestScoreTimed : stats.bestScoreStandard;
    newBestScore_ = stats.gameMode != GameMode::Relaxing && stats.currentScore > 0 && stats.currentScore >= best;
    bool anyPlayable = false;
    UpdateUnplayablePieces(anyPlayable);
    onStartGame();
    // A stored position where nothing fits ends here, as the placement that led to it should
    // have; resuming it would leave a game that can neither go on nor end.
    if (!anyPlayable) OnEndGame();
}

bool GameManager::EndGameIfNothingPlayable() {
    if (GameStats::Instance().gameState != GameState::Active) return false;
    bool anyPlayable = false;
    UpdateUnplayablePieces(anyPlayable);
    if (anyPlayable) return false;
    OnEndGame();
    return true;
}

void GameManager::SaveGame(bool /*sendMessage*/) { GameStats::Save(); }

void GameManager::CaptureCurrentGameState() {
    GameStateFrame frame = SnapshotPosition();
    GameStats::Instance().currentStateFrame = frame;
    gameStateFrames.push_back(std::move(frame));
}

namespace {

// The shape a piece shows in the tray: its creation shape, unless a Rotate turned it. A Rotate is
// paid for, so the turn must survive an undo back to this position and a relaunch.
const PieceScheme& ShapeInTray(const Piece& piece) {
    std::vector<engine::Vector2Int> created = piece.originalScheme.cells;
    std::vector<engine::Vector2Int> shown = piece.scheme.cells;
    const auto byXY = [](const engine::Vector2Int& a, const engine::Vector2Int& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    };
    std::sort(created.begin(), created.end(), byXY);
    std::sort(shown.begin(), shown.end(), byXY);
    return created == shown ? piece.originalScheme : piece.scheme;
}

} // namespace

GameStateFrame GameManager::SnapshotPosition() const {
    std::vector<std::optional<PieceScheme>> shapes;
    std::vector<bool> locks;
    if (PiecePreviewContainer* tray = previewContainer.Get()) {
        const int n = tray->maxPieces();
        shapes.reserve(static_cast<size_t>(n));
        locks.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Piece* piece = i < static_cast<int>(tray->pieces.size()) ? tray->pieces[static_cast<size_t>(i)].Get() : nullptr;
            if (piece) {
                shapes.emplace_back(ShapeInTray(*piece));
                locks.push_back(piece->locked);
            } else {
                shapes.emplace_back(std::nullopt);
                locks.push_back(false);
            }
        }
    }
    static const BoardElements noBoard;
    const GameStats& stats = GameStats::Instance();
    GameStateFrame frame(grid ? grid->elements : noBoard, std::move(shapes), std::move(locks), stats.currentScore);
    frame.Chain(stats.squaresInComboCount);
    return frame;
}

const engine::Template<Cell>& GameManager::BoardCellTemplate() {
    // The block template lives inside the piece template; one throw-away piece reads it out.
    if (!boardCellTemplate_) {
        boardCellTemplate_.emplace();
        if (Piece* probe = pieceTemplate.Instantiate()) {
            *boardCellTemplate_ = probe->CellTemplate();
            engine::DestroyImmediate(probe->gameObject());
        }
    }
    return *boardCellTemplate_;
}

void GameManager::ApplyStateToBoardGame(const GameStateFrame& state) {
    GridCells* board = grid.Get();
    const GameStateFrame::GridElementsBool& flags = state.OccupiedCells();
    const int w = flags.Width();
    if (!board || w <= 0) return;
    BoardElements& elements = board->elements;
    if (elements.Width() != w || elements.Height() < w || flags.Height() < w) {
        Log::Warning("The stored board does not match the board in play", this);
        return;
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < w; ++y) {
            engine::Ref<Cell>& slot = elements(x, y);
            const bool has = IsOccupied(slot);
            const bool wanted = flags(x, y);
            if (has == wanted) continue;
            if (has) {
                Cell* cell = slot.Get();
                cell->Destroy(cell->transform()->position(), false, false);
                slot = nullptr;
                continue;
            }
            Cell* cell = BoardCellTemplate().Instantiate(board->GetCellPosition(x, y), engine::Quaternion::identity());
            if (!cell) {
                Log::Error("The piece template has no block template", this);
                return;
            }
            cell->gridPosition = engine::Vector2Int(x, y);
            slot = cell;
            cell->transform()->localScale(Vector3(board->cellsSize, board->cellsSize, board->cellsSize));
            cell->transform()->SetParent(board->transform());
        }
}

void GameManager::ApplyStateToPreviewPiecesContainer(const GameStateFrame& state) {
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return;
    const auto& shapes = state.PreviewPieces();
    const auto& locks = state.PreviewPiecesLockState();
    for (int p = 0; p < tray->maxPieces(); ++p) {
        const size_t i = static_cast<size_t>(p);
        if (i < shapes.size() && shapes[i]) {
            Piece* piece = CreatePiece(*shapes[i]);
            if (!piece) continue;
            tray->OverridePiece(piece, p);
            if (i < locks.size()) piece->SetLocked(locks[i]);
        } else if (Piece* old = tray->GetPiece(p)) {
            engine::Destroy(old->gameObject());
        }
    }
}

void GameManager::RestoreMissingTrayPieces() {
    PiecePreviewContainer* tray = previewContainer.Get();
    const GameStats& stats = GameStats::Instance();
    if (!tray || !stats.currentStateFrame) return;
    const auto& shapes = stats.currentStateFrame->PreviewPieces();
    const auto& locks = stats.currentStateFrame->PreviewPiecesLockState();
    for (int p = 0; p < tray->maxPieces(); ++p) {
        const size_t i = static_cast<size_t>(p);
        if (tray->pieces[i] || i >= shapes.size() || !shapes[i]) continue;
        Piece* piece = CreatePiece(*shapes[i]);
        if (!piece) continue;
        tray->AddPiece(piece, p);
        if (i < locks.size()) piece->SetLocked(locks[i]);
    }
}

void GameManager::PieceTaped(Piece* piece) {
    if (!piece || blockPieceInput_ || selectedPowerUp_ == PowerUp::Destroy) return;
    // A piece on the way already (another finger, the keys): the handle stays with it.
    if (selectedPiece) return;
    if (InputManager* input = InputManager::Instance) input->SetDragHandlerPosition(piece->transform()->position());
    TryPickPieceFromContainer(piece);
}

void GameManager::TryPickPieceFromContainer(Piece* piece) {
    if (!piece) return;
    // One piece at a time: another finger on the tray while one is dragged would take the first
    // piece's place as the dragged one and leave it out of the tray for good.
    if (selectedPiece) return;
    if (GameStats::Instance().gameState == GameState::Onboarding && selectedPowerUp_ == PowerUp::None) return;
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return;
    const engine::Ref<Piece> held(piece);
    const int slot = piece->ContainerIndex();
    selectedPiecePositionInPreview = slot;
    if (slot >= 0) tray->GetPiece(slot);
    if (!held) return;

    if (selectedPowerUp_ != PowerUp::None) {
        // Rotate and Swap work on tray pieces only; any other choice leaves the piece where it was.
        if (slot < 0) {
            Log::Warning("A power-up was used on a piece outside the tray", piece);
            return;
        }
        if (selectedPowerUp_ == PowerUp::Rotate)
            RotatePieceInTray(piece, slot);
        else if (selectedPowerUp_ == PowerUp::Swap)
            SwapPieceInTray(piece, slot);
        else
            tray->AddPiece(piece, slot);
        return;
    }
    selectedPiece = piece;
    const float size = grid ? grid->cellsSize : 1.0f;
    if (piece->animation) piece->animation->SetScale(Vector3(size, size, size), false);
    else piece->transform()->localScale(Vector3(size, size, size));
    piece->SetState(PieceState::Dragging);
    ::Haptics::Vibrate(engine::HapticType::Selection);
    SFX::Play("pick-piece");
}

nlohmann::json GameManager::ObservableSnapshot() const {
    nlohmann::json j;
    const GameStats& stats = GameStats::Instance();
    nlohmann::json rows = nlohmann::json::array();
    if (const GridCells* board = grid.Get()) {
        const BoardElements& elements = board->elements;
        for (int y = elements.Height() - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < elements.Width(); ++x) row += IsOccupied(elements(x, y)) ? '#' : '.';
            rows.push_back(row);
        }
    }
    j["board"] = rows;
    j["autoSnap"] = AutoSnapToGrid();
    // The same occupancy as flags in slot order (x + y * width), as the stored frame keeps it.
    nlohmann::json slots = nlohmann::json::array();
    if (const GridCells* board = grid.Get())
        for (const auto& cell : board->elements.occupiedPositions) slots.push_back(IsOccupied(cell));
    j["slots"] = slots;
    // Board blocks in the wobbling look of a clearing preview or of Destroy's choice.
    int highlighted = 0;
    if (const GridCells* board = grid.Get())
        for (const auto& ref : board->elements.occupiedPositions)
            if (const Cell* cell = ref.Get(); cell && IsOccupied(ref) && cell->animator &&
                                                cell->animator->lastActionPerformed == &Grainfall::CellAnimation::PlayHighlighted)
                ++highlighted;
    j["highlightedBlocks"] = highlighted;
    nlohmann::json tray = nlohmann::json::array();
    if (const PiecePreviewContainer* container = previewContainer.Get())
        for (const engine::Ref<Piece>& ref : container->pieces) {
            const Piece* piece = ref.Get();
            if (!piece) {
                tray.push_back(nullptr);
                continue;
            }
            nlohmann::json cells = nlohmann::json::array();
            for (const engine::Vector2Int& c : piece->scheme.cells) cells.push_back({c.x, c.y});
            tray.push_back({{"cells", cells}, {"locked", piece->locked}, {"unplayable", piece->unplayable}});
        }
    j["tray"] = tray;
    j["score"] = stats.currentScore;
    j["mode"] = std::string(ToString(stats.gameMode));
    j["state"] = std::string(ToString(stats.gameState));
    j["timedModeCounter"] = stats.timedModeCounter;
    j["dragging"] = static_cast<bool>(selectedPiece);
    j["undoFrames"] = gameStateFrames.size();
    j["bestScoreStandard"] = stats.bestScoreStandard;
    j["bestScoreTimed"] = stats.bestScoreTimed;
    j["chain"] = stats.squaresInComboCount;
    j["powerUps"] = stats.powerUps;
    j["newBestScore"] = newBestScore_;
    j["selectedPowerUp"] = std::string(ToString(selectedPowerUp_));
    const CanvasGroupTransition* screens = mainCanvasGroup.Get();
    const engine::CanvasGroup* shown = screens ? screens->Target() : nullptr;
    j["screen"] = shown ? nlohmann::json(shown->gameObject()->name) : nlohmann::json(nullptr);
    return j;
}
