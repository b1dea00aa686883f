// Camera fitting: the orthographic fit for every screen shape, the perspective placement, the edge
// markers and the gyroscope tilt.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/input/Gyroscope.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "game/ui/CameraFitting.h"
#include "support/EngineFixture.h"

using engine::GameObject;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;
using Grainfall::RotateByGyroscope;
using namespace Grainfall::UI;

namespace {

// Screen size and gyroscope source are static state that outlives a test, so TearDown puts both
// back. ASecondAnchorsComponentRemovesItsObject depends on this: it never sets a size and computes
// with 720 by 1280.
class CameraFittingTest : public EngineTest {
protected:
    void TearDown() override {
        Screen::SetSize(720, 1280);
        engine::Gyroscope::Reset();
        EngineTest::TearDown();
    }
};

TEST(CameraBoundsMath, HalfHeightKeepsTheBoxWholeOnEveryShape) {
    struct Case {
        Vector2 size;
        float aspect;
        bool fits;
        float half;
    };
    // The expected half height is the larger of size.y / 2 and size.x / aspect / 2, with a floor
    // of 0.01. For 2 by 1 at aspect 0.5 that is max(0.5, 2), at 3.0 it is max(0.5, 0.333). A zero,
    // NaN or infinite input gives false instead of a size.
    const Case cases[] = {
        {{2, 1}, 0.5f, true, 2.0f},         // portrait: the width fills the screen's width
        {{2, 1}, 3.0f, true, 0.5f},         // wider than the box: half its height
        {{1, 1}, 1.0f, true, 0.5f},         // square on square
        {{0.001f, 0.0001f}, 0.5f, true, 0.01f}, // tiny: never below 0.01
        {{0, 1}, 0.5f, false, 0},
        {{1, 0}, 0.5f, false, 0},
        {{1, 1}, 0, false, 0},
        {{NAN, 1}, 1, false, 0},
        {{1, 1}, INFINITY, false, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a call that returns true without writing its result fail the
        // comparison below.
        float half = -1;
        EXPECT_EQ(CameraBounds::HalfHeightFor(c.size, c.aspect, half), c.fits) << c.size.x << "x" << c.size.y;
        if (c.fits) {
            EXPECT_NEAR(half, c.half, 1e-5f);
        }
    }
}

TEST_F(CameraFittingTest, BoundsFollowTheScreenEveryFrameAndSkipWithoutTheirReferences) {
    GameObject* camObject = GameObject::Create("Camera");
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->orthographic = true;
    GameObject* target = engine::ui::CreateObject("Target");
    auto* rect = engine::ui::RectOf(target);
    rect->SetAnchors(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f));
    rect->sizeDelta(Vector2(20, 10));
    rect->position(Vector3(1, 2, 0));
    auto* bounds = camObject->AddComponent<CameraBounds>();
    bounds->cam = cam;
    bounds->target = rect;
    bounds->margin = Vector2(0, 0);
    Screen::SetSize(720, 1280);
    Frames(1);
    // The target is 20 by 10, so its own aspect is 2. At 720 by 1280 the width decides: 20 /
    // 0.5625 / 2 = 17.78. At 1920 by 1080 it still does, with 5.625 against 5. At 3000 by 1000 the
    // width needs only 3.33, so half the height, 5, takes over.
    EXPECT_NEAR(cam->orthographicSize, 2 / (720.0f / 1280.0f) * 10 * 0.5f, 1e-3f);
    EXPECT_EQ(camObject->transform()->position(), Vector3(1, 2, -11));
    Screen::SetSize(1920, 1080);
    Frames(1);
    EXPECT_NEAR(cam->orthographicSize, 2 / (1920.0f / 1080.0f) * 10 * 0.5f, 1e-3f) << "live on resize";
    Screen::SetSize(3000, 1000);
    Frames(1);
    EXPECT_NEAR(cam->orthographicSize, 5, 1e-4f) << "wider than the box: half its height";

    bounds->target = nullptr;
    // A hand-set 3 differs from the fitted 5, so a fit that still ran would show.
    cam->orthographicSize = 3;
    Frames(1);
    EXPECT_EQ(cam->orthographicSize, 3) << "nothing without a target";
}

TEST_F(CameraFittingTest, TheFixerWidensTheSensorOnWideScreensAndLooksAtTheBoard) {
    EXPECT_FLOAT_EQ(CameraBoundFixer::SensorWidthFor(Vector2(36, 24), 2.0f), 72);
    EXPECT_FLOAT_EQ(CameraBoundFixer::SensorWidthFor(Vector2(36, 24), 1.2f), 36);

    engine::LogCapture cap;
    GameObject* rig = GameObject::Create("Rig");
    auto* fixer = rig->AddComponent<CameraBoundFixer>();
    // The references are assigned one at a time because the camera is checked before the board:
    // with both empty, the camera's error is the one expected.
    fixer->FixCameraSize();
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "Please assign camera object"));
    fixer->camera = GameObject::Create("Cam", rig->transform())->AddComponent<engine::Camera>();
    fixer->FixCameraSize();
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "Please assign board bound object"));

    auto* box = GameObject::Create("Board")->AddComponent<engine::BoxCollider>();
    box->size = Vector3(9, 9, 1);
    fixer->boardBound = box;
    fixer->camera->usePhysicalProperties(true);
    fixer->camera->aspect(0.5f);
    fixer->FixCameraSize();
    // The constant turns degrees into radians. Half the board's 9 units over the tangent of half
    // the angle is the distance at which the board just fills the view; at 90 degrees it would be
    // 4.5. The angle is read after the fit, because the fit may change it, and it is the rig that
    // moves, not the camera.
    const float f = fixer->camera->fieldOfView() * 0.017453292f;
    EXPECT_NEAR(rig->transform()->position().z, -4.5f / std::tan(f / 2), 1e-3f);
}

TEST_F(CameraFittingTest, TheTiltFollowsTheGyroscopeAtMostSpeedDegreesAFrameAndSleepsWithoutOne) {
    GameObject* go = GameObject::Create("Tilted");
    auto* tilt = go->AddComponent<RotateByGyroscope>();
    tilt->rotateVector = Vector3(10, 0, 0);
    tilt->speed = 1;
    Frames(2);
    EXPECT_FALSE(tilt->enabled()) << "no gyroscope: switched off";
    EXPECT_EQ(go->transform()->localEulerAngles(), Vector3());

    Vector3 rate(2, 0, 0);
    // The source reads rate by reference, so the test changes the motion just by assigning to it.
    // A new object is needed here because the first component has already switched itself off.
    engine::Gyroscope::SetSource([&rate](Vector3& out) {
        out = rate;
        return true;
    });
    GameObject* other = GameObject::Create("Tilted Too");
    auto* live = other->AddComponent<RotateByGyroscope>();
    live->rotateVector = Vector3(10, 0, 0);
    live->speed = 1;
    Frames(5);
    // The target is rate times rotateVector, 2 * 10 = 20 degrees. At speed 1, five frames get only
    // to 5.
    EXPECT_NEAR(other->transform()->localEulerAngles().x, 5, 0.05f) << "a degree a frame towards 20";
    rate = Vector3(0, 0, 0);
    // Ten frames are more than the five needed to return, so this also shows that the tilt stops
    // at 0 without overshooting.
    Frames(10);
    EXPECT_NEAR(other->transform()->localEulerAngles().x, 0, 0.05f) << "drifts back when still";

    // A sensor that reports garbage is no sensor.
    engine::Gyroscope::SetSource([](Vector3& out) {
        out = Vector3(NAN, 0, 0);
        return true;
    });
    EXPECT_FALSE(engine::Gyroscope::enabled());
    // The step limits the length of the whole move, not each axis: (3, 4, 0) is 5 long, so a step
    // of 1 gives a fifth of it. A limit per axis would give (1, 1, 0).
    EXPECT_EQ(RotateByGyroscope::StepTowards(Vector3(0, 0, 0), Vector3(3, 4, 0), 1), Vector3(0.6f, 0.8f, 0));
}

TEST_F(CameraFittingTest, ASecondAnchorsComponentRemovesItsObject) {
    GameObject* camObject = GameObject::Create("Main Camera");
    camObject->tag = "MainCamera";
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    auto* first = GameObject::Create("Anchors")->AddComponent<CameraAnchors>();
    first->left = GameObject::Create("L");
    first->right = GameObject::Create("R");
    CameraAnchors::UpdateAnchors();
    // The anchors sit at the edges of the view: half its width is orthographicSize times aspect, 5
    // * 0.5625 = 2.8125.
    EXPECT_NEAR(first->left->transform()->position().x, -5 * 720.0f / 1280.0f, 1e-3f);
    EXPECT_NEAR(first->right->transform()->position().x, 5 * 720.0f / 1280.0f, 1e-3f);
    GameObject* second = GameObject::Create("Anchors 2");
    second->AddComponent<CameraAnchors>();
    // A Ref turns false once its object is destroyed, which the raw pointer cannot show.
    const engine::Ref<GameObject> secondRef = second;
    Frames(1);
    EXPECT_FALSE(secondRef) << "the second one removed its object";
    EXPECT_EQ(CameraAnchors::instance.Get(), first);
}

} // namespace
