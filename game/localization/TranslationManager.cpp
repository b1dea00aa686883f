/*
 * Picks one language of the translation table from the device locale at wake-up, then answers text
 * lookups by key. Awake registers the single manager, sizes the per-language index and chooses the
 * language; the static lookups reach that manager through Live and go on to Find, which fills a
 * language's index on first use. A failed lookup is logged and gives empty results, or the
 * caller's fallback in TextOr. Lookups made before Awake find no manager and fail the same way.
 */
#include "game/localization/TranslationManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "game/localization/TranslationTable.h"

namespace Grainfall {

TranslationManager* TranslationManager::instance = nullptr;

namespace {

// The handle sees a manager that was removed without its OnDestroy (an engine torn down between
// tests), so `instance` never leads to freed memory.
engine::Ref<TranslationManager> liveManager;

// A component already marked destroyed counts as gone even while the handle still reaches it.
TranslationManager* Live() {
    TranslationManager* manager = liveManager.Get();
    if (!manager || manager->IsDestroyed()) {
        TranslationManager::instance = nullptr;
        return nullptr;
    }
    return manager;
}

std::string Prefixed(const std::string& text) { return std::string(TranslationScriptableFile::LOG_PREFIX) + text; }

void WarnNotFound(const std::string& id) { engine::Log::Warning("text \"" + id + "\" not found"); }

} // namespace

// Language "pt" with region "BR" gives "pt-br"; without a region the result is "pt" alone.
// Underscores inside either part become hyphens too.
std::string TranslationManager::SystemLanguage() {
    const engine::Locale locale = engine::Device::locale();
    std::string name = locale.language;
    if (!locale.region.empty()) name += "-" + locale.region;
    name = ToLowerText(name);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

void TranslationManager::Awake() {
    // A second manager destroys itself and returns before it touches the shared pointers, so the
    // first keeps serving lookups.
    if (TranslationManager* existing = Live(); existing && existing != this) {
        engine::Log::Warning("Multiple translation managers in the scene");
        engine::Log::Warning("Instance of translation managers is ", existing->gameObject());
        engine::Destroy(this);
        return;
    }
    instance = this;
    liveManager = this;
    BuildIndex();
    ChooseLanguage();
}

void TranslationManager::OnDestroy() {
    // A duplicate rejected in Awake matches neither pointer, so its removal leaves the working
    // manager registered.
    if (liveManager.Get() == this || instance == this) {
        instance = nullptr;
        liveManager = nullptr;
    }
}

// Tries the full locale, then its language part, and otherwise leaves `languageIndex` as it was
// set: 0 by default, the table's first language.
void TranslationManager::ChooseLanguage() {
    const std::string system = SystemLanguage();
    engine::Log::Info(Prefixed("System language: " + system));
    static const std::vector<Language> none;
    const std::vector<Language>& languages = translationFile ? translationFile->languages : none;

    auto exact = std::find_if(languages.begin(), languages.end(), [&](const Language& l) { return l.id == system; });
    if (exact != languages.end()) {
        languageIndex = static_cast<int>(exact - languages.begin());
        engine::Log::Info(Prefixed("Language supported"));
    } else {
        // For "pt-br" the base is "pt", and the first id in table order that starts with it wins,
        // such as "pt-pt". A locale without a hyphen is its own base.
        const std::string base = system.substr(0, system.find('-'));
        auto regional = std::find_if(languages.begin(), languages.end(),
                                     [&](const Language& l) { return l.id.starts_with(base); });
        if (regional != languages.end()) {
            languageIndex = static_cast<int>(regional - languages.begin());
            engine::Log::Info(Prefixed("Regional language not supported, using world version instead: " + base));
        } else {
            engine::Log::Info(Prefixed("Language not supported"));
        }
    }
    engine::Log::Info(Prefixed("Setted language: " + LanguageId()));
}

void TranslationManager::BuildIndex() const {
    index_.clear();
    if (!translationFile) return;
    // Each language's index is made when it is first looked in: a run reads nearly only its own.
    index_.resize(translationFile->languages.size());
}

const std::unordered_map<std::string, size_t>& TranslationManager::IndexOf(size_t position) const {
    auto& keys = index_[position];
    const Language& language = translationFile->languages[position];
    // Still empty: not made yet (a language without texts makes an empty one each time, for nothing).
    if (keys.empty()) {
        keys.reserve(language.items.size());
        for (size_t i = 0; i < language.items.size(); ++i) keys.emplace(language.items[i].key, i); // first wins
    }
    return keys;
}

const Language* TranslationManager::ChosenLanguage() const {
    if (!translationFile || languageIndex < 0 ||
        languageIndex >= static_cast<int>(translationFile->languages.size()))
        return nullptr;
    return &translationFile->languages[static_cast<size_t>(languageIndex)];
}

std::string TranslationManager::LanguageId() const {
    const Language* language = ChosenLanguage();
    return language ? language->id : std::string();
}

const std::string* TranslationManager::Find(const std::string& id, const std::string& language) const {
    if (!translationFile) return nullptr;
    const auto& languages = translationFile->languages;
    // A negative index turns into a huge unsigned value here, so the range check below refuses it
    // along with one past the end. An unknown `language` leaves this position in place.
    size_t position = static_cast<size_t>(languageIndex);
    if (!language.empty()) {
        for (size_t i = 0; i < languages.size(); ++i) {
            if (languages[i].id == language) {
                position = i;
                break;
            }
        }
    }
    if (position >= languages.size()) return nullptr;
    // The table is read-only while the game runs, but a test may swap it after wake-up.
    if (index_.size() != languages.size()) BuildIndex();
    const auto& keys = IndexOf(position);
    // The match is exact, while the parser stores keys in lower case, so an id with capitals finds
    // nothing in a parsed table.
    auto found = keys.find(id);
    if (found == keys.end()) return nullptr;
    return &languages[position].items[found->second].value;
}

bool TranslationManager::GetText(const std::string& id, std::string& result, LanguageFont& font) {
    result.clear();
    font = {};
    TranslationManager* manager = Live();
    if (!manager) {
        engine::Log::Warning("Missing translation manager instance");
        return false;
    }
    const std::string* text = manager->Find(id, "");
    if (!text) {
        WarnNotFound(id);
        return false;
    }
    result = *text;
    // Find has just succeeded for the chosen language, so its index is in range and ChosenLanguage
    // cannot be null.
    font = manager->ChosenLanguage()->font;
    return true;
}

std::string TranslationManager::GetText(const std::string& id, LanguageFont& font, const std::string& language) {
    font = {};
    TranslationManager* manager = Live();
    if (!manager) {
        engine::Log::Warning("Missing translation manager instance");
        return "";
    }
    const std::string* text = manager->Find(id, language);
    if (!text) {
        WarnNotFound(id);
        return "";
    }
    // An unknown language id leaves `owner` null and takes the chosen language's font, the same
    // fallback Find used for the text.
    const Language* owner = language.empty() ? nullptr : manager->translationFile->Find(language);
    font = (owner ? owner : manager->ChosenLanguage())->font;
    return *text;
}

std::string TranslationManager::TextOr(const std::string& id, const std::string& fallback) {
    std::string result;
    LanguageFont font;
    // Success decides, not content: a key whose text is empty returns that empty text, not
    // `fallback`.
    return GetText(id, result, font) ? result : fallback;
}

} // namespace Grainfall
