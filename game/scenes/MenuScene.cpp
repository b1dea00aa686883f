// The main menu (a carousel with one page per mode, paging arrows and a play button) and the
// in-game leave button with the warning it asks through.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "game/core/BackToMenuWarning.h"
#include "game/core/GameManager.h"
#include "game/core/MainMenuManager.h"
#include "game/localization/TextTranslation.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemePreset.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/ScrollRectSnap.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

// Canvas units of the 1080 x 1920 reference.
constexpr float kPageWidth = 720;
// The page dots also depend on this height: their row hangs 50 units below the carousel's lower
// edge.
constexpr float kPageHeight = 820;
constexpr float kCarouselY = -40;

// One row of the carousel. The English strings go to TranslatedLabel together with their keys, and
// `title` also prefixes the names of the page and card objects.
struct ModePage {
    GameMode mode;
    const char* title;
    const char* titleKey;
    const char* description;
    const char* descriptionKey;
    engine::IconKind icon;
    // False leaves the card without a best-score label and keeps this mode's entry in `bestScores`
    // null.
    bool scored;
};

// Keep the rows in the numeric order of GameMode. A page's position comes from the mode's value
// but its child index comes from its row, and the "menus" state looks pages up by child index. A
// mode added to the enum without a row here would leave a null title, from which no std::string
// can be built.
const std::array<ModePage, GameModeCount> kPages{{
    {GameMode::Standard, "Standard", "mode-standard",
     "Fill rows, columns and squares to clear them. The game ends when no piece fits.",
     "mode-standard-description", engine::IconKind::Trophy, true},
    {GameMode::Timed, "Timed", "mode-timed", "Beat the clock: every clearing buys you more time.",
     "mode-timed-description", engine::IconKind::Refresh, true},
    {GameMode::Relaxing, "Relaxing", "mode-relaxing", "No score and no hurry: every new piece fits.",
     "mode-relaxing-description", engine::IconKind::Star, false},
}};

// The sign of `x` picks the side. Sharing kCarouselY with the carousel keeps the arrows level with
// the middle of the pages.
engine::Button* ArrowButton(Transform* parent, const std::string& name, engine::IconKind icon, float x) {
    GameObject* go = Box(parent, name, Vector2(0.5f, 0.5f), Vector2(x, kCarouselY), Vector2(130, 220));
    AddImage(go, Palette::kButton, engine::Sprites::RoundedRect(32));
    auto* button = go->AddComponent<engine::Button>();
    GameObject* glyph = Box(go->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(80, 80));
    AddImage(glyph, Palette::kButtonText, engine::Sprites::Icon(icon))->type = engine::Image::Type::Simple;
    // The glyph lies on top of the button's face, so it lets touches through to the image that
    // belongs to the button.
    glyph->GetComponent<engine::Image>()->raycastTarget = false;
    return button;
}

// The carousel: a clipped view whose content holds one card per mode, side by side; each card is
// also a button that plays its mode at once.
ScrollRectSnap* BuildCarousel(Transform* menus, std::vector<Ref<engine::Text>>& bestScores) {
    GameObject* view = Box(menus, "Mode Carousel", Vector2(0.5f, 0.5f), Vector2(0, kCarouselY),
                           Vector2(kPageWidth, kPageHeight));
    // Invisible, but it catches drags that start between the cards.
    AddImage(view, Color(0, 0, 0, 0));
    auto* carousel = view->AddComponent<ScrollRectSnap>();
    carousel->horizontal = true;
    carousel->vertical = false;
    carousel->inertia = false;

    GameObject* port = engine::ui::CreateObject("Viewport", view->transform());
    engine::ui::RectOf(port)->Stretch();
    GameObject* contentObject = engine::ui::CreateObject("Pages", port->transform());
    engine::RectTransform* content = engine::ui::RectOf(contentObject);
    // Anchor and pivot both sit on the left edge, so at x = 0 the content starts flush with the
    // viewport and the first page is in view. Scrolling to a later page means a negative x.
    content->SetAnchors(Vector2(0, 0.5f), Vector2(0, 0.5f));
    content->pivot(Vector2(0, 0.5f));
    content->anchoredPosition(Vector2(0, 0));
    // Wide enough for the pages laid end to end: 720 x 3 = 2160 units for three modes.
    content->sizeDelta(Vector2(kPageWidth * GameModeCount, kPageHeight));
    carousel->viewport(engine::ui::RectOf(port));
    carousel->content(content);

    // Sized before the loop so that a mode's value is a valid index. Whatever the caller's vector
    // held is replaced by null references, and the loop fills in the scored modes.
    bestScores.assign(GameModeCount, Ref<engine::Text>());
    for (const ModePage& page : kPages) {
        // The mode's value, not the loop position, places the page and selects its best-score
        // slot.
        const int index = static_cast<int>(page.mode);
        // A page's origin is its centre: the carousel lines that up with its own centre.
        GameObject* pageObject = engine::ui::CreateObject(std::string(page.title) + " Page", contentObject->transform());
        engine::RectTransform* pageRect = engine::ui::RectOf(pageObject);
        pageRect->SetAnchors(Vector2(0, 0.5f), Vector2(0, 0.5f));
        pageRect->pivot(Vector2(0.5f, 0.5f));
        // The half page moves the origin from the page's left edge to its centre: modes 0, 1 and 2
        // land at x = 360, 1080 and 1800.
        pageRect->anchoredPosition(Vector2(kPageWidth * (static_cast<float>(index) + 0.5f), 0));
        pageRect->sizeDelta(Vector2(kPageWidth, kPageHeight));

        GameObject* card = engine::ui::CreateObject(std::string(page.title) + " Button", pageObject->transform());
        // The card is inset within its page, which leaves the strip between neighbouring cards
        // that the view's invisible image covers.
        engine::ui::RectOf(card)->Stretch(24, 0, 24, 0);
        AddImage(card, Palette::kCard, engine::Sprites::RoundedRect(48));
        auto* cardButton = card->AddComponent<engine::Button>();
        // A copy, so the click handler carries just the enum value and no reference to the loop's
        // row.
        const GameMode mode = page.mode;
        cardButton->onClick.Subscribe([mode] {
            // Looked up at the click, not while the scene is built, so the controller may come
            // into being later. Without one the click does nothing.
            if (GameManager* controller = GameManager::instance) {
                // The mode has to be set before StartGame, since the card tapped need not match
                // the mode chosen before.
                controller->SetGameMode(static_cast<int>(mode));
                controller->StartGame();
            }
        });

        GameObject* iconObject = Box(card->transform(), "Icon", Vector2(0.5f, 1), Vector2(0, -90), Vector2(220, 220));
        auto* icon = AddImage(iconObject, Palette::kTitle, engine::Sprites::Icon(page.icon));
        icon->type = engine::Image::Type::Simple;
        icon->raycastTarget = false;

        GameObject* titleBox = Box(card->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -340), Vector2(620, 130));
        engine::Text* title = TranslatedLabel(titleBox->transform(), "Text", page.title, 100, page.titleKey);
        title->color = Palette::kTitle;
        title->bold = true;

        GameObject* textBox = Box(card->transform(), "Description", Vector2(0.5f, 1), Vector2(0, -470), Vector2(580, 180));
        engine::Text* description = TranslatedLabel(textBox->transform(), "Text", page.description, 48, page.descriptionKey);
        description->color = Palette::kCardText;
        // Translations can run longer than the English text; the font may shrink from 48 down to
        // 30 to stay inside the box.
        description->bestFit = true;
        description->bestFitMinSize = 30;

        if (page.scored) {
            GameObject* bestBox = Box(card->transform(), "Best Score", Vector2(0.5f, 0), Vector2(0, 40), Vector2(580, 80));
            // Starts empty: the label is handed out through `bestScores`, and BuildMenus passes it
            // on to MainMenuManager.
            engine::Text* best = Label(bestBox->transform(), "Text", "", 60);
            best->color = Palette::kTitle;
            bestScores[static_cast<size_t>(index)] = best;
        }
        FollowThemeCard(card);
    }
    return carousel;
}

// Small dots under the carousel, the current page's lit.
void BuildPageDots(Transform* menus, ScrollRectSnap* carousel) {
    // Measured from the screen's centre: -40 - 410 reaches the carousel's lower edge at -450, and
    // 50 more puts the row at -500.
    GameObject* row = Box(menus, "Page Dots", Vector2(0.5f, 0.5f), Vector2(0, kCarouselY - kPageHeight / 2 - 50),
                          Vector2(180, 32));
    std::vector<Ref<engine::Image>> dots;
    for (int i = 0; i < GameModeCount; ++i) {
        // The offsets are -60, 0 and 60, centred because there are three dots. A fourth would land
        // at 120 and pull the row off centre, so `i - 1` must change along with the number of
        // modes.
        GameObject* dot = Box(row->transform(), "Dot " + std::to_string(i), Vector2(0.5f, 0.5f),
                              Vector2(60.0f * static_cast<float>(i - 1), 0), Vector2(28, 28));
        // Dot 0 starts lit to agree with the shared page number, which also starts at 0.
        auto* image = AddImage(dot, i == 0 ? Palette::kTitle : Palette::kMuted, engine::Sprites::Circle());
        image->type = engine::Image::Type::Simple;
        image->raycastTarget = false;
        dots.emplace_back(image);
    }
    // The lit dot in the theme's ink, the others half way to the background.
    auto lit = std::make_shared<std::pair<Color, Color>>(Palette::kTitle, Palette::kMuted);
    // The page and the colour pair live behind shared pointers because `paint` is copied into two
    // callbacks. A theme change must repaint with the latest page, and a page change with the
    // latest theme's colours; plain captures would give each callback its own stale copy.
    auto page = std::make_shared<int>(0);
    auto paint = [dots, lit, page] {
        for (size_t i = 0; i < dots.size(); ++i)
            if (engine::Image* dot = dots[i].Get()) dot->color = static_cast<int>(i) == *page ? lit->first : lit->second;
    };
    // Remember the page before painting, since `paint` reads it from the shared value. An index
    // with no dot would leave them all unlit.
    carousel->onValueChange.Subscribe([paint, page](int shown) {
        *page = shown;
        paint();
    });
    row->AddComponent<Themes::ThemeChangerAction>()->apply = [paint, lit](const Themes::ThemePreset& theme) {
        const Color ink = theme.palette.uiText, behind = theme.palette.uiPanel;
        lit->first = ink;
        // At 0.6 the result lies nearer the panel colour than the ink: a channel of 1.0 in the ink
        // and 0.0 in the panel becomes 0.4.
        lit->second = Color::Lerp(ink, behind, 0.6f);
        // Keeps the idle dots opaque even when the theme's panel colour is translucent.
        lit->second.a = 1;
        paint();
    };
}

// The warning sits on its own switcher above every screen: the HUD stays visible behind it.
BackToMenuWarning* BuildLeaveWarning(engine::Canvas* canvas) {
    // The root stays active and carries the switcher and the warning component; just the panel
    // beneath it is switched off while no question is open.
    GameObject* root = engine::ui::CreateObject("Leave Warning", canvas->transform());
    engine::ui::RectOf(root)->Stretch();
    auto* switcher = root->AddComponent<CanvasGroupTransition>();
    switcher->transitionTime = 0.2f;

    engine::CanvasGroup* panel = Screen(root->transform(), "Leave Warning Panel");
    // A closed question must neither take clicks nor block those meant for the board.
    panel->interactable = false;
    panel->blocksRaycasts = false;
    switcher->screens = {Ref<engine::CanvasGroup>(panel)};
    switcher->initialScreen.clear();

    // Created before the dialog so that the veil lies beneath it.
    GameObject* dim = engine::ui::CreateObject("Dim", panel->transform());
    engine::ui::RectOf(dim)->Stretch();
    AddImage(dim, Palette::Dim(0.72f)); // also keeps touches off the board while the question is open

    GameObject* dialog = Box(panel->transform(), "Dialog", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(900, 640));
    AddImage(dialog, Palette::kCard, engine::Sprites::RoundedRect(48));
    GameObject* titleBox = Box(dialog->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -60), Vector2(820, 130));
    engine::Text* title = TranslatedLabel(titleBox->transform(), "Text", "Leave this game?", 80, "leave-title");
    title->color = Palette::kTitle;
    title->bold = true;
    // WarningBody finds the explanation by this object's name, so renaming it here alone would
    // turn the reported text into null.
    GameObject* bodyBox = Box(dialog->transform(), "Body", Vector2(0.5f, 1), Vector2(0, -210), Vector2(780, 150));
    engine::Text* body = TranslatedLabel(bodyBox->transform(), "Text", "Starting a new game will replace this board.", 50,
                                         "leave-body");
    body->color = Palette::kCardText;

    // Confirm is anchored to the dialog's lower left corner and cancel to its lower right, with
    // mirrored insets of 50.
    engine::Button* confirm = TranslatedButton(dialog->transform(), "Leave Confirm Button", "Leave", "leave-confirm",
                                               Vector2(0, 0), Vector2(50, 60), Vector2(380, 170));
    engine::Button* cancel = TranslatedButton(dialog->transform(), "Leave Cancel Button", "Stay", "leave-cancel",
                                              Vector2(1, 0), Vector2(-50, 60), Vector2(380, 170));
    // The device back key answers "stay".
    cancel->gameObject()->AddComponent<ClickOnBackPress>()->_button = cancel;

    panel->gameObject()->SetActive(false);

    auto* warning = root->AddComponent<BackToMenuWarning>();
    warning->groupTransition = switcher;
    warning->buttonConfirm = confirm;
    warning->buttonCancel = cancel;
    warning->canvasGroup = panel;
    return warning;
}

// The warning's explanation under its title.
Ref<engine::Text> WarningBody(const BackToMenuWarning* warning) {
    // A missing warning or panel gives null, as does a panel without a "Body" box, so callers must
    // check the result.
    const engine::CanvasGroup* panel = warning ? warning->canvasGroup.Get() : nullptr;
    if (!panel) return nullptr;
    // The `true` includes inactive objects, which is needed because BuildLeaveWarning has already
    // switched the panel off. The match is on the parent's name because the title's and the body's
    // labels are both called "Text".
    for (engine::Text* text : panel->gameObject()->GetComponentsInChildren<engine::Text>(true))
        if (Transform* parent = text->transform()->parent(); parent && parent->gameObject()->name == "Body") return text;
    return nullptr;
}

} // namespace

// Needs `parts.menus`, `parts.hud` and `parts.canvas` to exist already, as they are used
// unchecked. The menu goes under the first, the leave button on the HUD and the warning on the
// canvas.
void BuildMenus(GameSceneParts& parts) {
    Transform* menus = parts.menus->transform();
    // Comes first so that the rest of the menu is drawn over it.
    GameObject* menuBackground = engine::ui::CreateObject("Background", menus);
    engine::ui::RectOf(menuBackground)->Stretch();
    menuBackground->AddComponent<engine::Image>()->color = Palette::kPanel;

    GameObject* title = Box(menus, "Title", Vector2(0.5f, 1), Vector2(0, -170), Vector2(1000, 220));
    engine::Text* titleText = TranslatedLabel(title->transform(), "Text", "Grainfall", 160, "game-title");
    titleText->color = Palette::kTitle;
    titleText->bold = true;
    FollowThemeInk(titleText);
    GameObject* subtitle = Box(menus, "Subtitle", Vector2(0.5f, 1), Vector2(0, -400), Vector2(900, 90));
    engine::Text* subtitleText = TranslatedLabel(subtitle->transform(), "Text", "Choose a mode", 60, "menu-choose-mode");
    subtitleText->color = Palette::kCardText;
    FollowThemeInk(subtitleText);

    std::vector<Ref<engine::Text>> bestScores;
    ScrollRectSnap* carousel = BuildCarousel(menus, bestScores);
    BuildPageDots(menus, carousel);
    // 360 + 90 = 450 from the centre. An arrow 130 wide then spans 385 to 515, clear of the
    // carousel's edge at 360 and inside the reference's half width of 540.
    const float arrowX = kPageWidth / 2 + 90;
    engine::Button* prev = ArrowButton(menus, "Previous Mode Button", engine::IconKind::ArrowLeft, -arrowX);
    engine::Button* next = ArrowButton(menus, "Next Mode Button", engine::IconKind::ArrowRight, arrowX);

    engine::Button* play = TranslatedButton(menus, "Play Button", "Play", "menu-play", Vector2(0.5f, 0),
                                            Vector2(0, 180), Vector2(660, 210));
    // Relies on TranslatedButton having made a label below the button; the result is not checked.
    play->gameObject()->GetComponentInChildren<engine::Text>(true)->fontSize = 96;
    play->gameObject()->GetComponentInChildren<engine::Text>(true)->bold = true;
    if (auto* face = play->gameObject()->GetComponent<engine::Image>()) {
        face->sprite = engine::Sprites::RoundedRect(48);
        // Slicing keeps the rounded corners in shape on a button this wide.
        face->type = engine::Image::Type::Sliced;
    }
    for (engine::Button* b : {prev, next, play}) FollowThemeButton(b);

    // The paging and play buttons get no click handler in this function; they are handed to the
    // manager together with the carousel.
    auto* manager = parts.menus->gameObject()->AddComponent<MainMenuManager>();
    manager->modeSelection = carousel;
    manager->prevButton = prev;
    manager->nextButton = next;
    manager->playButton = play;
    // Indexed by the mode's value, with null for a mode that keeps no score.
    manager->bestScoreTexts = bestScores;

    BackToMenuWarning* warning = BuildLeaveWarning(parts.canvas);
    // A reference that can be tested when the click comes, so the handler does nothing once the
    // warning is gone.
    engine::Ref<BackToMenuWarning> warningRef = warning;
    engine::Button* leave = TranslatedButton(parts.hud->transform(), "Menu Button", "Menu", "menu-leave", Vector2(0, 1),
                                             Vector2(40, -60), Vector2(260, 120));
    // The click opens the question and does not leave the game by itself.
    leave->onClick.Subscribe([warningRef] {
        if (BackToMenuWarning* w = warningRef.Get()) w->Call();
    });
    FollowThemeButton(leave);

    engine::Ref<ScrollRectSnap> carouselRef = carousel;
    engine::Ref<MainMenuManager> managerRef = manager;
    // The names become the keys under "pixels". The array's size is written out, so it has to
    // change together with the list.
    const auto rects = std::array<std::pair<const char*, Ref<engine::RectTransform>>, 7>{{
        {"prev", RectRef(prev)},
        {"next", RectRef(next)},
        {"play", RectRef(play)},
        {"leave", RectRef(leave)},
        {"confirm", RectRef(warning->buttonConfirm.Get())},
        {"cancel", RectRef(warning->buttonCancel.Get())},
        {"carousel", RectRef(carousel)},
    }};
    // Found once here, while the text itself is read at each query and so follows a change of
    // language.
    const Ref<engine::Text> warningBody = WarningBody(warning);
    engine::ObservableState::Register("menus", [carouselRef, managerRef, warningRef, warningBody, rects]() -> nlohmann::json {
        ScrollRectSnap* view = carouselRef.Get();
        MainMenuManager* menu = managerRef.Get();
        // Without the carousel or its manager the whole state is null, not a partly filled object.
        if (!view || !menu) return nullptr;
        nlohmann::json j;
        // `page` is the one nearest the centre now and `targetPage` the one selected, so the two
        // can differ while the carousel is still moving.
        j["page"] = view->NearestElement();
        j["targetPage"] = view->currentElement();
        // Taken from the game's stats, not from the carousel, so it need not match the page in
        // view.
        j["mode"] = std::string(ToString(GameStats::Instance().gameMode));
        // A missing button is reported as not interactable.
        j["prevInteractable"] = menu->prevButton && menu->prevButton->interactable();
        j["nextInteractable"] = menu->nextButton && menu->nextButton->interactable();
        j["warningShown"] = warningRef && warningRef->IsShown();
        j["warningBody"] = warningBody ? nlohmann::json(warningBody->text) : nlohmann::json(nullptr);
        nlohmann::json pixels;
        for (const auto& [name, rect] : rects)
            pixels[name] = WindowCentre(rect.Get());
        j["pixels"] = pixels;
        // Where the page being shown sits: on the carousel's centre once it has settled.
        engine::RectTransform* content = view->content();
        // The selected page serves as a child index, so it is checked against both ends first:
        // with three pages, -1 or 3 gives null.
        const int page = view->currentElement();
        j["pagePixel"] = content && page >= 0 && page < content->childCount()
                             ? WindowCentre(dynamic_cast<engine::RectTransform*>(content->GetChild(page)))
                             : nlohmann::json(nullptr);
        return j;
    });
}

} // namespace Grainfall
