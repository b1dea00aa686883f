// The keyboard focus over interface controls: which controls take it, where the arrows take it,
// and that Enter presses what a tap would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/platform/Screen.h"
#include "engine/ui/Focus.h"
#include "engine/ui/UI.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class FocusTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Focus::Reset();
        Screen::SetSize(1080, 1920);
        canvas = ui::CreateCanvas("Canvas", 0, {1080, 1920}, 0);
        left = MakeButton("Left", {-300, 300}, {200, 100});
        right = MakeButton("Right", {300, 300}, {200, 100});
        big = MakeButton("Big", {0, 0}, {600, 200});
        MakeButton("Disabled", {-300, -300}, {200, 100})->interactable(false);
        MakeButton("Covered", {300, -300}, {200, 100});
        // A panel over the last one: a tap there lands on the panel.
        GameObject* panel = ui::CreateObject("Panel", canvas->transform());
        Place(panel, {300, -300}, {300, 200});
        panel->AddComponent<Image>();
        GameObject* faded = ui::CreateObject("Faded Group", canvas->transform());
        ui::RectOf(faded)->Stretch();
        faded->AddComponent<CanvasGroup>()->alpha = 0;
        MakeButton("Faded", {0, -600}, {200, 100}, faded->transform());
    }
    void TearDown() override {
        Focus::Reset();
        EngineTest::TearDown();
        Screen::SetSize(720, 1280);
    }
    static void Place(GameObject* go, Vector2 pos, Vector2 size) {
        RectTransform* rt = ui::RectOf(go);
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->anchoredPosition(pos);
        rt->sizeDelta(size);
    }
    Button* MakeButton(const std::string& name, Vector2 pos, Vector2 size, Transform* parent = nullptr) {
        GameObject* go = ui::CreateObject(name, parent ? parent : canvas->transform());
        Place(go, pos, size);
        go->AddComponent<Image>();
        auto* button = go->AddComponent<Button>();
        button->onClick.Subscribe(this, [this, name] { clicks.push_back(name); });
        return button;
    }
    static std::vector<std::string> TargetNames() {
        std::vector<std::string> names;
        for (const Focus::Target& t : Focus::Targets()) names.push_back(t.object->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Focused() {
        const GameObject* go = Focus::Current();
        return go ? go->name : "";
    }

    Canvas* canvas = nullptr;
    Button *left = nullptr, *right = nullptr, *big = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(FocusTest, OnlyControlsATapWouldReachTakeTheFocus) {
    EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Big", "Left", "Right"}));
    // Switched off or made not interactable: gone at once.
    right->gameObject()->SetActive(false);
    big->interactable(false);
    EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Left"}));
}

TEST_F(FocusTest, ArrowsMoveToTheNearestControlThatWayAndEnterPressesIt) {
    EXPECT_EQ(Focused(), "");
    // Enter with nothing focused presses nothing.
    EXPECT_FALSE(Focus::Submit());
    EXPECT_TRUE(clicks.empty());
    // The first arrow shows the focus on the screen's main control, the largest.
    EXPECT_TRUE(Focus::Move({0, -1}));
    EXPECT_EQ(Focused(), "Big");
    // Nothing below it answers a tap: the focus stays.
    EXPECT_FALSE(Focus::Move({0, -1}));
    EXPECT_EQ(Focused(), "Big");
    EXPECT_TRUE(Focus::Move({0, 1}));
    const std::string top = Focused();
    EXPECT_TRUE(top == "Left" || top == "Right") << top;
    EXPECT_TRUE(Focus::Move({-1, 0}) || top == "Left");
    EXPECT_EQ(Focused(), "Left");
    EXPECT_TRUE(Focus::Move({1, 0}));
    EXPECT_EQ(Focused(), "Right");
    EXPECT_TRUE(Focus::Submit());
    EXPECT_EQ(clicks, (std::vector<std::string>{"Right"}));
    // A focused control that goes away leaves no focus behind; the next arrow finds the main one.
    right->gameObject()->SetActive(false);
    EXPECT_EQ(Focused(), "");
    EXPECT_FALSE(Focus::Submit());
    EXPECT_TRUE(Focus::Move({1, 0}));
    EXPECT_EQ(Focused(), "Big");
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(FocusTest, TheGamesOwnTargetsTakeTheFocusUnlessTheInterfaceCoversThem) {
    int presses = 0;
    GameObject* world = GameObject::Create("World Button");
    Rect at(700, 1700, 100, 100);
    Focus::AddExtra({Ref<GameObject>(world), [&at] { return std::optional<Rect>(at); }, [&presses] { ++presses; }});
    EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Big", "Left", "Right", "World Button"}));
    ASSERT_TRUE(Focus::Set(world));
    EXPECT_TRUE(Focus::Submit());
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(Focus::RingRect(), std::optional<Rect>(at));
    // Under the Big button now: a tap would press the button, so the key cannot reach it.
    at = Rect(500, 900, 50, 50);
    EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Big", "Left", "Right"}));
    EXPECT_FALSE(Focus::Press(world));
    EXPECT_EQ(presses, 1);
    // The game's cursor replaces the ring; hidden, there is none.
    Focus::ShowCursor(Rect(1, 2, 3, 4));
    EXPECT_EQ(Focus::RingRect(), std::optional<Rect>(Rect(1, 2, 3, 4)));
    Focus::HideRing(true);
    EXPECT_FALSE(Focus::RingRect());
}

} // namespace
