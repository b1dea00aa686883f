#pragma once
// A weighted set of piece shapes and the weighted pick over any list of shapes.
#include <string>
#include <vector>

#include "engine/random/Random.h"
#include "game/board/PieceScheme.h"

class Pieces {
public:
    // Design order; it matters for the pick and for item access.
    std::vector<PieceScheme> schemes;

    // No range check.
    PieceScheme& operator[](int index) { return schemes[static_cast<size_t>(index)]; }
    const PieceScheme& operator[](int index) const { return schemes[static_cast<size_t>(index)]; }

    // The picked record is the set's own, not a copy: callers that change it take GetCopy first.
    // Each pick seeds its own generator from the monotonic millisecond clock, so picks within one
    // millisecond over the same list agree. Null, with an error logged, only for an empty list;
    // otherwise always a member of the list (the last one when the roulette finds none).
    const PieceScheme* PickUsingProbability() const { return PickUsingProbability(schemes); }
    static const PieceScheme* PickUsingProbability(const std::vector<PieceScheme>& list);
    static const PieceScheme* PickUsingProbability(const std::vector<PieceScheme>& list, engine::RandomGenerator& generator);
    // Over a list of borrowed shapes (a shrinking candidate list); returns one of its pointers.
    static const PieceScheme* PickUsingProbability(const std::vector<const PieceScheme*>& list);
    static const PieceScheme* PickUsingProbability(const std::vector<const PieceScheme*>& list,
                                                   engine::RandomGenerator& generator);
    // The index form of the pick: -1 only for an empty list.
    static int PickIndexUsingProbability(const std::vector<PieceScheme>& list, engine::RandomGenerator& generator);
    static int PickIndexUsingProbability(const std::vector<const PieceScheme*>& list, engine::RandomGenerator& generator);

    // probability[i] / total, in list order; not numbers when every weight is 0.
    static std::vector<double> Weights(const std::vector<PieceScheme>& list);
    static std::vector<double> Weights(const std::vector<const PieceScheme*>& list);

    // Roulette wheel: the first index whose running sum reaches the draw, or -1 when the draw is
    // above the sum of all weights.
    static int SelectFromRoulette(const std::vector<double>& weights, engine::RandomGenerator& generator);
    // The same wheel for a draw already made.
    static int SelectFromRoulette(const std::vector<double>& weights, double draw);

    // The generator one pick uses.
    static engine::RandomGenerator PickGenerator();

    // {"schemes": [...]}, the form the content files use.
    nlohmann::ordered_json ToJson() const;
    // Writes the set's stored form to the log, from which it is copied into a content file (the
    // engine has no clipboard to hand it to); returns the text.
    std::string GenerateJson() const;
};
