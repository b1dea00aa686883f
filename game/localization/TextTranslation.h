#pragma once
// Sits beside a fixed interface text and replaces it, each time it is enabled, with the
// translation of its key; the design-time text stays when there is none.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"

namespace Grainfall {

class TranslationScriptableFile;

class TextTranslation : public engine::Component {
public:
    std::string id;
    engine::Ref<engine::Text> textComponent;

    // Editor-time: takes the text element beside it and the key of the English text most like it.
    void AssignKey(const TranslationScriptableFile* table);

protected:
    void OnEnable() override;
};

// Adds a TextTranslation with this key beside the text (the text's own words are the English
// design-time text) and returns it.
TextTranslation* AddTranslation(engine::Text* text, const std::string& key);

// 1 - edit distance / longer length, over UTF-16 units; 0 when either is empty, 1 when equal.
double CalculateSimilarity(const std::string& source, const std::string& target);
// Insertions, deletions and substitutions of UTF-16 units, case-sensitive; 0 when either is empty.
int ComputeLevenshteinDistance(const std::string& source, const std::string& target);

// The key whose "en" text (lowercased, trimmed) is most like `text` (lowercased, trimmed), when the
// best similarity is above 0.8; otherwise `currentKey`. Ties keep the earlier item.
std::string AssignKeyFor(const TranslationScriptableFile& table, const std::string& text,
                         const std::string& currentKey = "");

} // namespace Grainfall
