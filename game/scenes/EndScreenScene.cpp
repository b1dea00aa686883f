// The end of a game: the revive offer and the score screen, two panels of one switcher on a
// screen of the main switcher.
#include <string>
#include <vector>

#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "game/ads/AdsManagerScript.h"
#include "game/core/EndScreenManager.h"
#include "game/localization/TextTranslation.h"
#include "game/rating/RatingScreen.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/SmallWidgets.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

constexpr float kReviveSize = 260;

// A centred label in a box of its own.
engine::Text* BoxedLabel(Transform* parent, const std::string& name, const std::string& text, float size,
                         const std::string& key, Vector2 position, Vector2 box,
                         const Color& color = Palette::kTitle) {
    // The text is a child of this box, and the label is what the caller gets back. To hide or move
    // the whole thing, go through the label's parent, as the offer's titles do.
    GameObject* holder = Box(parent, name, Vector2(0.5f, 0.5f), position, box);
    engine::Text* label = TranslatedLabel(holder->transform(), "Text", text, size, key);
    label->color = color;
    return label;
}

// A centred button with round corners.
engine::Button* RoundedButton(Transform* parent, const std::string& name, const std::string& caption,
                              const std::string& key, Vector2 position, Vector2 size) {
    engine::Button* button = TranslatedButton(parent, name, caption, key, Vector2(0.5f, 0.5f), position, size);
    RoundCorners(button, 28);
    return button;
}

// An unset or destroyed label reads as an empty string, so the observer can ask for any text
// without checking first.
std::string TextOf(const Ref<engine::Text>& text) { return text ? text->text : std::string(); }

// The rate-us prompt over the score: hidden and untouchable until it fades in.
Lumora::UI::RatingScreen* BuildRatingPrompt(Transform* scorePanel) {
    GameObject* promptObject = engine::ui::CreateObject("Rating Screen", scorePanel);
    engine::ui::RectOf(promptObject)->Stretch();
    auto* group = promptObject->AddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    group->interactable = false;
    // Transparency alone would not be enough: an invisible prompt that still blocked raycasts
    // would swallow the touches meant for the score buttons under it. These three values match the
    // state that RatingScreen::Hide fades back to.
    group->blocksRaycasts = false;
    auto* rating = promptObject->AddComponent<Lumora::UI::RatingScreen>();
    rating->group = group;
    rating->fadeTime = 0.3f;
    GameObject* shade = engine::ui::CreateObject("Shade", promptObject->transform());
    engine::ui::RectOf(shade)->Stretch();
    shade->AddComponent<engine::Image>()->color = Palette::Shade(0.55f);
    GameObject* panel = Box(promptObject->transform(), "Panel", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(860, 760));
    auto* back = panel->AddComponent<engine::Image>();
    back->color = Palette::kPanel;
    back->sprite = engine::Sprites::RoundedRect(40);
    // Sliced stretches the middle of the sprite and leaves its corners as they are, so they stay
    // round on a panel of 860 by 760.
    back->type = engine::Image::Type::Sliced;
    Transform* p = panel->transform();
    BoxedLabel(p, "Title", "Enjoying Grainfall?", 64, "rating-title", Vector2(0, 270), Vector2(760, 110));
    BoxedLabel(p, "Body", "If you like the game, would you rate it? It takes a moment and helps a lot.", 42,
               "rating-body", Vector2(0, 90), Vector2(740, 220));
    // The click handlers hold a Ref instead of the raw pointer, so a click that arrives after the
    // prompt is destroyed does nothing.
    Ref<Lumora::UI::RatingScreen> ref = rating;
    engine::Button* rate = RoundedButton(p, "Rate Button", "Rate us", "rating-rate", Vector2(0, -110), Vector2(520, 120));
    rate->onClick.Subscribe([ref] {
        if (ref) ref->OnClicked_RateUs();
    });
    engine::Button* exit = RoundedButton(p, "Exit Button", "Not now", "rating-exit", Vector2(0, -270), Vector2(420, 110));
    MakeSecondary(exit);
    // The observer reads these two to tell scripts where to press.
    rating->rateButton = rate;
    rating->exitButton = exit;
    exit->onClick.Subscribe([ref] {
        if (ref) ref->OnClicked_Exit();
    });
    // The phone's back key answers the question with "not now", as it closes any panel on top.
    exit->gameObject()->AddComponent<ClickOnBackPress>()->_button = exit;
    return rating;
}

// The revive offer: a round button with its timer around it, and a way out.
struct ReviveOffer {
    // The panel's group: one of the inner switcher's two screens, and the manager's adsContainer.
    engine::CanvasGroup* screen;
    // This and timesUp are the texts inside their boxes; the manager is handed the boxes.
    engine::Text* noMoreMoves;
    engine::Text* timesUp;
    engine::Button* revive;
    // The ring whose fillAmount tells how much of the offer's time is gone.
    engine::Image* timer;
    engine::Button* giveUp;
};

ReviveOffer BuildReviveOffer(Transform* panels) {
    engine::CanvasGroup* offer = QuietScreen(panels, "Revive Offer");
    Transform* o = offer->transform();
    engine::Text* noMoreMoves =
        BoxedLabel(o, "Title", "No more moves!", 72, "end-no-more-moves", Vector2(0, 330), Vector2(680, 120));
    // Both titles stand at the same place, (0, 330), so they would overlap if they were active
    // together.
    engine::Text* timesUp = BoxedLabel(o, "Times Up Title", "Time's up!", 72, "end-times-up", Vector2(0, 330), Vector2(680, 120));
    // The box is switched off, not the text in it. The manager holds the box, and activating that
    // would show nothing if the text itself were inactive.
    timesUp->transform()->parent()->gameObject()->SetActive(false);
    GameObject* reviveObject = Box(o, "Revive Button", Vector2(0.5f, 0.5f), Vector2(0, 60), Vector2(kReviveSize, kReviveSize));
    AddImage(reviveObject, Palette::kButton, engine::Sprites::Circle(), false);
    auto* revive = reviveObject->AddComponent<engine::Button>();
    GameObject* track = engine::ui::CreateObject("Timer Track", reviveObject->transform());
    // Negative insets push the ring outwards: 18 units past each edge of the 260-unit button makes
    // it 296 across. The timer below uses the same numbers and must keep them to cover the track
    // exactly.
    engine::ui::RectOf(track)->Stretch(-18, -18, -18, -18);
    // The track, the timer and the icon take no touches, so the button's touch area stays that of
    // its own circle and does not grow with the wider ring.
    AddImage(track, Palette::kTitle, engine::Sprites::Ring(0.1f), false)->raycastTarget = false;
    // Fills from 0 to 1 as the offer runs out, darkening the bright ring under it.
    GameObject* timerObject = engine::ui::CreateObject("Timer", reviveObject->transform());
    engine::ui::RectOf(timerObject)->Stretch(-18, -18, -18, -18);
    engine::Image* timer = AddImage(timerObject, Palette::WithAlpha(Palette::kButtonText, 0.85f),
                                    engine::Sprites::Ring(0.1f), false);
    timer->type = engine::Image::Type::Filled;
    // The fill runs clockwise from the top, so a fillAmount of 0.25 covers the ring from twelve to
    // three o'clock.
    timer->fillMethod = engine::Image::FillMethod::Radial360;
    timer->fillOrigin = engine::Image::Origin360Top;
    timer->fillClockwise = true;
    timer->fillAmount = 0;
    timer->raycastTarget = false;
    // The icon sits above the middle to leave room for the caption: it reaches down to 20 - 55 =
    // -35, and the caption's top edge is at -70 + 30 = -40.
    GameObject* play = Box(reviveObject->transform(), "Icon", Vector2(0.5f, 0.5f), Vector2(8, 20), Vector2(110, 110));
    AddImage(play, Palette::kButtonText, engine::Sprites::Icon(engine::IconKind::Play), false)
        ->raycastTarget = false;
    GameObject* reviveCaption = Box(reviveObject->transform(), "Caption", Vector2(0.5f, 0.5f), Vector2(0, -70), Vector2(240, 60));
    engine::Text* reviveText = Label(reviveCaption->transform(), "Text", "Revive", 44);
    reviveText->color = Palette::kButtonText;
    reviveText->bold = true;
    AddTranslation(reviveText, "end-revive");
    BoxedLabel(o, "Description", "Watch a video to take back your last moves", 40, "end-revive-description",
                    Vector2(0, -170), Vector2(600, 120));
    engine::Button* giveUp = RoundedButton(o, "Give Up Button", "No, thanks", "end-give-up", Vector2(0, -330),
                                              Vector2(380, 110));
    MakeSecondary(giveUp);
    // The values are matched to the fields by position. The two titles have the same type, as do
    // the two buttons, so a swapped pair would compile and show up only in the game.
    return {offer, noMoreMoves, timesUp, revive, timer, giveUp};
}

// The score screen: the score with the mode's best, or the new best on its own.
struct ScoreScreen {
    engine::CanvasGroup* screen;
    // Holds the score and the best together; newBest is the box that stands in its place after a
    // record.
    GameObject* scoreContainer;
    GameObject* newBest;
    engine::Text* current;
    engine::Text* best;
    engine::Text* newBestScore;
    engine::Button* newGame;
    engine::Button* menu;
};

ScoreScreen BuildScoreScreen(Transform* panels) {
    engine::CanvasGroup* scores = QuietScreen(panels, "Score Screen");
    Transform* s = scores->transform();
    BoxedLabel(s, "Title", "Game over", 72, "end-game-over", Vector2(0, 380), Vector2(680, 120));
    // The box spans 90 - 210 = -120 to 90 + 210 = 300. That fits between the title, whose lower
    // edge is at 320, and the New Game button, whose upper edge is at -190.
    GameObject* scoreScreen = Box(s, "Score Container", Vector2(0.5f, 0.5f), Vector2(0, 90), Vector2(680, 420));
    // Positions below are relative to the container, not to the panel: the current score at 60
    // stands at 90 + 60 = 150 on the score screen.
    Transform* sc = scoreScreen->transform();
    BoxedLabel(sc, "Score Title", "Score", 48, "score", Vector2(0, 150), Vector2(600, 70));
    engine::Text* current =
        BoxedLabel(sc, "Current Score", "0", 120, "", Vector2(0, 60), Vector2(600, 130), Palette::kHighlight);
    BoxedLabel(sc, "Best Title", "Best", 40, "best", Vector2(0, -60), Vector2(600, 60));
    engine::Text* best = BoxedLabel(sc, "Best Score", "0", 64, "", Vector2(0, -130), Vector2(600, 80));
    // Same place and size as the score container, so only one of the two can be up at a time; this
    // one starts switched off.
    GameObject* newBest = Box(s, "New Best Container", Vector2(0.5f, 0.5f), Vector2(0, 90), Vector2(680, 420));
    Transform* nb = newBest->transform();
    GameObject* trophy = Box(nb, "Icon", Vector2(0.5f, 0.5f), Vector2(0, 140), Vector2(120, 120));
    AddImage(trophy, Palette::kHighlight, engine::Sprites::Icon(engine::IconKind::Trophy), false)
        ->raycastTarget = false;
    BoxedLabel(nb, "New Best Title", "New best!", 56, "end-new-best", Vector2(0, 40), Vector2(600, 80));
    engine::Text* newBestScore = BoxedLabel(nb, "New Best Score", "0", 130, "", Vector2(0, -80),
                                            Vector2(600, 150), Palette::kHighlight);
    newBest->SetActive(false);
    engine::Button* newGame = RoundedButton(s, "New Game Button", "New game", "end-new-game", Vector2(0, -250),
                                               Vector2(420, 120));
    engine::Button* menu = RoundedButton(s, "Score Menu Button", "Menu", "menu", Vector2(0, -400), Vector2(320, 100));
    // Order matters here as in the revive offer: two objects, three texts and two buttons share
    // their types, and the compiler would not notice a swap.
    return {scores, scoreScreen, newBest, current, best, newBestScore, newGame, menu};
}

// The controller of both panels, and what it hides while they are up.
EndScreenManager* WireEndScreenManager(const GameSceneParts& parts, GameObject* screenObject,
                                       CanvasGroupTransition* panels, const ReviveOffer& offer,
                                       const ScoreScreen& scores) {
    // The manager gets an object of its own outside the screens, so switching a screen or a panel
    // off does not switch off the manager with it.
    auto* manager = GameObject::Create("End Screen Manager")->AddComponent<EndScreenManager>();
    manager->screenObject = screenObject;
    manager->adsContainer = offer.screen;
    // The parent is the box that BoxedLabel made around the text; both titles are switched as
    // whole boxes.
    manager->noMoreMovesTitle = offer.noMoreMoves->transform()->parent()->gameObject();
    manager->timesUpTitle = offer.timesUp->transform()->parent()->gameObject();
    manager->scoreContainer = scores.screen;
    manager->newBestContainer = scores.newBest;
    manager->newBestText = scores.newBestScore;
    manager->scoreScreenContainer = scores.scoreContainer;
    manager->bestScoreText = scores.best;
    manager->currentScoreText = scores.current;
    manager->reviveButton = offer.revive;
    manager->adsTimerImage = offer.timer;
    manager->giveUpButton = offer.giveUp;
    manager->newGameButton = scores.newGame;
    manager->menuButton = scores.menu;
    manager->adsButtonTimer = EndScreenManager::DESIGN_ADS_BUTTON_TIMER;
    // Two switchers of the same type, easily confused: this one is the main switcher that brings
    // up the end screen among the others, the next one changes between the offer and the score
    // inside it.
    manager->selfGroupTransition = parts.switcher;
    manager->groupTransition = panels;
    // The in-game controls (leave button, power-up buttons...) made by the builders before this one.
    if (parts.hud)
        for (Transform* child : parts.hud->transform()->children())
            if (child->gameObject()->GetComponentInChildren<engine::Selectable>(true))
                manager->elementsToHide.emplace_back(child->gameObject());
    // The board's power-up buttons lose their badges with the HUD; their bodies go with them.
    if (parts.powerupButtonRow) manager->elementsToHide.emplace_back(parts.powerupButtonRow);
    return manager;
}

// What tests and scripts read of the end screen.
void RegisterEndScreenObserver(EndScreenManager* manager, Lumora::UI::RatingScreen* rating) {
    // The function registered below runs later, whenever the state is read, and may outlive the
    // scene's objects. It therefore holds Refs and answers null once the manager is gone.
    Ref<EndScreenManager> managerRef = manager;
    Ref<Lumora::UI::RatingScreen> ratingRef = rating;
    engine::ObservableState::Register("endscreen", [managerRef, ratingRef]() -> nlohmann::json {
        const EndScreenManager* m = managerRef.Get();
        if (!m) return nullptr;
        nlohmann::json j;
        j["shown"] = m->ScreenObject()->activeInHierarchy();
        const std::string panel = m->ShownPanel();
        // No panel is reported as null instead of an empty name, so a script can tell the two
        // apart.
        j["panel"] = panel.empty() ? nlohmann::json() : nlohmann::json(panel);
        j["timerFill"] = m->adsTimerImage ? m->adsTimerImage->fillAmount : 0.0f;
        j["timerRunning"] = m->OfferTimerRunning();
        const engine::GameObject* timesUpTitle = m->timesUpTitle.Get();
        const engine::GameObject* stuckTitle = m->noMoreMovesTitle.Get();
        // The "time's up" title counts only while its box is active; in every other case, also
        // when it is missing, the "no more moves" title is the one reported.
        const engine::GameObject* shownTitle =
            timesUpTitle && timesUpTitle->activeSelf() ? timesUpTitle : stuckTitle;
        // The search includes inactive objects, so the title's text can be read even while the
        // offer is not on screen.
        const engine::Text* titleText = shownTitle ? shownTitle->GetComponentInChildren<engine::Text>(true) : nullptr;
        j["offerTitle"] = titleText ? titleText->text : std::string();
        j["newBest"] = m->newBestContainer && m->newBestContainer->activeSelf();
        j["currentScore"] = TextOf(m->currentScoreText);
        j["bestScore"] = TextOf(m->bestScoreText);
        j["newBestScore"] = TextOf(m->newBestText);
        j["reviveButtonPixel"] = ShownCentre(m->reviveButton.Get());
        j["giveUpButtonPixel"] = ShownCentre(m->giveUpButton.Get());
        j["newGameButtonPixel"] = ShownCentre(m->newGameButton.Get());
        j["menuButtonPixel"] = ShownCentre(m->menuButton.Get());
        const Lumora::UI::RatingScreen* r = ratingRef.Get();
        // Visible is static and changes as soon as a fade is asked for, so it can be true while
        // the alpha is still near 0, and false while the prompt is still fading out. A script that
        // needs a settled prompt has to look at the alpha too. The button pixels are null unless
        // the prompt is up.
        const bool ratingUp = r && Lumora::UI::RatingScreen::Visible;
        j["rating"] = {{"visible", ratingUp},
                       {"alpha", r && r->group ? r->group->alpha : 0.0f},
                       {"rateButtonPixel", ratingUp ? ShownCentre(r->rateButton.Get()) : nlohmann::json()},
                       {"exitButtonPixel", ratingUp ? ShownCentre(r->exitButton.Get()) : nlohmann::json()}};
        return j;
    });
}

} // namespace

// Builds the screen, its two panels and the rating prompt, then wires the manager to them. It
// needs the screens, the switcher, the HUD and the power-up row in parts already. The manager's
// list of controls to hide is taken from the HUD's children at this moment, so a control added to
// the HUD by a later builder is not in it.
void BuildEndScreen(GameSceneParts& parts) {
    // The ads manager outlives the scene; a launch straight into the game needs it as much as one
    // through the start-up.
    AdsManagerScript::Ensure();

    engine::CanvasGroup* screen = Screen(parts.screens, "End Screen");
    GameObject* screenObject = screen->gameObject();
    // Over the board, and it takes the touches so nothing under it can be picked.
    GameObject* dim = engine::ui::CreateObject("Dim", screenObject->transform());
    engine::ui::RectOf(dim)->Stretch();
    dim->AddComponent<engine::Image>()->color = Palette::Dim(0.78f);

    // Made after the dim, so that the panels lie over it and stay bright and touchable.
    GameObject* panelsObject = engine::ui::CreateObject("End Panels", screenObject->transform());
    engine::ui::RectOf(panelsObject)->Stretch();
    auto* panels = panelsObject->AddComponent<CanvasGroupTransition>();
    panels->transitionTime = 0.2f;

    const ReviveOffer offer = BuildReviveOffer(panelsObject->transform());
    const ScoreScreen scores = BuildScoreScreen(panelsObject->transform());
    // The phone's back key declines the revive, and from the score goes to the menus.
    offer.giveUp->gameObject()->AddComponent<ClickOnBackPress>()->_button = offer.giveUp;
    scores.menu->gameObject()->AddComponent<ClickOnBackPress>()->_button = scores.menu;

    // As a child of the score screen the prompt comes and goes with it, and being made after the
    // score's own buttons it covers them.
    Lumora::UI::RatingScreen* rating = BuildRatingPrompt(scores.screen->transform());

    // The inner switcher gets its list by hand, unlike the main one, which collects its screens
    // from its children after all builders have run.
    panels->screens = {offer.screen, scores.screen};
    // The manager is not given the rating prompt: that registers itself in Awake, and
    // RatingScreen::CheckIfToShowScreen finds it through Instance. Only the observer below needs
    // the pointer.
    EndScreenManager* manager = WireEndScreenManager(parts, screenObject, panels, offer, scores);
    RegisterEndScreenObserver(manager, rating);
}
} // namespace Grainfall
