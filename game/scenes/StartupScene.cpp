#include "game/scenes/StartupScene.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UI.h"
#include "game/ads/AdsManagerScript.h"
#include "game/notifications/LocalNotificationsManager.h"
#include "game/services/AnalyticsManager.h"
#include "game/ads/ConsentManager.h"
#include "game/ads/ConsentScreen.h"
#include "game/audio/SFX.h"
#include "game/audio/SoundList.h"
#include "engine/storage/Settings.h"
#include "game/content/ContentFiles.h"
#include "game/core/InitializationScreen.h"
#include "game/core/Intro.h"
#include "game/core/LoadSceneAsync.h"
#include "game/core/SplashScreen.h"
#include "game/localization/TextTranslation.h"
#include "game/localization/TranslationManager.h"
#include "game/localization/TranslationTable.h"
#include "game/scenes/KeyboardScene.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/QuitQuestion.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

// The logo's grains: warm wood tones, one per column.
const Color kGrainColors[] = {{0.93f, 0.80f, 0.58f, 1}, {0.85f, 0.62f, 0.38f, 1}, {0.72f, 0.48f, 0.28f, 1}};

constexpr float kGrainSize = 150;
constexpr float kGrainGap = 14;
// The cells of the 3 x 3 logo that fill, in the order they fall: a block with one notch, like a
// piece about to complete a square.
constexpr int kLogoCells[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}};
constexpr float kFallHeight = 900;
constexpr float kFallTime = 0.45f;
constexpr float kFallStagger = 0.09f;

// The splash logo: grains fall into a 3 x 3 block, the name pops in under it, and the sound plays
// as the first grain lands. Runs each time the logo is switched on.
class SplashLogoAnimation : public engine::Component {
public:
    std::vector<engine::Ref<engine::RectTransform>> grains;
    engine::Ref<engine::RectTransform> title;
    engine::Ref<engine::Text> titleText;
    engine::Ref<SplashScreen> splash;

    // The splash's sound from the sound list, read once it is needed (see SoundListAfterFirstFrame).
    void TakeSound() {
        if (soundTaken_) return;
        soundTaken_ = true;
        engine::AudioSource* source = splash ? splash->source.Get() : nullptr;
        if (!source) return;
        const SFXListItem& sound = SoundListLoader::Shipped()->Get("splash");
        source->clip = sound.clip;
        source->volume(sound.settings.volume);
    }

protected:
    void OnEnable() override {
        TakeSound();
        StartCoroutine(Play());
    }
    void OnDisable() override { engine::Tweens::KillAll(this); }

private:
    engine::Routine Play() {
        for (size_t i = 0; i < grains.size(); ++i) {
            engine::RectTransform* grain = grains[i].Get();
            if (!grain) continue;
            const Vector3 rest = grain->localPosition();
            grain->localPosition(rest + Vector3(0, kFallHeight, 0));
            engine::Tweens::MoveLocal(grain, rest, kFallTime)
                .SetEase(engine::Ease::OutBounce)
                .SetDelay(kFallStagger * static_cast<float>(i))
                .SetTarget(this);
        }
        if (engine::RectTransform* t = title.Get()) {
            t->localScale(Vector3(0.6f, 0.6f, 1));
            engine::Tweens::Scale(t, Vector3(1, 1, 1), 0.4f)
                .SetEase(engine::Ease::OutBack)
                .SetDelay(kFallTime + kFallStagger * static_cast<float>(grains.size()))
                .SetTarget(this);
        }
        if (engine::Text* text = titleText.Get()) {
            engine::Ref<engine::Text> ref = text;
            text->color.a = 0;
            engine::Tweens::To([ref] { return ref ? ref->color.a : 1.0f; },
                               [ref](float a) {
                                   if (ref) ref->color.a = a;
                               },
                               1.0f, 0.4f)
                .SetDelay(kFallTime + kFallStagger * static_cast<float>(grains.size()))
                .SetTarget(this);
        }
        // The sound's first grain lands a little after it starts.
        co_await engine::WaitForSeconds(0.05f);
        if (splash) splash->PlaySFX();
    }

    bool soundTaken_ = false;
};

// The first picture does not wait for the sound list: it is read on the frame after, for the
// splash (switched on half a second in) and the click player, unless one needed it sooner.
class SoundListAfterFirstFrame : public engine::Component {
public:
    engine::Ref<SplashLogoAnimation> splash;
    engine::Ref<SFX> player;

protected:
    void Update() override {
        if (++updates_ < 2) return; // the first is the first frame's
        if (SplashLogoAnimation* logo = splash.Get()) logo->TakeSound();
        if (SFX* sfx = player.Get(); sfx && !sfx->sfxList) sfx->sfxList = SoundListLoader::Shipped();
        enabled(false);
    }

private:
    int updates_ = 0;
};

engine::Image* Panel(GameObject* go, const Color& color, float radius) {
    auto* image = go->AddComponent<engine::Image>();
    image->color = color;
    if (radius > 0) {
        image->sprite = engine::Sprites::RoundedRect(radius);
        image->type = engine::Image::Type::Sliced;
    }
    return image;
}

// A centred button with round corners.
engine::Button* RoundedButton(Transform* parent, const std::string& name, const std::string& caption,
                              const std::string& key, Vector2 position, Vector2 size, std::function<void()> onClick) {
    engine::Button* button =
        TranslatedButton(parent, name, caption, key, Vector2(0.5f, 0.5f), position, size, std::move(onClick));
    RoundCorners(button, 24);
    return button;
}

// A text-only button for the legal pages.
engine::Button* LinkButton(Transform* parent, const std::string& name, const std::string& caption,
                           const std::string& key, Vector2 position, std::function<void()> onClick) {
    GameObject* go = Box(parent, name, Vector2(0.5f, 0.5f), position, Vector2(380, 80));
    auto* hit = go->AddComponent<engine::Image>();
    hit->color = Color(1, 1, 1, 0); // only there to catch the touch
    auto* button = go->AddComponent<engine::Button>();
    button->onClick.Subscribe(std::move(onClick));
    engine::Text* label = TranslatedLabel(go->transform(), "Label", caption, 40, key);
    label->color = Palette::kLink;
    return button;
}

void AddTranslationManager() {
    GameObject* managerObject = GameObject::Create("Translation Manager");
    auto* manager = managerObject->AddComponent<TranslationManager>();
    manager->translationFile = LoadShippedTranslations();
}

// What tests and scripts read of the start-up; it outlives the scene, keeping the last values.
struct StartupWatch {
    double builtAt = 0;
    std::string sceneName;
    engine::Ref<InitializationScreen> init;
    engine::Ref<ConsentManager> consent;
    engine::Ref<engine::CanvasGroup> consentGroup;
    engine::Ref<engine::RectTransform> accept;
    engine::Ref<engine::RectTransform> refuse;
    nlohmann::json loadStartedAt;
    nlohmann::json consentAnsweredAt;
    bool consentShown = false;
    bool consentGiven = false;
};
StartupWatch& Watch() {
    static StartupWatch watch;
    return watch;
}

double SinceBuilt() { return engine::Time::timeSinceStartScaled() - Watch().builtAt; }

// Takes in what the start-up components know while they live; called every frame by the scene's
// watcher and on each query.
void RefreshWatch() {
    StartupWatch& w = Watch();
    if (const InitializationScreen* init = w.init.Get(); init && init->loadStartedAt() >= 0)
        w.loadStartedAt = init->loadStartedAt() - w.builtAt;
    if (const ConsentManager* consent = w.consent.Get()) w.consentGiven = consent->ConsentGiven;
    const engine::CanvasGroup* group = w.consentGroup.Get();
    w.consentShown = group && group->alpha > 0;
}

class StartupWatcher : public engine::Component {
protected:
    void LateUpdate() override { RefreshWatch(); }
};

nlohmann::json ObservedStartup() {
    RefreshWatch();
    StartupWatch& w = Watch();
    // The buttons go with their scene.
    engine::RectTransform* accept = w.accept.Get();
    engine::RectTransform* refuse = w.refuse.Get();
    const nlohmann::json acceptPixel = accept ? WindowCentre(accept) : nlohmann::json();
    const nlohmann::json refusePixel = refuse ? WindowCentre(refuse) : nlohmann::json();

    const engine::Scene& active = engine::SceneManager::GetActiveScene();
    const double elapsed = SinceBuilt();
    nlohmann::json gameSceneAt = nullptr;
    // The level clock restarts when a scene is activated, so the switch time follows from it.
    if (active.name() != w.sceneName) gameSceneAt = elapsed - engine::Time::timeSinceLevelLoad();
    return {{"scene", active.name()},
            {"elapsed", elapsed},
            {"consentShown", w.consentShown},
            {"consentGiven", w.consentGiven},
            {"acceptPixel", acceptPixel},
            {"refusePixel", refusePixel},
            {"consentAnsweredAt", w.consentAnsweredAt},
            {"loadStartedAt", w.loadStartedAt},
            {"gameSceneAt", gameSceneAt}};
}

// Behind the splash once the intro has begun.
GameObject* BuildBackdrop(Transform* canvas) {
    GameObject* backdrop = engine::ui::CreateObject("Backdrop", canvas);
    engine::ui::RectOf(backdrop)->Stretch();
    Panel(backdrop, Palette::kBackdrop, 0);
    backdrop->SetActive(false);
    return backdrop;
}

// The logo, switched on by the intro: grains falling into place, the title, and its sound.
struct SplashLogo {
    GameObject* logo;
    engine::AudioSource* source;
    SplashLogoAnimation* animation;
};

SplashLogo BuildSplashLogo(Transform* canvas) {
    GameObject* logo = Box(canvas, "Splash", Vector2(0.5f, 0.5f), Vector2(0, 160), Vector2(900, 900));
    auto* animation = logo->AddComponent<SplashLogoAnimation>();
    const float step = kGrainSize + kGrainGap;
    for (const auto& cell : kLogoCells) {
        GameObject* grain =
            Box(logo->transform(), "Grain " + std::to_string(cell[0]) + "," + std::to_string(cell[1]),
                Vector2(0.5f, 0.5f), Vector2(step * (cell[0] - 1), 120 + step * (cell[1] - 1)),
                Vector2(kGrainSize, kGrainSize));
        Panel(grain, kGrainColors[cell[0]], 28);
        animation->grains.push_back(engine::ui::RectOf(grain));
    }
    GameObject* title =
        Box(logo->transform(), "Title", Vector2(0.5f, 0.5f), Vector2(0, -330), Vector2(900, 180));
    engine::Text* titleText = TranslatedLabel(title->transform(), "Text", "Grainfall", 120, "game-title");
    titleText->bold = true;
    titleText->color = Palette::kTitle;
    animation->title = engine::ui::RectOf(title);
    animation->titleText = titleText;
    auto* splash = logo->AddComponent<SplashScreen>();
    auto* source = logo->AddComponent<engine::AudioSource>();
    splash->source = source;
    animation->splash = splash;
    logo->SetActive(false);
    return {logo, source, animation};
}

// The consent question over the splash: hidden and not touchable until the intro brings it in.
struct ConsentQuestion {
    Lumora::UI::ConsentScreen* screen;
    engine::CanvasGroup* group;
    engine::Button* accept;
    engine::Button* refuse;
};

ConsentQuestion BuildConsentQuestion(Transform* canvas) {
    GameObject* consentObject = engine::ui::CreateObject("Consent", canvas);
    engine::ui::RectOf(consentObject)->Stretch();
    auto* consentGroup = consentObject->AddComponent<engine::CanvasGroup>();
    consentGroup->alpha = 0;
    consentGroup->interactable = false;
    consentGroup->blocksRaycasts = false;
    auto* consentScreen = consentObject->AddComponent<Lumora::UI::ConsentScreen>();
    consentScreen->TermsAndServiceLink = engine::Settings::GetString(Lumora::UI::ConsentScreen::PREFS_TERMS_LINK,
                                                                     Lumora::UI::ConsentScreen::DEFAULT_TERMS_LINK);
    consentScreen->PrivacyPolicyLink = engine::Settings::GetString(Lumora::UI::ConsentScreen::PREFS_PRIVACY_LINK,
                                                                   Lumora::UI::ConsentScreen::DEFAULT_PRIVACY_LINK);
    GameObject* shade = engine::ui::CreateObject("Shade", consentObject->transform());
    engine::ui::RectOf(shade)->Stretch();
    Panel(shade, Palette::Shade(0.55f), 0);
    GameObject* panel =
        Box(consentObject->transform(), "Panel", Vector2(0.5f, 0.5f), Vector2(0, -40), Vector2(940, 1060));
    Panel(panel, Palette::kPanel, 40);
    GameObject* heading =
        Box(panel->transform(), "Title", Vector2(0.5f, 1), Vector2(0, -50), Vector2(840, 110));
    TranslatedLabel(heading->transform(), "Text", "Your privacy", 70, "consent-title")->color =
        Palette::kTitle;
    GameObject* body = Box(panel->transform(), "Body", Vector2(0.5f, 1), Vector2(0, -180), Vector2(820, 420));
    engine::Text* bodyText =
        TranslatedLabel(body->transform(), "Text",
                        "Ads keep Grainfall free. May our ad partners use data from this "
                        "device to show you ads that fit your interests? Either way, the "
                        "game is the same.",
                        44, "consent-body");
    bodyText->color = Palette::kTitle;
    engine::Ref<Lumora::UI::ConsentScreen> screenRef = consentScreen;
    engine::Button* accept = RoundedButton(panel->transform(), "Accept", "Accept", "consent-accept",
                                              Vector2(0, -110), Vector2(640, 130), [screenRef] {
                                                  if (screenRef) screenRef->OnClick_Accept();
                                              });
    engine::Button* refuse = RoundedButton(panel->transform(), "Refuse", "Refuse", "consent-refuse",
                                              Vector2(0, -270), Vector2(640, 130), [screenRef] {
                                                  if (screenRef) screenRef->OnClick_Reject();
                                              });
    LinkButton(panel->transform(), "Terms", "Terms of service", "consent-terms", Vector2(-210, -440),
               [screenRef] {
                   if (screenRef) screenRef->OnClick_TermsAndService();
               });
    LinkButton(panel->transform(), "Privacy", "Privacy policy", "consent-privacy", Vector2(210, -440),
               [screenRef] {
                   if (screenRef) screenRef->OnClick_PrivacyPolicy();
               });
    return {consentScreen, consentGroup, accept, refuse};
}

// The consent manager, the intro that plays the splash and asks, and the loader of the game scene
// behind them.
struct IntroAndLoader {
    ConsentManager* consentManager;
    InitializationScreen* init;
};

IntroAndLoader BuildIntroAndLoader(GameObject* backdrop, const SplashLogo& splash,
                                   const ConsentQuestion& consent) {
    GameObject* consentManagerObject = GameObject::Create("Consent Manager");
    auto* consentManager = consentManagerObject->AddComponent<ConsentManager>();
    consentManager->consentScreen = consent.screen;

    GameObject* introObject = GameObject::Create("Intro");
    auto* intro = introObject->AddComponent<Intro>();
    intro->Animation = splash.logo;
    intro->AudioSource = splash.source;
    intro->animationLength = SplashAnimationLength;
    intro->consentManager = consentManager;
    intro->activateList = {backdrop};

    GameObject* initObject = GameObject::Create("Initialization");
    auto* loader = initObject->AddComponent<LoadSceneAsync>();
    auto* init = initObject->AddComponent<InitializationScreen>();
    init->consentManager = consentManager;
    init->loadScene = loader;
    // The outside services start here (remote values, launch and retention reports) and survive.
    AnalyticsManager::Ensure(init);

    return {consentManager, init};
}

// What tests and scripts read of the start-up, taken in while its components live.
void WatchStartup(const engine::Scene& scene, InitializationScreen* init, ConsentManager* consentManager,
                  const ConsentQuestion& consent) {
    GameObject* initObject = init->gameObject();
    initObject->AddComponent<StartupWatcher>();
    StartupWatch& watch = Watch();
    watch = StartupWatch{};
    watch.builtAt = engine::Time::timeSinceStartScaled();
    watch.sceneName = scene.name();
    watch.init = init;
    watch.consent = consentManager;
    watch.consentGroup = consent.group;
    watch.accept = engine::ui::RectOf(consent.accept->gameObject());
    watch.refuse = engine::ui::RectOf(consent.refuse->gameObject());
    consent.screen->OnGivenConsent.Subscribe([](bool) { Watch().consentAnsweredAt = SinceBuilt(); });
    engine::ObservableState::Register("startup", ObservedStartup);
}

// Button clicks need a player of their own here; the back key asks whether to quit.
void BuildQuitKey(engine::Canvas* canvas, const SplashLogo& splash) {
    GameObject* player = GameObject::Create("SFX");
    auto* sfx = player->AddComponent<SFX>();
    sfx->sfxListSource = &SoundListLoader::Shipped;
    auto* later = player->AddComponent<SoundListAfterFirstFrame>();
    later->splash = splash.animation;
    later->player = sfx;
    engine::Ref<QuitQuestion> quit = BuildQuitQuestion(canvas);
    // The consent question answers the keys and a game controller too.
    BuildKeyboardFocus();
    OnUnansweredBackKey([quit] {
        if (QuitQuestion* q = quit.Get(); q && !q->IsShown()) q->Show();
    });
}

} // namespace

void BuildStartupScene(engine::Scene& scene) {
    engine::EventSystem::Ensure();
    // The translations wake first, so every text below finds its language chosen.
    AddTranslationManager();
    // The ad network starts here and survives into the game scene.
    AdsManagerScript::Ensure();
    // Reminders are scheduled once the notification package has started, and survive the switch.
    LocalNotificationsManager::Ensure();

    MainCamera();
    engine::Canvas* canvas = engine::ui::CreateCanvas("Startup Interface");
    GameObject* backdrop = BuildBackdrop(canvas->transform());
    const SplashLogo splash = BuildSplashLogo(canvas->transform());
    const ConsentQuestion consent = BuildConsentQuestion(canvas->transform());
    const IntroAndLoader loader = BuildIntroAndLoader(backdrop, splash, consent);
    WatchStartup(scene, loader.init, loader.consentManager, consent);
    BuildQuitKey(canvas, splash);
    GiveEveryButtonClickFeedback();
}
} // namespace Grainfall
