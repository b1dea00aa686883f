// The tutorial overlay, the end-of-tutorial screen and the onboarding hints.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "engine/ui/UI.h"
#include "game/board/GridCells.h"
#include "game/board/Piece.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/board/UpcomingPieceInfo.h"
#include "game/core/GameManager.h"
#include "game/core/TutorialStage.h"
#include "game/localization/TextTranslation.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/Faders.h"
#include "game/ui/SmallWidgets.h"
#include "game/ui/OnBoardingUIButton.h"
#include "game/ui/OnBoardingUIManager.h"

namespace Grainfall {

using engine::Vector2Int;
using namespace SceneKit;

namespace {

// A world point as a position in `parent`'s rectangle, for a child anchored and pivoted at its
// centre.
Vector2 CanvasPoint(Transform* parent, const Vector3& world) {
    // With no main camera, or a parent that is not a RectTransform, the result is a default
    // Vector2, so callers still get a point and need no check of their own. The screen point's
    // depth is dropped, as the canvas needs x and y alone.
    const engine::Camera* camera = engine::Camera::main();
    auto* rect = dynamic_cast<engine::RectTransform*>(parent);
    if (!camera || !rect) return {};
    const Vector3 screen = camera->WorldToScreenPoint(world);
    return rect->ScreenPointToLocal(Vector2(screen.x, screen.y));
}

float HalfWidth(Transform* parent) {
    // HintAnchor limits its sideways travel with this; 360 stands in when the parent has no
    // rectangle to measure.
    auto* rect = dynamic_cast<engine::RectTransform*>(parent);
    return rect ? rect->rect().width / 2 : 360.0f;
}

engine::Image* AddHintImage(GameObject* go, std::shared_ptr<engine::Sprite> sprite, const Color& color,
                            bool sliced) {
    // The image is returned so that a caller can change a setting afterwards, as the
    // end-of-tutorial panel does when it turns touches back on. Sliced suits the rounded
    // rectangles, whose corners must keep their radius at any size; icons and rings are drawn
    // simple.
    auto* image = go->AddComponent<engine::Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    image->type = sliced ? engine::Image::Type::Sliced : engine::Image::Type::Simple;
    // Hints lie over the board and the tray; taps must reach what they point at.
    image->raycastTarget = false;
    return image;
}

engine::Text* Caption(Transform* parent, const std::string& name, const std::string& key, const std::string& text,
                      float fontSize) {
    engine::Text* label = TranslatedLabel(parent, name, text, fontSize, key);
    label->color = Palette::kTitle;
    label->raycastTarget = false;
    return label;
}

// A panel with a caption, used by every hint.
GameObject* Bubble(Transform* parent, const std::string& name, Vector2 position, Vector2 size, const std::string& key,
                   const std::string& text) {
    GameObject* box = Box(parent, name, Vector2(0.5f, 0.5f), position, size);
    AddHintImage(box, engine::Sprites::RoundedRect(24), Palette::kPanel, true);
    // The text area is 40 narrower and 20 lower than the box and centred in it, which leaves 20
    // free at each side and 10 above and below: a 520 x 140 bubble has 480 x 120 for its caption.
    GameObject* inset = Box(box->transform(), "Text Area", Vector2(0.5f, 0.5f), Vector2(0, 0), size - Vector2(40, 20));
    Caption(inset->transform(), "Caption", key, text, 40);
    return box;
}

// An arrow pointing down at its pivot's bottom.
GameObject* DownArrow(Transform* parent, const std::string& name, Vector2 position) {
    GameObject* arrow = Box(parent, name, Vector2(0.5f, 0.5f), position, Vector2(90, 90));
    // The icon points right, so a turn of -90 degrees about z, clockwise on the screen, makes it
    // point down.
    arrow->transform()->localRotation(engine::Quaternion::Euler(0, 0, -90));
    AddHintImage(arrow, engine::Sprites::Icon(engine::IconKind::ArrowRight), Palette::kHighlight, false);
    return arrow;
}

// A pointing hand drawn from rounded shapes; the fingertip is the object's origin.
GameObject* Hand(Transform* parent, const std::string& name) {
    // The object is a mere 1 x 1 and its parts hang from it by offsets, so moving the hand to a
    // point puts the fingertip there. The finger, 76 tall and centred at -34, reaches from 4 down
    // to -72; the palm starts at -53, so the two overlap and read as one shape.
    GameObject* hand = Box(parent, name, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(1, 1));
    // BuildStages looks this child up by the name "Tap Ring" and uses the result without a check,
    // so the two names must change together.
    GameObject* ring = Box(hand->transform(), "Tap Ring", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(70, 70));
    AddHintImage(ring, engine::Sprites::Ring(0.18f), Palette::kHighlight, false);
    GameObject* palm = Box(hand->transform(), "Palm", Vector2(0.5f, 0.5f), Vector2(14, -92), Vector2(74, 78));
    AddHintImage(palm, engine::Sprites::RoundedRect(22), Palette::kHand, true);
    AddHintImage(Box(palm->transform(), "Edge", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(74, 78)),
                 engine::Sprites::RoundedRect(22, 4), Palette::kHandEdge, true);
    GameObject* finger = Box(hand->transform(), "Finger", Vector2(0.5f, 0.5f), Vector2(0, -34), Vector2(28, 76));
    AddHintImage(finger, engine::Sprites::RoundedRect(13), Palette::kHand, true);
    AddHintImage(Box(finger->transform(), "Edge", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(28, 76)),
                 engine::Sprites::RoundedRect(13, 4), Palette::kHandEdge, true);
    return hand;
}

// Shows the drag of one tutorial stage over and over: from the piece in the tray to the middle of
// the target, where the ring pulses.
class TutorialHand : public engine::Component {
public:
    engine::Ref<GridCells> board;
    engine::Ref<PiecePreviewContainer> tray;
    engine::Ref<engine::RectTransform> ring;
    // Board cells of the stage's target, as column and row. While the list is empty the hand is
    // not moved at all.
    std::vector<Vector2Int> targetSlots;
    // Seconds for one whole drag, both rests included. LateUpdate divides by it, so it must stay
    // above zero.
    float cycle = 2.0f;

protected:
    void LateUpdate() override {
        GridCells* grid = board.Get();
        PiecePreviewContainer* container = tray.Get();
        auto* rect = dynamic_cast<engine::RectTransform*>(transform());
        // A tray with no slots has to stop here, because the index below would come out as -1. An
        // empty target list would divide by zero in the average.
        if (!grid || !container || !rect || targetSlots.empty() || container->maxPieces() == 0) return;
        Vector3 target;
        // The hand aims at the mean of the cell positions: for cells (3,4), (4,4) and (5,4) on an
        // even grid that is the position of (4,4).
        for (const Vector2Int& slot : targetSlots) target = target + grid->GetCellPosition(slot.x, slot.y);
        target = target * (1.0f / static_cast<float>(targetSlots.size()));
        // From the middle of the given piece, or its slot while it is away.
        const int index = std::min(1, container->maxPieces() - 1);
        // The index is 1, the second slot, or 0 in a tray of one. The list of pieces may be
        // shorter than the tray, so its size is checked before the lookup; positionParents is read
        // directly and must have an entry for that index.
        const Piece* piece = container->pieces.size() > static_cast<size_t>(index) ? container->pieces[static_cast<size_t>(index)].Get() : nullptr;
        const Transform* slot = container->positionParents[static_cast<size_t>(index)].Get();
        // GetCenter gives a point in the piece's own space, which TransformPoint turns into a
        // world point. If the piece and its slot are both gone, the start falls together with the
        // target: the hand stands still there and just the ring pulses.
        const Vector3 from = piece ? piece->transform()->TransformPoint(piece->GetCenter(false))
                                   : (slot ? slot->position() : target);

        Transform* parent = transform()->parent();
        // Both ends are converted anew on each update, so the hand stays right when the piece, the
        // camera or the canvas changes during the drag.
        const Vector2 a = CanvasPoint(parent, from), b = CanvasPoint(parent, target);
        // The phase runs from 0 up to 1 on the shared game clock, not from the moment the hand is
        // switched on, so a hand may first appear in mid-glide. With a cycle of 2 and a time of
        // 5.3 it is 1.3 / 2 = 0.65.
        const float t = std::fmod(engine::Time::time(), cycle) / cycle;
        // Rest on the piece, glide, rest on the target.
        const float move = engine::Mathf::Clamp01((t - 0.15f) / 0.55f);
        // This curve starts and ends with no speed, so the hand does not jerk at the rests. At
        // phase 0.65 the move is 0.5 / 0.55 = 0.91 and the eased value about 0.98, nearly on the
        // target.
        const float eased = move * move * (3 - 2 * move);
        rect->anchoredPosition(a + (b - a) * eased);
        if (engine::RectTransform* r = ring.Get()) {
            // The pulse begins at 0.7, just when the glide ends (0.15 + 0.55). Half a sine wave
            // takes the ring from 1 up to 1.35 at phase 0.85 and back to 1 at the end, so its size
            // does not jump when the cycle starts over.
            const float pulse = t > 0.7f ? 1.0f + 0.35f * std::sin((t - 0.7f) / 0.3f * 3.14159f) : 1.0f;
            r->localScale(Vector3(pulse, pulse, 1));
        }
    }
};

// Keeps a power-up hint over its board button, or above the tray when the scene has none.
class HintAnchor : public engine::Component {
public:
    // May be empty: the hint then stands at the world point in fallback.
    engine::Ref<Transform> target;
    engine::Ref<UI::OnBoardingUIButton> hint;
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<engine::RectTransform> arrow;
    Vector3 fallback;
    // Half the width of the 520-wide bubble made in BuildOnboardingHints; the two must change
    // together, or the bubble is held at the wrong distance from the screen's edge.
    float bubbleHalfWidth = 260;

protected:
    void LateUpdate() override {
        const UI::OnBoardingUIButton* button = hint.Get();
        const engine::CanvasGroup* g = group.Get();
        // A hint that is neither active nor visible is left alone. The alpha is tested as well as
        // the flag so that a hint still fading out goes on following its button instead of
        // freezing.
        if (!(button && button->Active) && !(g && g->alpha > 0)) return;
        const Transform* t = target.Get();
        auto* rect = dynamic_cast<engine::RectTransform*>(transform());
        if (!rect) return;
        Transform* parent = transform()->parent();
        const Vector2 p = CanvasPoint(parent, t ? t->position() : fallback);
        // The bubble keeps 10 units clear of the edge: a half width of 360 lets the hint move 360
        // - 260 - 10 = 90 to either side. On a canvas narrower than the bubble the limit is 0,
        // which centres the hint and keeps the clamp's bounds in order.
        const float limit = std::max(0.0f, HalfWidth(parent) - bubbleHalfWidth - 10);
        const float x = engine::Mathf::Clamp(p.x, -limit, limit);
        rect->anchoredPosition(Vector2(x, p.y));
        // The arrow takes up what the clamp cut off, so it still points at the button. For a
        // button at x 150 and a limit of 90, the hint stands at 90 and the arrow 60 to its right;
        // its height is left as built.
        if (engine::RectTransform* a = arrow.Get()) a->anchoredPosition(Vector2(p.x - x, a->anchoredPosition().y));
    }

};

// Holds the upcoming-piece hint over the tray, spreads its pointer to the tray's slots and puts
// the hint away a few seconds after it is fully shown.
class TrayHint : public engine::Component {
public:
    engine::Ref<PiecePreviewContainer> tray;
    engine::Ref<UpcomingPieceInfo> info;
    engine::Ref<engine::RectTransform> bubble;
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<CanvasGroupTransition> switcher;
    // Seconds counted at full opacity, so the fade-in is not part of them.
    float showSeconds = 4;

protected:
    void LateUpdate() override {
        PiecePreviewContainer* container = tray.Get();
        UpcomingPieceInfo* panel = info.Get();
        engine::RectTransform* box = bubble.Get();
        // The spread needs a left and a middle slot, and the layout is meant for a tray of three
        // or more. With fewer, this returns before the timer below as well.
        if (!container || !panel || !box || container->maxPieces() < 3) return;
        Transform* parent = box->parent();
        const Transform* left = container->positionParents[0].Get();
        const Transform* middle = container->positionParents[1].Get();
        if (!left || !middle) return;
        const Vector2 at = CanvasPoint(parent, middle->position());
        box->anchoredPosition(Vector2(at.x, at.y + 190));
        // The canvas distance between neighbouring slots, which is how far the pointer must go
        // from the middle to stand over an outer one.
        const float spread = std::abs(at.x - CanvasPoint(parent, left->position()).x);
        // The pointer is touched only when the spread has changed, for example after a resize, so
        // its position is otherwise left to others. The side it is on is kept: at -120 with a new
        // spread of 180 it goes to -180, and at 0 it stays in the middle.
        if (spread > 0 && spread != panel->maxPointerPosition) {
            if (engine::RectTransform* pointer = panel->pointer.Get()) {
                const Vector2 p = pointer->anchoredPosition();
                const float side = p.x > 0 ? 1.0f : (p.x < 0 ? -1.0f : 0.0f);
                pointer->anchoredPosition(Vector2(side * spread, p.y));
            }
            panel->maxPointerPosition = spread;
        }
        const engine::CanvasGroup* g = group.Get();
        if (g && g->alpha >= 1) {
            // Any update below full opacity sets the count back to zero, so a hint that fades out
            // and returns gets its full time again. The reset before HideAll keeps that call from
            // being repeated on the updates that follow.
            shownFor_ += engine::Time::deltaTime();
            if (shownFor_ >= showSeconds) {
                shownFor_ = 0;
                if (CanvasGroupTransition* s = switcher.Get()) s->HideAll();
            }
        } else {
            shownFor_ = 0;
        }
    }

private:
    float shownFor_ = 0;
};

// Puts the end-of-tutorial panel away as soon as a game starts, whichever button started it.
class TutorialEndPanel : public engine::Component {
public:
    engine::Ref<CanvasGroupTransition> switcher;

protected:
    void Awake() override {
        // The event is static and can outlive this panel, and the handler holds a pointer to it.
        // The subscription is keyed by this object so that OnDestroy can remove exactly this one.
        GameManager::onStartGame.Subscribe(this, [this] {
            if (CanvasGroupTransition* s = switcher.Get()) s->HideAll();
        });
    }
    void OnDestroy() override { GameManager::onStartGame.Unsubscribe(this); }
};

GameObject* Layer(Transform* canvas, const std::string& name) {
    GameObject* go = engine::ui::CreateObject(name, canvas);
    engine::ui::RectOf(go)->Stretch();
    return go;
}

// A switcher over one screen, showing nothing until asked.
CanvasGroupTransition* OwnSwitcher(GameObject* holder, engine::CanvasGroup* screen) {
    // The switcher sits on the layer and not on the screen it controls, so it stays active when
    // the screen's own object is switched off, as the end-of-tutorial screen is.
    auto* switcher = holder->AddComponent<CanvasGroupTransition>();
    switcher->screens = {screen};
    switcher->initialScreen.clear();
    return switcher;
}

// One power-up's hint: the translation key and the English text of its bubble. The power's numeric
// value is also the index into the scene's power-up buttons.
struct PowerUpHint {
    PowerUp power;
    const char* key;
    const char* text;
};

// This table drives both the buttons hidden during the tutorial and the hints built for them. A
// new entry also needs its place in powerupButtons and a case in the switch of
// BuildOnboardingHints; without the case its hint is built but not given to the manager.
const PowerUpHint kHints[] = {
    {PowerUp::Undo, "onboarding-undo", "Undo takes back your last move. Tap it!"},
    {PowerUp::Destroy, "onboarding-destroy", "Destroy removes one block from the board. Tap it!"},
    {PowerUp::Rotate, "onboarding-rotate", "Rotate turns a piece in the tray. Tap it!"},
    {PowerUp::Swap, "onboarding-swap", "Swap trades a piece for another one. Tap it!"},
};

// The staged boards: each stage's caption and pointing hand on the tutorial overlay.
void BuildStages(const GameSceneParts& parts, Transform* canvas) {
    GameManager* controller = parts.controller;
    // The stages are loaded for the board's real width, or for 9 when there is no grid. A failed
    // load is logged and building goes on, so the controller still gets its overlay and switcher.
    const int boardSize = parts.grid ? parts.grid->gridSize.x : 9;
    std::vector<TutorialStageContent> content;
    if (!TutorialContentLoader::Load(TutorialContentLoader::DefaultPath(), boardSize, content))
        engine::Log::Error("The tutorial has no stages; a first launch goes to the menus");

    GameObject* tutorialLayer = Layer(canvas, "Tutorial");
    engine::CanvasGroup* overlay = Screen(tutorialLayer->transform(), "Tutorial Overlay");
    overlay->interactable = false;
    overlay->blocksRaycasts = false;
    CanvasGroupTransition* tutorialSwitcher = OwnSwitcher(tutorialLayer, overlay);
    controller->tutorialCanvasGroup = overlay;
    controller->tutorialGroupTransition = tutorialSwitcher;
    // Emptied first, so that a second build replaces the stages instead of adding to them.
    controller->tutorialStages.clear();
    for (size_t i = 0; i < content.size(); ++i) {
        // A copy, because the content's caption is still read below. The copy is moved into the
        // controller at the end of the loop, so its target slots must be asked for before that.
        TutorialStage stage = content[i].stage;
        const std::string n = std::to_string(i + 1);
        GameObject* caption = Box(overlay->transform(), "Stage " + n + " Caption", Vector2(0.5f, 1), Vector2(0, -60),
                                  Vector2(640, 140));
        AddHintImage(caption, engine::Sprites::RoundedRect(24), Palette::kPanel, true);
        GameObject* inset = Box(caption->transform(), "Text Area", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(600, 130));
        Caption(inset->transform(), "Caption", content[i].captionKey, content[i].captionText, 44);
        GameObject* hand = Hand(overlay->transform(), "Stage " + n + " Hand");
        auto* animation = hand->AddComponent<TutorialHand>();
        animation->board = parts.grid;
        animation->tray = parts.tray;
        animation->ring = engine::ui::RectOf(hand->transform()->Find("Tap Ring")->gameObject());
        animation->targetSlots = stage.TargetSlots();
        // Caption and hand start switched off and are handed to the stage as the objects it
        // activates; this replaces whatever the list held. A hand that is off gets no updates, so
        // the waiting stages do no work.
        caption->SetActive(false);
        hand->SetActive(false);
        stage.objectsToActivate = {caption, hand};
        controller->tutorialStages.push_back(std::move(stage));
    }
}

// End of the tutorial: a panel on a layer of its own over the game, so the board, its buttons and
// the top bar stay whole under it; a game started from it puts it away. Gives its Play button.
engine::Button* BuildTutorialEnd(const GameSceneParts& parts, Transform* canvas) {
    GameManager* controller = parts.controller;
    GameObject* endLayer = Layer(canvas, "Tutorial End");
    engine::CanvasGroup* endScreen = Screen(endLayer->transform(), "End Tutorial");
    endScreen->interactable = false;
    endScreen->blocksRaycasts = false;
    CanvasGroupTransition* endSwitcher = OwnSwitcher(endLayer, endScreen);
    // Clear, but it keeps the touches off the game while the panel is up.
    GameObject* endBlocker = engine::ui::CreateObject("Touch Blocker", endScreen->transform());
    engine::ui::RectOf(endBlocker)->Stretch();
    endBlocker->AddComponent<engine::Image>()->color = Color(0, 0, 0, 0);
    GameObject* panel = Box(endScreen->transform(), "Panel", Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(600, 560));
    // AddHintImage makes its images let touches through; the panel has to catch them, so that is
    // turned back on here.
    AddHintImage(panel, engine::Sprites::RoundedRect(28), Palette::kPanel, true)->raycastTarget = true;
    GameObject* titleBox = Box(panel->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -40), Vector2(560, 110));
    Caption(titleBox->transform(), "Text", "tutorial-end-title", "Well done!", 72)->bold = true;
    GameObject* textBox = Box(panel->transform(), "Message", Vector2(0.5f, 1), Vector2(0, -170), Vector2(540, 160));
    Caption(textBox->transform(), "Text", "tutorial-end-text", "You know the moves. Time for a real game!", 44);
    endLayer->AddComponent<TutorialEndPanel>()->switcher = endSwitcher;
    // The manager is looked up at the click rather than captured, so a missing one makes the click
    // do nothing. The mode is set before the game starts. Hiding the panel is left to
    // TutorialEndPanel, which listens for the start of a game.
    engine::Button* play = MakeButton(panel->transform(), "Play Button", "Play", Vector2(0.5f, 0), Vector2(0, 50),
                                      Vector2(320, 130), [] {
                                          GameManager* gm = GameManager::instance;
                                          if (!gm) return;
                                          gm->SetGameMode(static_cast<int>(GameMode::Standard));
                                          gm->StartGame();
                                      });
    // MakeButton takes a plain caption, so the translation is attached to its label afterwards;
    // the search includes inactive children.
    if (auto* label = play->gameObject()->GetComponentInChildren<engine::Text>(true)) AddTranslation(label, "tutorial-end-play");
    // The phone's back key moves on to the game as well.
    play->gameObject()->AddComponent<ClickOnBackPress>()->_button = play;
    // Just the screen is switched off, once its children are in place. The layer stays active, so
    // TutorialEndPanel on it can wake and subscribe before the screen is first shown.
    endScreen->gameObject()->SetActive(false);
    controller->tutorialEndScreenGroupTransition = endSwitcher;
    return play;
}

// The board buttons wait until the tutorial is over.
void HideBoardButtonsInTutorial(const GameSceneParts& parts) {
    GameManager* controller = parts.controller;
    // The list is rebuilt from nothing. A power-up without a button is logged and left out here,
    // while its hint is still built and stands above the tray.
    controller->hideOnTutorial.clear();
    for (const PowerUpHint& entry : kHints)
        if (Transform* button = parts.powerupButtons[static_cast<size_t>(entry.power)])
            controller->hideOnTutorial.push_back(button->gameObject());
        else
            engine::Log::Warning(std::string("Onboarding: no board button for ") + std::string(ToString(entry.power)));
}

// Onboarding: one hint per board power-up button.
UI::OnBoardingUIManager* BuildOnboardingHints(const GameSceneParts& parts, Transform* canvas) {
    GameObject* onboardingLayer = Layer(canvas, "Onboarding");
    // Fading has two levels: this group covers the whole layer and belongs to the manager, and
    // each hint below has a group and a fader of its own. Both start at zero.
    auto* me = onboardingLayer->AddComponent<engine::CanvasGroup>();
    me->alpha = 0;
    me->interactable = false;
    me->blocksRaycasts = false;
    auto* manager = onboardingLayer->AddComponent<UI::OnBoardingUIManager>();
    manager->me = me;
    manager->inGameUI = parts.hudFader;
    const Vector3 aboveTray(0, TrayY + 1.0f, 0);
    for (const PowerUpHint& entry : kHints) {
        // A 1 x 1 object whose origin HintAnchor lays on the button, with the rest stacked above
        // it: the arrow, 90 tall and centred at 70, spans 25 to 115, and the 140-tall bubble
        // centred at 200 spans 130 to 270.
        GameObject* hintObject = Box(onboardingLayer->transform(), std::string(ToString(entry.power)) + " Hint",
                                     Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(1, 1));
        auto* group = hintObject->AddComponent<engine::CanvasGroup>();
        group->alpha = 0;
        auto* fader = hintObject->AddComponent<UI::CanvasGroupFader>();
        fader->group = group;
        GameObject* arrow = DownArrow(hintObject->transform(), "Arrow", Vector2(0, 70));
        Bubble(hintObject->transform(), "Bubble", Vector2(0, 200), Vector2(520, 140), entry.key, entry.text);
        auto* button = hintObject->AddComponent<UI::OnBoardingUIButton>();
        button->fader = fader;
        button->power = entry.power;
        auto* anchor = hintObject->AddComponent<HintAnchor>();
        anchor->target = parts.powerupButtons[static_cast<size_t>(entry.power)];
        anchor->hint = button;
        anchor->group = group;
        anchor->arrow = engine::ui::RectOf(arrow);
        anchor->fallback = aboveTray;
        // The manager keeps a separate field for each of these powers, and
        // RegisterTutorialObserver later reads the hints back from them.
        switch (entry.power) {
        case PowerUp::Undo: manager->undo = button; break;
        case PowerUp::Destroy: manager->destroy = button; break;
        case PowerUp::Rotate: manager->rotate = button; break;
        case PowerUp::Swap: manager->swap = button; break;
        default: break;
        }
    }
    parts.controller->onBoardingManager = manager;
    return manager;
}

// What BuildUpcomingPieceHint hands on to the observer: the screen to measure for visibility, and
// the switcher that tells whether the hint is up.
struct UpcomingHint {
    engine::CanvasGroup* screen;
    CanvasGroupTransition* switcher;
};

// The upcoming-piece hint: a bubble that follows the tray slot the next piece comes in.
UpcomingHint BuildUpcomingPieceHint(const GameSceneParts& parts, Transform* canvas) {
    GameManager* controller = parts.controller;
    GameObject* upcomingLayer = Layer(canvas, "Upcoming Piece Hint");
    engine::CanvasGroup* upcoming = Screen(upcomingLayer->transform(), "Upcoming Piece Info");
    upcoming->interactable = false;
    upcoming->blocksRaycasts = false;
    CanvasGroupTransition* upcomingSwitcher = OwnSwitcher(upcomingLayer, upcoming);
    // The position given here is a placeholder, as TrayHint moves the bubble above the middle
    // slot. The pointer hangs below it: the bubble ends at -60 and the arrow spans -65 to -155,
    // short of the slot 190 below.
    GameObject* bubble = Bubble(upcoming->transform(), "Bubble", Vector2(0, 0), Vector2(520, 120), "onboarding-upcoming",
                                "Your next piece comes in here");
    GameObject* pointer = DownArrow(bubble->transform(), "Pointer", Vector2(0, -110));
    // UpcomingPieceInfo and TrayHint share one pointer: TrayHint measures the slots and writes the
    // reach into maxPointerPosition, and moves the pointer itself only when that reach changes.
    auto* info = upcoming->gameObject()->AddComponent<UpcomingPieceInfo>();
    info->pointer = engine::ui::RectOf(pointer);
    info->groupTransition = upcomingSwitcher;
    auto* follow = upcoming->gameObject()->AddComponent<TrayHint>();
    follow->tray = parts.tray;
    follow->info = info;
    follow->bubble = engine::ui::RectOf(bubble);
    follow->group = upcoming;
    follow->switcher = upcomingSwitcher;
    controller->upcomingPieceInfo = info;
    return {upcoming, upcomingSwitcher};
}

// What tests and scripts read of the tutorial.
void RegisterTutorialObserver(const GameSceneParts& parts, engine::Button* play,
                              UI::OnBoardingUIManager* manager, const UpcomingHint& upcoming) {
    // The observer is a callback that can be asked after these objects are gone, so it captures
    // Refs by value and tests them at each query instead of holding plain pointers.
    engine::Ref<engine::Button> playRef = play;
    engine::Ref<CanvasGroupTransition> mainRef = parts.controller->tutorialEndScreenGroupTransition;
    engine::Ref<CanvasGroupTransition> upcomingRef = upcoming.switcher;
    engine::Ref<UI::OnBoardingUIManager> managerRef = manager;
    // What the player sees of the game around the tutorial's screens and hints.
    struct Seen {
        engine::Ref<GameObject> hud, world, overlay;
        std::vector<engine::Ref<GameObject>> badges, balloons;
    } seen;
    seen.hud = parts.hud;
    seen.world = parts.world;
    if (engine::CanvasGroup* overlay = parts.controller->tutorialCanvasGroup.Get()) seen.overlay = overlay->gameObject();
    // The icons drawn over the board's power-up buttons.
    for (engine::Image* image : engine::FindObjectsOfType<engine::Image>(true)) {
        const Transform* parent = image->transform()->parent();
        const std::string& name = image->gameObject()->name;
        // The length test keeps the subtraction from wrapping and asks for at least one letter
        // before the ending: "Undo Icon" has 9 characters and is compared from the fifth on. The
        // search runs once, so badges made after this point are not counted.
        if (parent && parent->gameObject()->name == "Power-up Badges" && name.size() > 5 &&
            name.compare(name.size() - 5, 5, " Icon") == 0)
            seen.badges.emplace_back(image->gameObject());
    }
    for (const auto* hint : {manager->undo.Get(), manager->destroy.Get(), manager->rotate.Get(), manager->swap.Get()})
        if (hint) seen.balloons.emplace_back(hint->gameObject());
    seen.balloons.emplace_back(upcoming.screen->gameObject());
    engine::ObservableState::Register("tutorial", [playRef, mainRef, upcomingRef, managerRef, seen]() -> nlohmann::json {
        const GameManager* gm = GameManager::instance;
        if (!gm) return nullptr;
        nlohmann::json j;
        const GameStats& stats = GameStats::Instance();
        j["stage"] = gm->tutorialStage;
        j["stageCount"] = gm->tutorialStages.size();
        j["state"] = std::string(ToString(stats.gameState));
        j["isFirstPlay"] = stats.isFirstPlay;
        nlohmann::json targets = nlohmann::json::array();
        // The stage number counts from 1, so stage 1 shows entry 0. A stage of 0 gives -1, which
        // the range check below turns into an empty target list.
        const int shown = gm->tutorialStage - 1;
        // isFirstPlay goes false as the last stage is passed.
        if (stats.gameState == GameState::Tutorial && stats.isFirstPlay && shown >= 0 && shown < static_cast<int>(gm->tutorialStages.size()))
            for (const Vector2Int& slot : gm->tutorialStages[static_cast<size_t>(shown)].TargetSlots())
                targets.push_back({slot.x, slot.y});
        j["targetSlots"] = targets;
        // An active power-up hint wins; the upcoming-piece hint is reported just when there is
        // none. With neither, the value stays null.
        nlohmann::json hint = nullptr;
        if (const UI::OnBoardingUIManager* m = managerRef.Get())
            if (const UI::OnBoardingUIButton* active = m->ActiveButton()) hint = std::string(ToString(active->power));
        if (hint.is_null())
            if (const CanvasGroupTransition* s = upcomingRef.Get(); s && s->Target()) hint = "Upcoming";
        j["hint"] = hint;
        const CanvasGroupTransition* screens = mainRef.Get();
        const engine::CanvasGroup* target = screens ? screens->Target() : nullptr;
        // The screen is recognised by its object's name, which must match the one given in
        // BuildTutorialEnd.
        j["endScreen"] = target && target->gameObject()->name == "End Tutorial";
        // Taps reach the screen only once its fade-in is over.
        j["endScreenReady"] = target && target->gameObject()->name == "End Tutorial" && target->interactable;
        nlohmann::json pixel = nullptr;
        if (const engine::Button* b = playRef.Get()) {
            // The rectangle is measured from the bottom of the screen and the reported pixel from
            // the top, so y is flipped: in a window 1280 high, a centre at 200 is reported as
            // 1080.
            const engine::Rect r = engine::ui::RectOf(b->gameObject())->screenRect();
            pixel = {r.center().x, static_cast<float>(engine::Screen::height()) - r.center().y};
        }
        j["playButtonPixel"] = pixel;
        const auto alpha = [](const engine::Ref<GameObject>& go) {
            return go && go->activeInHierarchy() ? engine::CanvasGroup::EffectiveAlpha(go.Get()) : 0.0f;
        };
        int badges = 0, balloons = 0;
        // The two counts use different limits. A badge counts once it is practically opaque, with
        // 0.99 leaving room for rounding, while a balloon counts as soon as it shows at all, even
        // in mid-fade.
        for (const auto& badge : seen.badges) badges += alpha(badge) > 0.99f ? 1 : 0;
        for (const auto& balloon : seen.balloons) balloons += alpha(balloon) > 0 ? 1 : 0;
        j["visible"] = {{"hud", alpha(seen.hud)},
                        {"world", seen.world && seen.world->activeInHierarchy()},
                        {"powerUpBadges", badges},
                        {"tutorialOverlay", alpha(seen.overlay)},
                        {"balloons", balloons}};
        return j;
    });
}

} // namespace

void BuildTutorial(GameSceneParts& parts) {
    // Controller, canvas and screens are required, and without them no tutorial is built. The grid
    // and the power-up buttons may be absent; the builders below have a fallback for those.
    if (!parts.controller || !parts.canvas || !parts.screens) return;
    Transform* canvas = parts.canvas->transform();
    BuildStages(parts, canvas);
    engine::Button* play = BuildTutorialEnd(parts, canvas);
    HideBoardButtonsInTutorial(parts);
    UI::OnBoardingUIManager* manager = BuildOnboardingHints(parts, canvas);
    const UpcomingHint upcoming = BuildUpcomingPieceHint(parts, canvas);
    // This comes last because it reads what the earlier steps stored: the overlay and the end
    // screen's switcher on the controller, and the four hints on the manager.
    RegisterTutorialObserver(parts, play, manager, upcoming);
}
} // namespace Grainfall
