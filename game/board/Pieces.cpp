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

engine::RandomGenerator Pieces::PickGenerator() {
    return engine::RandomGenerator(static_cast<std::uint32_t>(engine::Time::MonotonicMilliseconds()));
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
