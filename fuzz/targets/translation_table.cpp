// The translations file and the language codes (the input holds both, split at its first NUL):
// the start-up check and the table built from them never fail unsafely, and a pair the check
// passes gives every language a text for every key.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "game/localization/TranslationTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    const std::string_view input = AsText(data, size);
    const size_t split = input.find('\0');
    const std::string_view translations = input.substr(0, split);
    const std::optional<std::string_view> codes =
        split == std::string_view::npos ? std::nullopt : std::optional(input.substr(split + 1));

    std::string error;
    const bool passes = Grainfall::TranslationScriptableFile::Check(translations, codes, "t.tsv", "c.tsv", &error);
    FUZZ_CHECK(passes == error.empty());

    Grainfall::TranslationScriptableFile table;
    table.translationFile = std::string(translations);
    if (codes) table.languageCodes = std::string(*codes);
    table.Load();
    table.AddNew();
    if (passes) {
        FUZZ_CHECK(!table.languages.empty());
        for (const Grainfall::Language& language : table.languages)
            FUZZ_CHECK(language.items.size() == table.languages.front().items.size());
    }
    for (const Grainfall::Language& language : table.languages) {
        Grainfall::ToLowerText(language.id);
        for (const auto& item : language.items) Grainfall::TrimText(item.value);
    }
    return 0;
}
