// Which pieces the player gets: the active piece set, new pieces, the first tray of a game and the
// refill after each placement (locked batches of three, or a piece that fits in the Relaxing mode).
#include <algorithm>
#include <string>

#include "engine/log/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/random/Random.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "game/core/GameManager.h"

namespace Log = engine::Log;
using engine::Vector3;

namespace {

// A weighted draw from a set, copied (the set is never changed) and turned 0 to 3 quarter turns.
std::optional<PieceScheme> DrawTurnedCopy(const Pieces& set) {
    const PieceScheme* picked = set.PickUsingProbability();
    if (!picked) return std::nullopt;
    PieceScheme copy = picked->GetCopy();
    copy.Rotate(engine::Random::Range(0, 4));
    return copy;
}

} // namespace

const Pieces& GameManager::PieceSchemes() const {
    static const Pieces none;
    if (pieceSchemes.empty()) {
        Log::Error("No piece sets are set on the game manager", this);
        return none;
    }
    int index = engine::Settings::GetInt(PREFS_AB_PIECES, 0);
    const int total = static_cast<int>(pieceSchemes.size());
    if (index < 0 || index >= total) {
        Log::Error("AB Pieces is outside of bounds: total schemes: " + std::to_string(total) +
                       ", AB index: " + std::to_string(index) + "using defalt index 0",
                   this);
        index = 0;
    }
    return pieceSchemes[static_cast<size_t>(index)];
}

Piece* GameManager::CreatePiece(std::optional<PieceScheme> scheme) {
    if (!scheme) {
        scheme = DrawTurnedCopy(PieceSchemes());
        if (!scheme) return nullptr;
    }
    Piece* piece = pieceTemplate.Instantiate(Vector3::zero(), engine::Quaternion::identity());
    if (!piece) {
        Log::Error("The game manager has no piece template", this);
        return nullptr;
    }
    piece->CreateFromScheme(*scheme);
    const float size = grid ? grid->cellsSize : 1.0f;
    piece->transform()->localScale(Vector3(size, size, size));
    return piece;
}

void GameManager::PopulatePiecesContainer() {
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return;
    for (int i = 0; i < tray->maxPieces(); ++i)
        if (Piece* piece = CreatePiece()) tray->AddPiece(piece);
}

bool GameManager::UpdatePiecesContainer() {
    PiecePreviewContainer* tray = previewContainer.Get();
    if (!tray) return false;
    if (tray->GetPiecesCount() >= tray->maxPieces()) {
        Log::Warning("The tray has no free slot for a new piece", this);
        return false;
    }
    GameStats& stats = GameStats::Instance();
    if (stats.gameMode == GameMode::Relaxing) return UpdatePiecesContainerRelaxing();

    std::optional<PieceScheme> shape;
    if (!stats.IsOnboardingComplete() && !onboardingPieces.schemes.empty()) shape = DrawTurnedCopy(onboardingPieces);
    Piece* piece = CreatePiece(std::move(shape));
    if (!piece) return false;
    piece->SetLocked(true);
    tray->AddPiece(piece);

    const bool anyUnlocked = std::any_of(tray->pieces.begin(), tray->pieces.end(), [](const engine::Ref<Piece>& p) {
        return p && !p->locked;
    });
    if (!anyUnlocked) tray->UnlockAllPieces();
    return true;
}

bool GameManager::UpdatePiecesContainerRelaxing() {
    const Pieces& set = PieceSchemes();
    std::vector<const PieceScheme*> candidates;
    candidates.reserve(set.schemes.size());
    for (const PieceScheme& s : set.schemes) candidates.push_back(&s);

    const Occupancy board = SnapshotOccupancy();
    // Each draw takes the first number of a generator seeded with the millisecond clock; within
    // one millisecond that is the same number, so it is drawn once per millisecond rather than
    // seeding a generator per candidate.
    int64_t drawnAt = -1;
    double draw = 0;
    while (!candidates.empty()) {
        const int64_t now = engine::Time::MonotonicMilliseconds();
        if (now != drawnAt) {
            engine::RandomGenerator generator(static_cast<std::uint32_t>(now));
            draw = generator.NextDouble();
            drawnAt = now;
        }
        const int index = Pieces::SelectFromRoulette(Pieces::Weights(candidates), draw);
        // A draw just above a sum that rounding left short of 1 takes the last.
        const PieceScheme* picked = candidates[index < 0 ? candidates.size() - 1 : static_cast<size_t>(index)];
        candidates.erase(std::find(candidates.begin(), candidates.end(), picked));

        // The four turns are made once; the scan picks the one a copy turned in place would be in.
        const Occupancy::Turns turns(*picked, board);
        const int fit = board.FirstFitInScan(turns);
        if (fit < 0) continue;

        if (Piece* piece = CreatePiece(turns.shape[static_cast<size_t>(fit)])) previewContainer->AddPiece(piece);
        return true;
    }
    Log::Error("Could not find any piece that could fit in the grid available positions", this);
    OnEndGame();
    return false;
}
