// The restyling components, the theme buttons and the settings switches, each on a small scene of
// its own with the shipped presets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Sprites.h"
#include "engine/ui/UI.h"
#include "game/audio/Haptics.h"
#include "game/audio/SFX.h"
#include "game/audio/SoundList.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/CellAnimation.h"
#include "game/board/Piece.h"
#include "game/core/GameStats.h"
#include "game/notifications/LocalNotificationsManager.h"
#include "game/themes/ThemeButton.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemeContent.h"
#include "game/themes/ThemeListeners.h"
#include "game/themes/ThemeManager.h"
#include "game/ui/SettingsToggle.h"
#include "support/GameFixture.h"

using engine::GameObject;
using engine::Settings;
using namespace Grainfall::Themes;
using Grainfall::UI::SettingsToggle;

namespace {

// Shared ground for the tests below: the shipped presets are loaded, theme changes are counted,
// and nothing else is built, so each test makes just the objects it needs. The theme manager is
// left to the test because some cases depend on what exists before it.
class ThemeSceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::string error;
        ASSERT_TRUE(LoadThemeContent(error)) << error;
        // Tests compare this count before and after an action, so changes raised while a manager
        // starts up don't matter.
        ThemeManager::OnThemeChanged.Subscribe(this, [this](ThemePresetPtr) { ++changes; });
    }
    void TearDown() override {
        // Before the scene goes, so no theme change reaches its changers while they are destroyed.
        ThemeManager::ResetStaticState();
        // The ambient light is global and EnvironmentThemeChanger writes to it. Putting back the
        // value read when the fixture was constructed keeps one test's light out of the next.
        engine::RenderSettings::ambientLight = ambient;
        GameTest::TearDown();
    }
    // Relies on the presets SetUp loaded. The table is filled while the construction scope is
    // still open, so the manager's start-up code finds it ready. The first theme comes from
    // GameStats, so a test that wants another one sets activeTheme before calling this.
    ThemeManager* MakeManager() {
        engine::ConstructionScope scope;
        auto* manager = GameObject::Create("Theme Manager")->AddComponent<ThemeManager>();
        manager->themeHolder = ThemeManager::CreateTable(ThemePresets());
        return manager;
    }
    // Uses the enum value as the index, so the presets must be loaded and stand in enum order. The
    // result refers to the shared preset: copy it before changing anything in it.
    static const ThemePreset& Preset(Theme t) { return *ThemePresets()[static_cast<size_t>(t)]; }

    int changes = 0;
    // Read when the fixture is constructed, before SetUp or any changer can alter it.
    engine::Color ambient = engine::RenderSettings::ambientLight;
};

TEST_F(ThemeSceneTest, BlocksFollowTheThemeAndKeepTheirLook) {
    // A block made before the manager is styled at the manager's creation and again at its start.
    Cell* block = BoardPrefabs::BlockTemplate().Instantiate();
    auto* anim = block->gameObject()->GetComponent<Grainfall::CellAnimation>();
    engine::MeshRenderer* look = anim->meshRenderer.Get();
    // Set before the manager exists, because this is the theme it starts with; no ChangeTheme call
    // is made for Gold here.
    GameStats::Instance().activeTheme = Theme::Gold;
    ThemeManager* manager = MakeManager();
    Frames(1);
    // Shared pointers compare by identity, so the block must hold the preset's own material
    // objects, not equal copies. Slot 0 is the face and slot 1 the corner.
    EXPECT_EQ(look->sharedMaterials, (std::vector<std::shared_ptr<engine::Material>>{
                                         Preset(Theme::Gold).preset3D.BlockMaterial,
                                         Preset(Theme::Gold).preset3D.BlockCornerMaterial}));
    ASSERT_NE(look->sharedMaterials[0]->texture, nullptr) << "the block shows its grain";

    // A locked block changes materials and is locked again on them.
    block->SetState(PieceState::Locked);
    // While locked, the block shows lockedRenderer and its ordinary mesh is hidden. The new
    // materials must still reach the hidden mesh, or unlocking would bring back the Gold look.
    manager->ChangeTheme(Theme::Neon);
    EXPECT_EQ(look->sharedMaterials[0], Preset(Theme::Neon).preset3D.BlockMaterial);
    EXPECT_TRUE(anim->lockedRenderer->gameObject()->activeSelf());
    EXPECT_FALSE(look->gameObject()->activeSelf());
    // Unlocked first, so the next change is checked on the visible mesh, which a theme change must
    // leave switched on.
    block->SetState(PieceState::Default);
    manager->ChangeTheme(Theme::Marble);
    EXPECT_EQ(look->sharedMaterials[1], Preset(Theme::Marble).preset3D.BlockCornerMaterial);
    EXPECT_TRUE(look->gameObject()->activeSelf());

    // Without a cell animation the materials still swap.
    block->gameObject()->GetComponent<BlockThemeChanger>()->animation = nullptr;
    // The changer reaches the mesh through the animation only to keep the locked look right; with
    // that link cut, the swap itself must still happen.
    manager->ChangeTheme(Theme::Retro);
    EXPECT_EQ(look->sharedMaterials[0], Preset(Theme::Retro).preset3D.BlockMaterial);
}

TEST_F(ThemeSceneTest, TheSpawnerHoldsOneBoardOfTheActiveThemeAndTheLightAndInterfaceFollow) {
    ThemeManager* manager = MakeManager();
    GameObject* spawnerObject = GameObject::Create("Spawner");
    auto* spawner = spawnerObject->AddComponent<ThemeBasedSpawner>();
    auto* light = GameObject::Create("Light")->AddComponent<EnvironmentThemeChanger>();
    // An intensity unlike full brightness, so the ambient colour checked after the loop can be
    // traced to this light.
    light->intensity = 0.3f;
    GameObject* canvas = engine::ui::CreateCanvas("Canvas")->gameObject();
    auto* image = engine::ui::CreateObject("Image", canvas->transform())->AddComponent<engine::Image>();
    auto* panel = image->gameObject()->AddComponent<ThemeChanger2D>();
    panel->graphics = image;
    panel->type = ThemeChanger2D::ObjectType::PowerupUI;
    // Its graphics field stays empty on purpose. It goes through every theme change of the loop,
    // which must neither crash nor fill the field.
    auto* loose = GameObject::Create("No Graphic")->AddComponent<ThemeChanger2D>();
    Frames(1);
    for (int i = 0; i < ThemeCount; ++i) {
        const Theme t = static_cast<Theme>(i);
        manager->ChangeTheme(t);
        // No frame runs between the change and this check, so the old board must have left the
        // spawner's children by the time ChangeTheme returns.
        ASSERT_EQ(spawnerObject->transform()->childCount(), 1) << "one board after any number of changes";
        ASSERT_TRUE(spawner->prevSpawnedObject);
        EXPECT_EQ(spawner->prevSpawnedObject->name, std::string(ToString(t)) + " Game Board");
        // The preset's palette decides the colour: an object of type PowerupUI takes uiButton.
        EXPECT_EQ(image->color, Preset(t).palette.uiButton);
    }
    // The light's 0.3 lands in all four channels, alpha included, and is the same whichever theme
    // came last.
    EXPECT_EQ(engine::RenderSettings::ambientLight, engine::Color(0.3f, 0.3f, 0.3f, 0.3f));
    EXPECT_FALSE(loose->graphics) << "a changer without a graphic does nothing";
    // A preset without a sprite leaves the image's own; one with a sprite sets it.
    const auto own = engine::Sprites::Circle();
    image->sprite = own;
    manager->ChangeTheme(Theme::Gold);
    EXPECT_EQ(image->sprite, own);
    // A copy, since the preset is shared with the manager's table and later tests. As the manager
    // doesn't know this copy, the changer is handed it directly instead of through ChangeTheme.
    auto withSprite = std::make_shared<ThemePreset>(Preset(Theme::Gold));
    withSprite->preset2D.powerupUI.sprite = engine::Sprites::Ring();
    panel->ThemeChanged(withSprite);
    EXPECT_EQ(image->sprite, withSprite->preset2D.powerupUI.sprite);
}

TEST_F(ThemeSceneTest, TheRandomizerTurnsBlocksOneWayUnderNeonAndEachItsOwnOtherwise) {
    ThemeManager* manager = MakeManager();
    Piece* piece = BoardPrefabs::PieceTemplate().Instantiate();
    PieceScheme bar;
    // Five cells in a straight row, giving five blocks whose turns can be compared.
    bar.cells = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    piece->CreateFromScheme(bar);
    Frames(1);
    auto rotations = [&] {
        std::vector<engine::Quaternion> out;
        for (const auto& cell : piece->cells) out.push_back(cell->transform()->localRotation());
        return out;
    };
    // Compares each turn with the first one, allowing half a degree for rounding. An empty list
    // counts as the same.
    auto allSame = [](const std::vector<engine::Quaternion>& r) {
        for (const auto& q : r)
            if (engine::Quaternion::Angle(q, r[0]) > 0.5f) return false;
        return true;
    };
    manager->ChangeTheme(Theme::Neon);
    EXPECT_TRUE(allSame(rotations()));
    // Five blocks drawn from twelve orientations: some differ in nearly every draw; try a few.
    bool differed = false;
    // If the twelve are equally likely, all five blocks match in one draw with a chance of 1/12^4,
    // or 1 in 20736. Five tries make a false failure practically impossible.
    for (int i = 0; i < 5 && !differed; ++i) {
        manager->ChangeTheme(Theme::Metal);
        differed = !allSame(rotations());
    }
    EXPECT_TRUE(differed);

    // The twelve orientations: a quarter turn or none about x, any about y.
    std::set<std::pair<int, int>> seen;
    // With equal chances, a given orientation is missed by all 400 draws with probability
    // (11/12)^400, around 10^-15, so finding fewer than twelve means some are never drawn.
    for (int i = 0; i < 400; ++i) {
        const engine::Vector3 e = PeiceCellRandomizer::RandomRotation();
        EXPECT_EQ(e.z, 0);
        // Pairs of whole degrees serve as the set's key, so repeated draws collapse into one
        // entry.
        seen.insert({static_cast<int>(e.x), static_cast<int>(e.y)});
    }
    EXPECT_EQ(seen.size(), 12u);

    // A piece switched off and on again is not subscribed again: its blocks keep their turn.
    piece->gameObject()->SetActive(false);
    piece->gameObject()->SetActive(true);
    const auto kept = rotations();
    // Neon would turn every block the same way if the piece still listened. The blocks stand in
    // mixed turns from the Metal draws, so unchanged rotations show that the change didn't reach
    // them.
    manager->ChangeTheme(Theme::Neon);
    const auto after = rotations();
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_LT(engine::Quaternion::Angle(kept[i], after[i]), 0.5f);
}

TEST_F(ThemeSceneTest, ThemeButtonsMarkTheActiveThemeAndAPressOnTheMarkedOneDoesNothing) {
    ThemeManager* manager = MakeManager();
    Frames(1);
    std::vector<ThemeButton*> buttons;
    {
        // Holds back the buttons' start-up until the whole row is built, so each one finds its
        // button, theme, outline and label already set.
        engine::ConstructionScope scope;
        GameObject* canvas = engine::ui::CreateCanvas("Canvas")->gameObject();
        for (int i = 0; i < ThemeCount; ++i) {
            GameObject* go = engine::ui::CreateObject("Button", canvas->transform());
            auto* b = go->AddComponent<ThemeButton>();
            b->button = go->AddComponent<engine::Button>();
            b->theme = static_cast<Theme>(i);
            b->Outline = engine::ui::CreateObject("Outline", go->transform());
            b->SelectedText = engine::ui::CreateObject("Selected", go->transform());
            buttons.push_back(b);
        }
    }
    // Lists the themes of the selected buttons in row order, and on the way checks that outline
    // and label both agree with isSelected on every button. A result of one entry therefore also
    // proves that the others look unmarked.
    auto marked = [&] {
        std::vector<int> out;
        for (auto* b : buttons)
            if (b->isSelected) {
                out.push_back(static_cast<int>(b->theme));
                EXPECT_TRUE(b->Outline->activeSelf() && b->SelectedText->activeSelf());
            } else {
                EXPECT_FALSE(b->Outline->activeSelf() || b->SelectedText->activeSelf());
            }
        return out;
    };
    // Nothing was chosen yet, so the default theme, number 0, is the marked one.
    EXPECT_EQ(marked(), std::vector<int>{0});
    const int before = changes;
    buttons[0]->button->onClick.Invoke();
    EXPECT_EQ(changes, before) << "the marked button raises no change";
    // Buttons were made in enum order, so index 4 is Metal. The mark has to move within the press
    // itself, as no frame runs before the check.
    buttons[4]->button->onClick.Invoke();
    EXPECT_EQ(marked(), std::vector<int>{4});
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::Metal);
    // Reads the saved text rather than the live object, so a choice kept only in memory would fail
    // here.
    EXPECT_NE(Settings::GetString(GameStats::PREFS_GAME_STATS).find("\"activeTheme\":4"), std::string::npos)
        << "the choice is saved at once";

    // A button shown after the theme changed elsewhere (the debug key) follows the stored theme.
    buttons[2]->gameObject()->SetActive(false);
    // Button 2 is Gold's own and is hidden during the change. It has to catch up when shown, while
    // the visible Metal button drops its mark through the change event.
    manager->ChangeTheme(Theme::Gold);
    buttons[2]->gameObject()->SetActive(true);
    EXPECT_EQ(marked(), std::vector<int>{2});
}

// Adds what a settings switch acts on: sound, haptics, notifications and a running theme manager.
// Much of it is global state, so SetUp puts it in a known condition and TearDown restores it
// before the base fixture clears the scene.
class SettingsToggleTest : public ThemeSceneTest {
protected:
    void SetUp() override {
        ThemeSceneTest::SetUp();
        engine::Audio::Init(std::make_unique<engine::NullAudioBackend>());
        // The observer captures this fixture, so TearDown must reset it before the fixture is
        // destroyed.
        engine::Haptics::SetObserver([this](const engine::HapticPulse& p) { haptics.push_back(p.type); });
        ::Haptics::Active(true);
        // The Sounds switch works by setting this global volume, which an earlier test may have
        // left at 0.
        engine::AudioListener::volume(1);
        // The embedded notification list outlives a single test; leftovers would spoil the checks
        // on what is pending.
        engine::sdk::Notifications::Embedded().CancelAll();
        {
            engine::ConstructionScope scope;
            // The list is assigned inside the scope, so the sound player already has its clips
            // when it starts.
            GameObject::Create("SFX")->AddComponent<SFX>()->sfxList = Grainfall::SoundListLoader::Shipped();
        }
        manager = MakeManager();
        // Lets the sound player and the manager start before any switch is made, since a flip uses
        // both.
        Frames(1);
    }
    void TearDown() override {
        engine::Haptics::Reset();
        ::Haptics::Active(true);
        engine::AudioListener::volume(1);
        engine::Audio::Shutdown();
        ThemeSceneTest::TearDown();
    }
    // A switch bound to `setting`, shown once (so it takes the stored value).
    SettingsToggle* MakeSwitch(SettingsToggle::Setting setting, bool look) {
        engine::ConstructionScope scope;
        GameObject* canvas = engine::ui::CreateCanvas("Canvas")->gameObject();
        GameObject* go = engine::ui::CreateObject("Switch", canvas->transform());
        auto* toggle = go->AddComponent<engine::Toggle>();
        toggle->SetIsOnWithoutNotify(look);
        auto* binding = go->AddComponent<SettingsToggle>();
        binding->setting = setting;
        binding->toggle = toggle;
        return binding;
    }
    // Gains of the "toggle-on" clicks playing now.
    std::vector<float> Clicks() {
        std::vector<float> out;
        for (const auto& v : engine::Audio::backend().Voices())
            if (v.clipName.find("toggle-on") != std::string::npos) out.push_back(v.gain);
        return out;
    }
    std::string Stored() { return Settings::GetString(GameStats::PREFS_GAME_STATS); }

    ThemeManager* manager = nullptr;
    std::vector<engine::HapticType> haptics;
};

TEST_F(SettingsToggleTest, ShowingTheStoredValueUpdatesTheLookSilentlyAndSavesIt) {
    GameStats::Instance().sfxOn = false;
    // The look disagrees with the stored value, so the switch has to change on being shown. That
    // correction isn't a player's flip and must cause no click or haptic, though it does mute the
    // listener and save.
    SettingsToggle* sounds = MakeSwitch(SettingsToggle::Setting::Sounds, true);
    EXPECT_FALSE(sounds->toggle->isOn());
    EXPECT_EQ(engine::AudioListener::volume(), 0);
    EXPECT_TRUE(Clicks().empty());
    EXPECT_TRUE(haptics.empty());
    EXPECT_NE(Stored().find("\"sfxOn\":false"), std::string::npos);

    SettingsToggle* play = MakeSwitch(SettingsToggle::Setting::GooglePlayServices, true);
    EXPECT_FALSE(play->toggle->isOn()) << "always shown off";
    play->toggle->isOn(true);
    // The list was empty after both switches were shown, so the single entry belongs to this flip.
    EXPECT_EQ(haptics.size(), 1u) << "a flip by the player clicks and buzzes, and stores nothing";
}

TEST_F(SettingsToggleTest, FlipsStoreApplyAndGiveFeedbackAsThePlayerExpects) {
    SettingsToggle* sounds = MakeSwitch(SettingsToggle::Setting::Sounds, true);
    SettingsToggle* haptic = MakeSwitch(SettingsToggle::Setting::Haptic, true);
    SettingsToggle* notes = MakeSwitch(SettingsToggle::Setting::Notifications, true);

    // Sounds off: the click of that very flip is already silent.
    sounds->toggle->isOn(false);
    EXPECT_FALSE(GameStats::Instance().sfxOn);
    // The click is still started, but the new volume already applies to it.
    ASSERT_EQ(Clicks().size(), 1u);
    EXPECT_EQ(Clicks()[0], 0.0f);
    sounds->toggle->isOn(true);
    EXPECT_GT(Clicks().back(), 0.0f);

    // Haptics off gives no haptic for that flip; on gives one.
    haptics.clear();
    haptic->toggle->isOn(false);
    // The setting takes effect before the feedback in both directions: switching off silences its
    // own pulse, switching on already allows it.
    EXPECT_TRUE(haptics.empty());
    EXPECT_FALSE(::Haptics::Active());
    haptic->toggle->isOn(true);
    EXPECT_EQ(haptics, std::vector<engine::HapticType>{engine::HapticType::Selection});

    // Notifications off cancels what was scheduled; on schedules nothing by itself.
    auto& list = engine::sdk::Notifications::Embedded();
    // Scheduled directly, not by the switch, so turning notifications off must clear entries it
    // knows nothing about.
    list.Schedule(60, "t", "m", 67489);
    notes->toggle->isOn(false);
    EXPECT_TRUE(list.Pending().empty());
    EXPECT_FALSE(GameStats::Instance().notificationsOn);
    notes->toggle->isOn(true);
    EXPECT_TRUE(list.Pending().empty());
    EXPECT_NE(Stored().find("\"notificationsOn\":true"), std::string::npos);
}

TEST_F(SettingsToggleTest, NightModeIsStoredAndSwapsToTheDarkThemeAndBack) {
    // Retro is neither the default nor the dark theme, so returning to it proves that the earlier
    // theme was remembered.
    manager->ChangeTheme(Theme::Retro);
    SettingsToggle* night = MakeSwitch(SettingsToggle::Setting::NightMode, false);
    // Merely showing the switch in its off state must not count as having used the dark theme.
    EXPECT_FALSE(Settings::HasKey(SettingsToggle::PREFS_DARK_THEME_USED));
    night->toggle->isOn(true);
    EXPECT_TRUE(GameStats::Instance().darkThemeOn);
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::DarkWood);
    EXPECT_EQ(Settings::GetInt(SettingsToggle::PREFS_DARK_THEME_USED), 1);
    EXPECT_NE(Stored().find("\"darkThemeOn\":true"), std::string::npos);

    // The next visit shows it on.
    night->gameObject()->SetActive(false);
    night->gameObject()->SetActive(true);
    EXPECT_TRUE(night->toggle->isOn());

    // The way back to Retro has to survive the hiding and showing just above; taking DarkWood as
    // the earlier theme on that second visit would break this.
    night->toggle->isOn(false);
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::Retro);
    EXPECT_FALSE(GameStats::Instance().darkThemeOn);

    // A theme picked while night mode is on is kept when it goes off.
    night->toggle->isOn(true);
    // The player's choice now differs from the dark theme, so going off must not bring Retro back
    // over it.
    manager->ChangeTheme(Theme::Gold);
    night->toggle->isOn(false);
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::Gold);
}

// The reminder to try night mode, scheduled at the last pause, is not sent once the player has.
TEST_F(SettingsToggleTest, TurningNightModeOnDropsTheWaitingReminderToTryIt) {
    const int tryIt = LocalNotificationsManager::IdOf("48h-never-dark-mode");
    const int dayAfter = LocalNotificationsManager::IdOf("24-after-last-open");
    engine::sdk::Notifications::Get().Schedule(51 * 3600, "Try night mode", "x", tryIt);
    // A second reminder as a control: only the night mode one may go, so the switch has to cancel
    // by id and not clear the whole list.
    engine::sdk::Notifications::Get().Schedule(24 * 3600, "A gift for you", "y", dayAfter);
    SettingsToggle* night = MakeSwitch(SettingsToggle::Setting::NightMode, false);
    night->toggle->isOn(true);
    std::vector<int> pending;
    for (const auto& n : engine::sdk::Notifications::Get().Pending()) pending.push_back(n.id);
    EXPECT_EQ(pending, std::vector<int>{dayAfter});
    EXPECT_EQ(Settings::GetInt(SettingsToggle::PREFS_DARK_THEME_USED), 1);
}

TEST_F(ThemeSceneTest, AStoredThemeOutsideTheNineStartsTheFirstWithAnError) {
    // A separate default object, used only to get a complete saved text; the shared instance isn't
    // touched.
    GameStats stats;
    std::string text = stats.ToJson();
    // The 15 is the length of "activeTheme":0 with its quotes, so the old digit is replaced
    // together with its key. If the key were absent, replace would throw and the test would fail
    // here.
    text.replace(text.find("\"activeTheme\":0"), 15, "\"activeTheme\":12");
    Settings::SetString(GameStats::PREFS_GAME_STATS, text);
    // Drops the loaded instance, so the next Instance() call reads the altered text. The log
    // capture is opened before that call because the error is raised during loading.
    GameStats::ResetInstance();
    engine::LogCapture cap;
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::LightWood);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "GameStats: stored \"activeTheme\" 12 is no theme, using LightWood"));
    MakeManager();
    Frames(1);
    // The manager must start on the corrected value; 12 used as an index would lie beyond the nine
    // presets.
    EXPECT_EQ(ThemeManager::CurrentTheme(), Theme::LightWood);
}

} // namespace

namespace {

using namespace Grainfall::Themes;

TEST_F(ThemeSceneTest, LegacyListenersApplyTheDarkEntryWhenEnabledAndWarnWhenTheirTableIsShort) {
    engine::LogCapture cap;
    GameObject* canvas = engine::ui::CreateCanvas("Canvas")->gameObject();
    GameObject* go = engine::ui::CreateObject("Image", canvas->transform());
    auto* image = go->AddComponent<engine::Image>();
    const auto own = engine::Sprites::Circle();
    image->sprite = own;
    GameObject* holder = engine::ui::CreateObject("Listener", go->transform());
    // Kept off while the listeners get their fields, since they act on being enabled. Switching it
    // off and on later repeats that step.
    holder->SetActive(false);
    auto* sprites = holder->AddComponent<ThemeListenerImage>();
    sprites->image = image;
    // The dark theme reads entry 1, so a table of one entry is too short: the listener warns and
    // leaves the sprite alone. The colour table below has two entries and is applied.
    sprites->themeSprites = {own}; // only the design-time entry
    auto* colours = holder->AddComponent<ThemeListenerImageColor>();
    colours->image = image;
    colours->themeColors = {engine::Color::white(), engine::Color(0.1f, 0.2f, 0.3f)};
    holder->SetActive(true);
    // The text is matched exactly as it is logged, spelling included. A count of 1 also shows that
    // the colour listener, whose table is long enough, didn't add to it.
    EXPECT_EQ(cap.Count(engine::LogLevel::Warning, "The image does not suport this theme"), 1);
    EXPECT_EQ(image->sprite, own) << "kept its look";
    EXPECT_EQ(image->color, engine::Color(0.1f, 0.2f, 0.3f)) << "entry 1: Dark";
    EXPECT_TRUE(sprites->isListening);
    holder->SetActive(false);
    EXPECT_FALSE(sprites->isListening);
    holder->SetActive(true);
    EXPECT_EQ(cap.Count(engine::LogLevel::Warning, "The image does not suport this theme"), 2) << "on every enable";

    // The colour property: the kind of the component decides what is coloured; on enable at once.
    auto group = std::make_shared<ColorGroup>(ColorGroup{{engine::Color::white(), engine::Color(0.5f, 0, 0)}});
    auto* cam = GameObject::Create("Camera")->AddComponent<engine::Camera>();
    ThemeListenerColorProperty* onCamera = nullptr;
    {
        // Component and group must be set before the listener wakes, because it works out the
        // component's kind and colours it as the scope closes, with no frame in between.
        engine::ConstructionScope scope;
        onCamera = cam->gameObject()->AddComponent<ThemeListenerColorProperty>();
        onCamera->component = cam;
        onCamera->colorGroup = group;
    }
    EXPECT_EQ(onCamera->typeIndex, 0);
    EXPECT_EQ(cam->backgroundColor, engine::Color(0.5f, 0, 0));
    ThemeListenerColorProperty* unsupported = nullptr;
    {
        engine::ConstructionScope scope;
        unsupported = GameObject::Create("Other")->AddComponent<ThemeListenerColorProperty>();
        // A spawner has no colour to set, so it stands for any unsupported kind: the index becomes
        // -1, a warning is logged, and reading the colour gives transparent black instead of
        // failing.
        unsupported->component = unsupported->gameObject()->AddComponent<ThemeBasedSpawner>();
        unsupported->colorGroup = group;
    }
    EXPECT_EQ(unsupported->typeIndex, -1);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "Type not supported"));
    EXPECT_EQ(unsupported->Color(), engine::Color(0, 0, 0, 0));

    // Sparks take a random colour between the two groups' dark entries.
    auto* sparks = GameObject::Create("Sparks")->AddComponent<engine::ParticleSystem>();
    auto* gradient = sparks->gameObject()->AddComponent<ThemeListenerParticleGradient>();
    gradient->particle = sparks;
    gradient->colorGroup = group;
    gradient->colorGroupB = std::make_shared<ColorGroup>(ColorGroup{{engine::Color::white(), engine::Color(0, 0, 0.5f)}});
    // The listener was added to an active object before its fields were filled, so it is switched
    // off and on to be enabled again with both groups in place.
    sparks->gameObject()->SetActive(false);
    sparks->gameObject()->SetActive(true);
    // Both ends of the range are checked: `a` comes from colorGroup and `b` from colorGroupB, each
    // from entry 1.
    EXPECT_TRUE(sparks->startColor.twoColors);
    EXPECT_EQ(sparks->startColor.a, engine::Color(0.5f, 0, 0));
    EXPECT_EQ(sparks->startColor.b, engine::Color(0, 0, 0.5f));
}

} // namespace
