// An input script taps a real button on a real canvas, through the same input path a finger takes,
// and the screen switcher changes screens.
#include <gtest/gtest.h>

#include "engine/platform/ScriptPlayer.h"
#include "engine/platform/Screen.h"
#include "engine/ui/UI.h"
#include "game/ui/CanvasGroupTransition.h"
#include "support/EngineFixture.h"

using namespace engine;

TEST_F(EngineTest, ScriptTapsAButtonThatSwitchesScreens) {
    Screen::SetSize(720, 1280);
    Canvas* canvas = ui::CreateCanvas("Canvas");
    GameObject* screensRoot = ui::CreateObject("Screens", canvas->transform());
    ui::RectOf(screensRoot)->Stretch(0, 0, 0, 0);
    GameObject* menus = ui::CreateObject("Menus", screensRoot->transform());
    GameObject* inGame = ui::CreateObject("In Game", screensRoot->transform());
    for (GameObject* s : {menus, inGame}) {
        ui::RectOf(s)->Stretch(0, 0, 0, 0);
        s->AddComponent<CanvasGroup>()->alpha = 0;
    }
    // A button in the middle of the reference screen: 400 x 200 reference pixels.
    GameObject* play = ui::CreateObject("Play", menus->transform());
    RectTransform* rt = ui::RectOf(play);
    rt->anchorMin(Vector2(0.5f, 0.5f));
    rt->anchorMax(Vector2(0.5f, 0.5f));
    rt->sizeDelta(Vector2(400, 200));
    play->AddComponent<Image>();
    auto* button = play->AddComponent<Button>();
    CanvasGroupTransition* switcher = nullptr;
    {
        ConstructionScope scope;
        switcher = screensRoot->AddComponent<CanvasGroupTransition>();
        switcher->CollectScreensFromChildren();
    }
    button->onClick.Subscribe([switcher] { switcher->ShowScreen("In Game"); });

    std::string error;
    auto script = ScriptPlayer::Parse("wait 0.5\n"
                                      "tap 20 20\n"   // a corner: nothing there
                                      "wait 0.5\n"
                                      "tap 360 640\n" // the middle of the window: the button
                                      "wait 0.5\n",
                                      "switch.txt", error);
    ASSERT_TRUE(script) << error;
    bool wasOnMenusAfterMiss = false;
    for (int frame = 0; frame < 60 && !script->finished(); ++frame) {
        script->BeforeFrame();
        app->RunFrame();
        ASSERT_TRUE(script->AfterFrame());
        if (frame == 10) wasOnMenusAfterMiss = switcher->Target() && switcher->Target()->gameObject() == menus;
    }
    EXPECT_TRUE(wasOnMenusAfterMiss);
    EXPECT_EQ(switcher->Target()->gameObject(), inGame);
    EXPECT_FLOAT_EQ(inGame->GetComponent<CanvasGroup>()->alpha, 1.0f);
    EXPECT_FALSE(menus->activeSelf());
}
