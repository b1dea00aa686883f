// Every translated text of every screen, in every shipped language, laid out in its own box: it
// must fit (shrunk if need be) with no word broken across lines; and the controls of a screen keep
// clear of each other.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/storage/Settings.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/core/GameStats.h"
#include "game/localization/TextTranslation.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/StartupScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

std::string PathOf(const Component* c) {
    std::string path;
    for (const Transform* t = c->transform(); t; t = t->parent())
        path = t->gameObject()->name + (path.empty() ? "" : "/" + path);
    return path;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Texts the game writes in code, by where they are shown: the keys each can show, and how the
// text is put together around the translation.
struct CodeText {
    const char* path; // the end of the text object's path
    std::vector<std::string> keys;
    std::string before, after;
};

const std::vector<std::string> kPowerUpNames{"power-up-rotate", "power-up-destroy", "power-up-swap", "power-up-undo"};

const std::vector<CodeText> kCodeTexts{
    {"Power-up Offer/Panel/Title/Text", {"add-powerup"}, "", ""},
    {"Power-up Offer/Panel/Name/Text", kPowerUpNames, "", ""},
    {"Offer Message/Text", {"loading-rewarded", "video-not-available", "not-available"}, "", ""},
    {"Purchase Confirmation/Panel/Title/Text", {"purchase-complete"}, "", ""},
    {"Purchase Confirmation/Panel/Product/Text", kPowerUpNames, "", " x1"},
    {"HUD/Points/Text", {"good", "nice", "awesome", "fantastic"}, "+1440 x4\n", ""},
    {"Standard Button/Best Score/Text", {"menu-best-score"}, "", ": 9999999"},
    {"Timed Button/Best Score/Text", {"menu-best-score"}, "", ": 9999999"},
};

class TextFitTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        table = Grainfall::LoadShippedTranslations();
        ASSERT_TRUE(table && !table->languages.empty());
    }

    // Lays `shown` out in the text's box and records what does not fit.
    void Check(Text* text, const std::string& shown, const std::string& what) {
        ++checked;
        const std::string before = text->text;
        text->text = shown;
        if (!text->FitsItsRect()) {
            const Text::Layout& l = text->CurrentLayout();
            const Rect r = dynamic_cast<RectTransform*>(text->transform())->rect();
            ADD_FAILURE() << what << " does not fit " << PathOf(text) << " (" << r.width << " x " << r.height
                          << "): \"" << shown << "\" is " << l.width << " x " << l.height << " at size "
                          << l.fontSize << (l.brokeWord ? ", a word broken" : "");
        }
        text->text = before;
    }

    void CheckScene() {
        std::set<std::string> codePathsSeen;
        for (Text* text : FindObjectsOfType<Text>(true)) {
            const std::string path = PathOf(text);
            if (const auto* translation = text->gameObject()->GetComponent<Grainfall::TextTranslation>();
                translation && !translation->id.empty())
                for (const Grainfall::Language& language : table->languages)
                    if (const std::string* shown = Find(language, translation->id))
                        Check(text, *shown, language.id + " \"" + translation->id + "\"");
            for (const CodeText& code : kCodeTexts) {
                if (!EndsWith(path, code.path)) continue;
                codePathsSeen.insert(code.path);
                for (const std::string& key : code.keys)
                    for (const Grainfall::Language& language : table->languages)
                        if (const std::string* shown = Find(language, key))
                            Check(text, code.before + *shown + code.after, language.id + " \"" + key + "\"");
            }
        }
        seenCodePaths.insert(codePathsSeen.begin(), codePathsSeen.end());
    }

    static const std::string* Find(const Grainfall::Language& language, const std::string& key) {
        for (const auto& item : language.items)
            if (item.key == key) return &item.value;
        return nullptr;
    }

    std::shared_ptr<Grainfall::TranslationScriptableFile> table;
    std::set<std::string> seenCodePaths;
    int checked = 0;
};

TEST_F(TextFitTest, EveryTranslatedTextFitsItsBoxInEveryLanguage) {
    SceneManager::AddToBuild("Startup", [](Scene& s) { Grainfall::BuildStartupScene(s); });
    SceneManager::LoadSceneNow(0);
    Frames(2);
    CheckScene();

    std::string error;
    ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    GameStats::Instance().isFirstPlay = false;
    SceneManager::Reset();
    SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    SceneManager::LoadSceneNow(0);
    Frames(3);
    CheckScene();

    // The table of texts made in code still names objects the scenes have.
    for (const CodeText& code : kCodeTexts) EXPECT_TRUE(seenCodePaths.count(code.path)) << code.path;
    EXPECT_GT(checked, 300);
}

} // namespace

namespace {

bool IsUnder(const Component* c, const std::string& ancestorPath) {
    const std::string path = PathOf(c);
    return path.find("/" + ancestorPath + "/") != std::string::npos;
}

} // namespace

// A press meant for one switch or button of a dialog never lands on its neighbour: the controls
// of each dialog keep clear of each other (tabs, pages and backdrops elsewhere may overlap).
TEST_F(TextFitTest, TheControlsOfADialogKeepClearOfEachOther) {
    std::string error;
    ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    GameStats::Instance().isFirstPlay = false;
    SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    SceneManager::LoadSceneNow(0);
    Frames(3);
    for (const std::string dialog : {"Settings Screen/Content/Dialog", "Theme Screen/Content", "Quit Question"}) {
        std::vector<const RectTransform*> controls;
        for (const Selectable* c : FindObjectsOfType<Selectable>(true))
            if (IsUnder(c, dialog))
                if (const auto* rect = dynamic_cast<const RectTransform*>(c->transform())) controls.push_back(rect);
        EXPECT_GE(controls.size(), 2u) << dialog;
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->screenRect().Overlaps(controls[j]->screenRect()))
                    << PathOf(controls[i]) << " overlaps " << PathOf(controls[j]);
    }
}

// A settings switch shows one knob: on the left over the grey track while off, on the right over
// the green one while on.
TEST_F(TextFitTest, ASwitchShowsItsKnobOnOneSideOnly) {
    std::string error;
    ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    GameStats::Instance().isFirstPlay = false;
    SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    SceneManager::LoadSceneNow(0);
    Frames(2);
    // Shown within the switch (the settings screen itself is closed here).
    const auto shown = [](const Transform* t) {
        const auto* image = t->gameObject()->GetComponent<Image>();
        return t->gameObject()->activeSelf() && image && image->enabled();
    };
    int checked = 0;
    for (Toggle* toggle : FindObjectsOfType<Toggle>(true)) {
        if (!IsUnder(toggle, "Settings Screen/Content/Dialog")) continue;
        const Transform* on = toggle->transform()->Find("On");
        ASSERT_TRUE(on) << PathOf(toggle);
        for (const bool value : {true, false, true, false}) {
            toggle->isOn(value);
            EXPECT_EQ(shown(on), value) << PathOf(toggle);
            EXPECT_EQ(shown(on->Find("Knob")), value) << PathOf(toggle) << (value ? " on" : " off");
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}
