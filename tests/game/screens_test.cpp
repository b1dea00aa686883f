/*
 * Screen fades, balloons, renderer opacity and small input widgets are run on bare objects and
 * checked after a known number of frames. A frame here is a tenth of a second, and many changes
 * take effect inside the call itself, so whether an expectation stands before or after Frames
 * matters. The screen tests share a switcher with two child screens; the others build what they
 * need in place. Components that read their references on waking are added inside a
 * ConstructionScope.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Renderer.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/Faders.h"
#include "game/ui/MaterialAlpha.h"
#include "game/ui/PopUpBallon.h"
#include "game/ui/SmallWidgets.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
// Two screens start fully transparent under one root, and the switcher collects them from its
// children. Menus comes first, so it is the screen that fades in on creation.
class ScreensTest : public EngineTest {
protected:
    CanvasGroupTransition* switcher = nullptr;
    CanvasGroup* menus = nullptr;
    CanvasGroup* inGame = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        GameObject* root = GameObject::Create("Screens");
        menus = GameObject::Create("Menus", root->transform())->AddComponent<CanvasGroup>();
        inGame = GameObject::Create("In Game", root->transform())->AddComponent<CanvasGroup>();
        menus->alpha = inGame->alpha = 0;
        ConstructionScope scope; // design-time values are in place before it wakes
        switcher = root->AddComponent<CanvasGroupTransition>();
        switcher->CollectScreensFromChildren();
    }
};
} // namespace

TEST_F(ScreensTest, TransitionTakesThreeStepsAtATenthOfASecond) {
    Frames(3); // the first screen, shown on creation, is now fully in
    ASSERT_FLOAT_EQ(menus->alpha, 1.0f);
    switcher->ShowScreen("In Game");
    // ShowScreen takes the first step itself, before a frame runs. Opacity moves by 0.4 a step, so
    // the incoming screen goes 0.4, 0.8, then 1.0, where it is capped instead of reaching 1.2.
    EXPECT_NEAR(inGame->alpha, 0.4f, 1e-5);
    EXPECT_FALSE(inGame->interactable);
    EXPECT_TRUE(menus->interactable) << "the outgoing screen takes input until it is gone";
    Frames(1);
    EXPECT_NEAR(inGame->alpha, 0.8f, 1e-5);
    EXPECT_FALSE(inGame->blocksRaycasts);
    Frames(1);
    EXPECT_FLOAT_EQ(inGame->alpha, 1.0f);
    // The new screen accepts input only once it is fully opaque, and the old one has its object
    // switched off when it reaches 0.
    EXPECT_TRUE(inGame->interactable);
    EXPECT_TRUE(inGame->blocksRaycasts);
    EXPECT_FLOAT_EQ(menus->alpha, 0.0f);
    EXPECT_FALSE(menus->gameObject()->activeSelf());
}

TEST_F(ScreensTest, InterruptedTransitionContinuesFromTheCurrentOpacities) {
    Frames(3);
    switcher->ShowScreen("In Game"); // 0.4
    Frames(1);                       // 0.8
    switcher->ShowScreen("Menus");
    // Before the turn back In Game stands at 0.8 and Menus at 1 - 0.4 - 0.4 = 0.2. The call's own
    // step moves them to 0.4 and 0.6, so neither jumps to an end value.
    EXPECT_NEAR(inGame->alpha, 0.4f, 1e-5);
    EXPECT_NEAR(menus->alpha, 0.6f, 1e-5);
    Frames(3);
    EXPECT_FLOAT_EQ(inGame->alpha, 0.0f);
    switcher->ShowScreen("Menus"); // the one already shown stays fully visible
    Frames(3);
    EXPECT_FLOAT_EQ(menus->alpha, 1.0f);
    EXPECT_TRUE(menus->interactable);
}

TEST_F(ScreensTest, UnknownScreenWarnsAndInactiveSwitcherHidesAtOnce) {
    Frames(4);
    LogCapture cap;
    switcher->ShowScreen("Nowhere");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Screen not found: Nowhere"));
    // An unknown name leaves the current screen as it was.
    EXPECT_FLOAT_EQ(menus->alpha, 1.0f);
    switcher->gameObject()->SetActive(false);
    // An inactive switcher cannot spread a fade over frames, so HideAll has to reach the end state
    // within the call; no frame runs before the checks.
    switcher->HideAll(false);
    EXPECT_FLOAT_EQ(menus->alpha, 0.0f);
    EXPECT_FALSE(menus->interactable);
    // activeSelf is the screen's own flag, so it is not false merely because the parent was
    // switched off.
    EXPECT_FALSE(menus->gameObject()->activeSelf());
}

TEST_F(EngineTest, BalloonsShowOneAtATimeAndAutoHideCanBeCancelled) {
    // The switcher and the balloon sit on the holder, because the group's object is switched off
    // when it is hidden. Clearing the initial screen keeps a new balloon from showing itself at
    // the start.
    auto makeBalloon = [](const std::string& name) {
        GameObject* holder = GameObject::Create(name + " holder");
        auto* group = GameObject::Create(name, holder->transform())->AddComponent<CanvasGroup>();
        group->alpha = 0;
        auto* text = GameObject::Create(name + " text", group->transform())->AddComponent<Text>();
        ConstructionScope scope;
        auto* sw = holder->AddComponent<CanvasGroupTransition>();
        sw->CollectScreensFromChildren();
        sw->initialScreen.clear();
        auto* b = holder->AddComponent<PopUpBallon>();
        b->text = text;
        b->groupTransition = sw;
        b->canvasGroupContainer = group;
        return b;
    };
    PopUpBallon* first = makeBalloon("first");
    PopUpBallon* second = makeBalloon("second");
    Frames(1);
    first->Show("Hello", true);
    Frames(3);
    EXPECT_FLOAT_EQ(first->canvasGroupContainer->alpha, 1.0f);
    // Showing the second balloon takes over the shared activePopUp and makes the first fade out,
    // though nothing hides it directly.
    second->Show("", false);
    EXPECT_EQ(PopUpBallon::activePopUp.Get(), second);
    Frames(3);
    EXPECT_FLOAT_EQ(first->canvasGroupContainer->alpha, 0.0f);
    EXPECT_FLOAT_EQ(second->canvasGroupContainer->alpha, 1.0f);

    first->Show("Again", true);
    EXPECT_EQ(first->text->text, "Again");
    Frames(15); // 1.5 s
    first->Show("", true); // restarts the two seconds
    EXPECT_EQ(first->text->text, "Again") << "an empty text keeps the one shown last";
    // By now 3 s have passed since "Again" was shown but 1.5 s since the restart, so the balloon
    // is still opaque. Eight more frames make 2.3 s, past the two-second limit, and the fade has
    // begun.
    Frames(15);
    EXPECT_FLOAT_EQ(first->canvasGroupContainer->alpha, 1.0f);
    Frames(8);
    EXPECT_LT(first->canvasGroupContainer->alpha, 1.0f);
    EXPECT_FALSE(PopUpBallon::activePopUp);
}

TEST_F(EngineTest, FadeInDuringAFadeOutRunsItsCallbackOnceFirst) {
    auto* group = GameObject::Create("panel")->AddComponent<CanvasGroup>();
    auto* fader = group->gameObject()->AddComponent<Grainfall::UI::CanvasGroupFader>();
    fader->group = group;
    std::vector<std::string> calls;
    // The callback captures locals by reference, so they must outlive the fade.
    fader->FadeOut(false, [&] { calls.push_back("faded out, alpha " + std::to_string(group->alpha)); });
    EXPECT_FALSE(group->interactable);
    Frames(2);
    fader->FadeIn(false);
    // The interrupted fade's callback has run by the time FadeIn returns. Input is also back at
    // once here, while the screen switcher waits for full opacity.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(group->interactable);
    Frames(6);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    EXPECT_TRUE(fader->Visible());
    // Completing the fade in must not run the old callback a second time.
    EXPECT_EQ(calls.size(), 1u);
    fader->FadeOut(true);
    Frames(1);
    EXPECT_FALSE(fader->Visible());
}

TEST_F(EngineTest, NestedAlphaGroupsMultiplyIntoTheRendererOverride) {
    GameObject* outer = GameObject::Create("outer");
    outer->AddComponent<MaterialAlphaGroup>()->alpha = 0.5f;
    GameObject* inner = GameObject::Create("inner", outer->transform());
    inner->AddComponent<MaterialAlphaGroup>()->alpha = 0.4f;
    GameObject* block = GameObject::Create("block", inner->transform());
    auto* renderer = block->AddComponent<MeshRenderer>();
    auto* controller = block->AddComponent<MaterialAlphaController>();
    controller->renderer = renderer;
    Frames(1);
    MaterialPropertyBlock b;
    renderer->GetPropertyBlock(b);
    // The groups above the block multiply: 0.5 x 0.4 = 0.2. Red stays at 1, so the override
    // changes the opacity and not the tint.
    EXPECT_NEAR(b.GetColor("_Color").a, 0.2f, 1e-6);
    EXPECT_EQ(b.GetColor("_Color").r, 1.0f);
    block->transform()->SetParent(outer->transform());
    // The override is refreshed as frames run, so moving the block needs a frame before the
    // property block is read again. With the inner group no longer above it, 0.5 is left.
    Frames(1);
    renderer->GetPropertyBlock(b);
    EXPECT_NEAR(b.GetColor("_Color").a, 0.5f, 1e-6) << "a new parent means a new relative group";
}

TEST_F(EngineTest, BackKeyPressesOnlyAnInteractableButton) {
    auto* button = GameObject::Create("back")->AddComponent<Button>();
    button->gameObject()->AddComponent<ClickOnBackPress>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    button->interactable(false);
    // Press and release are queued as a pair, so the key is up again before the second round. That
    // round expects exactly one click, which shows that the release does not click too.
    Input::QueueKey(KeyCode::Escape, true);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(2);
    EXPECT_EQ(clicks, 0);
    button->interactable(true);
    Input::QueueKey(KeyCode::Escape, true);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EngineTest, ToggleDrivesItsAnimationFlag) {
    GameObject* go = GameObject::Create("switch");
    auto* toggle = go->AddComponent<Toggle>();
    auto* animator = go->AddComponent<Animator>();
    // Set silently and before the trigger exists, so the flag checked below can only come from the
    // trigger reading the toggle when it is enabled.
    toggle->SetIsOnWithoutNotify(true);
    {
        ConstructionScope scope;
        auto* trigger = go->AddComponent<ToggleAnimationTrigger>();
        trigger->toggle = toggle;
        trigger->animator = animator;
    }
    EXPECT_TRUE(animator->GetBool("On")) << "on enable it takes the switch's state";
    // Later changes reach the animator through the toggle's notification, within the call and
    // without a frame.
    toggle->isOn(false);
    EXPECT_FALSE(animator->GetBool("On"));
    toggle->isOn(true);
    EXPECT_TRUE(animator->GetBool("On"));
}
