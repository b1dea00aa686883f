// The online leaderboard: the social network's and the score database's start, the leaderboard
// panel over the game (login, loading, the two lists), and the buttons that open it from the main
// menu and from the score screen.
#include <functional>
#include <string>

#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/SocialNetwork.h"
#include "game/leaderboard/FacebookManager.h"
#include "game/leaderboard/FirebaseDB.h"
#include "game/leaderboard/LeaderboardListItem.h"
#include "game/leaderboard/LeaderboardManager.h"
#include "game/localization/TranslationManager.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/PopUpBallon.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

// Above the game's interface but below the focus ring's 1000, so the ring stays visible on this
// panel.
constexpr int kSortingOrder = 500;

// Searches depth first, testing an object before its children, and returns the first match. It
// doesn't look at whether objects are active, so a screen that is switched off is found too. A
// null start or no match gives null.
GameObject* FindDeep(Transform* t, const std::string& name) {
    if (!t) return nullptr;
    if (t->gameObject()->name == name) return t->gameObject();
    for (int i = 0; i < t->childCount(); ++i)
        if (GameObject* found = FindDeep(t->GetChild(i), name)) return found;
    return nullptr;
}

// A row: picture on the left, name, and the score on the right.
LeaderboardListItem* BuildRow(Transform* parent) {
    // Makes one complete row under `parent` and returns its component. It serves as the manager's
    // row template, so it must depend on nothing but the parent it is given.
    GameObject* row = Box(parent, "Leaderboard Item", Vector2(0.5f, 1), Vector2(0, 0), Vector2(860, 140));
    AddImage(row, Palette::kCard, engine::Sprites::RoundedRect(24));
    GameObject* picture = Box(row->transform(), "Picture", Vector2(0, 0.5f), Vector2(20, 0), Vector2(110, 110));
    auto* image = AddImage(picture, Color::white(), engine::Sprites::Circle(), false);
    image->raycastTarget = false;
    GameObject* nameBox = Box(row->transform(), "Name", Vector2(0, 0.5f), Vector2(150, 0), Vector2(480, 110));
    engine::Text* name = Label(nameBox->transform(), "Text", "", 46);
    name->alignment = engine::TextAnchor::MiddleLeft;
    name->color = Palette::kTitle;
    // A long name shrinks from 46 down to 24 at the least to fit its box.
    name->bestFit = true;
    name->bestFitMinSize = 24;
    GameObject* scoreBox = Box(row->transform(), "Score", Vector2(1, 0.5f), Vector2(-24, 0), Vector2(220, 110));
    engine::Text* score = Label(scoreBox->transform(), "Text", "0", 52);
    score->alignment = engine::TextAnchor::MiddleRight;
    score->color = Palette::kTitle;
    score->bold = true;
    auto* item = row->AddComponent<LeaderboardListItem>();
    // The row starts with an empty name and a score of 0; these three references are how the item
    // reaches the parts it fills in later.
    item->profileImage = image;
    item->profileName = name;
    item->scoreText = score;
    return item;
}

// Plain pointers into one built list: the page that a tab switches on or off, the container its
// rows go under, and the page's own logout button.
struct ListPage {
    GameObject* page = nullptr;
    Transform* container = nullptr;
    engine::Button* logout = nullptr;
};

// Called once for each mode. Nesting is page, scroll view, viewport, rows: the viewport is the
// fixed window and the rows object is what moves inside it.
ListPage BuildList(Transform* parent, const std::string& name) {
    ListPage p;
    p.page = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(p.page)->Stretch(0, 0, 0, 0);
    GameObject* view = Box(p.page->transform(), "Scroll View", Vector2(0.5f, 1), Vector2(0, -150), Vector2(900, 1040));
    AddImage(view, Palette::Shade(0.15f), engine::Sprites::RoundedRect(24));
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    // The list scrolls up and down only.
    scroll->horizontal = false;
    GameObject* port = engine::ui::CreateObject("Viewport", view->transform());
    engine::ui::RectOf(port)->Stretch(10, 10, 10, 10);
    // The rows object is 880 wide, the view's 900 less the viewport's margin of 10 on either side.
    // Its height starts at 0 because there are no rows yet.
    GameObject* content = Box(port->transform(), "Rows", Vector2(0.5f, 1), Vector2(0, 0), Vector2(880, 0));
    content->AddComponent<LeaderboardListLayout>();
    scroll->viewport(engine::ui::RectOf(port));
    scroll->content(engine::ui::RectOf(content));
    p.container = content->transform();
    // The list's name is put in front, so the two buttons get different object names, "Standard
    // List Logout Button" and "Timed List Logout Button", while sharing one translation key.
    p.logout = TranslatedButton(p.page->transform(), name + " Logout Button", "Log out", "leaderboard-logout",
                                Vector2(0.5f, 0), Vector2(0, 40), Vector2(400, 110));
    RoundCorners(p.logout, 28);
    return p;
}

// The online services start with the scene: the database first, so a sign-in finds it.
void StartOnlineServices() {
    FirebaseDB::Init();
    // Lets the embedded network take its texts from the game's translations, with the English
    // passed in as the fallback. It is set before the FacebookManager is added, so the lookup is
    // in place when that component starts.
    engine::sdk::SocialNetworks::Embedded().textLookup = [](const std::string& key, const std::string& english) {
        return TranslationManager::TextOr(key, english);
    };
    GameObject* services = engine::ui::CreateObject("Online Services");
    services->AddComponent<FacebookManager>();
}

// The panel over the game: a dim that takes the touches, the dialog with its title and close button.
struct PanelFrame {
    // Everything in the panel hangs under this object, the manager included, so switching it on or
    // off opens or closes the whole panel.
    GameObject* root;
    Transform* dialog;
    engine::Button* close;
};

// Builds the panel on a canvas of its own, apart from the screens the main switcher holds, so it
// can open over the menu or the score screen without changing either. The canvas is left active
// here; BuildLeaderboard puts it away at the end.
PanelFrame BuildPanelFrame() {
    engine::Canvas* canvas = engine::ui::CreateCanvas("Leaderboard Panel", kSortingOrder);
    GameObject* root = canvas->gameObject();
    Transform* r = root->transform();
    // The dim is created before the dialog, so it lies behind it and covers only what is outside.
    GameObject* dim = engine::ui::CreateObject("Dim", r);
    engine::ui::RectOf(dim)->Stretch();
    AddImage(dim, Palette::Dim(0.8f));
    // Nothing is subscribed to this button, so a tap beside the dialog is swallowed and doesn't
    // close the panel.
    dim->AddComponent<engine::Button>(); // the game under the panel takes no touches

    GameObject* dialog = Box(r, "Dialog", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(980, 1640));
    engine::ui::RectOf(dialog)->pivot(Vector2(0.5f, 0.5f));
    AddImage(dialog, Palette::kPanel, engine::Sprites::RoundedRect(48));
    Transform* d = dialog->transform();
    GameObject* titleBox = Box(d, "Title", Vector2(0.5f, 1), Vector2(0, -30), Vector2(700, 120));
    engine::Text* title = TranslatedLabel(titleBox->transform(), "Text", "Leaderboard", 80, "leaderboard-title");
    title->color = Palette::kTitle;
    title->bold = true;
    GameObject* closeBox = Box(d, "Close Button", Vector2(1, 1), Vector2(-30, -30), Vector2(110, 110));
    AddImage(closeBox, Palette::kButton, engine::Sprites::Circle(), false);
    auto* close = closeBox->AddComponent<engine::Button>();
    GameObject* closeIcon = Box(closeBox->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(60, 60));
    engine::ui::RectOf(closeIcon)->pivot(Vector2(0.5f, 0.5f));
    AddImage(closeIcon, Palette::kButtonText, engine::Sprites::Icon(engine::IconKind::Close), false)
        ->raycastTarget = false;
    closeBox->AddComponent<ClickOnBackPress>()->_button = close;
    return {root, d, close};
}

// The panel's screens: login, loading, and the two lists with their tabs.
struct PanelScreens {
    // Handed around by value, which is cheap and harmless: it holds only pointers, and the objects
    // belong to the scene.
    CanvasGroupTransition* switcher;
    engine::CanvasGroup* login;
    engine::Button* loginButton;
    engine::CanvasGroup* loading;
    engine::CanvasGroup* lists;
    ListPage standard, timed;
    engine::Button* standardTab;
    engine::Button* timedTab;
};

// Builds three screens under one body with a switcher of its own. The manager later moves between
// login, loading and lists through that switcher, while the choice between standard and timed
// stays inside the lists screen and doesn't involve it.
PanelScreens BuildPanelScreens(Transform* d) {
    GameObject* body = Box(d, "Body", Vector2(0.5f, 1), Vector2(0, -170), Vector2(980, 1470));
    auto* switcher = body->AddComponent<CanvasGroupTransition>();
    switcher->transitionTime = 0.15f;

    engine::CanvasGroup* login = Screen(body->transform(), "Leaderboard Login");
    GameObject* hintBox = Box(login->transform(), "Hint", Vector2(0.5f, 1), Vector2(0, -200), Vector2(820, 300));
    engine::Text* hint = TranslatedLabel(hintBox->transform(), "Text",
                                         "Log in to see the best players and keep your best scores online.", 52,
                                         "leaderboard-login-hint");
    hint->color = Palette::kTitle;
    engine::Button* loginButton = TranslatedButton(login->transform(), "Login Button", "Log in", "leaderboard-login",
                                                   Vector2(0.5f, 1), Vector2(0, -600), Vector2(560, 150));
    RoundCorners(loginButton, 36);

    engine::CanvasGroup* loading = Screen(body->transform(), "Leaderboard Loading");
    GameObject* loadingBox = Box(loading->transform(), "Text Box", Vector2(0.5f, 1), Vector2(0, -400), Vector2(820, 160));
    TranslatedLabel(loadingBox->transform(), "Text", "Loading...", 64, "leaderboard-loading")->color =
        Palette::kTitle;

    engine::CanvasGroup* lists = Screen(body->transform(), "Leaderboard Lists");
    ListPage standard = BuildList(lists->transform(), "Standard List");
    ListPage timed = BuildList(lists->transform(), "Timed List");
    timed.page->SetActive(false);
    // The tabs' positions are 450 apart (-225 and 225) and each is 430 wide, which leaves a gap of
    // 20 between them.
    engine::Button* standardTab = TranslatedButton(lists->transform(), "Standard Tab", "Standard", "mode-standard",
                                                   Vector2(0.5f, 1), Vector2(-225, -10), Vector2(430, 110));
    engine::Button* timedTab = TranslatedButton(lists->transform(), "Timed Tab", "Timed", "mode-timed", Vector2(0.5f, 1),
                                                Vector2(225, -10), Vector2(430, 110));
    RoundCorners(standardTab, 28);
    RoundCorners(timedTab, 28);
    // The click handlers live as long as the buttons, so they hold Refs that are tested before
    // use.
    Ref<GameObject> standardPage = standard.page, timedPage = timed.page;
    Ref<engine::Button> standardTabRef = standardTab, timedTabRef = timedTab;
    // One function sets both pages and both tab colours, so they can't disagree. For showTab(true)
    // the standard page goes off, the timed page on, the standard tab turns muted and the timed
    // one takes the button colour.
    auto showTab = [standardPage, timedPage, standardTabRef, timedTabRef](bool showTimed) {
        if (standardPage) standardPage->SetActive(!showTimed);
        if (timedPage) timedPage->SetActive(showTimed);
        if (auto* a = standardTabRef ? standardTabRef->gameObject()->GetComponent<engine::Image>() : nullptr)
            a->color = showTimed ? Palette::kMuted : Palette::kButton;
        if (auto* b = timedTabRef ? timedTabRef->gameObject()->GetComponent<engine::Image>() : nullptr)
            b->color = showTimed ? Palette::kButton : Palette::kMuted;
    };
    standardTab->onClick.Subscribe([showTab] { showTab(false); });
    timedTab->onClick.Subscribe([showTab] { showTab(true); });
    // Starts on the standard list through the same path as a click, which also sets the tab
    // colours; the page states alone would leave those as built.
    showTab(false);
    // Must come after the Screen calls above: the switcher is given the screens that exist under
    // it at this point, and one added later would not be among them.
    CollectScreens(switcher);
    return {switcher, login, loginButton, loading, lists, standard, timed, standardTab, timedTab};
}

// The connection-failure balloon, low on the panel.
PopUpBallon* BuildNoInternetBalloon(Transform* r) {
    // The balloon hangs under the panel's root and not in a screen, so it can show over login,
    // loading or lists alike. Being created after the dialog, it is also drawn over it.
    GameObject* balloonBox = Box(r, "No Internet Balloon", Vector2(0.5f, 0), Vector2(0, 120), Vector2(900, 170));
    return BuildBalloon(balloonBox, "No Internet Message", 40);
}

// Gives the manager everything it works with: the switcher and its three screens, the buttons, the
// row containers, the row template and the balloon. The screens are passed as transforms, although
// they were built as canvas groups.
LeaderboardManager* WireLeaderboardManager(GameObject* root, const PanelScreens& screens,
                                           PopUpBallon* balloon) {
    // Last under the panel, so the switcher has woken when the manager's enabling shows a screen.
    GameObject* managerObject = engine::ui::CreateObject("Leaderboard Manager", root->transform());
    auto* manager = managerObject->AddComponent<LeaderboardManager>();
    manager->groupTransition = screens.switcher;
    manager->loginScreen = screens.login->transform();
    manager->loadingScreen = screens.loading->transform();
    manager->leaderboardScreen = screens.lists->transform();
    manager->logginButton = screens.loginButton;
    // Each list page has its own logout button, so the manager needs both, or logging out would
    // work from one tab only.
    manager->loggoutButton = screens.standard.logout;
    manager->loggoutButtonTimed = screens.timed.logout;
    // Standard and timed rows go under separate containers; swapping these two would show each
    // mode's scores under the other's tab.
    manager->leaderboardContainer = screens.standard.container;
    manager->leaderboardTimedContainer = screens.timed.container;
    // The template wraps the building function, so no sample row has to sit in the scene, where it
    // could be mistaken for an entry.
    manager->leaderboardItem = engine::Template<LeaderboardListItem>(BuildRow);
    manager->failedToConnectPopUpBallon = balloon;
    return manager;
}

// Opened from the main menu and from the score screen; its close button puts it away.
struct OpenButtons {
    // The menu button is built in every case; `fromEnd` is null when the scene has no score
    // screen.
    engine::Button* fromMenu;
    engine::Button* fromEnd;
};

// Adds the two buttons that open the panel and gives the close button its action. Opening just
// activates the root, which in turn enables the manager beneath it, and that shows a screen. The
// menus and the score screen must exist before this runs.
OpenButtons BuildOpenButtons(const GameSceneParts& parts, GameObject* root, engine::Button* close) {
    Ref<GameObject> panel = root;
    auto open = [panel] {
        if (panel) panel->SetActive(true);
    };
    // Closing only deactivates the panel; its objects and any rows stay in place for the next
    // opening.
    close->onClick.Subscribe([panel] {
        if (panel) panel->SetActive(false);
    });

    engine::Button* fromMenu = TranslatedButton(parts.menus->transform(), "Leaderboard Button", "Leaderboard",
                                                "leaderboard-open", Vector2(0.5f, 0), Vector2(0, 50), Vector2(480, 110), open);
    RoundCorners(fromMenu, 28);
    FollowThemeButton(fromMenu);
    engine::Button* fromEnd = nullptr;
    // The score screen is found by its object name, so this string must match the name given by
    // the builder that makes it. If they differ, the button is simply not made and no error
    // appears.
    if (GameObject* scoreScreen = FindDeep(parts.screens, "Score Screen")) {
        fromEnd = TranslatedButton(scoreScreen->transform(), "Score Leaderboard Button", "Leaderboard", "leaderboard-open",
                                   Vector2(0.5f, 0.5f), Vector2(0, -530), Vector2(420, 100), open);
        RoundCorners(fromEnd, 28);
    }
    return {fromMenu, fromEnd};
}

// What tests and scripts read of the panel.
void RegisterLeaderboardObserver(GameObject* root, LeaderboardManager* manager, const PanelScreens& screens,
                                 engine::Button* close, const OpenButtons& openers) {
    // The function registered below runs whenever the state is read, long after this one has
    // returned. It captures by value, so it should name only these Refs and none of the raw
    // pointer parameters, which would be copied as they are and could dangle.
    Ref<GameObject> panel = root;
    Ref<LeaderboardManager> managerRef = manager;
    Ref<engine::Button> fromMenuRef = openers.fromMenu, fromEndRef = openers.fromEnd, closeRef = close;
    Ref<engine::Button> loginRef = screens.loginButton;
    Ref<engine::Button> logoutRef = screens.standard.logout, logoutTimedRef = screens.timed.logout;
    Ref<engine::Button> standardTabRef = screens.standardTab, timedTabRef = screens.timedTab;
    engine::ObservableState::Register("leaderboard", [=]() -> nlohmann::json {
        LeaderboardManager* m = managerRef.Get();
        // With the manager gone the whole state reads as JSON null, so a reader must allow for
        // that before looking up fields.
        if (!m) return nullptr;
        nlohmann::json j;
        j["open"] = panel && panel->activeSelf();
        j["screen"] = m->ScreenShown();
        j["loggedIn"] = engine::sdk::SocialNetworks::Get().IsLoggedIn();
        // Turns one map of rows into an array in the order shown on screen. The map is keyed by
        // id, which says nothing about rank, so each row is paired with its sibling index first.
        // Rows at indices 2, 0 and 1 come out as 0, 1, 2.
        auto rows = [](const LeaderboardManager::ItemMap& list) {
            std::vector<std::pair<int, nlohmann::json>> ordered;
            for (const auto& [id, row] : list) {
                if (!row) continue;
                // `picture` is true only when the row's image has a texture named "profile
                // picture"; a row without an image or texture, or with another one, reports false.
                ordered.push_back({row->transform()->GetSiblingIndex(),
                                   {{"id", id}, {"name", row->ProfileName()}, {"score", row->score},
                                    {"picture", row->ProfileImage() && row->ProfileImage()->texture &&
                                                    row->ProfileImage()->texture->name == "profile picture"}}});
            }
            // Compares the index alone, so the JSON values are never compared. Rows in one
            // container have different sibling indices, so there are no ties.
            std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            nlohmann::json out = nlohmann::json::array();
            for (auto& [index, row] : ordered) out.push_back(row);
            return out;
        };
        j["standard"] = rows(m->leaderboardListItems);
        j["timed"] = rows(m->leaderboardListItemsTimed);
        // Reports the message only while this panel's own balloon is the active one. Another
        // balloon on screen, or none, gives an empty string.
        j["balloon"] = PopUpBallon::activePopUp && m->failedToConnectPopUpBallon &&
                               PopUpBallon::activePopUp.Get() == m->failedToConnectPopUpBallon.Get() &&
                               m->failedToConnectPopUpBallon->text
                           ? m->failedToConnectPopUpBallon->text->text
                           : "";
        // Screen positions for a script to tap, worked out at each read so they follow the layout.
        // `endButton` is asked for even when that button was never built, in which case null is
        // passed.
        j["pixels"] = {{"menuButton", ShownCentre(fromMenuRef.Get())},
                       {"endButton", ShownCentre(fromEndRef.Get())},
                       {"close", ShownCentre(closeRef.Get())},
                       {"login", ShownCentre(loginRef.Get())},
                       {"logout", ShownCentre(logoutRef.Get())},
                       {"logoutTimed", ShownCentre(logoutTimedRef.Get())},
                       {"standardTab", ShownCentre(standardTabRef.Get())},
                       {"timedTab", ShownCentre(timedTabRef.Get())}};
        return j;
    });
}

} // namespace

// The steps depend on each other: services before the panel that uses them, screens and balloon
// before the manager that refers to them, open buttons before the observer that reports them. The
// score screen's button also needs BuildEndScreen to have run.
void BuildLeaderboard(GameSceneParts& parts) {
    StartOnlineServices();
    const PanelFrame frame = BuildPanelFrame();
    const PanelScreens screens = BuildPanelScreens(frame.dialog);
    PopUpBallon* balloon = BuildNoInternetBalloon(frame.root->transform());
    LeaderboardManager* manager = WireLeaderboardManager(frame.root, screens, balloon);
    // The panel is put away only once the manager is fully wired, so each later opening enables a
    // manager that has all its references.
    frame.root->SetActive(false);
    const OpenButtons openers = BuildOpenButtons(parts, frame.root, frame.close);
    RegisterLeaderboardObserver(frame.root, manager, screens, frame.close, openers);
}
} // namespace Grainfall
