#include "game/board/Pieces.h"

#include <cstdint>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace {

const PieceScheme& At(const std::vector<PieceScheme>& list, size_t i) {
    return list[i];
}
const PieceScheme& At(const std::vector<const PieceScheme*>& list, size_t i) {
    return *list[i];
}

template <class List>
std::vector<double> WeightsOf(const List& list) {
    // The total is summed in single precision, the ratios in double.
    float total = 0;
    for (size_t i = 0; i < list.size(); ++i) total += At(list, i).probability;
    std::vector<double> weights;
    weights.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        weights.push_back(static_cast<double>(At(list, i).probability) / static_cast<double>(total));
    return weights;
}

template <class List>
int PickIndex(const List& list, engine::RandomGenerator& generator) {
    if (list.empty()) {
        engine::Log::Error("Pieces: cannot pick from an empty list of shapes");
        return -1;
    }
    const int index = Pieces::SelectFromRoulette(WeightsOf(list), generator);
    // A draw just above a sum that rounding left short of 1 lands here.
    return index < 0 ? static_cast<int>(list.size()) - 1 : index;
}

} // namespace

namespace {
// Counts the picks of this run, so that picks made in the same millisecond (the three of a new
// tray) still draw independently.
std::uint64_t g_picks = 0;

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
} // namespace

engine::RandomGenerator Pieces::PickGenerator() {
    // Still one generator per pick, from the millisecond counter, but mixed with the pick's number
    // and the engine's seed: a seeded run replays its pieces, another seed deals others.
    const std::uint64_t ms = static_cast<std::uint64_t>(engine::Time::MonotonicMilliseconds());
    const std::uint64_t seed = Mix(Mix(Mix(ms) ^ ++g_picks) ^ engine::Random::Seed());
    return engine::RandomGenerator(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
}

std::vector<double> Pieces::Weights(const std::vector<PieceScheme>& list) {
    return WeightsOf(list);
}
std::vector<double> Pieces::Weights(const std::vector<const PieceScheme*>& list) {
    return WeightsOf(list);
}

int Pieces::SelectFromRoulette(const std::vector<double>& weights, engine::RandomGenerator& generator) {
    return SelectFromRoulette(weights, generator.NextDouble());
}

int Pieces::SelectFromRoulette(const std::vector<double>& weights, double r) {
    double sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        if (r <= sum) return static_cast<int>(i);
    }
    return -1;
}

int Pieces::PickIndexUsingProbability(const std::vector<PieceScheme>& list, engine::RandomGenerator& generator) {
    return PickIndex(list, generator);
}
int Pieces::PickIndexUsingProbability(const std::vector<const PieceScheme*>& list, engine::RandomGenerator& generator) {
    return PickIndex(list, generator);
}

const PieceScheme* Pieces::PickUsingProbability(const std::vector<PieceScheme>& list, engine::RandomGenerator& generator) {
    const int index = PickIndex(list, generator);
    return index < 0 ? nullptr : &list[static_cast<size_t>(index)];
}
const PieceScheme* Pieces::PickUsingProbability(const std::vector<PieceScheme>& list) {
    engine::RandomGenerator generator = PickGenerator();
    return PickUsingProbability(list, generator);
}
const PieceScheme* Pieces::PickUsingProbability(const std::vector<const PieceScheme*>& list,
                                                engine::RandomGenerator& generator) {
    const int index = PickIndex(list, generator);
    return index < 0 ? nullptr : list[static_cast<size_t>(index)];
}
const PieceScheme* Pieces::PickUsingProbability(const std::vector<const PieceScheme*>& list) {
    engine::RandomGenerator generator = PickGenerator();
    return PickUsingProbability(list, generator);
}

nlohmann::ordered_json Pieces::ToJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PieceScheme& s : schemes) list.push_back(s.ToJson());
    return nlohmann::ordered_json{{"schemes", std::move(list)}};
}

std::string Pieces::GenerateJson() const {
    std::string text = ToJson().dump();
    engine::Log::Info("Copied to clipboard => \n" + text);
    return text;
}
