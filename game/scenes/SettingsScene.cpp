// The settings screen (sounds, night mode, vibration, reminders) and the theme screen with one
// button per theme, each previewing its theme. Both lie over every other screen; the settings open
// from the menus and from a button during a game (pausing it), the themes from the menus and from
// the settings.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/ui/Sprites.h"
#include "game/audio/Haptics.h"
#include "game/core/GameStats.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/themes/ThemeButton.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemeContent.h"
#include "game/themes/ThemeManager.h"
#include "game/ui/SettingsToggle.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall {

using namespace SceneKit;
using Themes::Theme;

namespace {

// The design both screens are laid out in; it is scaled whole to fit any window.
const Vector2 kDesign{1080, 1920};

// Scales a design-sized rect uniformly so that it fits its parent whatever the window's shape.
class FitInsideParent : public engine::Component {
public:
    Vector2 design = kDesign;

    // Takes the smaller of the two ratios, so the design is never cropped and spare room is left
    // on one axis. A parent of 540 by 1200 gives 0.5 and 0.625, so the scale is 0.5 and the
    // content covers 540 by 960. Without a rect parent the scale stays as it was.
    void Fit() {
        auto* rect = engine::ui::RectOf(gameObject());
        auto* parent = rect ? dynamic_cast<engine::RectTransform*>(rect->parent()) : nullptr;
        if (!parent) return;
        const engine::Rect area = parent->rect();
        // A parent not laid out yet has no area and would scale the content to nothing. Written as
        // a negated test, it turns away NaN sizes as well.
        if (!(area.width > 0 && area.height > 0)) return;
        const float k = std::min(area.width / design.x, area.height / design.y);
        rect->localScale(engine::Vector3(k, k, 1));
    }

protected:
    // Fitting on enabling gives an overlay the right scale as it opens, before its first Update.
    void OnEnable() override { Fit(); }
    // Repeated each frame so that the content follows a window that is resized or turned while the
    // overlay is open.
    void Update() override { Fit(); }
};

// An overlay: a dim layer that takes every touch, and the design-sized content over it.
struct Overlay {
    // The root is what gets switched on and off; the content is the parent for everything drawn in
    // design units.
    GameObject* root = nullptr;
    Transform* content = nullptr;
};

Overlay MakeOverlay(engine::Canvas* canvas, const std::string& name) {
    Overlay o;
    o.root = engine::ui::CreateObject(name, canvas->transform());
    engine::ui::RectOf(o.root)->Stretch();
    // Unlike the decorative images below, this one keeps its raycastTarget as it comes, since it
    // is the layer that has to stop touches.
    AddImage(o.root, Palette::Dim(0.80f));
    GameObject* content = engine::ui::CreateObject("Content", o.root->transform());
    engine::RectTransform* rect = engine::ui::RectOf(content);
    rect->SetAnchors(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f));
    rect->pivot(Vector2(0.5f, 0.5f));
    rect->anchoredPosition(Vector2(0, 0));
    // Both anchors are the same point, so sizeDelta is the full size, whatever the parent's.
    // FitInsideParent relies on that: it changes the scale alone.
    rect->sizeDelta(kDesign);
    content->AddComponent<FitInsideParent>();
    o.content = content->transform();
    // Built closed. This flag is the only record of whether the overlay is open: SettingsFlow sets
    // it to open and close, and reads it back in SettingsShown and ThemesShown.
    o.root->SetActive(false);
    return o;
}

// The box hangs from the top middle of its parent, so y has to be negative to bring it inside: -40
// leaves 40 units above it.
engine::Text* Title(Transform* parent, const char* text, const char* key, float y) {
    GameObject* box = Box(parent, "Title", Vector2(0.5f, 1), Vector2(0, y), Vector2(960, 160));
    engine::Text* title = TranslatedLabel(box->transform(), "Text", text, 110, key);
    title->color = Palette::kTitle;
    title->bold = true;
    return title;
}

// A switch: a grey track with its knob on the left; while on, the green track with the knob on the
// right is shown over it.
engine::Toggle* MakeSwitch(Transform* parent, const std::string& name) {
    // The track is 220 by 110, so a corner radius of 55 rounds its ends fully. A knob of 86 leaves
    // 12 units above and below, the same 12 it keeps from the end it rests at.
    GameObject* go = Box(parent, name, Vector2(1, 0.5f), Vector2(-40, 0), Vector2(220, 110));
    AddImage(go, Palette::kSwitchOff, engine::Sprites::RoundedRect(55));
    GameObject* knobOff = Box(go->transform(), "Knob", Vector2(0, 0.5f), Vector2(12, 0), Vector2(86, 86));
    // The knobs and the green track take no touches, so a tap anywhere on the switch lands on the
    // track that carries the Toggle.
    AddImage(knobOff, Palette::kSwitchKnob, engine::Sprites::Circle(), false)->raycastTarget = false;
    GameObject* on = engine::ui::CreateObject("On", go->transform());
    engine::ui::RectOf(on)->Stretch();
    auto* onImage = AddImage(on, Palette::kSwitchOn, engine::Sprites::RoundedRect(55));
    onImage->raycastTarget = false;
    GameObject* knobOn = Box(on->transform(), "Knob", Vector2(1, 0.5f), Vector2(-12, 0), Vector2(86, 86));
    AddImage(knobOn, Palette::kSwitchKnob, engine::Sprites::Circle(), false)->raycastTarget = false;
    auto* toggle = go->AddComponent<engine::Toggle>();
    toggle->graphic = onImage;
    // The switch hides only the green track; its knob goes with it, or an off switch shows two.
    knobOn->SetActive(toggle->isOn());
    const Ref<GameObject> knob = knobOn;
    // This covers later changes only; the starting state was set by hand just above. The knob is
    // held by a Ref, as it may be destroyed before the toggle.
    toggle->onValueChanged.Subscribe([knob](bool isOn) {
        if (GameObject* k = knob.Get()) k->SetActive(isOn);
    });
    return toggle;
}

// One row of the settings: the name goes into the object names and the keys of the observed state,
// the text is the English caption, and the key looks up its translation.
struct SwitchRow {
    UI::SettingsToggle::Setting setting;
    const char* name;
    const char* text;
    const char* key;
};
// The order here is the order on the screen, but RegisterObservers also indexes the table by the
// numeric value of a Setting. Rows must therefore stay in the order of that enum, or a switch is
// reported under another's name.
constexpr std::array<SwitchRow, 4> kRows{{
    {UI::SettingsToggle::Setting::Sounds, "Sounds", "Sounds", "settings-sounds"},
    {UI::SettingsToggle::Setting::NightMode, "NightMode", "Night mode", "settings-night-mode"},
    {UI::SettingsToggle::Setting::Haptic, "Haptic", "Vibration", "settings-haptics"},
    {UI::SettingsToggle::Setting::Notifications, "Notifications", "Reminders", "settings-notifications"},
}};

// The few blocks a theme button shows: its board colours behind, blocks in the theme's colours and
// grain, one of them turned so the grain's direction shows.
void BuildPreview(Transform* parent, const Themes::ThemePresetPtr& preset) {
    GameObject* board = Box(parent, "Preview", Vector2(0.5f, 1), Vector2(0, -20), Vector2(260, 260));
    // The box is made before this test, so a theme without a preset still has a preview object,
    // only an empty one.
    if (!preset) return;
    const Themes::ThemePalette& p = preset->palette;
    AddImage(board, p.boardFrame, engine::Sprites::RoundedRect(18))->raycastTarget = false;
    GameObject* slab = Box(board->transform(), "Slab", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(236, 236));
    AddImage(slab, p.boardSlab)->raycastTarget = false;
    // One sprite serves every block of the preview, so the texture is asked for once per theme.
    auto grain = engine::Sprite::Create(Themes::BlockGrainTexture(p.blockGrain));
    // Three cells of 76 take 228 of the slab's 236, which leaves 4 at each side. A cell is drawn
    // 70 wide, for a gap of 6, and the face of a block 58, which leaves a rim of 6 in the corner
    // colour.
    constexpr float kCell = 76;
    // A small L and a pair: enough to see the blocks, their grain and the free tiles.
    const std::array<std::array<int, 3>, 9> cells{{{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 0},
                                                   {1, 2, 0}, {2, 0, 2}, {2, 1, 0}, {2, 2, 0}}};
    // Each entry is column, row and kind: 0 is a free tile, 1 a block with upright grain, 2 a
    // block with its grain turned. Subtracting 1 centres the grid, so columns 0, 1 and 2 lie at
    // -76, 0 and 76, and row 0 is the lowest.
    for (const auto& [cx, cy, kind] : cells) {
        const Vector2 at((static_cast<float>(cx) - 1) * kCell, (static_cast<float>(cy) - 1) * kCell);
        GameObject* cell = Box(slab->transform(), "Cell", Vector2(0.5f, 0.5f), at, Vector2(kCell - 6, kCell - 6));
        if (kind == 0) {
            AddImage(cell, p.boardCell)->raycastTarget = false;
            continue;
        }
        AddImage(cell, p.blockCorners)->raycastTarget = false;
        GameObject* face = Box(cell->transform(), "Face", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(kCell - 18, kCell - 18));
        // Not sliced, so the grain is drawn as one whole picture over the face.
        AddImage(face, p.blockBody, grain, false)->raycastTarget = false;
        // The face is square, so a quarter turn leaves its outline as it was and changes just the
        // run of the grain.
        if (kind == 2) face->transform()->localEulerAngles(engine::Vector3(0, 0, 90));
    }
}

// What the later steps need from the finished screen: the overlay to open, the theme buttons to
// report on and the back button to wire.
struct ThemeScreen {
    Overlay overlay;
    std::vector<Ref<Themes::ThemeButton>> buttons;
    Ref<engine::Button> back;
};

ThemeScreen BuildThemeScreen(engine::Canvas* canvas) {
    ThemeScreen screen;
    screen.overlay = MakeOverlay(canvas, "Theme Screen");
    Transform* content = screen.overlay.content;
    GameObject* panel = engine::ui::CreateObject("Panel", content);
    engine::ui::RectOf(panel)->Stretch(20, 20, 20, 20);
    AddImage(panel, Palette::kPanel, engine::Sprites::RoundedRect(48));
    Title(content, "Themes", "themes-title", -60);

    const auto& presets = Themes::ThemePresets();
    for (int i = 0; i < Themes::ThemeCount; ++i) {
        const Theme theme = static_cast<Theme>(i);
        // Three to a row, 340 apart, with rows 470 apart going down from 420. Theme 4 has column 4
        // % 3 - 1 = 0 and row 4 / 3 = 1, so it lies at (0, -50). Buttons of 320 by 440 leave gaps
        // of 20 and 30.
        const Vector2 at(static_cast<float>(i % 3 - 1) * 340, 420 - static_cast<float>(i / 3) * 470);
        const std::string name(ToString(theme));
        GameObject* go = Box(content, name + " Theme Button", Vector2(0.5f, 0.5f), at, Vector2(320, 440));
        AddImage(go, Palette::kCard, engine::Sprites::RoundedRect(32));
        auto* button = go->AddComponent<engine::Button>();
        // There may be fewer presets loaded than themes; a theme past the end gets a null preset
        // and an empty preview, but still its button.
        BuildPreview(go->transform(), i < static_cast<int>(presets.size()) ? presets[static_cast<size_t>(i)] : nullptr);

        const std::string file = Themes::ThemeContentLoader::FileName(theme);
        // The key is the file name without its last five characters, so a name like "abc.json"
        // gives "theme-abc". A file name with an ending of another length would yield a key that
        // matches no translation meant for it.
        const std::string key = "theme-" + file.substr(0, file.size() - 5);
        GameObject* label = Box(go->transform(), "Name", Vector2(0.5f, 0), Vector2(0, 78), Vector2(300, 80));
        engine::Text* text = TranslatedLabel(label->transform(), "Text", name, 44, key);
        text->color = Palette::kTitle;
        text->bestFit = true;
        // Label would let size 44 shrink to 17.6; the floor is raised so that a long name stays
        // readable.
        text->bestFitMinSize = 26;

        // Measured from the button's foot, this line takes 14 to 74 and the name above it 78 to
        // 158, so the two never overlap.
        GameObject* selected = Box(go->transform(), "Selected", Vector2(0.5f, 0), Vector2(0, 14), Vector2(300, 60));
        engine::Text* selectedText = TranslatedLabel(selected->transform(), "Text", "Selected", 40, "theme-selected");
        selectedText->color = Palette::kSelected;
        selectedText->bold = true;
        selectedText->bestFit = true;
        selectedText->bestFitMinSize = 24;

        GameObject* outline = engine::ui::CreateObject("Outline", go->transform());
        // Negative margins push the ring 8 units out past every edge of the card, so it frames the
        // card instead of covering its rim.
        engine::ui::RectOf(outline)->Stretch(-8, -8, -8, -8);
        AddImage(outline, Palette::kSelected, engine::Sprites::RoundedRect(38, 10))->raycastTarget = false;

        // Both marks of the chosen theme are handed over as whole objects: SelectedText is the box
        // around the words, not the text component, so switching it takes the words along.
        auto* themeButton = go->AddComponent<Themes::ThemeButton>();
        themeButton->button = button;
        themeButton->theme = theme;
        themeButton->Outline = outline;
        themeButton->SelectedText = selected;
        screen.buttons.emplace_back(themeButton);
    }

    // No click handler is given here, because the flow that closes the screen does not exist yet;
    // BuildSettingsFlow subscribes it.
    engine::Button* back = TranslatedButton(content, "Themes Back Button", "Back", "settings-back", Vector2(0.5f, 0),
                                            Vector2(0, 70), Vector2(520, 150));
    RoundCorners(back, 40);
    screen.back = back;
    return screen;
}

struct SettingsScreen {
    Overlay overlay;
    std::vector<Ref<UI::SettingsToggle>> toggles;
    Ref<engine::Button> themes;
    Ref<engine::Button> back;
};

SettingsScreen BuildSettingsScreen(engine::Canvas* canvas) {
    SettingsScreen screen;
    screen.overlay = MakeOverlay(canvas, "Settings Screen");
    Transform* content = screen.overlay.content;
    // Tall enough that the two buttons at its foot keep clear of the last switch row.
    GameObject* dialog = Box(content, "Dialog", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(940, 1400));
    AddImage(dialog, Palette::kPanel, engine::Sprites::RoundedRect(48));
    Title(dialog->transform(), "Settings", "settings-title", -40);

    // Measured down from the dialog's top, the rows start at 230 and step by 190, so the fourth
    // runs from 800 to 960. The upper button at the foot reaches 230 + 150 = 380 up from the
    // bottom, which is 1020 from the top of a dialog 1400 high, so 60 units stay free. A fifth row
    // would need a taller dialog.
    for (size_t i = 0; i < kRows.size(); ++i) {
        const SwitchRow& row = kRows[i];
        GameObject* rowObject = Box(dialog->transform(), std::string(row.name) + " Row", Vector2(0.5f, 1),
                                    Vector2(0, -230 - static_cast<float>(i) * 190), Vector2(840, 160));
        AddImage(rowObject, Palette::kCard, engine::Sprites::RoundedRect(32));
        // The words may run from 40 to 560 across the row; the switch begins at 840 - 40 - 220 =
        // 580.
        GameObject* labelBox = Box(rowObject->transform(), "Label", Vector2(0, 0.5f), Vector2(40, 0), Vector2(520, 120));
        engine::Text* label = TranslatedLabel(labelBox->transform(), "Text", row.text, 58, row.key);
        label->color = Palette::kTitle;
        label->alignment = engine::TextAnchor::MiddleLeft;
        label->bestFit = true;
        // Higher than Label's own floor, which for size 58 would be 23.2.
        label->bestFitMinSize = 30;
        engine::Toggle* sw = MakeSwitch(rowObject->transform(), std::string(row.name) + " Switch");
        // Ties the switch to one setting. It sits on the same object as the Toggle, so its
        // rectangle, which the observers report as the place to tap, is that of the switch.
        auto* binding = sw->gameObject()->AddComponent<UI::SettingsToggle>();
        binding->setting = row.setting;
        binding->toggle = sw;
        screen.toggles.emplace_back(binding);
    }

    engine::Button* themes = TranslatedButton(dialog->transform(), "Settings Themes Button", "Themes", "settings-themes",
                                              Vector2(0.5f, 0), Vector2(0, 230), Vector2(620, 150));
    RoundCorners(themes, 40);
    engine::Button* back = TranslatedButton(dialog->transform(), "Settings Back Button", "Back", "settings-back",
                                            Vector2(0.5f, 0), Vector2(0, 50), Vector2(620, 150));
    RoundCorners(back, 40);
    screen.themes = themes;
    screen.back = back;
    return screen;
}

// Opens and closes the two overlays; a game open behind the settings is paused meanwhile (the
// overlay also keeps every touch off the board).
class SettingsFlow : public engine::Component {
public:
    Ref<GameObject> settings;
    Ref<GameObject> themes;
    // True from the moment the settings stop a running game until they are closed. It tells
    // CloseSettings whether there is a clock to start again.
    bool pausedGame = false;
    // The clock's speed from before the pause; it has a meaning only while pausedGame is true.
    float scaleBefore = 1;

    // The game behind is held by stopping its clock, not by its stored state: the record is saved
    // while the settings are open, and a stored pause would end the match at the next launch.
    void OpenSettings(bool fromGame) {
        // The pausedGame test keeps a second opening from storing the stopped clock's 0 as the
        // speed to return to, which would leave the game frozen. If the match is not active, the
        // screen still opens but the clock is left alone.
        if (fromGame && !pausedGame && GameStats::Instance().gameState == GameState::Active) {
            scaleBefore = engine::Time::timeScale();
            engine::Time::timeScale(0);
            pausedGame = true;
        }
        if (GameObject* s = settings.Get()) s->SetActive(true);
    }
    void CloseSettings() {
        if (GameObject* s = settings.Get()) s->SetActive(false);
        // The clock returns to the speed it had, not simply to 1: a game running at 0.5 goes on at
        // 0.5. Settings opened from the menus never stopped it, so closing them changes nothing.
        if (pausedGame) {
            pausedGame = false;
            engine::Time::timeScale(scaleBefore);
        }
    }
    // Leaves the clock and the settings as they are. Opened over the settings during a game, the
    // themes close back onto them with the game still held.
    void OpenThemes() {
        if (GameObject* t = themes.Get()) t->SetActive(true);
    }
    void CloseThemes() {
        if (GameObject* t = themes.Get()) t->SetActive(false);
    }
    // An emptied Ref counts as not shown, so the back key and the observers can ask even after the
    // overlay is gone.
    bool SettingsShown() const { return settings && settings->activeSelf(); }
    bool ThemesShown() const { return themes && themes->activeSelf(); }

protected:
    // The back key closes the top one of the two screens, and only that one.
    void Update() override {
        // handledFrame is shared with ClickOnBackPress and holds the frame in which a press was
        // last answered. If it is already this frame, something else has used the press, and
        // closing a screen too would make one press do two things.
        if (!ClickOnBackPress::BackPressedThisFrame() || ClickOnBackPress::handledFrame == engine::Time::frameCount())
            return;
        // The themes are asked first because they lie on top when both are open; the settings then
        // need a second press.
        if (ThemesShown()) CloseThemes();
        else if (SettingsShown()) CloseSettings();
        else return;
        // Marked only when a screen was really closed. With neither open the method returns before
        // this, and the press is left for another handler.
        ClickOnBackPress::handledFrame = engine::Time::frameCount();
    }
};

// A square button with a picture instead of a caption. The click handler is left to the caller,
// and the icon takes no touches, so the tap falls on the button's face.
engine::Button* IconButton(Transform* parent, const std::string& name, engine::IconKind icon, Vector2 anchor,
                           Vector2 position) {
    GameObject* go = Box(parent, name, anchor, position, Vector2(130, 130));
    AddImage(go, Palette::kButton, engine::Sprites::RoundedRect(32));
    auto* button = go->AddComponent<engine::Button>();
    GameObject* glyph = Box(go->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(84, 84));
    AddImage(glyph, Palette::kButtonText, engine::Sprites::Icon(icon), false)->raycastTarget = false;
    return button;
}

// The flow between the settings and the themes, and the way back from each.
SettingsFlow* BuildSettingsFlow(const ThemeScreen& themeScreen, const SettingsScreen& settingsScreen) {
    // The flow lives on an object of its own, outside both overlays: on either of them it would be
    // inactive whenever that overlay is closed.
    GameObject* flowObject = GameObject::Create("Settings Flow");
    auto* flow = flowObject->AddComponent<SettingsFlow>();
    flow->settings = settingsScreen.overlay.root;
    flow->themes = themeScreen.overlay.root;
    Ref<SettingsFlow> flowRef = flow;

    // The click handlers hold a Ref to the flow, not the bare pointer, so a click that comes after
    // the flow is destroyed does nothing.
    settingsScreen.back->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->CloseSettings();
    });
    // The settings are not closed here. The themes cover them, so the themes' back button needs
    // only to close its own screen to return to wherever it was opened from.
    settingsScreen.themes->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->OpenThemes();
    });
    themeScreen.back->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->CloseThemes();
    });
    return flow;
}

// Plain pointers, good only while the scene is being built; whatever outlives that step, such as
// the observers, takes Refs from them.
struct OpenButtons {
    engine::Button* menuSettings;
    engine::Button* menuThemes;
    engine::Button* gameSettings;
};

OpenButtons BuildOpenButtons(const GameSceneParts& parts, SettingsFlow* flow) {
    Ref<SettingsFlow> flowRef = flow;
    // From the menus: the settings at the top right, the themes at the top left.
    Transform* menus = parts.menus->transform();
    engine::Button* menuSettings = IconButton(menus, "Menu Settings Button", engine::IconKind::Gear, Vector2(1, 1),
                                              Vector2(-40, -40));
    // From the menus there is no running game to hold, so false is passed and the clock goes on.
    menuSettings->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->OpenSettings(false);
    });
    engine::Button* menuThemes = IconButton(menus, "Menu Themes Button", engine::IconKind::Star, Vector2(0, 1),
                                            Vector2(40, -40));
    menuThemes->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->OpenThemes();
    });
    // During a game: beside the score, opposite the menu button.
    engine::Button* gameSettings = IconButton(parts.hud->transform(), "Game Settings Button", engine::IconKind::Gear,
                                              Vector2(1, 1), Vector2(-40, -55));
    // True asks for the pause; OpenSettings still checks that the match is active.
    gameSettings->onClick.Subscribe([flowRef] {
        if (flowRef) flowRef->OpenSettings(true);
    });
    return {menuSettings, menuThemes, gameSettings};
}

void FollowTheTheme(const GameSceneParts& parts, const OpenButtons& opens, const ThemeScreen& themeScreen,
                    const SettingsScreen& settingsScreen) {
    // The interface follows the theme: the menus' background and the buttons of these screens.
    if (auto* background = parts.menus->transform()->Find("Background"))
        if (auto* image = background->gameObject()->GetComponent<engine::Image>()) {
            auto* changer = background->gameObject()->AddComponent<Themes::ThemeChanger2D>();
            changer->graphics = image;
            changer->type = Themes::ThemeChanger2D::ObjectType::InGameUI;
        }
    // The pointers are used without a test, so all six buttons must exist by now. Their icons and
    // captions must be in place too, since FollowThemeButton gathers them at the call.
    for (engine::Button* b :
         {opens.menuSettings, opens.menuThemes, opens.gameSettings, settingsScreen.themes.Get(),
          settingsScreen.back.Get(), themeScreen.back.Get()}) {
        auto* changer = b->gameObject()->AddComponent<Themes::ThemeChanger2D>();
        changer->graphics = b->gameObject()->GetComponent<engine::Image>();
        changer->type = Themes::ThemeChanger2D::ObjectType::PowerupUI;
        // The face is left to the ThemeChanger2D added just above; this call inks the icon or
        // caption only, so the two do not both paint the face.
        FollowThemeButton(b, false);
    }
}

// What tests and scripts read of the settings and the themes.
void RegisterObservers(SettingsFlow* flow, const OpenButtons& opens, const ThemeScreen& themeScreen,
                       const SettingsScreen& settingsScreen) {
    Ref<SettingsFlow> flowRef = flow;
    // Each pair is the name a script asks for and a handle on the button's rectangle. The handles
    // are taken now and the places worked out at each reading, so a moved or resized button is
    // still reported rightly.
    std::vector<std::pair<std::string, Ref<engine::RectTransform>>> pixels{
        {"menuSettings", RectRef(opens.menuSettings)},
        {"menuThemes", RectRef(opens.menuThemes)},
        {"gameSettings", RectRef(opens.gameSettings)},
        {"settingsThemes", RectRef(settingsScreen.themes.Get())},
        {"settingsBack", RectRef(settingsScreen.back.Get())},
        {"themesBack", RectRef(themeScreen.back.Get())}};
    const auto toggles = settingsScreen.toggles;
    // The callback runs long after BuildSettings has returned and its screens are gone, so
    // everything is captured by copy.
    engine::ObservableState::Register("settings", [flowRef, toggles, pixels]() -> nlohmann::json {
        SettingsFlow* f = flowRef.Get();
        // The registration can outlive the scene; once the flow is destroyed the whole state reads
        // as null.
        if (!f) return nullptr;
        const GameStats& stats = GameStats::Instance();
        nlohmann::json j;
        j["shown"] = f->SettingsShown();
        j["gamePaused"] = f->pausedGame;
        j["sfxOn"] = stats.sfxOn;
        j["darkThemeOn"] = stats.darkThemeOn;
        j["hapticsOn"] = stats.hapticsOn;
        j["notificationsOn"] = stats.notificationsOn;
        j["masterVolume"] = engine::AudioListener::volume();
        j["hapticsActive"] = ::Haptics::Active();
        j["darkThemeUsed"] = engine::Settings::HasKey(UI::SettingsToggle::PREFS_DARK_THEME_USED);
        nlohmann::json switches = nlohmann::json::object();
        for (const auto& ref : toggles)
            if (const UI::SettingsToggle* t = ref.Get()) {
                const size_t i = static_cast<size_t>(t->setting);
                nlohmann::json s;
                // A binding without a toggle reads as off.
                s["on"] = t->toggle && t->toggle->isOn();
                s["pixel"] = ShownCentre(RectRef(t).Get());
                // The Setting's value picks the name from kRows; a value past the end of the table
                // goes under "?" instead of reading outside it.
                switches[i < kRows.size() ? kRows[i].name : "?"] = s;
            }
        j["switches"] = switches;
        // Starts as null and turns into an object with the first key. A button that is not shown
        // keeps its key and has null for its place, so a script can tell a hidden button from an
        // unknown one.
        nlohmann::json at;
        for (const auto& [name, rect] : pixels)
            at[name] = ShownCentre(rect.Get());
        j["pixels"] = at;
        // What is sounding and how loud it reaches the speaker: a muted click plays at gain 0.
        nlohmann::json voices = nlohmann::json::array();
        // With no audio backend the list stays an empty array, not null, so readers need no
        // special case.
        if (engine::AudioBackend* audio = engine::Audio::backendIfAny())
            for (const auto& v : audio->Voices()) voices.push_back({{"clip", v.clipName}, {"gain", v.gain}});
        j["voices"] = voices;
        return j;
    });

    const auto buttons = themeScreen.buttons;
    engine::ObservableState::Register("themes", [flowRef, buttons]() -> nlohmann::json {
        SettingsFlow* f = flowRef.Get();
        if (!f) return nullptr;
        nlohmann::json j;
        j["shown"] = f->ThemesShown();
        j["activeTheme"] = std::string(ToString(Themes::ThemeManager::CurrentTheme()));
        // The theme in use and the stored one are reported side by side, so that a difference
        // between them can be seen.
        j["storedTheme"] = std::string(ToString(GameStats::Instance().activeTheme));
        nlohmann::json list = nlohmann::json::array();
        // The buttons were collected in the order of the theme values, so the list has that order
        // too, less any that have been destroyed.
        for (const auto& ref : buttons)
            if (const Themes::ThemeButton* b = ref.Get())
                list.push_back({{"theme", std::string(ToString(b->theme))},
                                {"selected", b->isSelected},
                                {"pixel", ShownCentre(RectRef(b).Get())}});
        j["buttons"] = list;
        return j;
    });
}

} // namespace

// The canvas, the menus and the hud in `parts` must already be built. The steps depend on one
// another: the flow needs both screens, the opening buttons need the flow, and the theme and the
// observers need all the buttons, so their order cannot be changed freely.
void BuildSettings(GameSceneParts& parts) {
    ThemeScreen themeScreen = BuildThemeScreen(parts.canvas);
    SettingsScreen settingsScreen = BuildSettingsScreen(parts.canvas);
    // The themes lie over the settings they may be opened from.
    themeScreen.overlay.root->transform()->SetAsLastSibling();
    SettingsFlow* flow = BuildSettingsFlow(themeScreen, settingsScreen);
    const OpenButtons opens = BuildOpenButtons(parts, flow);
    FollowTheTheme(parts, opens, themeScreen, settingsScreen);
    RegisterObservers(flow, opens, themeScreen, settingsScreen);
}
} // namespace Grainfall
