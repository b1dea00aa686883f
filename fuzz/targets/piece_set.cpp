// A piece set file: whatever it holds, a set the loader accepts has only real shapes with weights
// the pick can use, and its shapes read back as written.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/random/Random.h"
#include "game/board/Pieces.h"
#include "game/content/PieceContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    Pieces set;
    std::string error;
    if (!Grainfall::PieceContentLoader::ParseSet(AsText(data, size), "set.json", set, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!set.schemes.empty());
    for (const PieceScheme& shape : set.schemes) {
        FUZZ_CHECK(shape.ShapeProblem().empty());
        FUZZ_CHECK(shape.probability > 0 && shape.probability <= PieceScheme::MaxProbability);
        PieceScheme back;
        FUZZ_CHECK(PieceScheme::FromJson(shape.ToJson(), back));
        FUZZ_CHECK(back == shape && back.probability == shape.probability);
        PieceScheme turned = shape.GetCopy();
        turned.Rotate(3);
        turned.Sort();
        FUZZ_CHECK(turned.ShapeProblem().empty());
    }
    engine::RandomGenerator generator(static_cast<uint32_t>(size));
    const int index = Pieces::PickIndexUsingProbability(set.schemes, generator);
    FUZZ_CHECK(index >= 0 && index < static_cast<int>(set.schemes.size()));
    return 0;
}
