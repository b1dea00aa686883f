#pragma once
// The translation table: languages with their key/text pairs, built by the content tools and at
// start-up from two tab-separated files (the translations and the language codes).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/localization/TranslationManager.h"

namespace Grainfall {

struct KeyValueString {
    std::string key;
    std::string value;
    bool operator==(const KeyValueString&) const = default;
};

struct Language {
    Language() = default;
    explicit Language(std::string languageId) : id(std::move(languageId)) {}

    std::string id;
    LanguageFont font;
    std::vector<KeyValueString> items; // file order; a repeated key is kept, the first one wins
};

class TranslationScriptableFile {
public:
    static constexpr char LINE_SEPARATOR = '\n';
    static constexpr char COLUMN_SEPARATOR = '\t';
    static constexpr const char* LOG_PREFIX = "LANGUAGE - ";
    static constexpr const char* NOT_FOUND_PREFIX = "NOT FOUND - ";

    // The two source texts; an absent one is as if the file were missing.
    std::optional<std::string> translationFile;
    std::optional<std::string> languageCodes;
    std::vector<Language> languages;

    // The translations file as a fresh list of languages (header columns 1..N, then one key a line).
    std::vector<Language> LoadFromFile() const;
    // The language-code file: one entry a line with the header name as key and the code as value.
    std::vector<KeyValueString> LoadCodes() const;
    // Renames each language to its code, or to "NOT FOUND - " + its name; fonts are dropped.
    static void SetLanguageCode(std::vector<Language>& languages, const std::vector<KeyValueString>& codes);
    // Rebuilds the whole table from the two texts.
    void Load();
    // Appends keys the table lacks, per language, from a fresh build; never changes what is there.
    void AddNew();

    const Language* Find(const std::string& languageId) const;

    // The check the app makes of both texts at start-up: valid UTF-8, a code for every language of
    // the header, English first, and on every entry line exactly one text per language. False at the
    // first fault, which *error names as "file:line: what".
    // Without the code file (nullopt) the codes and English are not checked.
    static bool Check(std::string_view translations, std::optional<std::string_view> codes, const std::string& translationsName,
                      const std::string& codesName, std::string* error = nullptr);

    // Reads both texts from files (a missing one stays absent, with a warning) and loads the table.
    // False when the translations file could not be read.
    bool LoadFiles(const std::string& translationsPath, const std::string& codesPath);
};

// The table shipped in content/translations/ (translations.tsv and language-codes.tsv). A file that
// cannot be read is warned about; without the translations the table has no languages.
std::shared_ptr<TranslationScriptableFile> LoadShippedTranslations();
// Check() on the shipped files that are there; one that is there but cannot be read fails too.
bool CheckShippedTranslations(std::string& error);

// Text helpers shared by the parser and the key assignment.
std::string ToLowerText(const std::string& text); // ASCII, Latin-1 and Cyrillic letters
std::string TrimText(const std::string& text);    // surrounding white space

} // namespace Grainfall
