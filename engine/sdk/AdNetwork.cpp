/*
 * Plays rewarded videos as a timed state machine: a load leads to a loaded video, Show starts it,
 * an end card follows, and closing begins the next load. OnUpdate advances the shared timer_ and
 * moves between phases, while Show and the overlay's buttons change them between ticks. Results
 * are queued in pending_ and handed to the receiver by Deliver at the end of OnUpdate, so a
 * request never calls back into its caller. Initialize must accept a key before anything loads.
 * AdNetworks at the end chooses between this network and a provided one.
 */
#include "engine/sdk/AdNetwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/ui/UI.h"

namespace engine::sdk {

// The match is exact and case-sensitive: "Delayed" gives nothing, which FillMode answers with a
// warning and the default.
std::optional<AdFillMode> ParseAdFillMode(std::string_view text) {
    if (text == "instant") return AdFillMode::Instant;
    if (text == "delayed") return AdFillMode::Delayed;
    if (text == "never") return AdFillMode::Never;
    if (text == "fail-show") return AdFillMode::FailShow;
    return std::nullopt;
}

// The words must stay the same as those ParseAdFillMode accepts, so that a printed mode can be
// used as a setting.
const char* ToString(AdFillMode mode) {
    switch (mode) {
    case AdFillMode::Instant: return "instant";
    case AdFillMode::Delayed: return "delayed";
    case AdFillMode::Never: return "never";
    case AdFillMode::FailShow: return "fail-show";
    }
    return "delayed";
}

// The platform applies the time-out to its screen (the desktop window keeps the screen saver off).
void KeepScreenOn(bool keepOn) { Screen::sleepTimeout(keepOn ? -1 : -2); }

namespace {

// Frame times add up with rounding errors; a length reached within this counts as reached.
constexpr float kTimeEpsilon = 1e-4f;
// With a length of 5, a timer at 4.99995 already counts. A length of 0 is reached at the first
// check.
bool Reached(float timer, float length) { return timer + kTimeEpsilon >= length; }

// The overlay is laid out for a portrait phone of this size and scaled to the window.
const Vector2 kReference{720, 1280};

// One point serves as both anchor and pivot, so position is the offset between matching points of
// parent and child: anchor (1, 1) with position (-28, -28) puts the top right corner 28 units in
// from both edges.
GameObject* Rect(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* go = ui::CreateObject(name, parent);
    RectTransform* rect = ui::RectOf(go);
    rect->SetAnchors(anchor, anchor);
    rect->pivot(anchor);
    rect->anchoredPosition(position);
    rect->sizeDelta(size);
    return go;
}

Text* Caption(Transform* parent, const std::string& name, const std::string& words, float fontSize) {
    GameObject* go = ui::CreateObject(name, parent);
    ui::RectOf(go)->Stretch();
    auto* text = go->AddComponent<Text>();
    text->text = words;
    text->fontSize = fontSize;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color::white();
    return text;
}

} // namespace

EmbeddedAdNetwork::EmbeddedAdNetwork() = default;

EmbeddedAdNetwork::~EmbeddedAdNetwork() {
    // Leaves the frame loop first, so no tick can reach a destroyed network. The overlay goes
    // immediately because its button handlers hold this pointer.
    Application::RemoveSystem(this);
    if (GameObject* overlay = overlay_.Get()) DestroyImmediate(overlay);
}

// Judges the form alone; uppercase digits fail, and so does a key of any other length.
bool EmbeddedAdNetwork::IsValidAppKey(std::string_view key) {
    return key.size() == 48 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AdFillMode EmbeddedAdNetwork::FillMode() const {
    if (fillOverride_) return *fillOverride_;
    // Read afresh on each call, so a changed setting counts from the next load. An unknown value
    // logs its warning each time.
    const std::string stored = Settings::GetString(PREFS_FILL_MODE, "");
    if (stored.empty()) return AdFillMode::Delayed;
    if (const auto mode = ParseAdFillMode(stored)) return *mode;
    Log::Warning("Ad network: unknown fill mode '" + stored + "' in \"" + PREFS_FILL_MODE + "\"; using delayed");
    return AdFillMode::Delayed;
}

// May be called again to change consent or the ad types. A rejected key returns before any state
// changes, so an earlier successful start stays in force.
void EmbeddedAdNetwork::Initialize(const std::string& appKey, int adTypes, bool consent) {
    // The key is a secret of the build: it is checked, never written anywhere.
    if (!IsValidAppKey(appKey)) {
        Log::Error("Ad network: the application key is not 48 lowercase hexadecimal characters; no ads this run");
        return;
    }
    consent_ = consent;
    // A flag test: 3 (interstitial and rewarded) contains 2 and enables the videos, 5
    // (interstitial and banner) does not.
    rewardedEnabled_ = (adTypes & AdType::RewardedVideo) != 0;
    const bool first = !initialized_;
    initialized_ = true;
    Application::AddSystem(this);
    if (first)
        Log::Info(std::string("Ad network: started, fill ") + ToString(FillMode()) + (testing_ ? ", test ads" : ""));
    // Starts from Idle alone, so a repeated call neither restarts a load nor disturbs a playing
    // video.
    if (rewardedEnabled_ && phase_ == Phase::Idle) BeginLoad();
}

bool EmbeddedAdNetwork::IsLoaded(AdType type) const {
    return type == AdType::RewardedVideo && rewardedEnabled_ && phase_ == Phase::Loaded;
}

// Also true in FailShow mode, where the video does count as loaded; the refusal comes from Show.
bool EmbeddedAdNetwork::CanShow(AdType type) const { return IsLoaded(type) && !IsShowing(); }

void EmbeddedAdNetwork::BeginLoad() {
    // The mode is fixed here for the whole cycle: Show, OnUpdate and SecondsUntilNeeded use this
    // copy, so a change midway cannot mix two modes.
    loadingMode_ = FillMode();
    timer_ = 0;
    if (loadingMode_ == AdFillMode::Instant || loadingMode_ == AdFillMode::FailShow) {
        phase_ = Phase::Loaded;
        // The phase is Loaded at once, so CanShow may say yes before the receiver has heard of it.
        pending_.push_back({Pending::Loaded, false});
    } else {
        phase_ = Phase::Loading;
    }
    phaseFrame_ = Time::frameCount();
}

void EmbeddedAdNetwork::Show(AdType type) {
    // Even a network that never started answers, so the caller is not left waiting.
    Application::AddSystem(this);
    if (type != AdType::RewardedVideo || !CanShow(type) || loadingMode_ == AdFillMode::FailShow) {
        // The phase is left alone: a playing video plays on, and in FailShow mode the video stays
        // loaded, so the next show fails too.
        pending_.push_back({Pending::ShowFailed, false});
        return;
    }
    // Phase and timer are set before the overlay is built, because building ends with a refresh
    // that reads both.
    phase_ = Phase::Video;
    timer_ = 0;
    phaseFrame_ = Time::frameCount();
    BuildOverlay();
    pending_.push_back({Pending::Shown, false});
}

// Closing during the video forfeits it, while on the end card it counts as finished. In other
// phases nothing happens, so a second press is harmless.
void EmbeddedAdNetwork::CloseOverlay() {
    if (phase_ == Phase::Video)
        FinishShow(false);
    else if (phase_ == Phase::EndCard)
        FinishShow(true);
}

void EmbeddedAdNetwork::ClickOverlay() {
    if (IsShowing()) pending_.push_back({Pending::Clicked, false});
}

void EmbeddedAdNetwork::FinishShow(bool finished) {
    // Destroy rather than DestroyImmediate, since this can run inside the close button's own click
    // handler.
    if (GameObject* overlay = overlay_.Get()) Destroy(overlay);
    overlay_ = nullptr;
    closeButton_ = nullptr;
    progressFill_ = nullptr;
    countdownText_ = nullptr;
    // Queued before the new load, so in Instant mode the receiver hears of the closing before the
    // next loaded video.
    pending_.push_back({Pending::Closed, finished});
    // The next video loads at once, as mediation networks do after every show.
    BeginLoad();
}

float EmbeddedAdNetwork::SecondsLeft() const {
    // The video length is a public field; if it is lowered during play, the result stops at 0
    // instead of going negative.
    return phase_ == Phase::Video ? std::max(0.0f, videoSeconds - timer_) : 0.0f;
}

float EmbeddedAdNetwork::Progress() const {
    if (phase_ == Phase::EndCard) return 1;
    if (phase_ != Phase::Video) return 0;
    // 1.25 of 5 seconds gives 0.25. A length of 0 counts as fully played, which also avoids
    // dividing by zero.
    return videoSeconds > 0 ? std::clamp(timer_ / videoSeconds, 0.0f, 1.0f) : 1.0f;
}

std::optional<Vector2> EmbeddedAdNetwork::CloseButtonScreenCenter() const {
    GameObject* button = closeButton_.Get();
    if (!button || !button->activeInHierarchy()) return std::nullopt;
    // Brings the layout up to date first, as the button may have been built in this same frame.
    Canvas::LayoutAll();
    return ui::RectOf(button)->screenRect().center();
}

// Undelivered events are dropped, so the receiver hears nothing of a video cut off here. The
// lengths, reward amount, text lookup and extra data keep their values.
void EmbeddedAdNetwork::Reset() {
    if (GameObject* overlay = overlay_.Get()) DestroyImmediate(overlay);
    overlay_ = nullptr;
    closeButton_ = nullptr;
    progressFill_ = nullptr;
    countdownText_ = nullptr;
    pending_.clear();
    receiver_ = nullptr;
    initialized_ = false;
    rewardedEnabled_ = false;
    consent_ = false;
    testing_ = false;
    fillOverride_.reset();
    phase_ = Phase::Idle;
    timer_ = 0;
    Application::RemoveSystem(this);
}

std::string EmbeddedAdNetwork::T(const std::string& key, const std::string& english) const {
    if (!textLookup) return english;
    std::string text = textLookup(key, english);
    return text.empty() ? english : text;
}

void EmbeddedAdNetwork::BuildOverlay() {
    if (GameObject* old = overlay_.Get()) DestroyImmediate(old);
    // The overlay's buttons need the pointer routing even where nothing else made it.
    EventSystem::Ensure();
    Canvas* canvas = ui::CreateCanvas("Ad Overlay", overlaySortingOrder, kReference);
    GameObject* root = canvas->gameObject();
    // It belongs to the network, not to the scene that asked for it.
    DontDestroyOnLoad(root);
    overlay_ = root;

    // The whole screen takes the touches, so nothing under the video reacts to them; a touch on
    // the video itself is a click on the ad.
    GameObject* backdrop = ui::CreateObject("Video", root->transform());
    ui::RectOf(backdrop)->Stretch();
    // Opaque: a video covers the game whole, as on a phone.
    backdrop->AddComponent<Image>()->color = Color(0.05f, 0.05f, 0.08f, 1);
    auto* videoButton = backdrop->AddComponent<Button>();
    videoButton->onClick.Subscribe([this] { ClickOverlay(); });

    GameObject* title = Rect(root->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -150), Vector2(640, 90));
    Caption(title->transform(), "Text", testing_ ? T("ad-test", "Test ad") : T("ad-sponsored", "Sponsored video"), 48);

    GameObject* countdown = Rect(root->transform(), "Countdown", Vector2(0.5f, 0.5f), Vector2(0, 90), Vector2(640, 140));
    countdownText_ = Caption(countdown->transform(), "Text", "", 64);

    GameObject* track = Rect(root->transform(), "Progress", Vector2(0.5f, 0.5f), Vector2(0, -60), Vector2(560, 28));
    track->AddComponent<Image>()->color = Color(1, 1, 1, 0.2f);
    GameObject* fill = ui::CreateObject("Fill", track->transform());
    ui::RectOf(fill)->Stretch();
    auto* fillImage = fill->AddComponent<Image>();
    fillImage->color = Color(1.0f, 0.82f, 0.35f, 1);
    fillImage->type = Image::Type::Filled;
    fillImage->fillMethod = Image::FillMethod::Horizontal;
    fillImage->fillOrigin = Image::Left;
    fillImage->fillAmount = 0;
    // Takes no touches, as it is only the moving part of the bar.
    fillImage->raycastTarget = false;
    progressFill_ = fillImage;

    GameObject* close = Rect(root->transform(), "Close Ad Button", Vector2(1, 1), Vector2(-28, -28), Vector2(100, 100));
    auto* closeImage = close->AddComponent<Image>();
    closeImage->sprite = Sprites::Circle();
    closeImage->color = Color(1, 1, 1, 0.25f);
    auto* closeButton = close->AddComponent<Button>();
    closeButton->onClick.Subscribe([this] { CloseOverlay(); });
    GameObject* icon = ui::CreateObject("Icon", close->transform());
    ui::RectOf(icon)->Stretch(22, 22, 22, 22);
    auto* iconImage = icon->AddComponent<Image>();
    iconImage->sprite = Sprites::Icon(IconKind::Close);
    // Lets touches through to the object behind, which carries the Button.
    iconImage->raycastTarget = false;
    closeButton_ = close;

    // Fills in the countdown now, so the first picture shows the full time instead of an empty
    // caption.
    RefreshOverlay();
}

void EmbeddedAdNetwork::RefreshOverlay() {
    // The parts are stored as plain components and cast back here. A part that is gone casts to
    // null and is skipped.
    if (auto* fill = dynamic_cast<Image*>(progressFill_.Get())) fill->fillAmount = Progress();
    if (auto* text = dynamic_cast<Text*>(countdownText_.Get())) {
        if (phase_ == Phase::EndCard) {
            text->text = T("ad-reward-granted", "Reward granted");
        } else {
            std::string shown = T("ad-reward-in", "Reward in {0} s");
            // Rounded up, so 4.2 seconds left reads 5 and the last second reads 1, never 0 while
            // time remains.
            const std::string seconds = std::to_string(static_cast<int>(std::ceil(SecondsLeft())));
            // Replaces the first placeholder, 3 characters long; a translation without one is
            // shown as it is.
            if (const size_t at = shown.find("{0}"); at != std::string::npos) shown.replace(at, 3, seconds);
            text->text = shown;
        }
    }
}

double EmbeddedAdNetwork::SecondsUntilNeeded() const {
    // Queued events leave only through OnUpdate, so a tick is wanted at once.
    if (!pending_.empty()) return 0;
    const auto left = [this](float seconds) { return std::max(0.0, static_cast<double>(seconds) - timer_); };
    switch (phase_) {
    case Phase::Idle: break;
    // These lengths must match the ones OnUpdate tests. With a load of 1 second and the timer at
    // 0.25, the answer is 0.75.
    case Phase::Loading: return left(loadingMode_ == AdFillMode::Never ? failSeconds : loadSeconds);
    case Phase::Loaded:
        if (expirySeconds > 0) return left(expirySeconds);
        break;
    case Phase::Video:
    case Phase::EndCard: return 0; // the overlay counts down
    }
    return FrameSystem::SecondsUntilNeeded();
}

void EmbeddedAdNetwork::OnUpdate() {
    // A phase entered during this frame starts counting with the next one, so lengths are exact.
    const float dt = phaseFrame_ == Time::frameCount() ? 0.0f : Time::unscaledDeltaTime();
    switch (phase_) {
    case Phase::Idle: break;
    case Phase::Loading:
        timer_ += dt;
        if (loadingMode_ == AdFillMode::Never) {
            // The phase stays Loading and only the timer restarts, so with 3 seconds the failures
            // come at about 3, 6 and 9.
            if (Reached(timer_, failSeconds)) {
                pending_.push_back({Pending::FailedToLoad, false});
                timer_ = 0;
            }
        } else if (Reached(timer_, loadSeconds)) {
            phase_ = Phase::Loaded;
            timer_ = 0;
            pending_.push_back({Pending::Loaded, false});
        }
        break;
    case Phase::Loaded:
        timer_ += dt;
        // The expiry is queued before BeginLoad, which may queue a loaded event of its own in
        // Instant mode.
        if (expirySeconds > 0 && Reached(timer_, expirySeconds)) {
            pending_.push_back({Pending::Expired, false});
            BeginLoad();
        }
        break;
    case Phase::Video:
        if (!overlay_) {
            // Something removed the overlay under the video (a full reset): the player never saw it end.
            Log::Warning("Ad network: the video overlay went away during the video");
            FinishShow(false);
            break;
        }
        timer_ += dt;
        if (Reached(timer_, videoSeconds)) {
            phase_ = Phase::EndCard;
            timer_ = 0;
            // The reward is reported when the video ends, so it does not depend on how or when the
            // end card closes.
            pending_.push_back({Pending::Finished, false});
        }
        RefreshOverlay();
        break;
    case Phase::EndCard:
        timer_ += dt;
        // A missing overlay still closes as finished here, unlike during the video, because the
        // reward has already been reported.
        if (!overlay_ || Reached(timer_, endCardSeconds)) FinishShow(true);
        else RefreshOverlay();
        break;
    }
    // Runs after the phase step, so an event queued by this tick goes out in the same tick.
    Deliver();
}

void EmbeddedAdNetwork::Deliver() {
    if (pending_.empty()) return;
    // A receiver may ask for more (a show from inside "loaded"); those wait for the next frame.
    std::vector<PendingEvent> now;
    // Emptying the member first also lets handlers add events without disturbing the loop over
    // this batch.
    now.swap(pending_);
    for (const PendingEvent& e : now) {
        // Read again for each event, because a handler may unregister or replace the receiver.
        // Without one, events are dropped, not kept for later.
        RewardedVideoReceiver* r = receiver_;
        if (!r) continue;
        switch (e.kind) {
        case Pending::Loaded: r->OnRewardedVideoLoaded(false); break;
        case Pending::FailedToLoad: r->OnRewardedVideoFailedToLoad(); break;
        case Pending::ShowFailed: r->OnRewardedVideoShowFailed(); break;
        case Pending::Shown: r->OnRewardedVideoShown(); break;
        case Pending::Finished: r->OnRewardedVideoFinished(rewardAmount, kRewardName); break;
        // The only event that uses the flag: true when the video had played to its end.
        case Pending::Closed: r->OnRewardedVideoClosed(e.flag); break;
        case Pending::Expired: r->OnRewardedVideoExpired(); break;
        case Pending::Clicked: r->OnRewardedVideoClicked(); break;
        }
    }
}

namespace {
// Null selects the embedded network. The pointer is not owned, so it must be cleared before its
// network is destroyed.
AdNetwork* provided = nullptr;
}

EmbeddedAdNetwork& AdNetworks::Embedded() {
    // Never destroyed: it is a frame system, and the frame loop's list may go first at exit.
    static EmbeddedAdNetwork* network = new EmbeddedAdNetwork();
    return *network;
}

// Decided at each call: a reference kept from before a Provide still leads to the earlier network.
// The embedded one is not created while another is provided.
AdNetwork& AdNetworks::Get() { return provided ? *provided : Embedded(); }

// Swaps the pointer and nothing more; receiver, consent and initialisation are not carried over to
// the new network.
void AdNetworks::Provide(AdNetwork* network) { provided = network; }

} // namespace engine::sdk
