#pragma once
// The translated texts: one table of languages (code, optional font, key/text pairs in file
// order), the language chosen once from the device locale, and lookups by key.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"

namespace Grainfall {

class TranslationScriptableFile;
struct Language;

// A language's own font: the face files its texts need. Empty means the game's default faces.
struct LanguageFont {
    std::string regularPath;
    std::string boldPath;
    bool empty() const { return regularPath.empty(); }
    bool operator==(const LanguageFont&) const = default;
};

class TranslationManager : public engine::Component {
public:
    static TranslationManager* instance;

    // The table, set at design time (shared: it is read-only while the game runs).
    std::shared_ptr<const TranslationScriptableFile> translationFile;
    int languageIndex = 0;

    // Chosen language's text for a key (first pair with that exact key). False, with a warning,
    // when there is no live manager or no such key; result and font are then empty.
    static bool GetText(const std::string& id, std::string& result, LanguageFont& font);
    // The text of `language` (a table id; "" or an unknown id: the chosen one); "" when missing.
    static std::string GetText(const std::string& id, LanguageFont& font, const std::string& language);

    // For texts built in code: the translation, or `fallback` when there is none (the lookup's
    // warning is still logged).
    static std::string TextOr(const std::string& id, const std::string& fallback);

    // The chosen language's id ("" without a table or languages).
    std::string LanguageId() const;
    // The locale as the table spells languages: "pt_BR" is "pt-br".
    static std::string SystemLanguage();
    // The text of a key in `language` (as the second GetText picks it), without any warning;
    // null when missing.
    const std::string* Find(const std::string& id, const std::string& language = "") const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    const Language* ChosenLanguage() const;
    void ChooseLanguage();
    void BuildIndex() const;
    const std::unordered_map<std::string, size_t>& IndexOf(size_t position) const;
    // Position of the first pair of each key, per language, so a lookup does not walk the list.
    mutable std::vector<std::unordered_map<std::string, size_t>> index_;
};

} // namespace Grainfall
