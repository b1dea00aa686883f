/*
 * Drives a panel button for one power-up: it shows the stock, and a click explains a lock, offers
 * a refill, undoes a move or selects the power-up. Selecting expands the button through SetOpen,
 * which also tells the sibling buttons to fade out until it closes. Using the power-up, clicking
 * again or disabling the panel closes it. Movement and fade run as coroutines, while open and
 * visible_ hold the intended end state, so SettleLook can restore the look after the panel was
 * hidden.
 */
#include "game/powerups/PanelPowerUpButton.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/log/Log.h"
#include "engine/time/Time.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/localization/TranslationManager.h"
#include "game/powerups/PowerUpRefill.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PurchaseConfirmationScreen.h"
#include "game/ui/PopUpBallon.h"

namespace Grainfall::UI {

using engine::Vector2;

// A quarter circle, fast at first and slow at the end: 0 gives 0, 0.5 gives about 0.87, 1 gives 1.
// The max keeps the root's argument from going negative outside that range.
float PowerUpButton::EaseOutCirc(float t) { return std::sqrt(std::max(0.0f, 1 - (t - 1) * (t - 1))); }

// The enum value is the index into the stock list; one outside the list counts as 0. A negative
// stock means locked.
int PowerUpButton::Stock() const {
    const auto i = static_cast<size_t>(powerUp);
    const auto& stock = GameStats::Instance().powerUps;
    return i < stock.size() ? stock[i] : 0;
}

void PowerUpButton::Awake() {
    if (!canvasGroup) canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>();
    if (!animator) animator = gameObject()->GetComponent<engine::Animator>();
    if (!button) button = gameObject()->GetComponentInChildren<engine::Button>(true);
    // Game events reach every button, so each handler filters by its own power-up. This event
    // brings the new stock along; the use event below does not, so there the stock is read again.
    GameManager::onAddPowerUp.Subscribe(this, [this](PowerUp p, int stock) {
        if (p == powerUp) SetCount(stock);
    });
    GameManager::onUsePowerUp.Subscribe(this, [this](PowerUp p) {
        if (p != powerUp) return;
        SetOpen(false, false);
        SetCount(Stock());
    });
    // The sender is skipped: the button that opens stays visible while the others hide, and they
    // return when it closes.
    onOpenButton.Subscribe(this, [this](PowerUpButton* other) {
        if (other != this) SetVisible(false);
    });
    onCloseButton.Subscribe(this, [this](PowerUpButton* other) {
        if (other != this) SetVisible(true);
    });
    if (engine::Button* b = button.Get()) b->onClick.Subscribe(this, [this] { OnClick(); });
}

// The handlers capture this and the events can outlive the button, so each subscription from Awake
// is dropped.
void PowerUpButton::OnDestroy() {
    GameManager::onAddPowerUp.Unsubscribe(this);
    GameManager::onUsePowerUp.Unsubscribe(this);
    onOpenButton.Unsubscribe(this);
    onCloseButton.Unsubscribe(this);
    if (engine::Button* b = button.Get()) b->onClick.Unsubscribe(this);
}

void PowerUpButton::OnEnable() {
    // A movement or fade cut short while the panel was hidden ends where it was going.
    SettleLook();
    SetCount(Stock());
}

// The sign picks the look: above zero clears both the empty and the locked mark and pops the
// counter, zero marks the button empty, below zero locks it.
void PowerUpButton::SetCount(int n) {
    if (engine::Text* t = numberText.Get()) t->text = std::to_string(n);
    engine::Animator* a = animator.Get();
    if (n > 0) {
        if (a) a->SetBool("Empty", false);
        if (engine::Animator* c = counterAnimator.Get()) c->SetTrigger("Pop");
        SetLocked(false);
    } else if (n == 0) {
        if (a) a->SetBool("Empty", true);
    } else {
        SetLocked(true);
    }
}

void PowerUpButton::SetLocked(bool value) {
    locked = value;
    if (engine::Animator* a = animator.Get()) a->SetBool("Locked", value);
}

void PowerUpButton::OnClick() {
    GameStats& stats = GameStats::Instance();
    // Also blocks a second click while a refill offer is up, since opening the offer pauses the
    // game.
    if (stats.gameState == GameState::Paused) return;
    const int stock = Stock();
    if (stock < 0) {
        if (PopUpBallon* balloon = popUpBallon.Get()) balloon->Show(balloonText, true);
        return;
    }
    if (stock == 0) {
        // The offer's callbacks may run after this button is destroyed; the Ref lets them notice
        // and do nothing.
        engine::Ref<PowerUpButton> self = this;
        const bool opened = OpenPowerUpOffer(
            powerUp, icon ? icon->sprite : nullptr,
            [self] {
                if (self) self->OnSeeAds();
            },
            [self] {
                if (self) self->ResumeGame();
            });
        if (opened) {
            // Saved before the pause overwrites it, because OnSeeAds passes the earlier state on
            // to the refill. If no offer opened, the game is not paused, as nothing would resume
            // it.
            stateBeforeOffer_ = stats.gameState;
            stats.gameState = GameState::Paused;
        }
        else engine::Log::Warning("PowerUpButton: no purchase screen in the scene", this);
        return;
    }
    GameManager* controller = GameManager::instance;
    if (!controller) return;
    // Undo acts at once and needs no target, so it is neither selected nor expanded.
    if (powerUp == PowerUp::Undo) {
        controller->UndoMove(true);
    } else if (controller->selectedPowerUp() == powerUp) {
        // A second click takes the choice back and returns early, so it is not announced as a
        // press below.
        controller->selectedPowerUp(PowerUp::None);
        SetOpen(false, true);
        return;
    } else {
        SetOpen(true, true);
        controller->selectedPowerUp(powerUp);
    }
    // Told as a board button's press is: the onboarding's hint for this power-up is answered by
    // either button, and would otherwise hold the tray after the player did what it asked.
    PowerupButton::OnClickedPowerup.Invoke(powerUp);
}

void PowerUpButton::SetOpen(bool value, bool playSound) {
    // Repeated calls must not raise the events or restart the movement. The use event, for
    // example, closes a button that may not be open.
    if (open == value) return;
    if (value)
        onOpenButton.Invoke(this);
    else
        onCloseButton.Invoke(this);
    open = value;
    // The old movement is stopped first, or two coroutines would place the same container. open is
    // already set, as OpenMovement reads it for its direction.
    StopCoroutine(moving_);
    // A hidden panel (a portrait screen) takes its look when it shows again.
    if (gameObject()->activeInHierarchy()) moving_ = StartCoroutine(OpenMovement());
    if (playSound) SFX::Play("button-click");
}

void PowerUpButton::OnDisable() {
    // The panel goes (the screen turned to portrait): a choice made on it, with nothing left on
    // the screen to show it, is given up rather than left waiting behind the board buttons.
    if (!open) return;
    GameManager* controller = GameManager::instance;
    // Only this button's own choice is dropped; another power-up selected meanwhile stays.
    if (controller && !controller->IsDestroyed() && controller->selectedPowerUp() == powerUp)
        controller->selectedPowerUp(PowerUp::None);
    SetOpen(false, false);
}

// Converts a rect's world position into the space of the container's parent, so points from
// different parents can be compared. ForceUpdate comes first so that the position read is current.
std::optional<Vector2> PowerUpButton::InParent(engine::RectTransform* r) const {
    const engine::RectTransform* container = expandableContainer.Get();
    if (!container || !r) return std::nullopt;
    auto* parent = dynamic_cast<engine::RectTransform*>(container->parent());
    r->ForceUpdate();
    const engine::Vector3 world = r->position();
    const engine::Vector3 local = parent ? parent->InverseTransformPoint(world) : world;
    return Vector2(local.x, local.y);
}

// Fails without touching the outputs if a reference is missing. The open point is measured at each
// call, whereas the rest centre and width are kept from the first.
bool PowerUpButton::Ends(Vector2& restPoint, Vector2& openPoint) {
    engine::RectTransform* container = expandableContainer.Get();
    const std::optional<Vector2> mid = InParent(center.Get());
    const std::optional<Vector2> target = InParent(positionOnOpen.Get());
    if (!container || !mid || !target) return false;
    // Taken before the first opening moves anything: a closing button goes back exactly there.
    if (!restKnown_) {
        restCentre_ = *mid;
        restWidth_ = container->sizeDelta().x;
        restKnown_ = true;
    }
    restPoint = restCentre_;
    openPoint = *target;
    return true;
}

// Width goes first, because resizing can shift the centre; the centre is then measured and the
// container moved by the difference. If it should be at x 120 and is found at 100, the container
// moves by 20.
void PowerUpButton::PlaceContainer(float width, Vector2 centre) {
    engine::RectTransform* container = expandableContainer.Get();
    if (!container) return;
    container->sizeDelta(Vector2(width, container->sizeDelta().y));
    if (const std::optional<Vector2> now = InParent(center.Get()))
        container->anchoredPosition(container->anchoredPosition() + (centre - *now));
}

engine::Routine PowerUpButton::OpenMovement() {
    if (engine::Animator* a = animator.Get()) a->SetBool("Open", open);
    // Points in the container's parent's space, which keeps its size whatever the screen's.
    Vector2 restPoint, openPoint;
    if (!Ends(restPoint, openPoint)) co_return;
    const Vector2 from = open ? restPoint : openPoint;
    const Vector2 to = open ? openPoint : restPoint;
    const float fromWidth = open ? restWidth_ : openWidth;
    const float toWidth = open ? openWidth : restWidth_;
    float timer = 0;
    // The last pass runs with the timer beyond transitionTime and is clamped to 1, so the movement
    // ends exactly on its target. A transitionTime of 0 jumps there in the first pass without
    // dividing by zero.
    while (timer <= transitionTime) {
        timer += engine::Time::deltaTime();
        const float k = EaseOutCirc(std::clamp(transitionTime > 0 ? timer / transitionTime : 1.0f, 0.0f, 1.0f));
        PlaceContainer(fromWidth + (toWidth - fromWidth) * k, from + (to - from) * k);
        co_await engine::NextFrame();
    }
}

void PowerUpButton::SettleLook() {
    if (engine::Animator* a = animator.Get()) a->SetBool("Open", open);
    Vector2 restPoint, openPoint;
    // Before the first opening there is nothing to put back, and testing restKnown_ first keeps
    // Ends from recording a rest position here.
    if (restKnown_ && Ends(restPoint, openPoint))
        PlaceContainer(open ? openWidth : restWidth_, open ? openPoint : restPoint);
    if (engine::CanvasGroup* group = canvasGroup.Get()) {
        group->alpha = visible_ ? 1.0f : 0.0f;
        group->interactable = visible_;
        group->blocksRaycasts = visible_;
    }
}

// The wish is stored even while the panel is hidden and no fade can run; SettleLook applies it on
// the next enable.
void PowerUpButton::SetVisible(bool visible) {
    visible_ = visible;
    StopCoroutine(fading_);
    if (gameObject()->activeInHierarchy()) fading_ = StartCoroutine(Fade(visible));
}

engine::Routine PowerUpButton::Fade(bool visible) {
    engine::CanvasGroup* group = canvasGroup.Get();
    if (!group) co_return;
    // Input is switched before the fade starts, so a button on its way out no longer takes clicks.
    group->interactable = visible;
    group->blocksRaycasts = visible;
    float timer = 0;
    while (timer <= 0.2f) {
        timer += engine::Time::deltaTime();
        const float t = std::clamp(timer / 0.2f, 0.0f, 1.0f);
        // Looked up again each frame, since the group may vanish between frames. After 0.05
        // seconds alpha is 0.25 when appearing and 0.75 when hiding.
        if (engine::CanvasGroup* g = canvasGroup.Get()) g->alpha = visible ? t : 1 - t;
        co_await engine::NextFrame();
    }
}

// The state from before the offer is handed over because the current one is still the offer's
// pause; ResumeGame runs when the refill reports back.
void PowerUpButton::OnSeeAds() {
    engine::Ref<PowerUpButton> self = this;
    GrantPowerUpRefill(powerUp, stateBeforeOffer_, confirmationScreen.Get(), icon ? icon->sprite : nullptr, [self] {
        if (self) self->ResumeGame();
    });
}

void PowerUpButton::ResumeGame() { GameStats::Instance().gameState = GameState::Active; }

} // namespace Grainfall::UI
