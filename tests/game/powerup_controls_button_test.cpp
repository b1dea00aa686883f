// The board push button on its own: how its body travels, what a count shows, and which taps
// become clicks. No controller is live here, so no power-up selection gets in the way.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/ui/UI.h"
#include "game/powerups/BoardButton.h"
#include "support/EngineFixture.h"

using namespace engine;
using Grainfall::UI::BoardButton;

namespace {

// Builds one BoardButton by hand, with a body mesh, a count text and a lock image, and checks how
// it answers stock counts, taps and passing frames. The fixture's handlers count the clicks and
// record each announced state, so a test calls SetPowerupCount, OnTap or OnTapUp, lets frames pass
// and compares these records with the body's local depth. Frames last 0.1 s, and a full sink from
// 0.1 to -0.4 takes five of them.
class BoardButtonTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ConstructionScope scope;
        GameObject* root = GameObject::Create("Button");
        GameObject* body = GameObject::Create("Body", root->transform());
        // The three offsets differ, so a test can tell a move along z from one along x or y. 0.1
        // is the resting depth that the expected values start from.
        body->transform()->localPosition(Vector3(0.3f, 0.2f, 0.1f));
        body->AddComponent<MeshFilter>()->mesh = Mesh::Slab(Vector3(0.5f, 0.5f, 0.2f));
        auto* renderer = body->AddComponent<MeshRenderer>();
        count = ui::CreateObject("Count")->AddComponent<Text>();
        lock = ui::CreateObject("Lock")->AddComponent<Image>();
        button = root->AddComponent<BoardButton>();
        button->meshRenderer = renderer;
        button->countText = count;
        button->lockIcon = lock;
        button->onClick.Subscribe([this] { ++clicks; });
        button->OnStateChanged.Subscribe([this](bool active) { states.push_back(active); });
    }

    Vector3 Body() const { return button->meshRenderer->transform()->localPosition(); }

    BoardButton* button = nullptr;
    Text* count = nullptr;
    Image* lock = nullptr;
    int clicks = 0;
    std::vector<bool> states;
};

TEST_F(BoardButtonTest, AnEmptyStockSinksTheBodyAtItsSpeedAndARefillBringsItBack) {
    Frames(1);
    button->SetPowerupCount(0);
    EXPECT_FALSE(button->Active);
    EXPECT_FALSE(button->meshRenderer->enabled());
    EXPECT_FALSE(count->enabled());
    EXPECT_TRUE(lock->enabled());
    EXPECT_EQ(states, std::vector<bool>{false});

    Frames(3); // 0.3 s at 1 unit per second
    EXPECT_NEAR(Body().z, 0.1f - 0.3f, 1e-4f);
    EXPECT_TRUE(button->Moving);
    Frames(3);
    // Six frames at 0.1 a frame would carry the body 0.6 down, but the travel ends at 0.5, so z
    // stays at -0.4.
    EXPECT_FLOAT_EQ(Body().z, 0.1f - 0.5f) << "stops at the depth, no overshoot";
    EXPECT_FALSE(button->Moving);
    EXPECT_FLOAT_EQ(Body().x, 0.3f);
    EXPECT_FLOAT_EQ(Body().y, 0.2f);

    button->SetPowerupCount(2);
    EXPECT_TRUE(button->Active);
    EXPECT_TRUE(button->meshRenderer->enabled());
    EXPECT_TRUE(count->enabled());
    EXPECT_FALSE(lock->enabled());
    EXPECT_EQ(count->text, "2");
    Frames(2);
    EXPECT_NEAR(Body().z, 0.1f - 0.3f, 1e-4f);
    Frames(4);
    EXPECT_FLOAT_EQ(Body().z, 0.1f);
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
}

TEST_F(BoardButtonTest, CountsDecideTheStateAndOnlyAChangeIsAnnounced) {
    struct Case {
        int count;
        bool active;
        const char* text;
    };
    const Case cases[] = {{1, true, "1"},   {-7, false, "-7"},          {-1, false, "-1"}, {0, false, "0"},
                          {2, true, "2"}, {INT_MAX, true, "2147483647"}, {INT_MIN, false, "-2147483648"}};
    Frames(1);
    // The button starts active, so the first case, 1, announces nothing. The state then changes at
    // -7, 2 and INT_MIN, which makes three announcements in all.
    bool was = true;
    size_t announced = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        button->SetPowerupCount(c.count);
        EXPECT_EQ(button->Active, c.active);
        EXPECT_EQ(button->PowerupLeft, c.count);
        EXPECT_EQ(count->text, c.text);
        if (c.active != was) ++announced;
        was = c.active;
        EXPECT_EQ(states.size(), announced);
    }
}

TEST_F(BoardButtonTest, ATapClicksAndSinksButASecondTapWhileTheBodyTravelsDoesNothing) {
    Frames(1);
    button->OnTap();
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(button->targetZPos, 0.1f - 0.5f);
    // One frame covers 0.1 of the 0.5, so the second tap meets a body still on its way down.
    Frames(1);
    ASSERT_TRUE(button->Moving);
    button->OnTap();
    EXPECT_EQ(clicks, 1);

    // Nothing holds the press here, so the body comes back up and then clicks again.
    Frames(10);
    EXPECT_FALSE(button->Moving);
    EXPECT_FLOAT_EQ(Body().z, 0.1f);
    button->OnTap();
    EXPECT_EQ(clicks, 2);
}

TEST_F(BoardButtonTest, AnEmptyButtonStillClicksForTheOfferAndStaysDown) {
    Frames(1);
    button->SetPowerupCount(-7);
    // The sink needs five frames. The tap has to come after it, because a moving body ignores
    // taps.
    Frames(8);
    button->OnTap();
    EXPECT_EQ(clicks, 1);
    button->OnTapUp();
    Frames(2);
    EXPECT_FLOAT_EQ(Body().z, 0.1f - 0.5f) << "a release never raises an inactive body";
}

TEST_F(BoardButtonTest, ACountGivenBeforeStartStillSinksFromTheRestingDepth) {
    button->SetPowerupCount(0);
    Frames(6);
    EXPECT_FLOAT_EQ(button->initialZPos, 0.1f);
    // The count came before any frame had run. A target worked out from a depth of 0 would end at
    // -0.5, not at -0.4.
    EXPECT_FLOAT_EQ(Body().z, 0.1f - 0.5f);
}

} // namespace
