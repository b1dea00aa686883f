#pragma once
// The translated texts: one table of languages (code, optional font, key/text pairs in file
// order), the language chosen once from the device locale, and lookups by key.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace Grainfall {

// A language's own font: the face files its texts need. Empty means the game's default faces.
struct LanguageFont {
    std::string regularPath;
    std::string boldPath;
    bool empty() const { return regularPath.empty(); }
};

class TranslationManager : public engine::Component {
public:
    static TranslationManager* instance;

    // Chosen language's text for a key (first pair with that exact key). False, with a warning,
    // when there is no live manager or no such key; result and font are then empty.
    static bool GetText(const std::string& id, std::string& result, LanguageFont& font);
    // The text of `language` (a table id; "" or an unknown id: the chosen one); "" when missing.
    static std::string GetText(const std::string& id, LanguageFont& font, const std::string& language);

    // For texts built in code: the translation, or `fallback` when there is none (the lookup's
    // warning is still logged).
    static std::string TextOr(const std::string& id, const std::string& fallback);
};

} // namespace Grainfall
