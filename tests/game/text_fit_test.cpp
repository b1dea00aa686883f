// Every translated text of every screen, in every shipped language, laid out in its own box: it
// must fit (shrunk if need be) with no word broken across lines; and the controls of a screen keep
// clear of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "game/themes/ThemeContent.h"
#include "game/themes/ThemeManager.h"
#include "game/themes/ThemePreset.h"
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

namespace {

// How far apart two colours read, from 1 (the same) to 21 (black on white): the usual contrast
// ratio of their relative luminances.
double Luminance(const Color& c) {
    auto channel = [](float v) {
        const double x = v;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(const Color& a, const Color& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

template <class T>
T* Named(const std::string& pathEnd) {
    for (T* c : FindObjectsOfType<T>(true))
        if (EndsWith(PathOf(c), pathEnd)) return c;
    return nullptr;
}

} // namespace

// Every theme repaints the menus and the game's top bar, not only their background: the words
// written straight on the background take the theme's ink, the buttons the theme's button colour,
// and what is written on a button stays readable on it.
TEST_F(TextFitTest, EveryThemePaintsTheMenusAndTheirWordsStayReadable) {
    std::string error;
    ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    ASSERT_TRUE(Grainfall::Themes::LoadThemeContent(error)) << error;
    GameStats::Instance().isFirstPlay = false;
    SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    SceneManager::LoadSceneNow(0);
    Frames(3);
    using Grainfall::Themes::ThemeManager;
    ASSERT_TRUE(ThemeManager::Instance());
    // The game's top bar is hidden on the menus; shown, it takes the theme of the moment.
    CanvasGroup* inGame = Named<CanvasGroup>("Screens/In Game");
    ASSERT_TRUE(inGame);
    inGame->gameObject()->SetActive(true);
    const char* const onBackground[] = {"Menus/Title/Text", "Menus/Subtitle/Text"};
    const char* const buttons[] = {"Menus/Previous Mode Button", "Menus/Next Mode Button", "Menus/Play Button",
                                   "Menus/Leaderboard Button",   "Menus/Menu Settings Button",
                                   "Menus/Menu Themes Button",   "HUD/Menu Button",
                                   "HUD/Game Settings Button"};
    for (int t = 0; t < Grainfall::Themes::ThemeCount; ++t) {
        const auto theme = static_cast<Grainfall::Themes::Theme>(t);
        SCOPED_TRACE(ToString(theme));
        ThemeManager::Instance()->ChangeTheme(theme);
        Frames(1);
        const auto preset = ThemeManager::CurrentThemePreset();
        ASSERT_TRUE(preset);
        const auto palette = preset->palette;
        const Image* background = Named<Image>("Menus/Background");
        ASSERT_TRUE(background);
        for (const char* path : onBackground) {
            const Text* text = Named<Text>(path);
            ASSERT_TRUE(text) << path;
            EXPECT_GE(Contrast(text->color, background->color), 3.0) << path << " is hard to read on the background";
        }
        const Image* lit = Named<Image>("Menus/Page Dots/Dot 0");
        const Image* idle = Named<Image>("Menus/Page Dots/Dot 1");
        ASSERT_TRUE(lit && idle);
        EXPECT_GE(Contrast(lit->color, background->color), 3.0) << "the current page's dot";
        EXPECT_GE(Contrast(lit->color, idle->color), 1.5) << "the current page's dot stands out from the others";
        // The mode cards: a page of the theme's own, standing out from the background, its words and
        // icon in the theme's ink.
        for (const char* path : {"Standard Page/Standard Button", "Timed Page/Timed Button", "Relaxing Page/Relaxing Button"}) {
            const Image* card = Named<Image>(path);
            ASSERT_TRUE(card) << path;
            EXPECT_TRUE(card->color == palette.uiBackground) << path << " keeps its own colour";
            EXPECT_GE(Contrast(card->color, background->color), 1.05) << path << " melts into the background";
            for (const Graphic* ink : card->gameObject()->GetComponentsInChildren<Graphic>(true)) {
                if (ink == card) continue;
                EXPECT_GE(Contrast(ink->color, card->color), 4.5) << PathOf(ink) << " is hard to read on its card";
            }
        }
        for (const char* path : buttons) {
            const Image* face = Named<Image>(path);
            ASSERT_TRUE(face) << path;
            EXPECT_TRUE(face->color == palette.uiButton) << path << " keeps its own colour";
            for (const Graphic* ink : face->gameObject()->GetComponentsInChildren<Graphic>(true)) {
                if (ink == face) continue;
                EXPECT_GE(Contrast(ink->color, face->color), 3.0) << PathOf(ink) << " is hard to read on its button";
            }
        }
    }
}
