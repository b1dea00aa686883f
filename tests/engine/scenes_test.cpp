/*
 * Checks scene loading, then the transform hierarchy and the clocks. The scene tests share a
 * fixture that registers two scenes and enters the first; they then ask for another scene and step
 * frames, because the change happens during a frame and not inside the call. The last two tests
 * use the plain engine fixture and compare poses and times with values worked out by hand from 0.1
 * s frames.
 */
#include <gtest/gtest.h>

#include "engine/log/Log.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
struct Marker : Component {
    // Static, so it can be read after the components are gone. It also carries over between tests,
    // which is why SetUp sets it back to zero.
    static inline int destroyed = 0;
    void OnDestroy() override { ++destroyed; }
};

class ScenesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Marker::destroyed = 0;
        // The order of registration gives the build index: "Start" is 0 and "Game" is 1.
        SceneManager::AddToBuild("Start", [](Scene&) { GameObject::Create("splash")->AddComponent<Marker>(); });
        SceneManager::AddToBuild("Game", [](Scene&) { GameObject::Create("board"); });
        SceneManager::LoadSceneNow(0);
    }
    // Each name is followed by a semicolon, so a single root reads "board;" and an extra or
    // missing root changes the string.
    static std::string RootNames() {
        std::string s;
        for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects()) s += g->name + ";";
        return s;
    }
};
} // namespace

TEST_F(ScenesTest, BackgroundLoadWaitsAtNinetyPercentUntilAllowed) {
    Frames(3);
    auto op = SceneManager::LoadSceneAsync(SceneManager::GetActiveScene().buildIndex() + 1);
    ASSERT_TRUE(op);
    // While this is false the load holds at 0.9 and the old scene stays active, however many
    // frames pass. Setting it to true lets the next frame make the switch.
    op->allowSceneActivation = false;
    Frames(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
    op->allowSceneActivation = true;
    Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);
    EXPECT_EQ(RootNames(), "board;");
    EXPECT_EQ(Marker::destroyed, 1) << "the old scene's objects are removed";
    // The level clock restarts in the frame that switches scenes, so it reads 0 here and 0.2 after
    // two more frames.
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0.0, 1e-6);
    Frames(2);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0.2, 1e-5);
}

TEST_F(ScenesTest, SurvivorsOutliveTheSceneChange) {
    GameObject* service = GameObject::Create("service");
    service->AddComponent<Marker>();
    GameObject::Create("child", service->transform());
    // Marking the root is enough to keep its child too. The one Marker destroyed below is the
    // splash object's.
    DontDestroyOnLoad(service);
    Ref<GameObject> ref = service;
    SceneManager::LoadScene("Game");
    Frames(1);
    EXPECT_TRUE(ref);
    EXPECT_EQ(ref->transform()->childCount(), 1);
    EXPECT_EQ(FindObjectsOfType<Marker>().size(), 1u);
    EXPECT_EQ(Marker::destroyed, 1);
}

TEST_F(ScenesTest, UnknownScenesAreLoggedAndIgnored) {
    LogCapture cap;
    // An unknown index gives a null operation. LoadScene returns nothing to check, so the error
    // count of 2 is what covers the unknown name.
    EXPECT_EQ(SceneManager::LoadSceneAsync(7), nullptr);
    SceneManager::LoadScene("Nowhere");
    Frames(1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 2);
}

TEST_F(EngineTest, TransformHierarchyKeepsOrDropsWorldPose) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->position(Vector3(10, 0, 0));
    parent->transform()->rotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->localScale(Vector3(2, 2, 2));

    GameObject* kept = GameObject::Create("kept");
    kept->transform()->position(Vector3(1, 2, 3));
    // Passing true keeps the world pose, so the local values have to make up for the parent: its
    // scale of 2 leaves a local scale of 0.5, and the world scale stays 1.
    kept->transform()->SetParent(parent->transform(), true);
    EXPECT_TRUE(Vector3::Approximately(kept->transform()->position(), Vector3(1, 2, 3), 1e-4f));
    EXPECT_TRUE(Vector3::Approximately(kept->transform()->lossyScale(), Vector3(1, 1, 1), 1e-5f));

    GameObject* moved = GameObject::Create("moved");
    moved->transform()->position(Vector3(1, 0, 0));
    // Passing false keeps the local values instead, so (1,0,0) is now read in the parent's space
    // and the object moves.
    moved->transform()->SetParent(parent->transform(), false);
    // Local (1,0,0) scaled by 2 and turned 90 degrees about Y lands at (0,0,-2) from the parent.
    EXPECT_TRUE(Vector3::Approximately(moved->transform()->position(), Vector3(10, 0, -2), 1e-4f));
    // (0,0,1) doubles to (0,0,2), turns onto the X axis as (2,0,0), and the parent's position
    // brings it to (12,0,0).
    EXPECT_TRUE(Vector3::Approximately(parent->transform()->TransformPoint(Vector3(0, 0, 1)), Vector3(12, 0, 0), 1e-4f));
    EXPECT_TRUE(Vector3::Approximately(
        parent->transform()->InverseTransformPoint(parent->transform()->TransformPoint(Vector3(3, -1, 2))),
        Vector3(3, -1, 2), 1e-4f));
    EXPECT_TRUE(Vector3::Approximately(parent->transform()->forward(), Vector3(1, 0, 0), 1e-5f));

    EXPECT_EQ(kept->transform()->GetSiblingIndex(), 0);
    moved->transform()->SetAsFirstSibling();
    EXPECT_EQ(parent->transform()->GetChild(0), moved->transform());
    EXPECT_EQ(kept->transform()->GetSiblingIndex(), 1);

    LogCapture cap;
    parent->transform()->SetParent(kept->transform());
    EXPECT_EQ(parent->transform()->parent(), nullptr) << "a cycle is refused";
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
}

TEST_F(EngineTest, ClocksFollowTheSteppedFrames) {
    Frames(3);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_NEAR(Time::time(), 0.3, 1e-6);
    EXPECT_EQ(Time::MonotonicMilliseconds(), 300);
    // Three frames gave 0.3 s. Two more at half speed add 0.05 s each to game time, making 0.4,
    // while unscaled time reaches 0.5.
    Time::timeScale(0.5f);
    Frames(2);
    EXPECT_NEAR(Time::time(), 0.4, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    Time::timeScale(0);
    Frames(1);
    EXPECT_NEAR(Time::time(), 0.4, 1e-6) << "paused game time";

    struct Counter : Component {
        int n = 0;
        void FixedUpdate() override { ++n; }
    };
    Time::timeScale(1);
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    // Ten frames make 1 s of game time, which holds 50 steps of 0.02 s, or five a frame. The scale
    // goes back to 1 first, since the clock was paused above.
    Frames(10);
    EXPECT_EQ(c->n, 50) << "0.1 s frames at a 0.02 s fixed step";
}
