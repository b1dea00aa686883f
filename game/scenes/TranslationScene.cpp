// The translation manager of the game scene: the table is read from the content files at each
// build, and the manager comes first so that every translated text wakes after the language is
// chosen.
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/sdk/AdNetwork.h"
#include "game/core/ScoreManager.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"
#include "game/scenes/GameSceneParts.h"

namespace Grainfall {

namespace {

// A few texts the start-up checks look at: a praise word, a menu caption and an ad offer.
constexpr const char* kObservedKeys[] = {"nice", "fantastic", "mode-standard", "not-available"};

nlohmann::json ObservedTranslation() {
    TranslationManager* manager = TranslationManager::instance;
    if (!manager) return {{"language", nullptr}};
    nlohmann::json texts = nlohmann::json::object();
    for (const char* key : kObservedKeys) {
        const std::string* text = manager->Find(key);
        texts[key] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    }
    return {{"language", manager->LanguageId()}, {"texts", texts}};
}

} // namespace

void BuildTranslation(GameSceneParts& parts) {
    // The table is in place before the manager wakes, also when no scene build is around this.
    engine::ConstructionScope scope;
    engine::GameObject* managerObject = engine::GameObject::Create("Translation Manager");
    auto* manager = managerObject->AddComponent<TranslationManager>();
    manager->translationFile = LoadShippedTranslations();
    engine::ObservableState::Register("translation", ObservedTranslation);
    // An absent praise word adds no line under the points.
    if (parts.keeper) parts.keeper->getText = [](const std::string& key) { return TranslationManager::TextOr(key, ""); };
    // The rewarded video's screen is the ad network's, drawn over the game: it speaks the game's language.
    engine::sdk::AdNetworks::Embedded().textLookup = [](const std::string& key, const std::string& english) {
        return TranslationManager::TextOr(key, english);
    };
}

} // namespace Grainfall
