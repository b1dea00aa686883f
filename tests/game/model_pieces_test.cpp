/*
 * Covers shapes made of cell offsets and the weighted draw that picks one of them. Weights turns
 * each shape's probability into its share of the total, SelectFromRoulette turns a number from 0
 * to 1 into the index whose running total reaches it, and PickUsingProbability returns a pointer
 * into the caller's list. Draws with an explicit generator repeat exactly, while those without one
 * follow the engine's seed and clock and so run under the engine fixture. Equality compares cells
 * in order, so shapes must be sorted first when their order should not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <set>
#include <vector>

#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "game/board/Pieces.h"
#include "game/scenes/GameScene.h"
#include "support/EngineFixture.h"

using engine::LogCapture;
using engine::LogLevel;
using engine::Vector2Int;
using Cells = std::vector<Vector2Int>;

namespace {

PieceScheme Shape(Cells cells, float probability = 1) {
    return PieceScheme(std::move(cells), probability);
}

TEST(PieceSchemeTest, QuarterTurnsMapOffsetsExactly) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*turn)(PieceScheme&);
        Cells before, after;
    };
    // A clockwise turn maps (x, y) to (y, -x), so (2, 1) becomes (1, -2); the other way gives (-y,
    // x), which is (-1, 2). The bool and int forms differ: Rotate(false) turns counter-clockwise,
    // Rotate(0) does nothing. An int counts clockwise steps modulo four, so -1 equals 3 and 4001
    // equals 1.
    const Case cases[] = {
        {"clockwise", [](PieceScheme& s) { s.Rotate(true); }, {{1, 0}, {2, 1}}, {{0, -1}, {1, -2}}},
        {"counter-clockwise", [](PieceScheme& s) { s.Rotate(false); }, {{1, 0}, {2, 1}}, {{0, 1}, {-1, 2}}},
        {"steps 1", [](PieceScheme& s) { s.Rotate(1); }, {{1, 0}, {2, 1}}, {{0, -1}, {1, -2}}},
        {"steps 2", [](PieceScheme& s) { s.Rotate(2); }, {{2, 1}, {0, 3}}, {{-2, -1}, {0, -3}}},
        {"steps 3", [](PieceScheme& s) { s.Rotate(3); }, {{1, 0}, {2, 1}}, {{0, 1}, {-1, 2}}},
        {"steps -1", [](PieceScheme& s) { s.Rotate(-1); }, {{1, 0}, {2, 1}}, {{0, 1}, {-1, 2}}},
        {"steps 0", [](PieceScheme& s) { s.Rotate(0); }, {{3, -4}}, {{3, -4}}},
        {"steps 4", [](PieceScheme& s) { s.Rotate(4); }, {{3, -4}, {1, 2}}, {{3, -4}, {1, 2}}},
        {"steps 4001", [](PieceScheme& s) { s.Rotate(4001); }, {{4, 1}}, {{1, -4}}},
        {"four clockwise turns", [](PieceScheme& s) { for (int i = 0; i < 4; ++i) s.Rotate(true); },
         {{1, 0}, {-2, 3}, {0, 0}}, {{1, 0}, {-2, 3}, {0, 0}}},
        {"single block, clockwise", [](PieceScheme& s) { s.Rotate(true); }, {{0, 0}}, {{0, 0}}},
        {"single block, steps 3", [](PieceScheme& s) { s.Rotate(3); }, {{0, 0}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        // A weight of 2 instead of the helper's default 1 reveals a turn that resets it.
        PieceScheme s = Shape(c.before, 2);
        c.turn(s);
        EXPECT_EQ(s.cells, c.after) << c.what << " (the order of the cells is kept)";
        EXPECT_EQ(s.probability, 2.0f) << c.what;
    }
}

TEST(PieceSchemeTest, CopyOwnsItsCellsAndResetsTheWeight) {
    PieceScheme source = Shape({{0, 0}, {1, 0}}, 5);
    PieceScheme copy = source.GetCopy();
    EXPECT_EQ(copy.cells, source.cells);
    EXPECT_EQ(copy.probability, 1.0f);
    // Changing one cell and then turning the copy tests both an element write and a rewrite of the
    // whole list against the source.
    copy.cells[1] = Vector2Int(0, 1);
    copy.Rotate(true);
    EXPECT_EQ(source.cells, (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(source.probability, 5.0f);
}

TEST(PieceSchemeTest, SortPutsTopRowFirstRightToLeft) {
    PieceScheme s = Shape({{0, 0}, {1, 0}, {0, 1}});
    s.Sort();
    EXPECT_EQ(s.cells, (Cells{{0, 1}, {1, 0}, {0, 0}}));
    PieceScheme t = Shape({{-1, -1}, {2, 0}, {0, 2}, {-3, 0}, {1, 2}});
    PieceScheme::Sort(t);
    // Higher y comes first, and within a row higher x: (1, 2) before (0, 2), then (2, 0) before
    // (-3, 0), then (-1, -1).
    EXPECT_EQ(t.cells, (Cells{{1, 2}, {0, 2}, {2, 0}, {-3, 0}, {-1, -1}}));
}

TEST(PieceSchemeTest, EqualityIsOrderSensitiveAndIgnoresTheWeight) {
    PieceScheme a = Shape({{0, 0}, {1, 0}}, 3);
    PieceScheme b = Shape({{1, 0}, {0, 0}}, 7);
    EXPECT_FALSE(a.Equals(&b));
    a.Sort();
    b.Sort();
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_TRUE(a == b);

    // The longer shape begins with exactly the two cells of the sorted a, so a comparison that
    // stops at the shorter length would call them equal. Both directions are asked for that
    // reason.
    const PieceScheme longer = Shape({{1, 0}, {0, 0}, {0, 1}});
    EXPECT_FALSE(a.Equals(&longer));
    EXPECT_FALSE(longer.Equals(&a));

    LogCapture cap;
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "NULL or not type"));
}

TEST(PieceSchemeTest, StoredFormReadsBack) {
    const PieceScheme s = Shape({{0, 0}, {-1, 2}}, 0.1f);
    // The float weight is written as 0.1, not as the longer digits it would show when widened to
    // double, and it reads back to the same float.
    EXPECT_EQ(s.ToJson().dump(), R"({"cells":[{"x":0,"y":0},{"x":-1,"y":2}],"probability":0.1})");
    PieceScheme back;
    ASSERT_TRUE(PieceScheme::FromJson(s.ToJson(), back));
    EXPECT_EQ(back.cells, s.cells);
    EXPECT_EQ(back.probability, 0.1f);

    for (const char* bad : {R"({"cells": {}})", R"({"cells": [{"x": 1.5}]})", R"({"cells": [3]})",
                            R"({"probability": "often"})", "[]"}) {
        // The target starts as a full shape, so a failed read that had already replaced the cells
        // would show. A failure must also fill in the error text.
        PieceScheme untouched = s;
        std::string error;
        EXPECT_FALSE(PieceScheme::FromJson(nlohmann::ordered_json::parse(bad), untouched, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(untouched.cells, s.cells) << bad;
    }
}

TEST(RouletteTest, WeightsAreShareOfTheTotalAndDrawsPickTheReachedIndex) {
    const std::vector<PieceScheme> list = {Shape({{0, 0}}, 1), Shape({{0, 0}}, 1), Shape({{0, 0}}, 2)};
    const std::vector<double> w = Pieces::Weights(list);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_DOUBLE_EQ(w[0], 0.25);
    EXPECT_DOUBLE_EQ(w[1], 0.25);
    EXPECT_DOUBLE_EQ(w[2], 0.5);
    // The running totals are 0.25, 0.5 and 1.0, and the first one not below the draw wins. A draw
    // equal to a total belongs to that entry: 0.25 gives index 0, 0.3 gives index 1.
    const std::pair<double, int> draws[] = {{0.0, 0}, {0.25, 0}, {0.3, 1}, {0.5, 1}, {0.6, 2}, {0.999999, 2}, {1.0, 2}};
    for (const auto& [r, index] : draws) EXPECT_EQ(Pieces::SelectFromRoulette(w, r), index) << r;
    // These shares add up to 0.5, so a draw of 0.9 reaches none of them.
    EXPECT_EQ(Pieces::SelectFromRoulette({0.2, 0.3}, 0.9), -1);
    EXPECT_EQ(Pieces::SelectFromRoulette({}, 0.0), -1);
}

TEST(RouletteTest, AllZeroWeightsGiveNoIndexButThePickStaysInTheList) {
    const std::vector<PieceScheme> list = {Shape({{0, 0}}, 0), Shape({{1, 0}}, 0)};
    const std::vector<double> w = Pieces::Weights(list);
    // Every share is 0 / 0, which is NaN, and comparisons with NaN are false, so no index is
    // reached. The pick by pointer still has to return a shape and takes the last one.
    EXPECT_TRUE(std::isnan(w[0]));
    engine::RandomGenerator generator(7);
    EXPECT_EQ(Pieces::SelectFromRoulette(w, generator), -1);
    EXPECT_EQ(Pieces::PickUsingProbability(list, generator), &list.back());
}

TEST(RouletteTest, EmptyListIsRefused) {
    LogCapture cap;
    engine::RandomGenerator generator(1);
    EXPECT_EQ(Pieces::PickUsingProbability(std::vector<PieceScheme>{}, generator), nullptr);
    EXPECT_EQ(Pieces::PickIndexUsingProbability(std::vector<PieceScheme>{}, generator), -1);
    EXPECT_EQ(Pieces{}.PickUsingProbability(), nullptr);
    EXPECT_EQ(Pieces::PickUsingProbability(std::vector<const PieceScheme*>{}), nullptr);
    // Each of the four refused calls logs exactly one error, whichever form of the list it was
    // given.
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 4);
}

TEST(RouletteTest, PicksFollowTheWeightsAndAreAlwaysMembers) {
    Pieces set;
    set.schemes = {Shape({{0, 0}}, 8), Shape({{0, 0}, {1, 0}}, 4), Shape({{0, 0}, {0, 1}}, 3), Shape({{0, 0}}, 0.5f)};
    const double total = 15.5;
    engine::RandomGenerator generator(20240314);
    std::vector<int> counts(set.schemes.size(), 0);
    const int picks = 60000;
    for (int i = 0; i < picks; ++i) {
        const PieceScheme* s = Pieces::PickUsingProbability(set.schemes, generator);
        ASSERT_NE(s, nullptr);
        // The subtraction is valid only because the pick points into set.schemes itself. Returning
        // a copy, or changing the vector between picks, would break it.
        const auto index = s - set.schemes.data();
        ASSERT_TRUE(index >= 0 && index < static_cast<long>(set.schemes.size()));
        ++counts[static_cast<size_t>(index)];
    }
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR(counts[i] / static_cast<double>(picks), set.schemes[i].probability / total, 0.01) << i;
}

TEST(RouletteTest, PickOverBorrowedShapesReturnsOneOfThem) {
    const std::vector<PieceScheme> all = {Shape({{0, 0}}, 1), Shape({{1, 0}}, 1), Shape({{2, 0}}, 1)};
    // The candidates leave out all[1] and reverse the order, so the result must point at the
    // borrowed shapes and not index into the full list.
    const std::vector<const PieceScheme*> candidates = {&all[2], &all[0]};
    engine::RandomGenerator generator(3);
    std::set<const PieceScheme*> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Pieces::PickUsingProbability(candidates, generator));
    EXPECT_EQ(seen, (std::set<const PieceScheme*>{&all[0], &all[2]}));
}

class PickClockTest : public EngineTest {};

TEST_F(PickClockTest, PicksInOneMillisecondAreIndependentAndThreeAlikeComeAsOftenAsTheWeightsSay) {
    // The shipped set, as a new tray deals it: three picks in the same millisecond, each launch
    // with its own engine seed.
    std::string error;
    // The content has to load before its piece set is read, hence the assertion that ends the test
    // on failure.
    ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    const Pieces& set = Grainfall::GameContent().pieceSchemes.at(0);
    const std::vector<double> weights = Pieces::Weights(set.schemes);
    double threeAlikeExpected = 0;
    // Three independent picks all give shape i with probability w cubed, summed over the shapes.
    // Weights of 0.25, 0.25 and 0.5 would give 0.156.
    for (double w : weights) threeAlikeExpected += w * w * w;

    constexpr int kTrays = 20000;
    int threeAlike = 0;
    std::vector<int> firstPicks(set.schemes.size(), 0);
    for (int tray = 0; tray < kTrays; ++tray) {
        // Each tray gets its own seed, and no frame is run between its three picks, so they cannot
        // rely on the clock moving to differ.
        engine::Random::InitState(static_cast<std::uint32_t>(tray));
        const PieceScheme* a = set.PickUsingProbability();
        const PieceScheme* b = set.PickUsingProbability();
        const PieceScheme* c = set.PickUsingProbability();
        ASSERT_TRUE(a && b && c);
        if (a == b && b == c) ++threeAlike;
        ++firstPicks[static_cast<size_t>(a - set.schemes.data())];
    }
    const double seen = static_cast<double>(threeAlike) / kTrays;
    // Four standard deviations of a binomial count.
    const double sigma = std::sqrt(threeAlikeExpected * (1 - threeAlikeExpected) / kTrays);
    EXPECT_NEAR(seen, threeAlikeExpected, 4 * sigma + 1e-4) << threeAlike << " trays of three alike";
    for (size_t i = 0; i < weights.size(); ++i) {
        const double share = static_cast<double>(firstPicks[i]) / kTrays;
        // The first pick across all seeds must also follow the weights, or neighbouring seeds
        // would favour certain shapes.
        EXPECT_NEAR(share, weights[i], 4 * std::sqrt(weights[i] * (1 - weights[i]) / kTrays) + 1e-4) << "shape " << i;
    }
}

TEST_F(PickClockTest, PicksFollowTheEngineSeedAndTheClock) {
    Pieces set;
    // The list is complete before the first pick, since a later push_back could move the shapes
    // and leave the collected pointers dangling.
    for (int i = 0; i < 10; ++i) set.schemes.push_back(Shape({{i, 0}}, 1));
    std::set<const PieceScheme*> seen;
    for (int frame = 0; frame < 40; ++frame) {
        Frames(1);
        seen.insert(set.PickUsingProbability());
    }
    // Ten equal shapes and 40 picks, each after one more frame; a draw that stayed the same from
    // frame to frame would leave a single entry.
    EXPECT_GT(seen.size(), 3u);
}

TEST(PiecesTest, GenerateJsonLogsTheStoredSet) {
    Pieces set;
    set.schemes = {Shape({{0, 0}}, 2), Shape({{0, 0}, {0, 1}})};
    LogCapture cap;
    const std::string text = set.GenerateJson();
    // Whole weights keep their decimal point, 2.0 and 1.0, and the returned text is the same text
    // that is logged.
    EXPECT_EQ(text, R"({"schemes":[{"cells":[{"x":0,"y":0}],"probability":2.0},)"
                    R"({"cells":[{"x":0,"y":0},{"x":0,"y":1}],"probability":1.0}]})");
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Copied to clipboard => \n" + text));
}

} // namespace
