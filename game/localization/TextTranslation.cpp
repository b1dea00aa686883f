/*
 * Puts translated text into UI text elements when they are enabled, and helps find the key for a
 * text that has none. At run time OnEnable asks TranslationManager for the text and font of its
 * id. AssignKey works the other way: it compares the element's text with the English table by edit
 * distance and takes the key of the closest match. AddTranslation attaches the component from
 * code.
 */
#include "game/localization/TextTranslation.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/Font.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"

namespace Grainfall {

namespace {

// Similarity counts the units the texts are measured in on the phones: UTF-16.
std::u16string ToUtf16(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    for (uint32_t c : engine::DecodeUtf8(text)) {
        if (c >= 0x10000) {
            // Characters above 0xFFFF become two units: 0x1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00. Such a character thus counts as two in the distance.
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

// Counts the fewest insertions, deletions and replacements between the texts, keeping just two
// rows of the table. "cat" to "cut" gives 1. If either text is empty the result is 0, so
// Similarity handles that case itself first.
int Distance(const std::u16string& source, const std::u16string& target) {
    if (source.empty() || target.empty()) return 0;
    const size_t m = target.size();
    std::vector<int> previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
    for (size_t i = 1; i <= source.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int cost = source[i - 1] == target[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        std::swap(previous, current);
    }
    // The last swap moved the finished row into previous.
    return previous[m];
}

double Similarity(const std::u16string& source, const std::u16string& target) {
    if (source.empty() || target.empty()) return 0;
    if (source == target) return 1;
    const double longest = static_cast<double>(std::max(source.size(), target.size()));
    // Scaled by the longer text: "setting" against "settings" is 1 - 1/8 = 0.875.
    return 1.0 - static_cast<double>(Distance(source, target)) / longest;
}

// The engine draws every text with one pair of faces, so a language's own font replaces them for
// the whole interface; the language is fixed for the run, so nothing else wants the old ones.
void ApplyFont(const LanguageFont& font) {
    engine::Font* current = engine::Font::Get(engine::Font::Style::Regular);
    if (current && current->path() == font.regularPath) return;
    engine::Font::SetFiles(font.regularPath, font.boldPath.empty() ? font.regularPath : font.boldPath);
}

} // namespace

int ComputeLevenshteinDistance(const std::string& source, const std::string& target) {
    return Distance(ToUtf16(source), ToUtf16(target));
}

double CalculateSimilarity(const std::string& source, const std::string& target) {
    return Similarity(ToUtf16(source), ToUtf16(target));
}

std::string AssignKeyFor(const TranslationScriptableFile& table, const std::string& text, const std::string& currentKey) {
    const Language* english = table.Find("en");
    if (!english) return currentKey;
    // Case and outer spaces are removed on both sides, so they don't lower the score.
    const std::u16string target = ToUtf16(TrimText(ToLowerText(text)));
    double best = 0;
    std::string bestKey;
    for (const KeyValueString& item : english->items) {
        const double score = Similarity(ToUtf16(TrimText(ToLowerText(item.value))), target);
        // Strictly greater, so the first of several equal matches wins.
        if (score > best) {
            best = score;
            bestKey = item.key;
        }
    }
    // The match must exceed 0.8. One edit in eight units passes with 0.875; one edit in five does
    // not, and the current key stays.
    return best > 0.8 ? bestKey : currentKey;
}

void TextTranslation::AssignKey(const TranslationScriptableFile* table) {
    // Stored before the table is checked, so the element is linked even when no key can be
    // assigned.
    textComponent = gameObject()->GetComponent<engine::Text>();
    if (!table || !textComponent) return;
    id = AssignKeyFor(*table, textComponent->text, id);
}

void TextTranslation::OnEnable() {
    std::string text;
    LanguageFont font;
    if (!TranslationManager::GetText(id, text, font)) {
        engine::Log::Warning("Failed to get text", gameObject());
        return;
    }
    engine::Text* element = textComponent.Get();
    if (!element) {
        engine::Log::Warning("Missing text element for \"" + id + "\"", gameObject());
        return;
    }
    element->text = text;
    // A language without a font of its own keeps the faces in use.
    if (!font.empty()) ApplyFont(font);
}

TextTranslation* AddTranslation(engine::Text* text, const std::string& key) {
    if (!text) {
        engine::Log::Error("No text to translate for \"" + key + "\"");
        return nullptr;
    }
    // Woken only once its key is in place, whether or not a scene is being built around it.
    engine::ConstructionScope scope;
    auto* translation = text->gameObject()->AddComponent<TextTranslation>();
    translation->id = key;
    translation->textComponent = text;
    return translation;
}

} // namespace Grainfall
