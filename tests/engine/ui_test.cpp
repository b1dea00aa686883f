/*
 * Builds small canvases in code and checks layout, drawing, input, text and the animator through
 * their public results. Layout tests read screen rectangles, drawing tests inspect the vertices
 * and commands of a draw list, and input tests queue touches and run frames until the event system
 * has handled them. Screen size and font files are global, so the base fixture sets them before
 * each test and restores them after it. Screen coordinates start at the bottom left with y going
 * up, which puts (540, 960) at the centre in most tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/ui/UI.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// A hundredth of a pixel, enough for float rounding in scaled layouts but not for a wrong pixel.
constexpr float kEps = 0.01f;

// Checks position and size separately; what names the rectangle in a failure, as loops compare
// several of them.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const char* what = "") {
    EXPECT_NEAR(r.x, x, kEps) << what;
    EXPECT_NEAR(r.y, y, kEps) << what;
    EXPECT_NEAR(r.width, w, kEps) << what;
    EXPECT_NEAR(r.height, h, kEps) << what;
}

// Gives each test a 1080x1920 screen and fonts in their initial state. A test may change both
// freely, because TearDown puts back 720x1280 and resets the font files for whatever runs next.
class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(1080, 1920);
        Font::ResetFiles();
    }
    void TearDown() override {
        EngineTest::TearDown();
        Screen::SetSize(720, 1280);
        Font::ResetFiles();
    }

    // A canvas whose reference resolution is the 1080x1920 screen matched on width: one unit is
    // one pixel until the screen changes.
    Canvas* MakeCanvas(int order = 0, float match = 0) {
        // match 0 scales by width alone, 1 by height alone.
        return ui::CreateCanvas("Canvas", order, {1080, 1920}, match);
    }
    // Position and size are measured from the anchors and the pivot, so those two are set first.
    // On a stretched axis, size is added to the distance between the anchors: -40 across a 1080
    // wide canvas gives 1040.
    static RectTransform* Place(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 pos,
                                Vector2 size) {
        RectTransform* rt = ui::RectOf(go);
        rt->SetAnchors(anchorMin, anchorMax);
        rt->pivot(pivot);
        rt->anchoredPosition(pos);
        rt->sizeDelta(size);
        return rt;
    }
    // A plain image centred at pos (canvas units) with the given size.
    static GameObject* Box(Transform* parent, const char* name, Vector2 pos, Vector2 size, Color c = Color::white()) {
        GameObject* go = ui::CreateObject(name, parent);
        Place(go, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
        // An Image takes pointers unless told otherwise, so a Box is both something drawn and a
        // hit target.
        go->AddComponent<Image>()->color = c;
        return go;
    }
    // Produces what the screen would show, as plain data and without a window. The list is a
    // snapshot: after a change to the scene it has to be built again.
    UIDrawList Build() {
        UIDrawList list;
        Overlay::Build(list, Screen::width(), Screen::height());
        return list;
    }
    // Down and up go into separate frames, so the press is handled before the release arrives. On
    // return the click has been delivered.
    void Tap(Vector2 p, int id = 0) {
        Input::QueueTouchDown(id, p);
        Frames(1);
        Input::QueueTouchUp(id, p);
        Frames(1);
    }
    // Press at from, move in steps to to (one frame each), optionally release there.
    void Drag(Vector2 from, Vector2 to, int steps, bool release = true) {
        Input::QueueTouchDown(0, from);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            // The casts keep the division from being an integer one, which would leave the finger
            // at from until the last step.
            Input::QueueTouchMove(0, Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
            Frames(1);
        }
        // With release false the finger stays down, and the test has to queue the touch up itself.
        if (release) {
            Input::QueueTouchUp(0, to);
            Frames(1);
        }
    }
};

// --- Layout ------------------------------------------------------------------------------------

TEST_F(UiTest, ScalerMatchesWidthHeightOrABlend) {
    // The blend multiplies the ratios instead of averaging them: with match 0.5 the factor is
    // sqrt(width ratio * height ratio). For 1080x960 that is sqrt(1 * 0.5) = 0.707, where a plain
    // average would give 0.75.
    struct Case {
        float w, h, match, expected;
    } cases[] = {
        {1080, 1920, 0, 1}, {540, 960, 0, 0.5f}, {1080, 2400, 0, 1}, {1080, 2400, 1, 1.25f},
        {2160, 960, 0.5f, 1}, // width doubled, height halved: cancels out
        {1080, 960, 0.5f, std::sqrt(0.5f)},
    };
    // Used without a canvas, so the reference resolution is the scaler's own default; the expected
    // factors hold for 1080x1920.
    CanvasScaler scaler;
    for (const Case& c : cases) {
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ComputeScaleFactor(c.w, c.h), c.expected, 1e-4f) << c.w << "x" << c.h << " m" << c.match;
    }
}

TEST_F(UiTest, AnchorsPivotAndSizeGiveTheScreenRectAtTwoScreenSizes) {
    Canvas* canvas = MakeCanvas();
    GameObject* centre = ui::CreateObject("centre", canvas->transform());
    Place(centre, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    GameObject* corner = ui::CreateObject("corner", canvas->transform());
    // Anchor and pivot both sit in the top right, so the offset places that corner: right edge
    // 1080 - 20, top edge 1920 - 30. Less the size this starts at (960, 1840).
    Place(corner, {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {100, 50});
    GameObject* bar = ui::CreateObject("bar", canvas->transform());
    // Stretched across the bottom: the width is 1080 - 40 = 1040, centred by the pivot, so 20 stay
    // free on either side.
    Place(bar, {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-40, 120});
    GameObject* inset = ui::CreateObject("inset", canvas->transform());
    // The arguments are the margins left, bottom, right and top: 1080 - 10 - 30 = 1040 wide and
    // 1920 - 20 - 40 = 1860 high.
    ui::RectOf(inset)->Stretch(10, 20, 30, 40);

    struct Case {
        int w, h;
        Rect centre, corner, bar, inset;
    } cases[] = {
        {1080, 1920, {440, 910, 200, 100}, {960, 1840, 100, 50}, {20, 10, 1040, 120}, {10, 20, 1040, 1860}},
        // Half the reference: everything at half size, same proportions.
        {540, 960, {220, 455, 100, 50}, {480, 920, 50, 25}, {10, 5, 520, 60}, {5, 10, 520, 930}},
        // Taller phone matched on width: the canvas is taller, edge-anchored rects follow the edges.
        {1080, 2400, {440, 1150, 200, 100}, {960, 2320, 100, 50}, {20, 10, 1040, 120}, {10, 20, 1040, 2340}},
    };
    for (const Case& c : cases) {
        // The rectangles are read straight after the change, with no frame and no Build in
        // between, so screenRect has to take in the new size by itself.
        Screen::SetSize(c.w, c.h);
        const auto r = [](GameObject* g) { return ui::RectOf(g)->screenRect(); };
        ExpectRect(r(centre), c.centre.x, c.centre.y, c.centre.width, c.centre.height, "centre");
        ExpectRect(r(corner), c.corner.x, c.corner.y, c.corner.width, c.corner.height, "corner");
        ExpectRect(r(bar), c.bar.x, c.bar.y, c.bar.width, c.bar.height, "bar");
        ExpectRect(r(inset), c.inset.x, c.inset.y, c.inset.width, c.inset.height, "inset");
    }
}

TEST_F(UiTest, OffsetsSizeSettersAndOutsideMovesStayConsistent) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = ui::RectOf(ui::CreateObject("r", canvas->transform()));
    // The off-centre pivot makes errors visible: an offset that moves one edge changes both the
    // size and the anchored position, in unequal shares.
    Place(rt->gameObject(), {0, 0}, {1, 1}, {0.25f, 0.75f}, {0, 0}, {0, 0});
    rt->offsetMin({10, 20});
    rt->offsetMax({-30, -40});
    // Setting the upper offset afterwards must not have shifted the lower one.
    EXPECT_NEAR(rt->offsetMin().x, 10, kEps);
    EXPECT_NEAR(rt->offsetMin().y, 20, kEps);
    EXPECT_NEAR(rt->offsetMax().x, -30, kEps);
    EXPECT_NEAR(rt->offsetMax().y, -40, kEps);
    ExpectRect(rt->screenRect(), 10, 20, 1040, 1860);

    // The anchors span the whole width, so a width of 500 has to be stored as a size delta of 500
    // - 1080 = -580.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 500);
    EXPECT_NEAR(rt->rect().width, 500, kEps);
    // The pivot keeps its place when the size changes.
    const Vector2 pivotBefore = rt->position();
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 300);
    EXPECT_NEAR(rt->rect().height, 300, kEps);
    EXPECT_NEAR(rt->position().y, pivotBefore.y, kEps);

    // Moving the transform directly (a tween) moves the anchored position with it.
    const Vector2 anchored = rt->anchoredPosition();
    rt->localPosition(rt->localPosition() + Vector3(15, -5, 0));
    EXPECT_NEAR(rt->anchoredPosition().x, anchored.x + 15, kEps);
    EXPECT_NEAR(rt->anchoredPosition().y, anchored.y - 5, kEps);
    Build(); // a layout pass keeps the moved place
    EXPECT_NEAR(rt->anchoredPosition().x, anchored.x + 15, kEps);
}

TEST_F(UiTest, LocalScaleAndRotationApplyToDrawingAndHits) {
    Canvas* canvas = MakeCanvas();
    GameObject* button = Box(canvas->transform(), "button", {0, 0}, {100, 100});
    ui::RectOf(button)->localScale({2, 2, 1});
    UIDrawList list = Build();
    // One quad; a canvas without a graphic adds no vertices of its own.
    ASSERT_EQ(list.vertices.size(), 4u);
    // The scale works about the central pivot: 100 wide becomes 200, from 540 - 100 to 540 + 100.
    // Vertices 0 and 2 are opposite corners.
    EXPECT_NEAR(list.vertices[0].position.x, 440, kEps);
    EXPECT_NEAR(list.vertices[2].position.x, 640, kEps);
    EXPECT_EQ(EventSystem::Raycast({450, 960}), button); // outside the unscaled rect
    EXPECT_EQ(EventSystem::Raycast({650, 960}), nullptr);

    ui::RectOf(button)->localScale({1, 1, 1});
    ui::RectOf(button)->localEulerAngles({0, 0, 45});
    // A 100x100 square turned 45 degrees reaches about 70 px along the axes from its centre.
    EXPECT_EQ(EventSystem::Raycast({540 + 68, 960}), button);
    // Inside the upright square, since 45 is less than 50. Along the diagonal the point is about
    // 63.6 from the centre, beyond the turned square's edge at 50.
    EXPECT_EQ(EventSystem::Raycast({540 + 45, 960 + 45}), nullptr);
}

// --- Groups ------------------------------------------------------------------------------------

TEST_F(UiTest, NestedGroupsMultiplyAlphaAndAndTheFlags) {
    Canvas* canvas = MakeCanvas();
    GameObject* outer = ui::CreateObject("outer", canvas->transform());
    GameObject* inner = ui::CreateObject("inner", outer->transform());
    GameObject* leaf = Box(inner->transform(), "leaf", {0, 0}, {10, 10}, Color(1, 1, 1, 0.8f));
    // Has no graphic, so it adds nothing to the four vertices counted below.
    GameObject* isolated = ui::CreateObject("isolated", inner->transform());
    auto* g1 = outer->AddComponent<CanvasGroup>();
    auto* g2 = inner->AddComponent<CanvasGroup>();
    auto* g3 = isolated->AddComponent<CanvasGroup>();
    g3->ignoreParentGroups = true;
    g3->alpha = 0.9f;

    // Alphas multiply and flags hold only if both groups allow them: 0.5 * 0.5 = 0.25, and false
    // in either group wins. In the last row each flag is switched off by a different group.
    struct Case {
        float a1, a2;
        bool i1, i2, b1, b2;
        float alpha;
        bool interactable, blocks;
    } cases[] = {
        {0.5f, 0.5f, true, true, true, true, 0.25f, true, true},
        {1, 0.4f, false, true, true, true, 0.4f, false, true},
        {0.2f, 1, true, true, true, false, 0.2f, true, false},
        {1, 1, true, false, false, true, 1, false, false},
    };
    for (const Case& c : cases) {
        g1->alpha = c.a1;
        g2->alpha = c.a2;
        g1->interactable = c.i1;
        g2->interactable = c.i2;
        g1->blocksRaycasts = c.b1;
        g2->blocksRaycasts = c.b2;
        EXPECT_NEAR(CanvasGroup::EffectiveAlpha(leaf), c.alpha, 1e-5f);
        EXPECT_EQ(CanvasGroup::EffectiveInteractable(leaf), c.interactable);
        EXPECT_EQ(CanvasGroup::EffectiveBlocksRaycasts(leaf), c.blocks);
        // The image's own alpha of 0.8 comes on top of the groups, so the first row draws at 0.25
        // * 0.8 = 0.2.
        EXPECT_NEAR(leaf->GetComponent<Image>()->EffectiveAlpha(), c.alpha * 0.8f, 1e-5f);
        // The drawn vertices carry the same alpha.
        UIDrawList list = Build();
        ASSERT_EQ(list.vertices.size(), 4u);
        EXPECT_NEAR(list.vertices[0].color.a, c.alpha * 0.8f, 1e-5f);
        // A group that ignores its parents sees only itself.
        EXPECT_NEAR(CanvasGroup::EffectiveAlpha(isolated), 0.9f, 1e-5f);
        EXPECT_TRUE(CanvasGroup::EffectiveInteractable(isolated));
        EXPECT_TRUE(CanvasGroup::EffectiveBlocksRaycasts(isolated));
    }
}

// --- Hit tests ---------------------------------------------------------------------------------

TEST_F(UiTest, HitTestPicksTheTopMostTargetAndAgreesWithInput) {
    // The sort order decides, not the variable names: low has order 5 and lies above high with
    // order 1.
    Canvas* low = MakeCanvas(5);
    Canvas* high = MakeCanvas(1); // made later but sorted below
    GameObject* back = Box(low->transform(), "back", {0, 0}, {400, 400});
    GameObject* front = Box(low->transform(), "front", {0, 0}, {200, 200});
    GameObject* decoration = Box(low->transform(), "decoration", {0, 0}, {100, 100});
    decoration->GetComponent<Image>()->raycastTarget = false;
    // Covers x from 640 to 740, on top of the right edge of back, so pointers it lets through land
    // on back.
    GameObject* ghost = Box(low->transform(), "ghost", {150, 0}, {100, 60});
    ghost->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    // A group inside a non-blocking one still lets pointers through, unless it ignores its parents.
    Box(ghost->transform(), "ghost child", {-25, 0}, {40, 40})->AddComponent<CanvasGroup>();
    // Its centre is ghost's plus 25, which is x = 715. The non-blocking child sits at 665 in the
    // same way, so the two can be hit separately.
    GameObject* solid = Box(ghost->transform(), "solid", {25, 0}, {40, 40});
    solid->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
    GameObject* hidden = Box(low->transform(), "hidden", {-150, 0}, {60, 60});
    hidden->SetActive(false);
    GameObject* underneath = Box(high->transform(), "underneath", {0, 0}, {1080, 1920});

    // A mask clips its children's hits as well as their drawing.
    GameObject* viewport = Box(low->transform(), "viewport", {0, 600}, {200, 100});
    viewport->AddComponent<RectMask2D>();
    // Reaches from 240 to 840, far beyond the viewport's 440 to 640. At x = 790 the pointer is
    // inside this box but outside the mask, and so falls through to the lower canvas.
    GameObject* clipped = Box(viewport->transform(), "clipped", {0, 0}, {600, 100});

    struct Case {
        Vector2 p;
        GameObject* expected;
    } cases[] = {
        {{540, 960}, front},          // decoration above is not a target
        {{540 + 150, 960}, back},     // the ghost lets pointers through
        {{540 + 125, 960}, back},
        {{540 + 175, 960}, solid},
        {{540 - 150, 960}, back},     // inactive objects are skipped
        {{540 + 180, 960 + 180}, back},
        {{100, 100}, underneath},     // the lower canvas shows through
        {{540 + 50, 960 + 600}, clipped},
        {{540 + 250, 960 + 600}, underneath}, // outside the mask
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventSystem::Raycast(c.p), c.expected) << c.p.x << "," << c.p.y;
        // True at each point, because underneath covers the whole screen until it is switched off
        // below.
        EXPECT_TRUE(Input::IsPointerOverInterface(c.p));
    }
    underneath->SetActive(false);
    EXPECT_FALSE(Input::IsPointerOverInterface({100, 100}));
    EXPECT_EQ(EventSystem::Raycast({100, 100}), nullptr);

    // Sorted from top to bottom. The decoration is missing as it takes no hits, and underneath
    // because it is inactive by now.
    const auto all = EventSystem::RaycastAll({540, 960});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], front);
    EXPECT_EQ(all[1], back);

    Input::QueueTouchDown(3, {540, 960});
    Frames(1);
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(3));
    // Stored with the finger when it comes down, so game code can ignore a touch that began on the
    // interface.
    EXPECT_TRUE(Input::fingers()[0].startedOverGui);
    // No finger has this id, and an unknown id answers false.
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(4));
}

// --- Buttons and toggles -----------------------------------------------------------------------

class ButtonTest : public UiTest {
protected:
    // Nests a label in a button in a panel. The panel gives touches beside the button something to
    // land on, and also serves as the parent to which a test adds a group.
    void SetUp() override {
        UiTest::SetUp();
        Canvas* canvas = MakeCanvas();
        root = Box(canvas->transform(), "panel", {0, 0}, {600, 600});
        GameObject* go = Box(root->transform(), "button", {0, 0}, {200, 100});
        button = go->AddComponent<Button>();
        button->onClick.Subscribe([this] { ++clicks; });
        // The label on top is hit first; the click bubbles to the button.
        GameObject* label = ui::CreateObject("label", go->transform());
        ui::RectOf(label)->Stretch();
        // A text that takes hits covers the whole button, so each click in these tests depends on
        // bubbling up to the parent.
        label->AddComponent<Text>()->raycastTarget = true;
    }
    GameObject* root = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(ButtonTest, ClickThroughInputFiresOnceWhenPressedAndReleasedOverIt) {
    Tap({540, 960});
    EXPECT_EQ(clicks, 1);
    // Idle frames would show a click being delivered again without new input.
    Frames(3);
    EXPECT_EQ(clicks, 1);

    // Released outside the button: no click.
    Input::QueueTouchDown(0, {540, 960});
    Frames(1);
    // 150 from the centre is past the button's half width of 100 but still on the panel.
    Input::QueueTouchMove(0, {540 + 150, 960});
    Frames(1);
    Input::QueueTouchUp(0, {540 + 150, 960});
    Frames(1);
    EXPECT_EQ(clicks, 1);

    // Pressed elsewhere and released over it: no click either.
    Input::QueueTouchDown(0, {540 + 150, 960});
    Frames(1);
    // The finger ends over the button, but the press belonged to the panel, and a click needs both
    // on the same target.
    Input::QueueTouchMove(0, {540, 960});
    Frames(1);
    Input::QueueTouchUp(0, {540, 960});
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, NotInteractableOrInANonInteractableGroupDoesNotClick) {
    // The component's own switch comes first; after it is back on, the parent's group alone has to
    // block the click.
    button->interactable(false);
    Tap({540, 960});
    EXPECT_EQ(clicks, 0);
    button->interactable(true);
    auto* group = root->AddComponent<CanvasGroup>();
    group->interactable = false;
    Tap({540, 960});
    EXPECT_EQ(clicks, 0);
    // Gives the button a frame to take over the group's flag before its state is read.
    Frames(1);
    EXPECT_EQ(button->currentState(), Selectable::State::Disabled);
    group->interactable = true;
    Tap({540, 960});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, HeldButtonLooksPressedAndRecovers) {
    Image* image = button->gameObject()->GetComponent<Image>();
    Input::QueueTouchDown(0, {540, 960});
    Frames(1);
    EXPECT_EQ(button->currentState(), Selectable::State::Pressed);
    // The pressed look is a tint multiplied into the image, so the image's own colour stays
    // unchanged.
    EXPECT_LT(image->tint.r, 0.9f);
    UIDrawList list = Build();
    EXPECT_LT(list.vertices[4].color.r, 0.9f); // panel first, then the button
    Input::QueueTouchUp(0, {540, 960});
    // The touch up needs the first of these frames, and the tint must be back at full white by the
    // last.
    Frames(3);
    EXPECT_EQ(button->currentState(), Selectable::State::Normal);
    EXPECT_NEAR(image->tint.r, 1, 1e-4f);
}

TEST_F(UiTest, ToggleFlipsNotifiesAndGroupsKeepOneOn) {
    Canvas* canvas = MakeCanvas();
    GameObject* groupObject = ui::CreateObject("group", canvas->transform());
    auto* group = groupObject->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    // One list of received values for each toggle, so order and number of notifications can both
    // be checked.
    std::vector<std::vector<bool>> events(2);
    for (int i = 0; i < 2; ++i) {
        GameObject* go = Box(canvas->transform(), "toggle", {i == 0 ? -200.0f : 200.0f, 0}, {100, 100});
        auto* t = go->AddComponent<Toggle>();
        GameObject* check = Box(go->transform(), "check", {0, 0}, {50, 50});
        check->GetComponent<Image>()->raycastTarget = false;
        t->graphic = check->GetComponent<Image>();
        // Sets the starting state silently, which leaves the lists empty until a tap fills them.
        t->SetIsOnWithoutNotify(false);
        // i is captured by value, since the loop variable is gone by the time a callback runs;
        // events outlives the toggles' use here and is taken by reference.
        t->onValueChanged.Subscribe([&events, i](bool v) { events[static_cast<size_t>(i)].push_back(v); });
        toggles.push_back(t);
    }
    const Vector2 first{540 - 200, 960}, second{540 + 200, 960};

    Tap(first);
    EXPECT_TRUE(toggles[0]->isOn());
    // The check mark follows the state through the graphic's enabled flag, not by removing its
    // object.
    EXPECT_TRUE(toggles[0]->graphic->enabled());
    Tap(first);
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[0]->graphic->enabled());
    EXPECT_EQ(events[0], (std::vector<bool>{true, false}));

    toggles[1]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(events[1].empty());

    // Toggle 1 is on and toggle 0 off at this moment, so the group starts with the one active
    // toggle it requires.
    for (Toggle* t : toggles) t->group(group);
    Tap(first);
    EXPECT_TRUE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[1]->isOn());
    // Switching one on turns the other off, and that one reports it as if it had been tapped.
    EXPECT_EQ(events[1], (std::vector<bool>{false}));
    Tap(second);
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_EQ(events[0], (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(events[1], (std::vector<bool>{false, true}));
    // Tapping the active toggle would leave none on, so the group refuses.
    Tap(second); // the group keeps its one toggle on
    EXPECT_TRUE(toggles[1]->isOn());
    // Lifts that rule, and the same tap now switches the last toggle off.
    group->allowSwitchOff = true;
    Tap(second);
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_FALSE(group->AnyTogglesOn());
}

// --- Scroll views ------------------------------------------------------------------------------

// Records the drag calls and keeps the base behaviour.
class RecordingScroll : public ScrollRect {
public:
    std::vector<std::string> calls;
    void OnBeginDrag(PointerEventData& e) override {
        calls.push_back("begin");
        ScrollRect::OnBeginDrag(e);
    }
    void OnDrag(PointerEventData& e) override {
        // Drags in a row are recorded once, so the expected list doesn't depend on how many frames
        // the finger took.
        if (calls.empty() || calls.back() != "drag") calls.push_back("drag");
        ScrollRect::OnDrag(e);
    }
    void OnEndDrag(PointerEventData& e) override {
        calls.push_back("end");
        ScrollRect::OnEndDrag(e);
    }
};

class ScrollTest : public UiTest {
protected:
    // A 400x400 view on the screen centre over a 400x2000 column that starts at its top.
    void SetUp() override {
        UiTest::SetUp();
        Canvas* canvas = MakeCanvas();
        GameObject* view = Box(canvas->transform(), "scroll", {0, 0}, {400, 400});
        scroll = view->AddComponent<RecordingScroll>();
        // Only vertical movement is tested; sideways drags leave the content where it is.
        scroll->horizontal = false;
        GameObject* port = ui::CreateObject("viewport", view->transform());
        ui::RectOf(port)->Stretch();
        GameObject* column = ui::CreateObject("content", port->transform());
        // Anchored to the viewport's top edge with the pivot on top, so y = 0 shows the start and
        // a growing y moves the column up. The end is reached at 2000 - 400 = 1600.
        content = Place(column, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 2000});
        GameObject* item = Box(column->transform(), "item", {0, 0}, {400, 2000});
        item->GetComponent<Image>()->raycastTarget = true;
        // As tall as the column and added after the item, so a drag through the centre begins on a
        // button. That tests who gets the gesture.
        button = Box(column->transform(), "button", {0, 0}, {300, 2000})->AddComponent<Button>();
        button->onClick.Subscribe([this] { ++clicks; });
        // The view needs both rectangles to know its range; without them the 1600 units of travel
        // couldn't be worked out.
        scroll->viewport(ui::RectOf(port));
        scroll->content(content);
    }
    // The scroll offset in canvas units, 0 at the top and 1600 at the bottom; on this screen a
    // unit is a pixel.
    float Y() const { return content->anchoredPosition().y; }
    RecordingScroll* scroll = nullptr;
    RectTransform* content = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(ScrollTest, DragMovesContentAndInertiaCarriesOnAfterRelease) {
    // 200 px in 4 steps are 50 a frame. The finger stays down so that the position can be read
    // before inertia adds to it.
    Drag({540, 900}, {540, 1100}, 4, false);
    // The first 50 px step passes the drag threshold and starts the drag; the rest moves the
    // content up by as much.
    EXPECT_NEAR(Y(), 150, 0.01f);
    EXPECT_EQ(scroll->calls, (std::vector<std::string>{"begin", "drag"}));
    EXPECT_GT(scroll->velocity().y, 0);

    const float atRelease = Y();
    Input::QueueTouchUp(0, {540, 1100});
    // The content already coasts in the frame that handles the release, which is why after1 lies
    // beyond atRelease.
    Frames(1);
    EXPECT_EQ(scroll->calls, (std::vector<std::string>{"begin", "drag", "end"}));
    EXPECT_EQ(clicks, 0); // the drag started on the button but belongs to the scroll view
    const float after1 = Y();
    Frames(1);
    const float after2 = Y();
    EXPECT_GT(after1, atRelease);
    EXPECT_GT(after2, after1);
    EXPECT_LT(after2 - after1, after1 - atRelease); // slowing down
    Frames(60);
    // Exactly zero, not merely small: the slowing has to come to a real stop, or the content would
    // creep on for ever.
    EXPECT_EQ(scroll->velocity(), Vector2::zero());
    const float rest = Y();
    Frames(2);
    EXPECT_EQ(Y(), rest);
    // Strictly between the ends, so the content stopped by slowing down and not by running into a
    // limit.
    EXPECT_GT(scroll->verticalNormalizedPosition(), 0.0f);
    EXPECT_LT(scroll->verticalNormalizedPosition(), 1.0f);
}

TEST_F(ScrollTest, ClampedStopsAtTheEndsAndElasticSpringsBack) {
    scroll->movementType = ScrollRect::MovementType::Clamped;
    Drag({540, 1100}, {540, 900}, 4); // pulling down past the top
    EXPECT_NEAR(Y(), 0, kEps);
    Frames(5);
    EXPECT_NEAR(Y(), 0, kEps);
    // The normalized position runs the other way from y: 1 is the top and 0 the bottom.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3f);

    scroll->movementType = ScrollRect::MovementType::Elastic;
    Drag({540, 1100}, {540, 900}, 4, false);
    EXPECT_LT(Y(), -1.0f);   // stretched past the top ...
    EXPECT_GT(Y(), -190.0f); // ... by less than the finger moved
    Input::QueueTouchUp(0, {540, 900});
    // Enough frames for the spring to bring the content back. The tolerance is wider than
    // elsewhere because it closes in on 0 gradually.
    Frames(30);
    EXPECT_NEAR(Y(), 0, 0.5f);

    // Coasting into the far end clamps there too.
    scroll->movementType = ScrollRect::MovementType::Clamped;
    // Jumps to the bottom, where y equals the full travel of 1600.
    scroll->verticalNormalizedPosition(0);
    EXPECT_NEAR(Y(), 1600, 0.5f);
    // Set by hand to push past the end; clamping has to hold it in each of the following frames.
    scroll->velocity({0, 5000});
    Frames(10);
    EXPECT_NEAR(Y(), 1600, 0.5f);
}

TEST_F(ScrollTest, ContentIsClippedToTheViewport) {
    UIDrawList list = Build();
    bool clippedSeen = false;
    for (const UIDrawCommand& c : list.commands)
        if (c.clip) {
            clippedSeen = true;
            // The 400x400 view about the centre starts at 540 - 200 and 960 - 200.
            ExpectRect(c.clipRect, 340, 760, 400, 400);
        }
    EXPECT_TRUE(clippedSeen);
    // Only the first command (the scroll view's own image) is unclipped.
    EXPECT_FALSE(list.commands.front().clip);
}

// --- Drawing -----------------------------------------------------------------------------------

TEST_F(UiTest, DrawOrderFollowsHierarchyAndCanvasOrder) {
    Canvas* top = MakeCanvas(10);
    Canvas* bottom = MakeCanvas(0);
    // The red value serves as a name tag: reading it back from the vertices shows which box was
    // drawn when.
    Box(top->transform(), "topItem", {0, 0}, {10, 10}, Color(0.9f, 0, 0));
    GameObject* a = Box(bottom->transform(), "a", {0, 0}, {10, 10}, Color(0.1f, 0, 0));
    Box(a->transform(), "a child", {0, 0}, {10, 10}, Color(0.2f, 0, 0));
    GameObject* b = Box(bottom->transform(), "b", {0, 0}, {10, 10}, Color(0.3f, 0, 0));
    auto order = [&] {
        std::vector<float> reds;
        UIDrawList list = Build();
        // Each box is one quad, so every fourth vertex starts a new one.
        for (size_t i = 0; i < list.vertices.size(); i += 4) reds.push_back(list.vertices[i].color.r);
        return reds;
    };
    // A parent comes before its child and the child before the next sibling. The canvas with order
    // 10 is last, although it was made first.
    const std::vector<float> expected{0.1f, 0.2f, 0.3f, 0.9f};
    EXPECT_EQ(order(), expected);
    // Moves b ahead of a together with a's child, since siblings are drawn as whole branches.
    ui::RectOf(b)->SetAsFirstSibling();
    EXPECT_EQ(order(), (std::vector<float>{0.3f, 0.1f, 0.2f, 0.9f}));
    // An inactive object takes its children out of the drawing with it.
    a->SetActive(false);
    EXPECT_EQ(order(), (std::vector<float>{0.3f, 0.9f}));
}

namespace {
// Half the cross product of two edges. The absolute value makes the result independent of the
// direction in which the corners are listed.
float TriangleArea(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
    return std::fabs((b.position.x - a.position.x) * (c.position.y - a.position.y) -
                     (c.position.x - a.position.x) * (b.position.y - a.position.y)) * 0.5f;
}
} // namespace

TEST_F(UiTest, RadialFillCoversTheSweptShareOfTheRect) {
    Canvas* canvas = MakeCanvas();
    GameObject* go = Box(canvas->transform(), "ring", {0, 0}, {200, 100});
    auto* image = go->GetComponent<Image>();
    image->type = Image::Type::Filled;
    image->fillMethod = Image::FillMethod::Radial360;
    image->fillOrigin = Image::Origin360Top;
    image->fillClockwise = true;
    const Vector2 centre{540, 960};

    // The fill follows the rectangle's shape, not the true angle. An eighth from the top ends at
    // the upper right corner: a triangle of 100 * 50 / 2 = 2500, one eighth of 200 * 100. A true
    // 45 degrees would stop at half the top edge and cover 1250.
    struct Case {
        float amount;
        float area;
    } cases[] = {{0, 0}, {0.125f, 2500}, {0.25f, 5000}, {0.5f, 10000}, {0.75f, 15000}, {1, 20000}};
    for (const Case& c : cases) {
        image->fillAmount = c.amount;
        UIDrawList list = Build();
        // The sum of the triangles equals the covered area as long as they don't overlap, so a
        // doubled piece would show up here as well.
        float area = 0;
        for (size_t i = 0; i + 2 < list.indices.size(); i += 3)
            area += TriangleArea(list.vertices[list.indices[i]], list.vertices[list.indices[i + 1]],
                                 list.vertices[list.indices[i + 2]]);
        EXPECT_NEAR(area, c.area, 1.0f) << c.amount;
        if (c.amount == 0.25f) {
            // From the top, clockwise: the upper right quarter.
            for (const UIVertex& v : list.vertices) {
                EXPECT_GE(v.position.x, centre.x - kEps);
                EXPECT_GE(v.position.y, centre.y - kEps);
            }
        }
    }
    // Counter-clockwise from the top: the upper left quarter.
    image->fillClockwise = false;
    image->fillAmount = 0.25f;
    for (const UIVertex& v : Build().vertices) {
        EXPECT_LE(v.position.x, centre.x + kEps);
        EXPECT_GE(v.position.y, centre.y - kEps);
    }
}

TEST_F(UiTest, SlicedAndLinearFillsKeepCornersAndCropUvs) {
    Canvas* canvas = MakeCanvas();
    GameObject* go = Box(canvas->transform(), "panel", {0, 0}, {300, 200});
    auto* image = go->GetComponent<Image>();
    image->sprite = Sprites::RoundedRect(20);
    image->type = Image::Type::Sliced;
    UIDrawList list = Build();
    // Three columns by three rows, each piece a quad of its own with four vertices.
    ASSERT_EQ(list.vertices.size(), 9u * 4u);
    // The bottom-left corner piece keeps the sprite's border size (radius plus a pixel of margin).
    const float border = image->sprite->border.left / image->sprite->pixelsPerUnit;
    EXPECT_NEAR(list.vertices[1].position.x - list.vertices[0].position.x, border, kEps);
    // The left edge of a 300 wide box about 540; the right edge used below is 690 and the top 960
    // + 100.
    EXPECT_NEAR(list.vertices[0].position.x, 390, kEps);
    // The last piece is the top-right corner; its top-left vertex sits one border in from the edge.
    EXPECT_NEAR(list.vertices.back().position.x, 690 - border, kEps);
    EXPECT_NEAR(list.vertices.back().position.y, 1060, kEps);

    image->type = Image::Type::Filled;
    image->fillMethod = Image::FillMethod::Horizontal;
    image->fillOrigin = Image::Right;
    // A quarter of 300 is 75, measured from the right, so the quad starts at 615.
    image->fillAmount = 0.25f;
    list = Build();
    ASSERT_EQ(list.vertices.size(), 4u);
    EXPECT_NEAR(list.vertices[0].position.x, 690 - 75, kEps);
    // The texture is cropped along with the shape: the visible quarter shows u from 0.75 to 1, not
    // the whole sprite squeezed together.
    EXPECT_NEAR(list.vertices[0].uv.x, 0.75f, 1e-4f);
    EXPECT_NEAR(list.vertices[1].uv.x, 1.0f, 1e-4f);
}

TEST_F(UiTest, ProceduralSpritesAreWhiteAntiAliasedShapes) {
    std::vector<std::shared_ptr<Sprite>> sprites{Sprites::Circle(), Sprites::Ring(0.2f), Sprites::RoundedRect(12),
                                                 Sprites::RoundedRect(12, 3)};
    // Lock has to stay the last icon kind, with no gaps before it; a kind added after it would be
    // left out of this loop.
    for (int k = 0; k <= static_cast<int>(IconKind::Lock); ++k) sprites.push_back(Sprites::Icon(static_cast<IconKind>(k)));
    // Holds each pixel buffer once, so two sprites that come out alike make the set smaller than
    // the list.
    std::set<std::vector<uint8_t>> distinct;
    for (const auto& s : sprites) {
        const Texture& t = *s->texture;
        // Coverage textures, drawn white with this alpha.
        EXPECT_EQ(t.format, TextureFormat::Alpha8) << t.name;
        ASSERT_TRUE(t.HasPixels()) << t.name;
        ASSERT_EQ(t.pixels.size(), static_cast<size_t>(t.width) * static_cast<size_t>(t.height)) << t.name;
        size_t solid = 0, partial = 0;
        for (const uint8_t a : t.pixels) {
            // The comparisons add 0 or 1. Fully covered pixels must make up a share that is
            // neither nearly empty nor nearly full, and some must lie in between as the soft edge.
            solid += a == 255;
            partial += a > 0 && a < 255;
        }
        const float px = static_cast<float>(t.pixels.size());
        EXPECT_GT(static_cast<float>(solid) / px, 0.04f) << t.name;
        EXPECT_LT(static_cast<float>(solid) / px, 0.97f) << t.name;
        EXPECT_GT(partial, 8u) << t.name << " has no soft edge";
        EXPECT_EQ(t.pixels[0], 0) << t.name << " corner should be transparent";
        distinct.insert(t.pixels);
    }
    EXPECT_EQ(distinct.size(), sprites.size());
    // Compares pointers: the same parameters give the same shared sprite, not an equal copy.
    EXPECT_EQ(Sprites::RoundedRect(12), Sprites::RoundedRect(12)); // made once
}

// --- Text --------------------------------------------------------------------------------------

class TextTest : public UiTest {
protected:
    // Makes a new canvas with one centred label on it. Glyph positions are relative to the label's
    // centre, so a width of 200 spans -100 to 100.
    Text* Label(const std::string& s, Vector2 size, float fontSize = 40) {
        Canvas* canvas = MakeCanvas();
        GameObject* go = ui::CreateObject("label", canvas->transform());
        Place(go, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        auto* t = go->AddComponent<Text>();
        t->text = s;
        t->fontSize = fontSize;
        return t;
    }
    // Collects one line's glyphs in layout order. The pointers lead into the layout passed in, so
    // they are usable only while it exists unchanged.
    static std::vector<const Text::PlacedGlyph*> Line(const Text::Layout& l, int line) {
        std::vector<const Text::PlacedGlyph*> out;
        for (const auto& g : l.glyphs)
            if (g.line == line) out.push_back(&g);
        return out;
    }
};

TEST_F(TextTest, WrapsAtSpacesWithinTheRect) {
    Text* t = Label("one two three four", {200, 400});
    const Text::Layout& l = t->CurrentLayout();
    ASSERT_GE(l.lineCount, 2);
    for (const auto& g : l.glyphs) {
        // Spaces are not drawn and may hang over the edge where a line breaks, so they are left
        // out of the width check.
        if (!g.drawable) continue;
        EXPECT_GE(g.penX, -100 - kEps);
        EXPECT_LE(g.penX + g.advance, 100 + kEps) << static_cast<char>(g.codepoint);
    }
    // Words stay whole: every line starts with a letter that followed a space.
    std::string firsts;
    // front() needs a glyph in each line, so a line without any would break this step before the
    // checks below.
    for (int i = 0; i < l.lineCount; ++i) firsts += static_cast<char>(Line(l, i).front()->codepoint);
    EXPECT_EQ(firsts.front(), 'o');
    for (char c : firsts) EXPECT_NE(c, ' ');
    // Lines go down the rect.
    EXPECT_LT(Line(l, 1).front()->baseline, Line(l, 0).front()->baseline);

    // Without wrapping the text runs past the rectangle on one line, and the preferred width tells
    // how much room it wants.
    t->wrap = false;
    EXPECT_EQ(t->CurrentLayout().lineCount, 1);
    EXPECT_GT(t->preferredWidth(), 200);
    // A newline breaks the line even with wrapping off.
    t->text = "a\nb";
    EXPECT_EQ(t->CurrentLayout().lineCount, 2);

    // A single word wider than the rect breaks between letters rather than overflowing forever.
    t->wrap = true;
    t->text = "WWWWWWWWWWWW";
    EXPECT_GE(t->CurrentLayout().lineCount, 2);
}

TEST_F(TextTest, AlignmentPlacesLinesInTheRect) {
    Text* t = Label("Hello", {600, 300});
    struct Case {
        TextAnchor a;
        // Column 0 to 2 is left to right and row 0 to 2 is top to bottom.
        int col, row;
    } cases[] = {{TextAnchor::UpperLeft, 0, 0},   {TextAnchor::UpperCenter, 1, 0}, {TextAnchor::UpperRight, 2, 0},
                 {TextAnchor::MiddleLeft, 0, 1},  {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::LowerRight, 2, 2},
                 {TextAnchor::LowerCenter, 1, 2}};
    for (const Case& c : cases) {
        t->alignment = c.a;
        const Text::Layout& l = t->CurrentLayout();
        const float left = l.glyphs.front().penX, right = l.glyphs.back().penX + l.glyphs.back().advance;
        // With a line of width w in a rectangle from -300 to 300, the left edge is -300, -w / 2 or
        // 300 - w.
        const float expectedLeft = c.col == 0 ? -300 : c.col == 1 ? -(right - left) / 2 : 300 - (right - left);
        EXPECT_NEAR(left, expectedLeft, 0.05f) << static_cast<int>(c.a);
        // Starting values beyond any glyph, so the first one replaces both.
        float top = -1e9f, bottom = 1e9f;
        for (const auto& g : l.glyphs) {
            top = std::max(top, g.rect.yMax());
            bottom = std::min(bottom, g.rect.yMin());
        }
        if (c.row == 0) {
            EXPECT_GT(top, 150 - 40) << static_cast<int>(c.a);
        } else if (c.row == 1) {
            // Loose, because this takes the middle of the drawn shapes, while lines are placed by
            // font measures that include room for descenders.
            EXPECT_NEAR((top + bottom) / 2, 0, 10) << static_cast<int>(c.a);
        } else {
            EXPECT_LT(bottom, -150 + 20) << static_cast<int>(c.a);
        }
        EXPECT_LE(top, 150 + 1);
        EXPECT_GE(bottom, -150 - 1);
    }
}

TEST_F(TextTest, RichTextRunsGiveColouredBiggerAndBoldGlyphQuads) {
    Text* t = Label("ab<color=#FF000080>cd</color><color=yellow>e</color><size=80>f</size><b>g</b><i>", {800, 300});
    // The default for glyphs without a colour tag, blue here so that it differs from both tagged
    // colours.
    t->color = Color(0, 0, 1);
    const Text::Layout& l = t->CurrentLayout();
    std::string shown;
    for (const auto& g : l.glyphs) shown += static_cast<char>(g.codepoint);
    EXPECT_EQ(shown, "abcdefg<i>"); // unknown tags stay as text

    UIDrawList list = Build();
    // The letters of the unknown tag get quads too, which makes 10 glyphs and 40 vertices.
    ASSERT_EQ(list.vertices.size(), shown.size() * 4);
    // The last two hex digits are the alpha: 80 in hex is 128 of 255.
    const Color blue(0, 0, 1), red(1, 0, 0, 128.0f / 255.0f);
    const Color expected[] = {blue, blue, red, red, Color::yellow(), blue, blue};
    for (size_t i = 0; i < 7; ++i)
        for (size_t v = 0; v < 4; ++v) {
            const Color c = list.vertices[i * 4 + v].color;
            EXPECT_NEAR(c.r, expected[i].r, 1e-3f) << shown[i];
            EXPECT_NEAR(c.g, expected[i].g, 1e-3f) << shown[i];
            EXPECT_NEAR(c.b, expected[i].b, 1e-3f) << shown[i];
            EXPECT_NEAR(c.a, expected[i].a, 1e-3f) << shown[i];
        }
    // A new label colour (a fade) reaches the plain glyphs; tagged ones keep their own.
    t->color = Color(0, 1, 0, 0.5f);
    list = Build();
    // Vertex 0 belongs to the untagged a; index 2 * 4 is the first vertex of c, which keeps its
    // tagged red.
    EXPECT_NEAR(list.vertices[0].color.g, 1, 1e-4f);
    EXPECT_NEAR(list.vertices[0].color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(list.vertices[2 * 4].color.r, 1, 1e-4f);
    EXPECT_FLOAT_EQ(l.glyphs[5].size, 80);
    // Size 80 against the label's 40. The factor stays below 2 since f and e have different
    // heights of their own.
    EXPECT_GT(l.glyphs[5].rect.height, l.glyphs[4].rect.height * 1.5f);
    EXPECT_TRUE(l.glyphs[6].bold);
    EXPECT_NE(l.glyphs[6].atlas, l.glyphs[1].atlas); // the bold face has its own atlas
    // All glyphs of one face and bucket batch into a single command.
    EXPECT_LT(list.commands.size(), 5u);

    t->richText = false;
    // With tags off, each character is shown as written. The text is plain ASCII, so its byte
    // count equals its glyph count.
    EXPECT_EQ(t->CurrentLayout().glyphs.size(), t->text.size());
}

TEST_F(TextTest, Utf8AccentedCyrillicAndGreekAreDrawn) {
    // Covers sequences of one, two, three and four bytes in a single string.
    EXPECT_EQ(DecodeUtf8("é Ж λ €😀"), (std::vector<uint32_t>{0xE9, ' ', 0x416, ' ', 0x3BB, ' ', 0x20AC, 0x1F600}));
    // A lead byte with nothing after it becomes one replacement character and doesn't read past
    // the end.
    EXPECT_EQ(DecodeUtf8("a\xC3"), (std::vector<uint32_t>{'a', 0xFFFD}));     // cut short
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), (std::vector<uint32_t>{0xFFFD, 0xFFFD})); // overlong
    // Only the last element is checked: after bad bytes, decoding has to find its way back to the
    // next valid character.
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80x").back(), 'x');                        // surrogate skipped

    Text* t = Label("Déjà Жук λόγος", {900, 200});
    const auto& glyphs = t->CurrentLayout().glyphs;
    // 4 + 3 + 5 letters and two spaces, counted in characters and not in UTF-8 bytes.
    ASSERT_EQ(glyphs.size(), 14u);
    std::set<uint32_t> drawn;
    for (const auto& g : glyphs)
        if (g.drawable) {
            drawn.insert(g.codepoint);
            EXPECT_GT(g.rect.width, 1) << g.codepoint;
        }
    // One or two letters from each script, given as code points so that a failure names the
    // missing one.
    for (uint32_t cp : {0xE9u, 0xE0u, 0x416u, 0x443u, 0x3BBu, 0x3CCu}) EXPECT_TRUE(drawn.count(cp)) << cp;
    EXPECT_EQ(drawn.count(' '), 0u);
}

TEST_F(TextTest, AtlasGrowsAndBumpsItsVersionForNewGlyphs) {
    Font::Unload(); // fresh atlases, whatever ran before
    Text* t = Label("A", {300, 100});
    Build();
    auto atlas = t->CurrentLayout().glyphs.front().atlas;
    ASSERT_TRUE(atlas);
    // Compared again below: a new glyph has to raise the number, while drawing known glyphs must
    // leave it alone.
    const uint32_t version = atlas->version;
    t->text = "ƒ";
    Build();
    EXPECT_GT(atlas->version, version);
    const uint32_t after = atlas->version;
    Build(); // nothing new to rasterize
    EXPECT_EQ(atlas->version, after);

    // Many distinct glyphs at a big size fill the first page and the atlas grows taller.
    const int height = atlas->height;
    std::string many;
    for (uint32_t cp = 0x410; cp < 0x450; ++cp) {
        // Encodes a code point as two UTF-8 bytes, which works from 0x80 to 0x7FF: 0x410 gives
        // 0xD0 and 0x90.
        many += static_cast<char>(0xC0 | (cp >> 6));
        many += static_cast<char>(0x80 | (cp & 0x3F));
    }
    t->text = many;
    t->fontSize = 180;
    Build();
    auto big = t->CurrentLayout().glyphs.front().atlas;
    EXPECT_GT(big->height, 256);
    // The big size may use another atlas than the first label, and growth can be compared only if
    // it is the same one.
    if (big == atlas) {
        EXPECT_GT(atlas->height, height);
    }
    // After growing, the cells of all glyphs in the text must still end inside the atlas.
    for (const auto& g : t->CurrentLayout().glyphs) EXPECT_LE(g.ay + g.ah, big->height);
}

TEST_F(TextTest, BestFitShrinksToFitAndPreferredSizeMeasures) {
    Text* t = Label("a rather long sentence that needs room", {300, 60}, 60);
    // Shows that the text really is too tall at size 60, so the shrinking below has work to do.
    EXPECT_GT(t->preferredHeight(), 60);
    t->bestFit = true;
    t->bestFitMinSize = 8;
    const Text::Layout& l = t->CurrentLayout();
    EXPECT_LT(l.fontSize, 60);
    // The search stays between bestFitMinSize and the label's fontSize, and the size picked is
    // reported in the layout.
    EXPECT_GE(l.fontSize, 8);
    EXPECT_LE(l.height, 60);
    EXPECT_TRUE(t->FitsItsRect());

    // A word too wide for the line shrinks whole instead of breaking between letters ("Weiter" /
    // "spielen"); only one too wide even at the smallest size is broken.
    t->text = "Weiterspielen";
    t->fontSize = 80;
    t->bestFitMinSize = 20;
    const Text::Layout& whole = t->CurrentLayout();
    EXPECT_EQ(whole.lineCount, 1);
    EXPECT_FALSE(whole.brokeWord);
    EXPECT_LE(whole.width, 300.5f);
    EXPECT_LT(whole.fontSize, 80);
    EXPECT_TRUE(t->FitsItsRect());
    // At 70 the word is still too wide, and the lower limit forbids going smaller, so it is broken
    // and no longer counts as fitting.
    t->bestFitMinSize = 70;
    EXPECT_TRUE(t->CurrentLayout().brokeWord);
    EXPECT_FALSE(t->FitsItsRect());
    // Two words that fit side by side only when smaller stay on one line rather than breaking.
    t->bestFitMinSize = 8;
    t->text = "Nein, danke";
    EXPECT_FALSE(t->CurrentLayout().brokeWord);
    EXPECT_TRUE(t->FitsItsRect());
}

TEST_F(TextTest, MissingFontLogsOnceAndDrawsNothing) {
    // Collects log output from here on, so it has to exist before the first attempt to load the
    // font.
    LogCapture cap;
    Font::SetFiles("/nonexistent/Regular.ttf", "/nonexistent/Bold.ttf");
    Text* t = Label("Hello", {300, 100});
    UIDrawList list = Build();
    EXPECT_TRUE(list.vertices.empty());
    Build();
    // A new text forces a new layout and another look at the missing font, which must not log a
    // second time.
    t->text = "Again";
    Build();
    // Measuring without a font gives 0 instead of failing.
    EXPECT_EQ(t->preferredWidth(), 0);
    EXPECT_EQ(cap.Count(LogLevel::Error, "Cannot load font file /nonexistent/Regular.ttf; text is not drawn"), 1);
}

// --- Animator ----------------------------------------------------------------------------------

TEST_F(UiTest, AnimatorBuiltInEffectsAndBoundEffects) {
    Canvas* canvas = MakeCanvas();
    GameObject* popup = Box(canvas->transform(), "popup", {0, 0}, {400, 400});
    auto* anim = popup->AddComponent<Animator>();
    // Lets the new component run once before its parameters are used.
    Frames(1);

    anim->SetTrigger("Pop");
    Frames(1);
    // The effect swells the popup at first and has to end at exactly 1, or repeated pops would
    // change its size.
    EXPECT_GT(popup->transform()->localScale().x, 1.01f);
    Frames(5);
    EXPECT_FLOAT_EQ(popup->transform()->localScale().x, 1);

    anim->SetBool("Open", false); // closed at start: hidden at once, lets pointers through
    // The popup was built without a group, so finding one here means that the animator added it
    // for fading and blocking.
    auto* group = popup->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(EventSystem::Raycast({540, 960}), nullptr);
    anim->SetBool("Open", true);
    // Pointers are accepted as soon as opening begins, before the fade has moved.
    EXPECT_EQ(EventSystem::Raycast({540, 960}), popup);
    Frames(1);
    EXPECT_GT(group->alpha, 0);
    EXPECT_LT(group->alpha, 1);
    EXPECT_LT(popup->transform()->localScale().x, 1);
    Frames(3);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_FLOAT_EQ(popup->transform()->localScale().x, 1);

    // Found by its name among the popup's children, and added after the animator was already
    // running.
    GameObject* knob = Box(popup->transform(), "Knob", {0, 0}, {40, 40});
    anim->SetBool("On", true); // first value shows without sliding
    EXPECT_FLOAT_EQ(ui::RectOf(knob)->anchoredPosition().x, anim->knobOnX);
    // A change from a known value slides, so after one frame the knob is between its two places.
    anim->SetBool("On", false);
    Frames(1);
    EXPECT_LT(ui::RectOf(knob)->anchoredPosition().x, anim->knobOnX);
    EXPECT_GT(ui::RectOf(knob)->anchoredPosition().x, anim->knobOffX);
    Frames(2);
    EXPECT_FLOAT_EQ(ui::RectOf(knob)->anchoredPosition().x, anim->knobOffX);

    // The first call fixes the starting state without a transition, and the second starts the
    // change to grey, which also reaches the popup's children.
    anim->SetBool("Locked", false);
    anim->SetBool("Locked", true);
    Frames(3);
    EXPECT_FLOAT_EQ(knob->GetComponent<Image>()->grey, 1);
    // Locked and Empty share the grey effect, so lifting one of them must not bring the colours
    // back while the other holds.
    anim->SetBool("Empty", true);
    anim->SetBool("Locked", false);
    Frames(3);
    EXPECT_FLOAT_EQ(knob->GetComponent<Image>()->grey, 1); // still empty
    UIDrawList list = Build();
    EXPECT_NEAR(list.vertices.back().color.r, list.vertices.back().color.g, 1e-4f);

    int celebrations = 0;
    std::vector<int> levels;
    anim->OnTrigger("Celebrate", [&] { ++celebrations; });
    anim->OnInteger("Level", [&](int v) { levels.push_back(v); });
    anim->SetTrigger("Celebrate");
    // No handler is bound to this name, so the trigger stays set. Celebrate has one and is used up
    // by calling it.
    anim->SetTrigger("Nobody");
    anim->SetInteger("Level", 3);
    // Setting the value it already has doesn't call the handler again, which leaves a single entry
    // in levels.
    anim->SetInteger("Level", 3);
    EXPECT_EQ(celebrations, 1);
    EXPECT_FALSE(anim->GetTrigger("Celebrate"));
    EXPECT_TRUE(anim->GetTrigger("Nobody")); // waits until reset
    anim->ResetTrigger("Nobody");
    EXPECT_FALSE(anim->GetTrigger("Nobody"));
    EXPECT_EQ(levels, (std::vector<int>{3}));
    EXPECT_EQ(anim->GetInteger("Level"), 3);
}

} // namespace
