/*
 * Drives ThemeManager through creation, theme changes, the debug key and its initialisation
 * callbacks, using presets that carry little more than a theme and a name. A manager takes the
 * theme recorded in GameStats, looks up its row in the table and hands the preset out through
 * OnThemeChanged, which the fixture collects in `received`. Current theme, preset and initialised
 * flag are static and outlive a manager, so the fixture resets them after each test. Values that
 * creation reads, such as activeTheme, must be set before MakeManager is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/storage/Settings.h"
#include "game/core/GameStats.h"
#include "game/themes/OldThemeManager.h"
#include "game/themes/ThemeManager.h"
#include "support/GameFixture.h"

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::Settings;
using namespace Grainfall::Themes;

namespace {

// Light stand-ins: the manager only hands presets on, so a preset that knows its theme is enough.
std::vector<ThemePresetPtr> FakePresets() {
    std::vector<ThemePresetPtr> presets;
    for (int i = 0; i < ThemeCount; ++i) {
        auto p = std::make_shared<ThemePreset>();
        // Index and enumeration value agree, so presets[3] is Marble and presets[8] is Neon
        // throughout these tests.
        p->theme = static_cast<Theme>(i);
        p->name = std::string(ToString(p->theme));
        presets.push_back(p);
    }
    return presets;
}

// Subscribes before any manager exists, so even an event raised during creation would be recorded.
class ThemeManagerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Null presets are recorded as well: a change to a row without a preset still counts as
        // one event.
        ThemeManager::OnThemeChanged.Subscribe(this, [this](ThemePresetPtr p) { received.push_back(p); });
    }
    void TearDown() override {
        // Before the scene goes, so no theme change reaches a manager while it is destroyed.
        ResetGameStatics();
        GameTest::TearDown();
    }

    // The table is in place before the manager wakes, as a scene builder would set it.
    ThemeManager* MakeManager(std::vector<ThemeManager::ThemeHolder> table) {
        // Holds back the manager's waking until the scope ends, which is when this method returns.
        // The caller thus gets a manager that has already read its table and the recorded theme.
        engine::ConstructionScope scope;
        auto* manager = GameObject::Create("Theme Manager")->AddComponent<ThemeManager>();
        manager->themeHolder = std::move(table);
        return manager;
    }
    ThemeManager* MakeManager() { return MakeManager(ThemeManager::CreateTable(presets)); }

    // Press and release each get a frame of their own, so the next call counts as a new press and
    // not as a key still held.
    void PressT() {
        Input::QueueKey(KeyCode::T, true);
        Frames(1);
        Input::QueueKey(KeyCode::T, false);
        Frames(1);
    }

    // Turns a null preset into -1, so an event without a preset shows up in a comparison and
    // doesn't crash the test.
    std::vector<Theme> ReceivedThemes() const {
        std::vector<Theme> themes;
        for (const auto& p : received) themes.push_back(p ? p->theme : static_cast<Theme>(-1));
        return themes;
    }

    // Made anew with the fixture for each test. Tests compare these pointers, so they check that
    // the manager hands on the very object from its table.
    std::vector<ThemePresetPtr> presets = FakePresets();
    std::vector<ThemePresetPtr> received;
};

// Separates the two moments: creation sets the static theme and preset silently, and the first
// frame raises the event.
TEST_F(ThemeManagerTest, CreationTakesTheRecordedThemeAndTheFirstFrameAppliesItAgain) {
    EXPECT_FALSE(ThemeManager::Initialized());
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::LightWood);
    EXPECT_EQ(ThemeManager::CurrentThemePreset(), nullptr);
    EXPECT_EQ(ThemeManager::Instance(), nullptr);

    // Recorded before creation, because the manager picks its starting theme while it wakes.
    GameStats::Instance().activeTheme = Theme::Marble;
    ThemeManager* manager = MakeManager();
    EXPECT_TRUE(ThemeManager::Initialized());
    EXPECT_EQ(ThemeManager::Instance(), manager);
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::Marble);
    EXPECT_EQ(ThemeManager::CurrentThemePreset(), presets[3]);
    EXPECT_TRUE(received.empty()) << "creation itself raises no event";

    // The first frame brings the event; the second shows that it isn't repeated.
    Frames(2);
    EXPECT_EQ(ReceivedThemes(), std::vector<Theme>{Theme::Marble}) << "once, on the first frame only";
}

// A change updates the static theme, the preset and the GameStats record, but storage only when
// the caller saves.
TEST_F(ThemeManagerTest, ChangeThemeWritesTheRecordInMemoryAndRaisesOncePerCallEvenForTheSameTheme) {
    ThemeManager* manager = MakeManager();
    manager->ChangeTheme(Theme::Neon);
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::Neon);
    EXPECT_EQ(ThemeManager::CurrentThemePreset(), presets[8]);
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::Neon);
    EXPECT_EQ(received, std::vector<ThemePresetPtr>{presets[8]});

    manager->ChangeTheme(Theme::Neon);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(received, (std::vector<ThemePresetPtr>{presets[8], presets[8]}));
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS)) << "a change alone never writes storage";

    // Saved by the caller, the choice is what the next run's manager starts with.
    GameStats::Save();
    const auto stored = nlohmann::json::parse(Settings::GetString(GameStats::PREFS_GAME_STATS));
    // The theme is stored as its number, so reordering the enumeration would change what an
    // existing save means.
    EXPECT_EQ(stored.at("activeTheme"), 8);
    // Both resets are needed to imitate a relaunch. Without the second, the new manager would read
    // Neon from the record still in memory, and the stored value would go untested.
    ThemeManager::ResetStaticState();
    GameStats::ResetInstance();
    MakeManager();
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::Neon);
    EXPECT_EQ(ThemeManager::CurrentThemePreset(), presets[8]);
}

// The fallback changes the preset only. With theme 42 the current theme and the record stay 42
// while the preset of row 0 is handed out.
TEST_F(ThemeManagerTest, ThemesWithoutAMatchingRowFallBackToTheFirstRow) {
    struct Case {
        const char* what;
        int theme;
        std::vector<int> rows; // theme of each row, in table order; -1: that row has no preset
        int expectedPreset;    // theme of the preset handed out; -1: none
    };
    // The fallback goes by position, not by theme: asking for 5 in a table of 2, 0, 1 gives preset
    // 2. It applies only if no row matches; a matching Marble row without a preset hands out null.
    const Case cases[] = {
        {"value past the last theme", 42, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"negative value", -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"row missing, first row is not LightWood", 5, {2, 0, 1}, 2},
        {"first match wins", 4, {1, 4, 4}, 4},
        {"matching row without a preset", 3, {0, -1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ThemeManager::ThemeHolder> table;
        for (int t : c.rows) {
            // A row without a preset stands for Marble (3).
            const Theme theme = static_cast<Theme>(t < 0 ? 3 : t);
            table.push_back({std::string(ToString(theme)), theme, t < 0 ? nullptr : presets[t]});
        }
        ThemeManager* manager = MakeManager(std::move(table));
        // Drops the event of the previous case, so that exactly one is expected below.
        received.clear();
        manager->ChangeTheme(static_cast<Theme>(c.theme));
        EXPECT_EQ(static_cast<int>(ThemeManager::CurrentTheme()), c.theme) << "the given value is kept";
        EXPECT_EQ(static_cast<int>(GameStats::Instance().activeTheme), c.theme);
        const ThemePresetPtr expected = c.expectedPreset < 0 ? nullptr : presets[c.expectedPreset];
        EXPECT_EQ(ThemeManager::CurrentThemePreset(), expected);
        EXPECT_EQ(received, std::vector<ThemePresetPtr>{expected});
        // Destroyed at once, so the next case's manager doesn't share the scene with this one.
        DestroyImmediate(manager->gameObject());
    }
}

// Callbacks given before the first manager wait in a queue and run in the order they came. Later
// ones run immediately.
TEST_F(ThemeManagerTest, OnInitializeWaitsForTheFirstManagerOnlyOnce) {
    GameStats::Instance().activeTheme = Theme::Gold;
    std::vector<std::string> calls;
    ThemeManager::OnInitialize([&] {
        // Records the preset's theme and the flag from within the callback, which shows that both
        // are already set when callbacks run.
        calls.push_back("a:" + std::string(ToString(ThemeManager::CurrentThemePreset()->theme)) +
                        (ThemeManager::Initialized() ? "+init" : ""));
    });
    // A null callback is dropped. It stands between two real ones to show that it neither crashes
    // the run nor stops the callback after it.
    ThemeManager::OnInitialize(nullptr);
    ThemeManager::OnInitialize([&] { calls.push_back("b"); });
    EXPECT_TRUE(calls.empty());

    ThemeManager* first = MakeManager();
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Gold+init", "b"}));

    DestroyImmediate(first->gameObject());
    EXPECT_EQ(ThemeManager::Instance(), nullptr);
    EXPECT_TRUE(ThemeManager::Initialized()) << "static state outlives the manager";
    // Destroying the manager clears Instance() but not the preset, so users of the static state
    // still find Gold between two managers.
    EXPECT_EQ(ThemeManager::CurrentThemePreset(), presets[2]);
    ThemeManager* second = MakeManager();
    EXPECT_EQ(ThemeManager::Instance(), second);
    EXPECT_EQ(calls.size(), 2u) << "a later manager does not call them again";

    ThemeManager::OnInitialize([&] { calls.push_back("late:" + ThemeManager::CurrentThemePreset()->name); });
    EXPECT_EQ(calls.back(), "late:Gold") << "called at once once a manager exists";
}

// The cycle keeps its own index, which starts at 0 and ignores the active theme. With Metal (4)
// active, the first press gives DarkWood (1), not Casino (5), and the ninth wraps from Neon (8) to
// LightWood (0).
TEST_F(ThemeManagerTest, KeyTCyclesFromTheFirstIndexWhateverThemeIsActive) {
    GameStats::Instance().activeTheme = Theme::Metal;
    MakeManager();
    // Lets the first frame's event pass before any key is pressed; it is the extra one in the
    // total of 10.
    Frames(1);
    std::vector<Theme> visited;
    for (int i = 0; i < 9; ++i) {
        PressT();
        visited.push_back(ThemeManager::CurrentTheme());
    }
    EXPECT_EQ(visited, (std::vector<Theme>{Theme::DarkWood, Theme::Gold, Theme::Marble, Theme::Metal, Theme::Casino,
                                           Theme::Retro, Theme::PolishedWood, Theme::Neon, Theme::LightWood}));
    EXPECT_EQ(received.size(), 10u) << "the first frame, then one per press";
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::LightWood);
}

TEST_F(ThemeManagerTest, KeyTDoesNothingWhenTheDebugKeyIsOff) {
    ThemeManager* manager = MakeManager();
    manager->debugCycleKey = false;
    Frames(1);
    PressT();
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::LightWood);
    // The index must stay as well as the theme, or switching the key back on would resume at a
    // skipped position.
    EXPECT_EQ(manager->currentIndex, 0);
}

TEST_F(ThemeManagerTest, TableRowsAreLabelledWithTheirTheme) {
    // Created without a given table, so this looks at the rows a new manager sets up for itself:
    // one per theme, in enumeration order.
    auto* manager = GameObject::Create("Theme Manager")->AddComponent<ThemeManager>();
    ASSERT_EQ(manager->themeHolder.size(), static_cast<size_t>(ThemeCount));
    for (int i = 0; i < ThemeCount; ++i) {
        EXPECT_EQ(manager->themeHolder[i].theme, static_cast<Theme>(i));
        EXPECT_EQ(manager->themeHolder[i].name, ToString(static_cast<Theme>(i)));
        EXPECT_EQ(manager->themeHolder[i].preset, nullptr) << "a new table has no presets";
    }
    // Changing a row's theme leaves its name behind until OnValidate writes the name again from
    // the theme.
    manager->themeHolder[2].theme = Theme::Neon;
    manager->OnValidate();
    EXPECT_EQ(manager->themeHolder[2].name, "Neon");

    // Presets find their rows by theme, whatever order they come in.
    const auto table = ThemeManager::CreateTable({presets[7], presets[0], nullptr});
    EXPECT_EQ(table[0].preset, presets[0]);
    EXPECT_EQ(table[7].preset, presets[7]);
    EXPECT_EQ(table[1].preset, nullptr);
}

// The setting is tried both ways to show that it has no influence on the result.
TEST_F(ThemeManagerTest, LegacySourceIsAlwaysDark) {
    for (bool night : {false, true}) {
        GameStats::Instance().darkThemeOn = night;
        EXPECT_EQ(OldThemeManager::ActiveTheme(), OldTheme::Dark);
    }
}

} // namespace
