// The consent question: the stored answer, the fade that settles it, the intro that brings it in
// only when it was never answered, and the region shortcut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Canvas.h"
#include "game/ads/ConsentManager.h"
#include "game/ads/ConsentScreen.h"
#include "game/core/Intro.h"
#include "support/EngineFixture.h"
#include "support/NoFillAdNetwork.h"
#include "support/OpenedUrls.h"

using namespace engine;
using Lumora::UI::ConsentScreen;

namespace {

// Records what the game tells the network about consent.
class ConsentRecordingNetwork : public NoFillAdNetwork {
public:
    // Kept as a list so that a test can tell no call, one call and a repeated call apart.
    std::vector<bool> updates;
    void UpdateConsent(bool consent) override { updates.push_back(consent); }
    // The latest answer counts. The empty check has to come first, as back() is undefined on an
    // empty vector. No answer and a refusal both read as false here, so the tests look at the list
    // instead.
    bool consent() const override { return !updates.empty() && updates.back(); }
};

// Frames of an eighth of a second: the 0.25 s fade is two exact steps of frame time.
class ConsentTest : public EngineTest {
protected:
    ConsentTest() : EngineTest(0.125) {}

    void SetUp() override {
        EngineTest::SetUp();
        // Has to happen before a test builds the screen, because the manager looks at the stored
        // answer when it is created.
        Settings::DeleteAll();
        network.updates.clear();
        sdk::AdNetworks::Provide(&network);
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The network is a member of the fixture and ends with it, so the registered pointer must
        // be taken back.
        sdk::AdNetworks::Provide(nullptr);
        Settings::DeleteAll();
    }
    // Lets one test run several cases, each from empty settings and no recorded updates. The
    // object pointers are not cleared, so Build has to follow before they are used again.
    void Restart() {
        TearDown();
        SetUp();
    }

    // The screen with its group, the manager, and (with an animation length) the intro.
    void Build(std::optional<float> introAnimationLength = std::nullopt) {
        ConstructionScope scope;
        GameObject* go = GameObject::Create("Consent");
        group = go->AddComponent<CanvasGroup>();
        screen = go->AddComponent<ConsentScreen>();
        manager = GameObject::Create("Consent Manager")->AddComponent<ConsentManager>();
        manager->consentScreen = screen;
        if (introAnimationLength) {
            backdrop = GameObject::Create("Backdrop");
            logo = GameObject::Create("Logo");
            // Both start inactive so that the test can see the frame in which the intro switches
            // each one on.
            backdrop->SetActive(false);
            logo->SetActive(false);
            intro = GameObject::Create("Intro")->AddComponent<Intro>();
            intro->consentManager = manager;
            intro->Animation = logo;
            intro->activateList = {backdrop};
            intro->animationLength = *introAnimationLength;
        }
    }

    ConsentRecordingNetwork network;
    CanvasGroup* group = nullptr;
    ConsentScreen* screen = nullptr;
    ConsentManager* manager = nullptr;
    // This and the two below stay null unless Build is given an animation length.
    Intro* intro = nullptr;
    GameObject* backdrop = nullptr;
    GameObject* logo = nullptr;
};

} // namespace

TEST_F(ConsentTest, EitherAnswerIsStoredSentAtOnceAndSettlesWhenTheFadeHasRun) {
    struct Case {
        bool accept;
        int stored;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.accept ? "accept" : "refuse");
        Restart();
        Build();
        Frames(1);
        ASSERT_FALSE(manager->ConsentGiven);
        EXPECT_EQ(group->alpha, 0.0f) << "hidden until the intro brings it in";
        EXPECT_FALSE(group->interactable);
        EXPECT_FALSE(group->blocksRaycasts);

        manager->FadeIn();
        EXPECT_TRUE(group->interactable) << "touchable from the first step of the fade";
        EXPECT_TRUE(group->blocksRaycasts);
        Frames(3);
        // Two steps of 0.125 s complete the fade in, and the third frame is spare. The test stops
        // if this fails, because the values below assume a fade out from full opacity: 1, 0.5, 0.
        ASSERT_EQ(group->alpha, 1.0f);

        std::optional<bool> heard;
        screen->OnGivenConsent.Subscribe([&](bool consent) { heard = consent; });
        c.accept ? screen->OnClick_Accept() : screen->OnClick_Reject();
        // The optional tells a handler that was never called from one called with false. No frame
        // has run since the click, so the event is raised within it.
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(*heard, c.accept);
        // The default of -1 keeps a missing answer apart from a stored refusal, which is 0.
        EXPECT_EQ(Settings::GetInt(ConsentScreen::CONSENT_PREF_KEY, -1), c.stored);
        EXPECT_TRUE(ConsentScreen::AskedForConsent());
        EXPECT_EQ(ConsentScreen::HasConsent(), c.accept);
        ASSERT_EQ(network.updates, std::vector<bool>{c.accept}) << "the network hears it before the fade";
        EXPECT_FALSE(group->interactable) << "no second answer during the fade";

        // First step at once, one at the end of each frame; the opacity lands after 0.25 s of
        // frame time and the question is settled on the step after.
        EXPECT_FLOAT_EQ(group->alpha, 0.5f);
        EXPECT_FALSE(manager->ConsentGiven);
        Frames(1);
        EXPECT_FLOAT_EQ(group->alpha, 0.0f);
        EXPECT_FALSE(manager->ConsentGiven);
        Frames(1);
        // Despite its name, this flag turns true after a refusal as well: it means the question is
        // settled. It follows one frame after the screen has become fully transparent, so whatever
        // waits for it goes on with nothing left on screen.
        EXPECT_TRUE(manager->ConsentGiven);
    }
}

TEST_F(ConsentTest, TheIntroBringsTheQuestionInOnlyWhenItWasNeverAnswered) {
    for (const bool answeredBefore : {false, true}) {
        SCOPED_TRACE(answeredBefore ? "second launch" : "first launch");
        Restart();
        // With an argument, HasConsent stores an answer; without one it reads it. A stored refusal
        // is enough to keep the question away. Storing it this way does not reach the network, as
        // the empty update list at the end shows.
        if (answeredBefore) ConsentScreen::HasConsent(false);
        Build(1.0f);
        EXPECT_EQ(manager->ConsentGiven, answeredBefore) << "settled at creation by the stored answer";
        // Started in the first frame (0.125 s): the list 0.2 s later (frame 3), the animation
        // 0.5 s after that (frame 7), the question once the animation has played 1 s (frame 15).
        Frames(2);
        EXPECT_FALSE(backdrop->activeSelf());
        Frames(1);
        EXPECT_TRUE(backdrop->activeSelf());
        EXPECT_FALSE(logo->activeSelf());
        Frames(3);
        EXPECT_FALSE(logo->activeSelf());
        Frames(1);
        EXPECT_TRUE(logo->activeSelf());
        // Each wait starts at the frame that ended the one before. 0.125 + 0.2 = 0.325 s is
        // reached in frame 3 (0.375 s), 0.375 + 0.5 = 0.875 s in frame 7, and 0.875 + 1 = 1.875 s
        // in frame 15. Frame 14 is therefore the last without the question.
        Frames(7);
        EXPECT_EQ(group->alpha, 0.0f) << "not before the animation has played";
        Frames(1);
        EXPECT_EQ(group->alpha > 0, !answeredBefore);
        EXPECT_EQ(group->interactable, !answeredBefore);
        // Another 2.5 s is ten times the fade, long enough to show that an answered question does
        // not turn up late either.
        Frames(20);
        EXPECT_EQ(group->alpha, answeredBefore ? 0.0f : 1.0f);
        EXPECT_TRUE(network.updates.empty()) << "bringing the question in tells the network nothing";
    }
}

TEST_F(ConsentTest, OutsideTheListedCountriesConsentIsTakenAsGiven) {
    struct Case {
        const char* locale;
        const char* region;
        bool stored;
    };
    // A locale without a country gives an empty region, which counts as outside the listed
    // countries.
    const Case cases[] = {
        {"de_DE", "Germany", false}, {"ga_IE", "Ireland", false}, {"en_US", "United States", true},
        {"pt_BR", "Brazil", true},   {"en", "", true},
    };
    const char* before = std::getenv("GRAINFALL_LOCALE");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Settings::DeleteAll();
        ::setenv("GRAINFALL_LOCALE", c.locale, 1);
        EXPECT_EQ(ConsentScreen::Region(), c.region);
        LogCapture cap;
        ConsentScreen::GiveConsentForNonEUCountries();
        EXPECT_TRUE(cap.Contains(LogLevel::Info, std::string("My Region : ") + c.region));
        // For a listed country nothing is stored, not even a refusal, so the question is still
        // open.
        EXPECT_EQ(ConsentScreen::AskedForConsent(), c.stored);
        EXPECT_EQ(ConsentScreen::HasConsent(), c.stored);
        if (c.stored) {
            Build();
            EXPECT_TRUE(manager->ConsentGiven) << "the question is never shown";
        }
    }
    // The variable belongs to the whole process, so later tests would see the last case's locale.
    // Unset and empty are restored as different states. The loop uses only EXPECT, so a failed
    // case still gets here.
    if (before) ::setenv("GRAINFALL_LOCALE", saved.c_str(), 1);
    else ::unsetenv("GRAINFALL_LOCALE");
}

TEST_F(ConsentTest, LegalPagesOpenTheirAddressesAndAResetAsksAgain) {
    std::vector<std::string> opened;
    RecordOpenedUrls(opened);
    Build();
    screen->OnClick_TermsAndService();
    screen->OnClick_PrivacyPolicy();
    screen->PrivacyPolicyLink = "https://example.org/p";
    screen->OnClick_PrivacyPolicy();
    // The default address is where the field starts, not a fallback at the click: once emptied,
    // the field opens nothing and only a warning is logged.
    screen->PrivacyPolicyLink.clear();
    LogCapture cap;
    screen->OnClick_PrivacyPolicy();
    Device::SetBackend({});
    EXPECT_EQ(opened,
              (std::vector<std::string>{ConsentScreen::DEFAULT_TERMS_LINK,
                                        ConsentScreen::DEFAULT_PRIVACY_LINK, "https://example.org/p"}));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Consent: no address for the privacy policy"));

    // A stored address of another scheme never reaches the system's opener.
    RecordOpenedUrls(opened);
    for (const char* hostile : {"file:///etc/passwd", "javascript:alert(document.cookie)"}) {
        screen->TermsAndServiceLink = hostile;
        screen->OnClick_TermsAndService();
        EXPECT_TRUE(cap.Contains(LogLevel::Warning,
                                 std::string("OpenURL: refused '") + hostile + "': only http and https addresses are opened"));
    }
    // The recorder writes into a local vector of this test, so it must be detached before the test
    // ends.
    Device::SetBackend({});
    EXPECT_EQ(opened.size(), 3u);

    screen->OnClick_Accept();
    ASSERT_TRUE(ConsentScreen::AskedForConsent());
    ConsentScreen::ResetConsent();
    // This is the check that tells a reset from a refusal, since HasConsent is false after either.
    EXPECT_FALSE(ConsentScreen::AskedForConsent());
    EXPECT_FALSE(ConsentScreen::HasConsent());
}
