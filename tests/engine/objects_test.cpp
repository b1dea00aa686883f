/*
 * Exercises the object model through a journal: Recorder components append their lifecycle calls
 * to a vector the fixture owns, reached through one global pointer, and the tests compare it with
 * the expected sequence. Other tests check Ref handles, templates, component searches and removal.
 * Time moves only through Frames(n), at 0.1 s a frame, so deferred work such as Start and plain
 * Destroy shows up after a call to it, while DestroyImmediate acts within the call.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "engine/core/Template.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
// Points into the running fixture and owns nothing. It is null outside a test, and Note then
// writes nothing.
std::vector<std::string>* g_journal = nullptr;

// Writes every lifecycle call to the journal as "name:Call".
class Recorder : public Component {
public:
    // Read at the time of each call, so a tag set after AddComponent misses Awake and OnEnable:
    // those were already journalled as "r".
    std::string tag = "r";
    // The three per-frame calls are counted, not journalled, so an expected journal does not
    // depend on how many frames ran.
    int updates = 0;
    int fixedUpdates = 0;
    int lateUpdates = 0;
    std::function<void(Recorder&)> onUpdate;

protected:
    void Note(const char* what) {
        if (g_journal) g_journal->push_back(tag + ":" + what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        ++updates;
        // The callback may remove this very object, so no member is touched after it returns.
        if (onUpdate) onUpdate(*this);
    }
    void FixedUpdate() override { ++fixedUpdates; }
    void LateUpdate() override { ++lateUpdates; }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
};

class ObjectsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_journal = &journal;
    }
    void TearDown() override {
        // The base goes first while the pointer is still set: a lifecycle call made during its
        // tear-down then still reaches a live vector.
        EngineTest::TearDown();
        g_journal = nullptr;
    }
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;
} // namespace

TEST_F(ObjectsTest, LifecycleRunsInOrderAcrossActivationAndRemoval) {
    GameObject* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>();
    EXPECT_EQ(journal, (Journal{"r:Awake", "r:OnEnable"}));
    Frames(1);
    EXPECT_EQ(journal.back(), "r:Start");
    EXPECT_EQ(r->updates, 1);
    EXPECT_EQ(r->lateUpdates, 1);
    EXPECT_EQ(r->fixedUpdates, 5); // 0.1 s frame at the 0.02 s fixed step

    go->SetActive(false);
    Frames(2);
    EXPECT_EQ(r->updates, 1);
    go->SetActive(true);
    r->enabled(false);
    r->enabled(true);
    app->SetPaused(true);
    app->SetPaused(false);
    Destroy(go);
    EXPECT_TRUE(go->activeInHierarchy()) << "plain removal waits for the end of the frame";
    Frames(1);
    // Of the two OnDisable/OnEnable pairs, the first comes from SetActive and the second from
    // enabled; neither repeats Awake or Start. Removing a component that is still enabled gives
    // OnDisable before OnDestroy.
    EXPECT_EQ(journal, (Journal{"r:Awake", "r:OnEnable", "r:Start", "r:OnDisable", "r:OnEnable", "r:OnDisable",
                                "r:OnEnable", "r:Pause", "r:Resume", "r:OnDisable", "r:OnDestroy"}));
}

TEST_F(ObjectsTest, InactiveParentDefersAwakeUntilActivated) {
    GameObject* parent = GameObject::Create("p");
    parent->SetActive(false);
    GameObject* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Recorder>();
    // activeSelf is the child's own switch, activeInHierarchy also needs the parents to be on.
    // Awake follows the second, so it waits here.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_TRUE(journal.empty());
    parent->SetActive(true);
    EXPECT_EQ(journal, (Journal{"r:Awake", "r:OnEnable"}));
}

TEST_F(ObjectsTest, TemplateWakesComponentsAfterDesignValuesAreSet) {
    struct Holder : Component {
        int value = 0;
        int seenOnAwake = -1;
        void Awake() override { seenOnAwake = value; }
    };
    Template<Holder> recipe([](Transform* parent) {
        auto* h = GameObject::Create("made", parent)->AddComponent<Holder>();
        h->value = 7;
        GameObject::Create("child", h->transform());
        return h;
    });
    GameObject* root = GameObject::Create("root");
    Holder* a = recipe.Instantiate(root->transform());
    Holder* b = recipe.Instantiate(Vector3(1, 2, 3), Quaternion::identity());
    // Tells three outcomes apart: 7 means Awake ran after the recipe set the value, 0 that it ran
    // inside AddComponent, -1 that it never ran.
    EXPECT_EQ(a->seenOnAwake, 7);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->transform()->parent(), root->transform());
    EXPECT_EQ(a->transform()->childCount(), 1);
    EXPECT_EQ(b->transform()->position(), Vector3(1, 2, 3));
}

TEST_F(ObjectsTest, RefReadsNullOnceTargetIsRemovedAndNeverDangles) {
    GameObject* go = GameObject::Create("x");
    auto* r = go->AddComponent<Recorder>();
    Ref<GameObject> goRef = go;
    Ref<Recorder> rRef = r;
    Destroy(go);
    EXPECT_TRUE(goRef);
    Frames(1);
    EXPECT_FALSE(goRef);
    EXPECT_FALSE(rRef);
    // The freed slot is reused by a new object; the old handle must not see it.
    GameObject* fresh = GameObject::Create("y");
    EXPECT_FALSE(goRef);
    EXPECT_EQ(Ref<GameObject>(fresh).Get(), fresh);

    GameObject* now = GameObject::Create("now");
    GameObject* kid = GameObject::Create("kid", now->transform());
    Ref<GameObject> kidRef = kid;
    GameObject* holder = GameObject::Create("holder");
    now->transform()->SetParent(holder->transform());
    DestroyImmediate(now);
    EXPECT_FALSE(kidRef) << "removal at once takes the subtree at once";
    EXPECT_EQ(holder->transform()->childCount(), 0);
}

// A handle converts to a handle of a base on its own; to a derived type only through RefCast.
static_assert(std::is_convertible_v<Ref<Recorder>, Ref<Component>>);
static_assert(!std::is_convertible_v<Ref<Component>, Ref<Recorder>>);
// The convertible check rules out only implicit conversion; this one refuses an explicit
// Ref<Recorder>(componentRef) as well.
static_assert(!std::is_constructible_v<Ref<Recorder>, Ref<Component>>);
static_assert(!std::is_constructible_v<Ref<Transform>, Ref<Recorder>>);

TEST_F(ObjectsTest, RefCastChecksTheTargetsType) {
    GameObject* go = GameObject::Create("cast");
    auto* r = go->AddComponent<Recorder>();
    const Ref<Component> asRecorder = r;
    const Ref<Component> asTransform = go->transform();
    EXPECT_EQ(RefCast<Recorder>(asRecorder).Get(), r);
    EXPECT_FALSE(RefCast<Recorder>(asTransform)) << "a transform is no recorder";
    EXPECT_EQ(RefCast<Transform>(asTransform).Get(), go->transform());
    EXPECT_FALSE(RefCast<Recorder>(Ref<Component>()));
    DestroyImmediate(go);
    EXPECT_FALSE(RefCast<Recorder>(asRecorder)) << "a handle to a removed target casts to null";
}

TEST_F(ObjectsTest, DelayedRemovalHappensAfterItsTime) {
    GameObject* go = GameObject::Create("later");
    Ref<GameObject> ref = go;
    // Frames are 0.1 s: after two, 0.2 s have passed and the object lives; the third reaches 0.3
    // s, past the delay.
    Destroy(go, 0.25f);
    Frames(2);
    EXPECT_TRUE(ref);
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(ObjectsTest, ComponentRemovingItselfDuringUpdateIsSafe) {
    GameObject* go = GameObject::Create("self");
    auto* a = go->AddComponent<Recorder>();
    auto* b = go->AddComponent<Recorder>();
    b->tag = "b";
    // Takes the whole object, b included, in the middle of the update pass. b's turn has not come
    // yet, so its Update must be skipped, and both components must get OnDestroy exactly once.
    a->onUpdate = [](Recorder& me) { DestroyImmediate(me.gameObject()); };
    b->onUpdate = [](Recorder&) { g_journal->push_back("b:Update"); };
    Frames(1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b:Update"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "r:OnDestroy"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b:OnDestroy"), 1);
    Frames(1);
    EXPECT_EQ(SceneManager::GetActiveScene().ObjectCount(), 0u);
}

TEST_F(ObjectsTest, FindsComponentsIncludingInactiveOnes) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<Recorder>();
    GameObject* b = GameObject::Create("b", a->transform());
    b->AddComponent<Recorder>();
    b->SetActive(false);
    EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>().size(), 1u);
    // The search upwards starts at the object itself, and finds b's own recorder although b is
    // inactive.
    EXPECT_EQ(b->GetComponentInParent<Recorder>(), b->GetComponent<Recorder>());
}
