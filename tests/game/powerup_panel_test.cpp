// The expanding panel power-up buttons: counts and their looks, opening one fades the others, a
// second open does nothing, and a paused game ignores them.
#include <gtest/gtest.h>

#include <array>

#include "engine/core/GameObject.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Animator.h"
#include "engine/ui/UI.h"
#include "game/board/PieceScheme.h"
#include "game/board/Pieces.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/powerups/PanelPowerUpButton.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using engine::GameObject;
using Grainfall::UI::PowerUpButton;

namespace {

// Builds one panel button for each of the four power-ups on a shared canvas, next to a controller
// with a single one-cell piece to deal. The tests click through the inner Button, so a click takes
// the same path as in the game: the panel button opens or closes and the controller's selection
// changes with it.
class PanelButtonTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // One stock entry per button, indexed by the PowerUp value. Entry 1 (Destroy) starts at 0,
        // so the later grant of 2 must read exactly "2".
        GameStats::Instance().powerUps = {2, 0, 3, 1};
        GameStats::Instance().gameState = GameState::Active;
        Pieces single;
        single.schemes = {PieceScheme({{0, 0}})};
        scene = BuildControllerScene({single});
        engine::ConstructionScope scope;
        GameObject* canvas = engine::ui::CreateCanvas("Canvas")->gameObject();
        GameObject* openAt = engine::ui::CreateObject("Open At", canvas->transform());
        for (int i = 0; i < 4; ++i) {
            GameObject* go = engine::ui::CreateObject("Button", canvas->transform());
            go->AddComponent<engine::CanvasGroup>();
            GameObject* container = engine::ui::CreateObject("Container", go->transform());
            // 200 is the closed width and openWidth below is the open one. The opening test
            // expects 500 after a click and 200 again after the next.
            engine::ui::RectOf(container)->sizeDelta(engine::Vector2(200, 200));
            auto* b = go->AddComponent<PowerUpButton>();
            // The loop index is both the power-up and the slot in `buttons`, so buttons[2] is Swap
            // and buttons[1] is Destroy in the checks.
            b->powerUp = static_cast<PowerUp>(i);
            b->button = container->AddComponent<engine::Button>();
            b->expandableContainer = engine::ui::RectOf(container);
            b->center = engine::ui::RectOf(engine::ui::CreateObject("Center", container->transform()));
            b->positionOnOpen = engine::ui::RectOf(openAt);
            b->openWidth = 500;
            b->animator = go->AddComponent<engine::Animator>();
            b->animator->openEffect = false;
            b->counterAnimator = go->AddComponent<engine::Animator>();
            b->numberText = engine::ui::CreateObject("Count", go->transform())->AddComponent<engine::Text>();
            buttons[static_cast<size_t>(i)] = b;
        }
    }
    ControllerScene scene;
    std::array<PowerUpButton*, 4> buttons{};
};

TEST_F(PanelButtonTest, CountsSetTheirLooks) {
    PowerUpButton* b = buttons[0];
    EXPECT_EQ(b->numberText->text, "2") << "the stock shows when enabled";
    // A negative count means locked, which is a different look from a count of zero: zero sets
    // Empty and leaves Locked off.
    b->SetCount(-1);
    EXPECT_TRUE(b->locked);
    EXPECT_TRUE(b->animator->GetBool("Locked"));
    int pops = 0;
    // Counting starts after the first SetCount, so the single pop expected below belongs to the
    // change from locked to 3.
    b->counterAnimator->OnTrigger("Pop", [&pops] { ++pops; });
    b->SetCount(3);
    EXPECT_FALSE(b->locked);
    EXPECT_FALSE(b->animator->GetBool("Locked"));
    EXPECT_FALSE(b->animator->GetBool("Empty"));
    EXPECT_EQ(pops, 1);
    b->SetCount(0);
    EXPECT_TRUE(b->animator->GetBool("Empty"));
    EXPECT_FALSE(b->animator->GetBool("Locked"));
    // The controller's grant reaches the panel too.
    scene.controller->AddPowerUp(PowerUp::Destroy, 2);
    EXPECT_EQ(buttons[1]->numberText->text, "2");
}

TEST_F(PanelButtonTest, OpeningOneFadesTheOthersAndAClickOnTheOpenOneClosesIt) {
    int opened = 0;
    // The event is static and the handler holds a reference to a local, so it has to be
    // unsubscribed before the test returns. The checks here are all EXPECT, which carries on after
    // a failure, so the last line is reached.
    PowerUpButton::onOpenButton.Subscribe(this, [&](PowerUpButton*) { ++opened; });
    buttons[2]->button->onClick.Invoke();
    EXPECT_TRUE(buttons[2]->open);
    EXPECT_EQ(scene.controller->selectedPowerUp(), PowerUp::Swap);
    buttons[2]->SetOpen(true, true);
    EXPECT_EQ(opened, 1) << "already open: no event";
    Frames(3);
    EXPECT_NEAR(buttons[2]->expandableContainer->sizeDelta().x, 500, 0.5f) << "widened in 0.25 s";
    // Fading also switches off interaction, so an invisible button cannot take a click meant for
    // something else.
    for (int i : {0, 1, 3}) {
        EXPECT_NEAR(buttons[static_cast<size_t>(i)]->canvasGroup->alpha, 0, 1e-4f);
        EXPECT_FALSE(buttons[static_cast<size_t>(i)]->canvasGroup->interactable);
    }
    EXPECT_EQ(buttons[2]->canvasGroup->alpha, 1) << "a button ignores its own events";

    GameStats::Instance().gameState = GameState::Active; // the controller found no game and paused
    // The same click handler closes an open button, and closing also clears the controller's
    // selection from Swap to None.
    buttons[2]->button->onClick.Invoke();
    EXPECT_FALSE(buttons[2]->open);
    EXPECT_EQ(scene.controller->selectedPowerUp(), PowerUp::None);
    Frames(3);
    for (int i : {0, 1, 3}) EXPECT_NEAR(buttons[static_cast<size_t>(i)]->canvasGroup->alpha, 1, 1e-4f);
    EXPECT_NEAR(buttons[2]->expandableContainer->sizeDelta().x, 200, 0.5f);
    PowerUpButton::onOpenButton.Unsubscribe(this);
}

TEST_F(PanelButtonTest, APausedGameIgnoresThePanel) {
    // SetUp left the game Active, so the state is the one thing that differs from a click that
    // opens the button.
    GameStats::Instance().gameState = GameState::Paused;
    buttons[0]->button->onClick.Invoke();
    EXPECT_FALSE(buttons[0]->open);
    EXPECT_EQ(scene.controller->selectedPowerUp(), PowerUp::None);
}

} // namespace
