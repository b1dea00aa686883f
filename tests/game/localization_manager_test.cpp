// Choosing the language, looking texts up, and the texts that translate themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/log/Log.h"
#include "engine/ui/Font.h"
#include "engine/ui/UI.h"
#include "game/core/ScoreManager.h"
#include "game/localization/TextTranslation.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"
#include "game/scenes/GameSceneParts.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace Grainfall;
using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // The old value is copied into saved_ before Set runs, because setenv can invalidate the
    // pointer that getenv returned. Only the pointer to the name is kept, so the name must outlive
    // the object, as a literal does.
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        Set(value);
    }
    // saved_ stays empty when the variable did not exist, so it is removed again and not left
    // behind as an empty string.
    ~EnvVar() { Set(saved_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // An empty optional unsets the variable, while an empty string sets it to nothing. The final 1
    // makes setenv replace an existing value.
    void Set(const std::optional<std::string>& value) {
        value ? setenv(name_, value->c_str(), 1) : unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// Both texts have to be in place before Load, which builds the languages from them.
std::shared_ptr<TranslationScriptableFile> Table(const std::string& translations, const std::string& codes) {
    auto table = std::make_shared<TranslationScriptableFile>();
    table->translationFile = translations;
    table->languageCodes = codes;
    table->Load();
    return table;
}

// The second column holds the code and the third the language's name, which has to match a column
// name in the header of the texts.
const char* const kCodes = "x\ten\tEnglish\nx\tes\tSpanish\nx\tpt-br\tBrazilian\n";
// The rows hold the awkward cases on purpose: a key with a capital and a trailing blank, a key
// given twice, and a row with no Spanish or Brazilian text. Column order sets the indices used
// below: 0 English, 1 Spanish, 2 Brazilian.
const char* const kTexts = "key\tEnglish\tSpanish\tBrazilian\n"
                           "play\tPlay\tJugar\tJogar\n"
                           "Menu \tMenu\tMenú\tMenu\n"
                           "two\tfirst\tprimero\tprimeiro\n"
                           "two\tsecond\tsegundo\tsegundo\n"
                           "english-only\tOnly here\n";

// The fixture for tests that need live objects. The base teardown runs first, then the
// process-wide "translation" entry is dropped so that the next test does not see it.
class LocalizationTest : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        engine::ObservableState::Unregister("translation");
    }

    // Creates a manager under a forced locale. The component is added before its table is
    // assigned, and the construction scope keeps it from starting without one. Locals are
    // destroyed in reverse order, so the scope ends while the locale is still forced. Declaring
    // them the other way round would restore the old locale first.
    TranslationManager* MakeManager(std::shared_ptr<const TranslationScriptableFile> table,
                                    const std::string& locale = "en_US") {
        EnvVar forced("GRAINFALL_LOCALE", locale);
        engine::ConstructionScope scope;
        auto* manager = GameObject::Create("Translation Manager")->AddComponent<TranslationManager>();
        manager->translationFile = std::move(table);
        return manager;
    }

    // The words are set before the translation is added because they are what remains when the
    // lookup fails. The object's name contains the key, which lets the tests tell from a log
    // entry's context which text it came from.
    engine::Text* MakeText(const std::string& words, const std::string& key) {
        engine::Text* text = engine::ui::CreateObject("Caption " + key)->AddComponent<engine::Text>();
        text->text = words;
        AddTranslation(text, key);
        return text;
    }
};

} // namespace

// Each case builds a table without texts, as the choice depends only on the language ids and their
// order.
TEST_F(LocalizationTest, LanguageFollowsTheLocaleThenItsBaseThenTheTableOrder) {
    // An exact id wins, then the base language, then the first entry of the table. zh-HK is cut to
    // zh, which takes zh-cn because it stands before zh-tw. ja_JP takes es although en is also
    // there, and an empty table leaves the id empty.
    struct Case {
        const char* locale;
        const char* codes; // table order
        const char* chosen;
        const char* log;
    } cases[] = {
        {"pt_BR", "en es pt-br", "pt-br", "LANGUAGE - Language supported"},
        {"pt-PT", "en es pt-br", "pt-br", "LANGUAGE - Regional language not supported, using world version instead: pt"},
        {"es_MX.UTF-8", "en es pt-br", "es", "LANGUAGE - Regional language not supported, using world version instead: es"},
        {"en", "en-us", "en-us", "LANGUAGE - Regional language not supported, using world version instead: en"},
        {"zh-HK", "en zh-cn zh-tw", "zh-cn", "LANGUAGE - Regional language not supported, using world version instead: zh"},
        {"ja_JP", "es en", "es", "LANGUAGE - Language not supported"},
        {"ja_JP", "", "", "LANGUAGE - Language not supported"},
    };
    for (const Case& c : cases) {
        // For "en es" this gives the header "key, en name, es name" and one code row for each, so
        // that every name is mapped back to its id.
        std::string header = "key", codes;
        std::istringstream words(c.codes);
        for (std::string code; words >> code;) {
            header += "\t" + code + " name";
            codes += "x\t" + code + "\t" + code + " name\n";
        }
        LogCapture cap;
        TranslationManager* manager = MakeManager(Table(header + "\n", codes), c.locale);
        EXPECT_EQ(manager->LanguageId(), c.chosen) << c.locale;
        EXPECT_TRUE(cap.Contains(LogLevel::Info, c.log)) << c.locale;
        EXPECT_TRUE(cap.Contains(LogLevel::Info, std::string("LANGUAGE - Setted language: ") + c.chosen)) << c.locale;
        // The manager has to go at once. Otherwise the one made for the next case would count as a
        // second manager and remove itself.
        engine::DestroyImmediate(manager->gameObject());
    }
    // The locale is logged in its normalised form: pt_BR becomes pt-br, with a hyphen and in lower
    // case, the form of the table's ids.
    LogCapture cap;
    MakeManager(Table(kTexts, kCodes), "pt_BR");
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "LANGUAGE - System language: pt-br"));
}

TEST_F(LocalizationTest, LookupsFindTheFirstExactKeyInTheChosenOrGivenLanguage) {
    auto table = Table(kTexts, kCodes);
    // Only Spanish gets a font, so the font returned by a lookup shows which language answered it.
    table->languages[1].font = {"/fonts/es.ttf", ""};
    std::const_pointer_cast<TranslationScriptableFile>(table)->languages[0].items.push_back({"line", "A\nB"});
    MakeManager(table, "es_ES");

    // Keys are trimmed and lowercased when the table is loaded, but the key asked for is not.
    // "Menu " in the file is therefore found as "menu", while "Menu" and "menu " both miss.
    // "english-only" misses because a gap in Spanish is not filled from English.
    struct Case {
        const char* key;
        bool found;
        const char* text;
    } cases[] = {
        {"play", true, "Jugar"}, {"menu", true, "Menú"}, {"two", true, "primero"},
        {"Menu", false, ""},     {"menu ", false, ""},  {"english-only", false, ""},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        // Both outputs start with old values to show that a failed lookup clears them instead of
        // leaving them alone.
        std::string text = "stale";
        LanguageFont font{"stale", "stale"};
        EXPECT_EQ(TranslationManager::GetText(c.key, text, font), c.found) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
        EXPECT_EQ(font.regularPath, c.found ? "/fonts/es.ttf" : "") << c.key;
        EXPECT_EQ(cap.Contains(LogLevel::Warning, std::string("text \"") + c.key + "\" not found"), !c.found);
        // TextOr gives the same text on a hit, and on a miss the caller's words instead of an
        // empty string.
        EXPECT_EQ(TranslationManager::TextOr(c.key, "fallback"), c.found ? c.text : "fallback");
    }

    LanguageFont font;
    // A language id passed in overrides the chosen Spanish for this one call. The font follows
    // that language too, so it comes back empty for English.
    EXPECT_EQ(TranslationManager::GetText("english-only", font, "en"), "Only here");
    EXPECT_EQ(TranslationManager::GetText("line", font, "en"), "A\nB");
    EXPECT_TRUE(font.empty());
    EXPECT_EQ(TranslationManager::GetText("play", font, "pt-br"), "Jogar");
    // An empty id stands for the chosen language.
    EXPECT_EQ(TranslationManager::GetText("play", font, ""), "Jugar");
    EXPECT_EQ(font.regularPath, "/fonts/es.ttf");
    // An id that is not in the table also ends in the chosen language, not in an empty text.
    EXPECT_EQ(TranslationManager::GetText("play", font, "PT-BR"), "Jugar"); // ids match exactly
    LogCapture cap;
    // Here the id is known and only the key is missing, so the result is empty and there is a
    // warning.
    EXPECT_EQ(TranslationManager::GetText("english-only", font, "es"), "");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "text \"english-only\" not found"));
}

// The static instance belongs to the first manager until that one is destroyed. After that,
// lookups fail softly until another manager is made.
TEST_F(LocalizationTest, ASecondManagerRemovesItselfAndNoManagerMeansWarnings) {
    TranslationManager* first = MakeManager(Table(kTexts, kCodes));
    LogCapture cap;
    // An engine::Ref is used because this manager is about to be destroyed. A raw pointer could
    // not be tested afterwards.
    engine::Ref<TranslationManager> second = MakeManager(Table("key\tEnglish\nplay\tOther\n", ""));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Multiple translation managers in the scene"));
    ASSERT_EQ(cap.Count(LogLevel::Warning, "Instance of translation managers is "), 1);
    for (const auto& e : cap.Entries())
        if (e.message == "Instance of translation managers is ") {
            // The message ends after "is " because the object's name travels in the entry's
            // context.
            EXPECT_EQ(e.context, "Translation Manager");
        }
    // The second manager is checked after a frame has run, which gives its removal time to take
    // effect.
    Frames(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(TranslationManager::instance, first);
    // "Play" and not "Other" shows that the second manager's table was not taken over.
    EXPECT_EQ(TranslationManager::TextOr("play", ""), "Play");

    // Destroying the manager also clears the static pointer, so lookups find null and not a dead
    // object.
    engine::DestroyImmediate(first->gameObject());
    EXPECT_EQ(TranslationManager::instance, nullptr);
    cap.Clear();
    std::string text = "stale";
    LanguageFont font{"stale", ""};
    EXPECT_FALSE(TranslationManager::GetText("play", text, font));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(font.empty());
    EXPECT_EQ(TranslationManager::TextOr("play", "Play"), "Play");
    // One warning comes from GetText and one from TextOr. The capture was cleared just before, so
    // earlier entries do not count.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "Missing translation manager instance"), 2);

    // A later manager, as in a scene loaded again, makes the same choice.
    MakeManager(Table(kTexts, kCodes), "pt_BR");
    EXPECT_EQ(TranslationManager::TextOr("play", ""), "Jogar");
}

// The lookup runs on each enable, so it also overwrites words that were changed in the meantime. A
// key without a text leaves the words as they are.
TEST_F(LocalizationTest, TextsTranslateOnEveryEnableAndKeepTheirWordsWhenThereIsNone) {
    MakeManager(Table(kTexts, kCodes), "es");
    LogCapture cap;
    engine::Text* play = MakeText("Play", "play");
    engine::Text* missing = MakeText("Design words", "no-such-key");
    EXPECT_EQ(play->text, "Jugar");
    EXPECT_EQ(missing->text, "Design words");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "text \"no-such-key\" not found"));
    // Exactly one failure is expected: "play" was translated, so only the unknown key may report.
    ASSERT_EQ(cap.Count(LogLevel::Warning, "Failed to get text"), 1);
    for (const auto& e : cap.Entries())
        if (e.message == "Failed to get text") {
            EXPECT_EQ(e.context, "Caption no-such-key");
        }

    play->text = "changed in play";
    // Switching the object off and on again triggers a new lookup, which replaces the words set
    // above.
    play->gameObject()->SetActive(false);
    play->gameObject()->SetActive(true);
    EXPECT_EQ(play->text, "Jugar");
    // A null text is accepted and gives null back, so callers need not check first.
    EXPECT_EQ(AddTranslation(nullptr, "play"), nullptr);
}

// Two warnings are expected for one failure: the lookup reports that there is no manager, and the
// text reports that it got no words.
TEST_F(LocalizationTest, TextsBuiltWithoutAManagerKeepTheirWords) {
    LogCapture cap;
    engine::Text* play = MakeText("Play", "play");
    EXPECT_EQ(play->text, "Play");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Missing translation manager instance"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Failed to get text"));
}

// Font files are shared by the whole process, so the test resets them before it reads the default
// and again at the end. Otherwise the bold face would stay in use for later tests.
TEST_F(LocalizationTest, OnlyALanguageWithItsOwnFontChangesTheFaces) {
    const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    auto table = Table(kTexts, kCodes);
    // Index 2 is Brazilian, the last column of kTexts. Spanish is left without a font, and the two
    // managers below compare the two cases.
    table->languages[2].font = {bold, bold};
    engine::Font::ResetFiles();
    engine::Font* before = engine::Font::Get(engine::Font::Style::Regular);
    if (!before) GTEST_SKIP() << "no DejaVu faces on this machine";
    // The path is copied because the face behind the pointer may be replaced later on.
    const std::string defaultPath = before->path();

    TranslationManager* manager = MakeManager(table, "es");
    MakeText("Play", "play");
    EXPECT_EQ(engine::Font::Get(engine::Font::Style::Regular)->path(), defaultPath);
    // The Spanish manager must be gone before the Brazilian one is made, or the new one would
    // remove itself as a duplicate.
    engine::DestroyImmediate(manager->gameObject());

    MakeManager(table, "pt_BR");
    engine::Text* text = MakeText("Play", "play");
    EXPECT_EQ(text->text, "Jogar");
    EXPECT_EQ(engine::Font::Get(engine::Font::Style::Regular)->path(), bold);
    engine::Font::ResetFiles();
}

// Missing files must not prevent the manager from being created. Lookups then warn about the key,
// not about a missing manager, and callers keep their own words.
TEST_F(LocalizationTest, MissingContentFilesLeaveAManagerThatOnlyWarns) {
    const TempDir tmp("grainfall-no-translations");
    const std::filesystem::path& empty = tmp.path();
    // Both variables have to be set before BuildTranslation, which reads the files and picks the
    // language.
    EnvVar content("GRAINFALL_CONTENT_DIR", empty.string());
    EnvVar locale("GRAINFALL_LOCALE", "de_DE");
    LogCapture cap;
    GameSceneParts parts;
    BuildTranslation(parts);
    const std::string translations = (empty / "translations" / "translations.tsv").string();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LANGUAGE - Cannot read the translations file " + translations));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LANGUAGE - Cannot read the language codes file " +
                                                    (empty / "translations" / "language-codes.tsv").string()));
    ASSERT_NE(TranslationManager::instance, nullptr);
    EXPECT_EQ(MakeText("Play", "play")->text, "Play");
    EXPECT_EQ(TranslationManager::TextOr("nice", "Nice!"), "Nice!");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "text \"nice\" not found"));
    EXPECT_EQ(engine::ObservableState::Snapshot()["translation"]["language"], "");
}

// Guards the shipped files themselves: a text added in one language only, a repeated key or a
// stray control character fails here.
TEST_F(LocalizationTest, ShippedTableCoversEveryKeyInEveryLanguage) {
    // Unsets any override from the surrounding environment, so that the shipped content is the one
    // tested.
    EnvVar content("GRAINFALL_CONTENT_DIR", std::nullopt);
    // de_AT is not in the table, so the expected "de" also exercises the step to the base
    // language.
    EnvVar locale("GRAINFALL_LOCALE", "de_AT");
    GameSceneParts parts;
    // The keeper has to exist before BuildTranslation, which gives it the getText function checked
    // at the end.
    parts.keeper = GameObject::Create("Score Manager")->AddComponent<ScoreManager>();
    LogCapture cap;
    BuildTranslation(parts);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 0);
    TranslationManager* manager = TranslationManager::instance;
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->translationFile, nullptr);
    const auto& languages = manager->translationFile->languages;

    std::vector<std::string> ids;
    for (const Language& l : languages) ids.push_back(l.id);
    // The order matters as well as the set: a locale that matches nothing takes the first
    // language, so English has to lead.
    EXPECT_EQ(ids, (std::vector<std::string>{"en", "es", "pt-br", "fr", "de", "ru"}));
    std::set<std::string> englishKeys;
    // insert() reports false for a key already in the set. A repeated key would be dead weight, as
    // lookups stop at the first match.
    for (const KeyValueString& item : languages[0].items) {
        EXPECT_TRUE(englishKeys.insert(item.key).second) << "repeated key " << item.key;
        // "+" only ends the top best-score reminder's keys.
        EXPECT_EQ(item.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-+"), std::string::npos) << item.key;
    }
    // These are checked by name because comparing the languages with each other would not notice a
    // key missing from all of them.
    for (const char* key : {"nice", "good", "awesome", "fantastic", "loading-rewarded", "not-available", "add-powerup",
                            "no-internet", "reward-received", "purchase-complete"})
        EXPECT_TRUE(englishKeys.count(key)) << key;
    for (const Language& l : languages) {
        // Comparing whole sets catches keys that a language lacks as well as keys that only it
        // has.
        std::set<std::string> keys;
        for (const KeyValueString& item : l.items) {
            keys.insert(item.key);
            EXPECT_FALSE(item.value.empty()) << l.id << " " << item.key;
            // Carriage returns are not trimmed from texts on loading, so a file saved with CRLF
            // line ends would show up here.
            EXPECT_EQ(item.value.find_first_of("\r\t"), std::string::npos) << l.id << " " << item.key;
            // The loader turns a backslash followed by n into a line break, so none may be left in
            // a loaded text.
            EXPECT_EQ(item.value.find("\\n"), std::string::npos) << l.id << " " << item.key;
        }
        EXPECT_EQ(keys, englishKeys) << l.id;
    }

    // The praise line under the points comes from the table.
    EXPECT_EQ(manager->LanguageId(), "de");
    ASSERT_TRUE(parts.keeper->getText);
    EXPECT_EQ(parts.keeper->getText("nice"), "Sehr gut!");
    // An unknown praise gives an empty string and not the key.
    EXPECT_EQ(parts.keeper->getText("no-such-praise"), "");
    const auto state = engine::ObservableState::Snapshot()["translation"];
    EXPECT_EQ(state["language"], "de");
    EXPECT_EQ(state["texts"]["nice"], "Sehr gut!");
}
