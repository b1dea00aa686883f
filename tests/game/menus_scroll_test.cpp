// The snapping scroll views driven by real pointer input: the pager's glide and page turns, the
// nested view handing cross-axis drags to its pager, and the rest-point pull with its tick.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/ui/UI.h"
#include "game/audio/SFX.h"
#include "game/ui/ScrollRectNested.h"
#include "game/ui/ScrollRectSnap.h"
#include "game/ui/ScrollSnap.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr float kPage = 400;
const Vector2 kCentre{360, 640}; // the default 720x1280 screen

class ScrollMenusTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        EventSystem::Ensure();
        canvas = ui::CreateCanvas("Canvas", 0, {720, 1280}, 0);
    }

    // A view of w x h on the screen centre over a content of `count` children laid out along x
    // (or y), each child centred on its slot.
    template <class View>
    View* MakeView(Transform* parent, const std::string& name, Vector2 size, int count, bool alongX,
                   Vector2 position = {}) {
        GameObject* go = ui::CreateObject(name, parent);
        RectTransform* rt = ui::RectOf(go);
        rt->anchoredPosition(position);
        rt->sizeDelta(size);
        go->AddComponent<Image>()->color = Color(0, 0, 0, 0);
        View* view = go->AddComponent<View>();
        view->horizontal = alongX;
        view->vertical = !alongX;
        GameObject* port = ui::CreateObject("viewport", go->transform());
        ui::RectOf(port)->Stretch();
        GameObject* contentObject = ui::CreateObject("content", port->transform());
        RectTransform* content = ui::RectOf(contentObject);
        const Vector2 corner = alongX ? Vector2(0, 0.5f) : Vector2(0.5f, 1);
        content->SetAnchors(corner, corner);
        content->pivot(corner);
        content->anchoredPosition(Vector2::zero());
        const float slot = alongX ? size.x : size.y;
        content->sizeDelta(alongX ? Vector2(slot * static_cast<float>(count), size.y)
                                  : Vector2(size.x, slot * static_cast<float>(count)));
        for (int i = 0; i < count; ++i) {
            GameObject* child = ui::CreateObject("element " + std::to_string(i), contentObject->transform());
            RectTransform* c = ui::RectOf(child);
            c->SetAnchors(corner, corner);
            c->pivot({0.5f, 0.5f});
            const float along = slot * (static_cast<float>(i) + 0.5f);
            c->anchoredPosition(alongX ? Vector2(along, 0) : Vector2(0, -along));
            c->sizeDelta(size);
            child->AddComponent<Image>();
        }
        view->viewport(ui::RectOf(port));
        view->content(content);
        return view;
    }

    ScrollRectSnap* MakePager(int pages = 4) {
        pager = MakeView<ScrollRectSnap>(canvas->transform(), "pager", {kPage, 300}, pages, true);
        pager->onSnap.Subscribe([this] { ++snaps; });
        pager->onValueChange.Subscribe([this](int i) { chosen.push_back(i); });
        return pager;
    }
    // The pager at rest on a page, with the events it raised getting there forgotten.
    void RestOn(int page) {
        pager->SnapToElement(page);
        Frames(3);
        snaps = 0;
        chosen.clear();
    }
    // How far the pager's view origin is from page i's origin, in pixels.
    float OffsetTo(int page) const {
        return pager->transform()->position().x - pager->content()->GetChild(page)->position().x;
    }

    // Press at `from`, move by `by` in equal steps (one a frame), optionally hold still for a frame,
    // then lift. The first step only passes the drag threshold: the content follows the rest.
    void Swipe(Vector2 from, Vector2 by, int steps, bool holdBeforeRelease) {
        Input::QueueTouchDown(0, from);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            Input::QueueTouchMove(0, from + by * (static_cast<float>(i) / static_cast<float>(steps)));
            Frames(1);
        }
        if (holdBeforeRelease) Frames(1);
        Input::QueueTouchUp(0, from + by);
        Frames(1);
    }

    Canvas* canvas = nullptr;
    ScrollRectSnap* pager = nullptr;
    int snaps = 0;
    std::vector<int> chosen;
};

// --- The pager ----------------------------------------------------------------------------------

TEST_F(ScrollMenusTest, ADragEndsOnTheNearestPageUnlessAFastSwipeTurnsOnePage) {
    MakePager();
    struct Case {
        const char* what;
        int start;
        float dx;
        int steps;
        bool hold; // still for a frame before lifting: no speed left
        float threshold;
        int expected;
    } cases[] = {
        {"slow drag left, page 2 nearest", 0, -800, 8, true, 50, 2},
        {"slow drag right, page 2 nearest", 3, 600, 6, true, 50, 2},
        {"short slow drag snaps back", 1, -100, 2, true, 50, 1},
        {"short flick left turns one page", 0, -100, 2, false, 50, 1},
        {"short flick right turns one page", 1, 100, 2, false, 50, 0},
        {"flick below the threshold snaps back", 1, -100, 2, false, 600, 1},
        {"fast, page 2 nearest and left of the origin", 0, -1000, 10, false, 50, 3},
        {"fast, page 2 nearest and already right of it", 0, -800, 8, false, 50, 2},
        {"flick left on the last page stays", 3, -100, 2, false, 50, 3},
        {"flick right on the first page stays", 0, 100, 2, false, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pager->snapVelocityThreshold = c.threshold;
        RestOn(c.start);
        Swipe(kCentre, {c.dx, 0}, c.steps, c.hold);
        Frames(3);
        EXPECT_EQ(pager->currentElement(), c.expected);
        EXPECT_EQ(chosen, std::vector<int>{c.expected});
        EXPECT_EQ(snaps, 1);
        EXPECT_NEAR(OffsetTo(c.expected), 0, 0.01f);
    }
}

TEST_F(ScrollMenusTest, PagingGlidesForTheSnapTimeAndStopsAtTheEnds) {
    MakePager();
    RestOn(0);
    const float start = pager->content()->position().x;
    pager->NextElement();
    // Frames of 0.1 s and a glide of 0.15 s: two thirds at once, there after one frame, and the
    // glide is over (onSnap) a frame later.
    EXPECT_NEAR(pager->content()->position().x, start - kPage * 2 / 3, 0.01f);
    EXPECT_EQ(pager->currentElement(), 1);
    Frames(1);
    EXPECT_NEAR(OffsetTo(1), 0, 0.01f);
    EXPECT_EQ(snaps, 0);
    Frames(1);
    EXPECT_EQ(snaps, 1);

    // A snap to the page already current still reports it.
    pager->currentElement(1);
    Frames(2);
    EXPECT_EQ(chosen, (std::vector<int>{1, 1}));

    for (const int end : {3, 0}) {
        SCOPED_TRACE(end);
        RestOn(end);
        if (end == 0)
            pager->PreviousElement();
        else
            pager->NextElement();
        Frames(3);
        EXPECT_TRUE(chosen.empty());
        EXPECT_EQ(snaps, 0);
        EXPECT_EQ(pager->currentElement(), end);
    }

    // A new snap takes over a glide half way.
    pager->SnapToElement(3);
    pager->SnapToElement(2);
    Frames(3);
    EXPECT_NEAR(OffsetTo(2), 0, 0.01f);
    EXPECT_EQ(snaps, 1);
}

TEST_F(ScrollMenusTest, BadPageIndexesAreRefusedAndAnInactiveViewJumps) {
    MakePager();
    RestOn(2);
    LogCapture cap;
    pager->currentElement(-1);
    pager->SnapToElement(4);
    Frames(3);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "element cannot be a negative number"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "index outside of the bounds"));
    EXPECT_EQ(pager->currentElement(), 2);
    EXPECT_TRUE(chosen.empty());
    EXPECT_NEAR(OffsetTo(2), 0, 0.01f);

    pager->gameObject()->SetActive(false);
    pager->SnapToElement(0);
    EXPECT_EQ(snaps, 1);
    EXPECT_NEAR(OffsetTo(0), 0, 0.01f);
}

TEST_F(ScrollMenusTest, EndMarkersHideOnTheFirstAndLastPage) {
    MakePager();
    GameObject* prev = ui::CreateObject("prev", canvas->transform());
    GameObject* next = ui::CreateObject("next", canvas->transform());
    pager->elementsToHideOnMin = {Ref<GameObject>(prev)};
    pager->elementsToHideOnMax = {Ref<GameObject>(next)};
    struct Case {
        int page;
        bool prevShown, nextShown;
    } cases[] = {{0, false, true}, {1, true, true}, {3, true, false}, {2, true, true}, {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        pager->SnapToElement(c.page);
        EXPECT_EQ(prev->activeSelf(), c.prevShown);
        EXPECT_EQ(next->activeSelf(), c.nextShown);
    }

    // With one page it is the first page: only that rule holds.
    for (int i = 3; i >= 1; --i) DestroyImmediate(pager->content()->GetChild(i)->gameObject());
    pager->SnapToElement(0);
    EXPECT_FALSE(prev->activeSelf());
    EXPECT_TRUE(next->activeSelf());
}

TEST_F(ScrollMenusTest, APagerWithoutPagesIgnoresDrags) {
    MakePager(0);
    pager->movementType = ScrollRect::MovementType::Unrestricted;
    const float before = pager->content()->position().x;
    Swipe(kCentre, {-100, 0}, 2, false);
    Frames(3);
    EXPECT_EQ(snaps, 0);
    EXPECT_TRUE(chosen.empty());
    EXPECT_NEAR(pager->content()->position().x, before - 50, 0.01f); // it moved with the finger, no more
}

// --- A list on a pager --------------------------------------------------------------------------

TEST_F(ScrollMenusTest, ANestedListHandsDragsAlongTheOtherAxisToItsPager) {
    MakePager();
    RestOn(1);
    // A vertical list on page 1, on show under the finger.
    auto* list = MakeView<ScrollRectNested>(pager->content()->GetChild(1), "list", {300, 200}, 5, false);
    list->movementType = ScrollRect::MovementType::Unrestricted;
    list->rectParent = pager;
    const float listY = list->content()->position().y;

    Swipe(kCentre, {-100, 0}, 2, false);
    EXPECT_FALSE(list->routeToParent);
    Frames(3);
    EXPECT_EQ(pager->currentElement(), 2) << "the sideways flick turned the pager";
    EXPECT_NEAR(list->content()->position().y, listY, 0.01f);

    RestOn(1);
    const float pagerX = pager->content()->position().x;
    Swipe(kCentre, {0, 120}, 3, true);
    Frames(3);
    EXPECT_NEAR(list->content()->position().y, listY + 80, 0.01f) << "the list took the vertical drag";
    EXPECT_NEAR(pager->content()->position().x, pagerX, 0.01f);
    EXPECT_TRUE(chosen.empty());

    // Without its pager a list keeps every drag, even one it cannot scroll.
    list->rectParent = nullptr;
    Swipe(kCentre, {-100, 0}, 2, false);
    Frames(3);
    EXPECT_EQ(pager->currentElement(), 1);
    EXPECT_NEAR(pager->content()->position().x, pagerX, 0.01f);
}

// --- Rest points --------------------------------------------------------------------------------

class ScrollSnapTest : public ScrollMenusTest {
protected:
    void SetUp() override {
        ScrollMenusTest::SetUp();
        // A sound player that knows no sounds: every play is a warning naming the sound.
        sounds = GameObject::Create("Sounds")->AddComponent<SFX>();
        sounds->sfxList = std::make_shared<SFXList>();
    }
    Grainfall::UI::ScrollSnap* Attach(ScrollRect* view, float speed) {
        auto* snap = view->gameObject()->AddComponent<Grainfall::UI::ScrollSnap>();
        snap->snapSpeed = speed;
        return snap;
    }
    static int Ticks(const LogCapture& cap) { return cap.Count(LogLevel::Warning, "Clip scroll-snap not found"); }
    SFX* sounds = nullptr;
};

TEST_F(ScrollSnapTest, NearestRestPointIsTheFirstWithinOneOverN) {
    struct Case {
        int children;
        float position, expected;
    } cases[] = {
        {3, 0.3f, 0.0f},  // 1/3 from 0: still 0, not the closer 0.5
        {3, 0.34f, 0.5f}, {3, 0.5f, 0.5f}, {3, 0.9f, 1.0f},
        {3, 1.2f, 1.0f},  {3, 1.5f, 1.5f}, // too far from every point: itself
        {3, -0.5f, -0.5f}, {4, 0.26f, 1.0f / 3}, {4, 0.2f, 0.0f},
        {1, 0.7f, 0.7f},  {0, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.children) + " children at " + std::to_string(c.position));
        auto* view = MakeView<ScrollRect>(canvas->transform(), "view", {200, 100}, c.children, true);
        Frames(1);
        EXPECT_FLOAT_EQ(Attach(view, 0)->FindNearestWith(c.position), c.expected);
        DestroyImmediate(view->gameObject());
    }
}

TEST_F(ScrollSnapTest, VerticalPositionMovesToTheRestPointAndHorizontalIsPulledThroughTheSpeed) {
    auto* column = MakeView<ScrollRect>(canvas->transform(), "column", {200, 100}, 3, false, {0, 300});
    Attach(column, 0.5f);
    auto* row = MakeView<ScrollRect>(canvas->transform(), "row", {200, 100}, 3, true, {0, -300});
    Attach(row, 4000);
    Frames(1);
    column->verticalNormalizedPosition(0.9f);
    row->horizontalNormalizedPosition(0.4f);
    Frames(1);
    // At most 0.5 per second, in frames of 0.1 s.
    EXPECT_NEAR(column->verticalNormalizedPosition(), 0.95f, 1e-3f);
    EXPECT_LT(row->velocity().x, 0) << "content pushed left, towards the middle point";
    Frames(1);
    EXPECT_NEAR(column->verticalNormalizedPosition(), 1.0f, 1e-3f);
    Frames(1);
    EXPECT_NEAR(column->verticalNormalizedPosition(), 1.0f, 1e-3f);
    EXPECT_GT(row->horizontalNormalizedPosition(), 0.4f);
    EXPECT_LT(row->horizontalNormalizedPosition(), 0.6f);
}

TEST_F(ScrollSnapTest, TicksWhenTheNearestPointChangesButNeverDuringADrag) {
    auto* row = MakeView<ScrollRect>(canvas->transform(), "row", {200, 100}, 3, true);
    row->inertia = false;
    Attach(row, 0); // no pull: the position stays where it is put
    LogCapture cap;
    Frames(1);
    EXPECT_EQ(Ticks(cap), 0) << "starts at its first rest point";
    struct Step {
        float position;
        int ticks;
    } steps[] = {{0.2f, 0}, {0.45f, 1}, {0.55f, 1}, {1.0f, 2}, {0.1f, 3}};
    for (const Step& s : steps) {
        row->horizontalNormalizedPosition(s.position);
        Frames(1);
        EXPECT_EQ(Ticks(cap), s.ticks) << s.position;
    }

    // Dragged from the first point to the last: silent until the finger lifts.
    Input::QueueTouchDown(0, kCentre);
    Frames(1);
    for (int i = 1; i <= 12; ++i) {
        Input::QueueTouchMove(0, kCentre - Vector2(30.0f * static_cast<float>(i), 0));
        Frames(1);
    }
    EXPECT_EQ(Ticks(cap), 3);
    EXPECT_GT(row->horizontalNormalizedPosition(), 0.75f);
    Input::QueueTouchUp(0, kCentre - Vector2(360, 0));
    Frames(2);
    EXPECT_EQ(Ticks(cap), 4);
}

} // namespace
