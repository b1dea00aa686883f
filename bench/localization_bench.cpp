// Text lookups by key: a table of 500 keys in 6 languages, looked up in the chosen language, in a
// named one, and for a key that is missing (which logs its warning).
// Run: grainfall_bench --benchmark_filter=Localization --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"

using namespace Grainfall;

namespace {

constexpr int kKeys = 500;
const char* const kLanguages[] = {"en", "es", "pt-br", "fr", "de", "ru"};

// The trailing index keeps every key distinct while the prefix cycles through 12 screens: 14 gives
// "screen-2-text-14".
std::string KeyName(int i) { return "screen-" + std::to_string(i % 12) + "-text-" + std::to_string(i); }

// The file the content tools read, so the table is built the way the game builds it.
std::shared_ptr<TranslationScriptableFile> MakeTable() {
    // Both texts are tab-separated. The header row of translations starts with "key" and gains one
    // column per language; codes gets one row per language, whose last field repeats that column's
    // title, such as "en name".
    std::string translations = "key", codes;
    for (const char* code : kLanguages) {
        translations += std::string("\t") + code + " name";
        codes += std::string("x\t") + code + "\t" + code + " name\n";
    }
    translations += "\n";
    for (int i = 0; i < kKeys; ++i) {
        translations += KeyName(i);
        // Texts go in the order of kLanguages, as the header's columns did, so each lands under
        // its own language.
        for (const char* code : kLanguages) translations += std::string("\tA text of some length in ") + code + " #" + std::to_string(i);
        translations += "\n";
    }
    auto table = std::make_shared<TranslationScriptableFile>();
    table->translationFile = translations;
    table->languageCodes = codes;
    table->Load();
    return table;
}

// Keeps a scene with one TranslationManager alive while a benchmark runs. The destructor resets
// the scene, so the next benchmark does not inherit the manager.
struct Manager {
    Manager() {
        engine::SceneManager::Reset();
        // Set before the manager is created; the last argument replaces a value already in the
        // environment.
        setenv("GRAINFALL_LOCALE", "de_DE", 1);
        // The scope lasts until the constructor returns, so the table is assigned while it is
        // still open.
        engine::ConstructionScope scope;
        auto* manager = engine::GameObject::Create("Translation Manager")->AddComponent<TranslationManager>();
        manager->translationFile = MakeTable();
    }
    ~Manager() { engine::SceneManager::Reset(); }
};

std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    // 197 and 500 share no factor, so each key comes up exactly once: 0, 197, 394, 91 and so on.
    for (int i = 0; i < kKeys; ++i) keys.push_back(KeyName((i * 197) % kKeys)); // spread over the table
    return keys;
}

void BM_LocalizationGetText(benchmark::State& state) {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    Manager manager;
    const std::vector<std::string> keys = Keys();
    std::string text;
    LanguageFont font;
    size_t i = 0;
    for (auto _ : state) {
        // text and font are declared outside the loop, so the string can reuse its buffer between
        // lookups.
        benchmark::DoNotOptimize(TranslationManager::GetText(keys[i], text, font));
        benchmark::DoNotOptimize(text.data());
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_LocalizationGetText);

void BM_LocalizationGetTextInLanguage(benchmark::State& state) {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    Manager manager;
    const std::vector<std::string> keys = Keys();
    LanguageFont font;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranslationManager::GetText(keys[i], font, "ru"));
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_LocalizationGetTextInLanguage);

// Raising the console level to Error keeps the printing of each miss's warning out of the measured
// time.
void BM_LocalizationTextOrMissing(benchmark::State& state) {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    Manager manager;
    for (auto _ : state) benchmark::DoNotOptimize(TranslationManager::TextOr("no-such-key", "fallback"));
}
BENCHMARK(BM_LocalizationTextOrMissing);

} // namespace
