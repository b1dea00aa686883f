#pragma once
// A piece shape: its blocks as integer offsets from the piece origin (x right, y up, one unit per
// board cell) and the weight that sets how often it is dealt within its set.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Vector2Int.h"

class PieceScheme {
public:
    // No real piece reaches further from its origin than twice across the 9 by 9 board or has more
    // blocks than the board has slots: any shape outside these bounds comes from damaged data.
    static constexpr int MaxOffset = 16;
    static constexpr int MaxCells = 81;
    // Weights above this would let a set's float total overflow.
    static constexpr float MaxProbability = 1e6f;

    std::vector<engine::Vector2Int> cells;
    float probability = 1;

    PieceScheme() = default;
    PieceScheme(std::vector<engine::Vector2Int> cells_, float probability_ = 1)
        : cells(std::move(cells_)), probability(probability_) {}

    // Same cells in the same order; the weight goes back to 1, since a copy is a dealt piece,
    // no longer a member of a set.
    PieceScheme GetCopy() const;

    // A quarter turn about the origin, in place, keeping the order of the cells.
    void Rotate(bool clockwise);
    // steps quarter turns clockwise (negative: counter-clockwise).
    void Rotate(int steps);

    // Top row first, each row right to left.
    void Sort();
    static void Sort(PieceScheme& scheme) { scheme.Sort(); }

    // Same cells at the same positions; the weight is ignored. A null other is logged at debug
    // level and is never equal.
    bool Equals(const PieceScheme* other) const;
    friend bool operator==(const PieceScheme& a, const PieceScheme& b) { return a.cells == b.cells; }

    // {"cells": [{"x":..,"y":..}, ...], "probability": ..}
    nlohmann::ordered_json ToJson() const;
    // Missing members keep their defaults. False, with a reason, when a member has the wrong type
    // or a number does not fit its field (an offset outside int, a weight outside float).
    static bool FromJson(const nlohmann::ordered_json& j, PieceScheme& out, std::string* error = nullptr);

    // Why this cannot be the shape of a piece (no cells, more than MaxCells, an offset beyond
    // MaxOffset, a cell listed twice); empty when it can. Checked before any arithmetic on the
    // offsets.
    std::string ShapeProblem() const;
};
