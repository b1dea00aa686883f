#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/log/Log.h"
#include "game/board/Pieces.h"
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
        void (*turn)(PieceScheme&);
        Cells before, after;
    };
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

    const PieceScheme longer = Shape({{1, 0}, {0, 0}, {0, 1}});
    EXPECT_FALSE(a.Equals(&longer));
    EXPECT_FALSE(longer.Equals(&a));

    LogCapture cap;
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "NULL or not type"));
}

TEST(PieceSchemeTest, StoredFormReadsBack) {
    const PieceScheme s = Shape({{0, 0}, {-1, 2}}, 0.1f);
    EXPECT_EQ(s.ToJson().dump(), R"({"cells":[{"x":0,"y":0},{"x":-1,"y":2}],"probability":0.1})");
    PieceScheme back;
    ASSERT_TRUE(PieceScheme::FromJson(s.ToJson(), back));
    EXPECT_EQ(back.cells, s.cells);
    EXPECT_EQ(back.probability, 0.1f);

    for (const char* bad : {R"({"cells": {}})", R"({"cells": [{"x": 1.5}]})", R"({"cells": [3]})",
                            R"({"probability": "often"})", "[]"}) {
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
    const std::pair<double, int> draws[] = {{0.0, 0}, {0.25, 0}, {0.3, 1}, {0.5, 1}, {0.6, 2}, {0.999999, 2}, {1.0, 2}};
    for (const auto& [r, index] : draws) EXPECT_EQ(Pieces::SelectFromRoulette(w, r), index) << r;
    EXPECT_EQ(Pieces::SelectFromRoulette({0.2, 0.3}, 0.9), -1);
    EXPECT_EQ(Pieces::SelectFromRoulette({}, 0.0), -1);
}

TEST(RouletteTest, AllZeroWeightsGiveNoIndexButThePickStaysInTheList) {
    const std::vector<PieceScheme> list = {Shape({{0, 0}}, 0), Shape({{1, 0}}, 0)};
    const std::vector<double> w = Pieces::Weights(list);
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
        const auto index = s - set.schemes.data();
        ASSERT_TRUE(index >= 0 && index < static_cast<long>(set.schemes.size()));
        ++counts[static_cast<size_t>(index)];
    }
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR(counts[i] / static_cast<double>(picks), set.schemes[i].probability / total, 0.01) << i;
}

TEST(RouletteTest, PickOverBorrowedShapesReturnsOneOfThem) {
    const std::vector<PieceScheme> all = {Shape({{0, 0}}, 1), Shape({{1, 0}}, 1), Shape({{2, 0}}, 1)};
    const std::vector<const PieceScheme*> candidates = {&all[2], &all[0]};
    engine::RandomGenerator generator(3);
    std::set<const PieceScheme*> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Pieces::PickUsingProbability(candidates, generator));
    EXPECT_EQ(seen, (std::set<const PieceScheme*>{&all[0], &all[2]}));
}

class PickClockTest : public EngineTest {};

TEST_F(PickClockTest, PicksInOneMillisecondAgreeAndLaterOnesVary) {
    Pieces set;
    for (int i = 0; i < 10; ++i) set.schemes.push_back(Shape({{i, 0}}, 1));
    const PieceScheme* first = set.PickUsingProbability();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(set.PickUsingProbability(), first);

    std::set<const PieceScheme*> seen;
    for (int frame = 0; frame < 40; ++frame) {
        Frames(1);
        seen.insert(set.PickUsingProbability());
    }
    EXPECT_GT(seen.size(), 3u);
}

TEST(PiecesTest, GenerateJsonLogsTheStoredSet) {
    Pieces set;
    set.schemes = {Shape({{0, 0}}, 2), Shape({{0, 0}, {0, 1}})};
    LogCapture cap;
    const std::string text = set.GenerateJson();
    EXPECT_EQ(text, R"({"schemes":[{"cells":[{"x":0,"y":0}],"probability":2.0},)"
                    R"({"cells":[{"x":0,"y":0},{"x":0,"y":1}],"probability":1.0}]})");
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Copied to clipboard => \n" + text));
}

} // namespace
