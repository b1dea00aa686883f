/*
 * Checks cameras, meshes, materials and the renderer, first by arithmetic alone and then by
 * reading back drawn pixels. RenderTest fixes a 720 by 1280 screen. GlRenderTest adds a hidden 96
 * by 160 window shared by a suite and, per test, a fresh RenderSystem, camera, light and red
 * block; its tests change that scene, render, and compare pixels, often located through the
 * camera's own projection. The screen size, overlay builder and ambient light are static and
 * outlive a test, so the fixtures put them back. Input tests push SDL events into the queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include <SDL.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/UIDrawList.h"
#include "engine/time/Time.h"
#include "support/EngineFixture.h"

using namespace engine;

// SDL's X11 start-up leaves a D-Bus buffer behind inside libdbus (a bare SDL_Init/SDL_Quit does the
// same); weak, so a wider list elsewhere in the test binary takes over.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(720, 1280);
    }
    // A builder may have captured locals of the test body by reference, and those are gone by now,
    // so it is dropped before the base class tears down. The size is restored because some tests
    // change it.
    void TearDown() override {
        Overlay::SetBuilder(nullptr);
        EngineTest::TearDown();
        Screen::SetSize(720, 1280);
    }

    // The camera belongs to its GameObject. Tests that make several in a loop destroy that object,
    // not the component, before going on to the next.
    static Camera* MakeCamera(const Vector3& position, const Vector3& euler, bool orthographic) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->position(position);
        go->transform()->eulerAngles(euler);
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic = orthographic;
        return cam;
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

} // namespace

TEST_F(RenderTest, ScreenPointsRoundTripAndAgreeWithTheDrawMatrices) {
    // Covers both projections, with straight and tilted views, so that an error in one axis or in
    // the order of rotations cannot cancel out.
    const struct {
        bool orthographic;
        Vector3 position, euler;
    } cameras[] = {
        {false, {0, 0, -10}, {0, 0, 0}},
        {false, {3, 8, -6}, {40, -20, 5}},
        {true, {0, 10, 0}, {90, 0, 0}},
        {true, {-2, 1, -5}, {10, 30, 0}},
    };
    const Vector3 points[] = {{0, 0, 0}, {1.5f, -2, 3}, {-4, 0.5f, 1}};
    for (const auto& c : cameras) {
        Camera* cam = MakeCamera(c.position, c.euler, c.orthographic);
        cam->orthographicSize = 6;
        const Matrix4x4 viewProjection = cam->projectionMatrix() * cam->worldToCameraMatrix();
        for (const Vector3& p : points) {
            const Vector3 s = cam->WorldToScreenPoint(p);
            // The z of a screen point is the distance along the camera's forward axis in world
            // units, not a normalised depth. For the first camera and the point at the origin it
            // is 0 - (-10) = 10. ScreenToWorldPoint needs that z to undo the projection.
            EXPECT_NEAR(s.z, Vector3::Dot(p - c.position, cam->transform()->forward()), 1e-4f);
            ExpectNear(cam->ScreenToWorldPoint(s), p, 2e-4f, "screen -> world");
            // What the GPU draws must land where the picking maths says.
            const Vector3 ndc = viewProjection.MultiplyPoint(p);
            // Clip coordinates run from -1 to 1, so 0 maps to (0 + 1) * 0.5 * 720 = 360, the
            // middle column. The same step gives 640 for y, which grows upwards on both sides.
            EXPECT_NEAR((ndc.x + 1) * 0.5f * 720, s.x, 0.05f);
            EXPECT_NEAR((ndc.y + 1) * 0.5f * 1280, s.y, 0.05f);
            const Vector3 v = cam->WorldToViewportPoint(p);
            ExpectNear(cam->ViewportToWorldPoint(v), p, 2e-4f, "viewport -> world");
            EXPECT_NEAR(v.x * 720, s.x, 1e-2f);
        }
        DestroyImmediate(cam->gameObject());
    }
}

TEST_F(RenderTest, ScreenRayPassesThroughTheWorldPoint) {
    for (bool ortho : {false, true}) {
        Camera* cam = MakeCamera({2, 9, -7}, {50, -15, 0}, ortho);
        const Vector3 target{1, 0.5f, 2};
        const Vector3 s = cam->WorldToScreenPoint(target);
        const Ray ray = cam->ScreenPointToRay(Vector2(s.x, s.y));
        // Projects the target onto the ray and walks that far along it. Only a ray that really
        // passes through the target ends up there, so the comparison measures the sideways miss.
        // This relies on the direction having unit length.
        const Vector3 toTarget = target - ray.origin;
        const float along = Vector3::Dot(toTarget, ray.direction);
        EXPECT_GT(along, 0) << "the target is in front of the ray";
        ExpectNear(ray.GetPoint(along), target, 1e-3f, ortho ? "orthographic ray" : "perspective ray");
        // Converting the origin back to a screen point yields its depth, which must equal the near
        // plane's distance. A ray from the camera's own position would give 0.
        EXPECT_NEAR(cam->WorldToScreenPoint(ray.origin).z, cam->nearClipPlane, 1e-4f) << "starts on the near plane";
        if (ortho) ExpectNear(ray.direction, cam->transform()->forward(), 1e-5f, "parallel rays");
        DestroyImmediate(cam->gameObject());
    }
    // The centre of the screen looks straight ahead.
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, false);
    ExpectNear(cam->ScreenPointToRay({360, 640}).direction, Vector3::forward(), 1e-5f, "centre ray");
}

TEST_F(RenderTest, PhysicalPropertiesDriveTheFieldOfView) {
    Camera* cam = MakeCamera({}, {}, false);
    cam->fieldOfView(60);
    // The focal length is half the sensor height over the tangent of half the angle. With a half
    // height of 12 and an angle of 60 degrees that is 12 / tan(30) = 20.78.
    EXPECT_NEAR(cam->focalLength(), 12.0f / std::tan(30.0f * Mathf::Deg2Rad), 1e-3f) << "fov moves the focal length";
    const float before = cam->fieldOfView();
    cam->focalLength(50);
    EXPECT_EQ(cam->fieldOfView(), before) << "without physical properties the fov is set directly";

    cam->usePhysicalProperties(true);
    const struct {
        float focal, sensorHeight;
    } cases[] = {{50, 24}, {35, 24}, {50, 12}, {18, 15.6f}};
    for (const auto& c : cases) {
        cam->sensorSize({36, c.sensorHeight});
        cam->focalLength(c.focal);
        // The same relation read backwards: 50 on a height of 24 gives 2 * atan(24 / 100), about
        // 27 degrees. Width plays no part in this angle, which is vertical.
        EXPECT_NEAR(cam->fieldOfView(), 2 * std::atan(c.sensorHeight / (2 * c.focal)) * Mathf::Rad2Deg, 1e-3f)
            << c.focal << "mm on " << c.sensorHeight << "mm";
    }
    cam->sensorSize({36, 24});
    cam->focalLength(50);
    const float fov24 = cam->fieldOfView();
    // With the focal length held at 50, halving the height to 12 changes the angle from about 27
    // to 13.7 degrees. Setting 40 degrees afterwards moves the focal length instead, to 6 /
    // tan(20) = 16.48.
    cam->sensorSize({36, 12});
    EXPECT_LT(cam->fieldOfView(), fov24) << "a smaller sensor narrows the view";
    cam->fieldOfView(40);
    EXPECT_NEAR(cam->focalLength(), 6.0f / std::tan(20.0f * Mathf::Deg2Rad), 1e-3f);
    EXPECT_NEAR(cam->fieldOfView(), 40, 1e-4f);
}

TEST_F(RenderTest, AspectAndMainCamera) {
    Camera* a = MakeCamera({}, {}, false);
    Camera* b = MakeCamera({}, {}, false);
    EXPECT_EQ(Camera::main(), a) << "untagged: the first active camera";
    // The tag outranks creation order, but a tagged camera counts only while it is enabled, so
    // disabling b hands the role back to a. With a's object inactive too there is no candidate
    // left and main() is null.
    b->gameObject()->tag = "MainCamera";
    EXPECT_EQ(Camera::main(), b);
    b->enabled(false);
    EXPECT_EQ(Camera::main(), a);
    a->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);

    b->enabled(true);
    Screen::SetSize(1000, 500);
    EXPECT_FLOAT_EQ(b->aspect(), 2.0f);
    // An assigned aspect overrides the screen's ratio until ResetAspect, after which it is again
    // derived from the size: 1000 / 500 = 2.
    b->aspect(0.5f);
    EXPECT_FLOAT_EQ(b->aspect(), 0.5f);
    b->ResetAspect();
    EXPECT_FLOAT_EQ(b->aspect(), 2.0f);
}

namespace {

using Key = std::tuple<long, long, long>;
// Faces keep their own copies of shared corners, so edges are matched by position and not by
// index. Rounding to 1/10000 absorbs float noise, as in 0.25 becoming 2500, and makes 0 and -0 the
// same key. Distinct corners must therefore lie further apart than that.
Key Quantize(const Vector3& v) {
    return {std::lround(v.x * 1e4), std::lround(v.y * 1e4), std::lround(v.z * 1e4)};
}

// A closed surface uses every edge exactly twice, once in each direction; a convex one centred on
// the origin has every front side facing away from the centre.
void ExpectClosedAndOutward(const Mesh& mesh, const char* what) {
    std::map<std::pair<Key, Key>, int> directed;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const Vector3 a = mesh.vertices[mesh.triangles[t]], b = mesh.vertices[mesh.triangles[t + 1]],
                      c = mesh.vertices[mesh.triangles[t + 2]];
        const Vector3 cross = Vector3::Cross(b - a, c - a);
        // A triangle without area has no direction to test. Its edges are left out of the count as
        // well, so its neighbours have to match each other.
        if (cross.sqrMagnitude() < 1e-12f) continue;
        // The corner average points from the origin to the triangle's middle, so a positive dot
        // product means the winding faces away from the centre. This holds for convex shapes
        // around the origin and would misjudge others.
        EXPECT_GT(Vector3::Dot(cross, (a + b + c) / 3.0f), 0) << what << ": triangle " << t / 3 << " faces inward";
        const Vector3 n = mesh.normals[mesh.triangles[t]];
        EXPECT_GT(Vector3::Dot(cross, n), 0) << what << ": winding disagrees with the normal";
        // Edges are stored with their direction. Two neighbours that are wound alike run along
        // their common edge in opposite ways, so a repeated entry means flipped winding and a
        // missing reverse means a hole.
        ++directed[{Quantize(a), Quantize(b)}];
        ++directed[{Quantize(b), Quantize(c)}];
        ++directed[{Quantize(c), Quantize(a)}];
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << what << ": edge used twice the same way";
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << what << ": open edge";
    }
}

} // namespace

TEST_F(RenderTest, BuiltMeshesAreClosedOutwardAndSized) {
    auto block = Mesh::Block(2.0f, 0.25f);
    ASSERT_EQ(block->subMeshCount(), 2) << "faces and bevels take separate material slots";
    // Six faces of two triangles with three corners each give 36 indices. The bevel range starts
    // right behind them, so a submesh can be drawn as one contiguous run.
    EXPECT_EQ(block->submeshes[0].indexCount, 36u);
    EXPECT_GT(block->submeshes[1].indexCount, 0u);
    EXPECT_EQ(block->submeshes[1].firstIndex, 36u);
    // The bevel is cut out of the requested size and adds nothing to it: the block stays 2 units
    // wide whatever the bevel.
    ExpectNear(block->bounds.size(), {2, 2, 2}, 1e-5f, "block bounds");
    ExpectClosedAndOutward(*block, "block");
    for (uint32_t i = 0; i < 36; ++i) {
        const Vector3 n = block->normals[block->triangles[i]];
        // For a unit vector this sum is 1 only along an axis; a slanted (0.707, 0.707, 0) would
        // give 1.414.
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-5f) << "body faces are axis aligned";
    }

    auto slab = Mesh::Slab({6, 0.4f, 8});
    EXPECT_EQ(slab->subMeshCount(), 1);
    ExpectNear(slab->bounds.size(), {6, 0.4f, 8}, 1e-5f, "slab bounds");
    ExpectClosedAndOutward(*slab, "slab");

    // These are open surfaces, so the closed-mesh check does not apply. The winding alone is
    // tested: the quad faces -Z, towards a camera that looks along +Z, and the plane faces up.
    const struct {
        std::shared_ptr<Mesh> mesh;
        Vector3 facing;
    } flats[] = {{Mesh::Quad(2, 3), Vector3::back()}, {Mesh::Plane(4, 4), Vector3::up()}};
    for (const auto& f : flats) {
        const auto& v = f.mesh->vertices;
        const auto& t = f.mesh->triangles;
        ASSERT_EQ(t.size(), 6u);
        for (size_t i = 0; i < t.size(); i += 3)
            EXPECT_GT(Vector3::Dot(Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]), f.facing), 0)
                << f.mesh->name << " faces the wrong way";
    }
}

TEST_F(RenderTest, OwnMaterialCopiesAndPropertyBlockColours) {
    auto shared = Material::Create("Body", Color::red());
    auto bevel = Material::Create("Bevel", Color::gray());
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    auto* ra = a->AddComponent<MeshRenderer>();
    auto* rb = b->AddComponent<MeshRenderer>();
    ra->sharedMaterials = {shared, bevel};
    rb->sharedMaterials = {shared, bevel};

    // The first call to material() replaces slot 0 with a private copy and later calls return that
    // copy. Edits through it reach neither the shared material nor the other renderer.
    auto own = ra->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(ra->material(), own) << "the copy is made once";
    EXPECT_EQ(own->name, "Body (Instance)");
    own->color = Color::blue();
    EXPECT_EQ(shared->color, Color::red());
    EXPECT_EQ(rb->sharedMaterial(), shared);
    EXPECT_EQ(ra->sharedMaterials[1], bevel) << "material() copies the first slot only";
    // Assigning a shared material discards the earlier private copy, so the next material() call
    // has to make a new one and not hand out the assigned object.
    ra->sharedMaterial(shared);
    EXPECT_NE(ra->material(), shared) << "a newly assigned shared material is copied again";

    MaterialPropertyBlock block;
    block.SetColor("_Color", Color(0, 1, 0, 0.5f));
    rb->SetPropertyBlock(block);
    // The lookup goes from the slot's own block to the renderer's block and then to the material's
    // colour. The block's colour is used as it stands, not multiplied with the red underneath.
    EXPECT_EQ(rb->EffectiveColor(0, *shared), Color(0, 1, 0, 0.5f)) << "replaces, alpha included";
    EXPECT_EQ(rb->EffectiveColor(1, *bevel), Color(0, 1, 0, 0.5f));
    MaterialPropertyBlock slot;
    slot.SetColor("_Color", Color::white());
    rb->SetPropertyBlock(slot, 1);
    EXPECT_EQ(rb->EffectiveColor(1, *bevel), Color::white()) << "a slot's own block wins";
    EXPECT_EQ(rb->EffectiveColor(0, *shared), Color(0, 1, 0, 0.5f));
    MaterialPropertyBlock read;
    rb->GetPropertyBlock(read);
    EXPECT_EQ(read.GetColor("_Color"), Color(0, 1, 0, 0.5f));
    // Setting an empty block removes the override at that level. Both levels were filled above, so
    // both are emptied before the renderer reports none.
    rb->SetPropertyBlock(MaterialPropertyBlock());
    rb->SetPropertyBlock(MaterialPropertyBlock(), 1);
    EXPECT_FALSE(rb->HasPropertyBlock());
    EXPECT_EQ(rb->EffectiveColor(0, *shared), Color::red());
}

TEST_F(RenderTest, ActiveListsFollowEnableAndRemoval) {
    GameObject* go = GameObject::Create("r");
    auto* r = go->AddComponent<MeshRenderer>();
    auto* l = go->AddComponent<Light>();
    // Compares addresses and reads nothing through them, which lets the last checks ask about r
    // and l after their GameObject has been destroyed.
    auto has = [](const auto& list, const void* p) { return std::find(list.begin(), list.end(), p) != list.end(); };
    EXPECT_TRUE(has(Renderer::ActiveRenderers(), r));
    r->enabled(false);
    EXPECT_FALSE(has(Renderer::ActiveRenderers(), r));
    r->enabled(true);
    go->SetActive(false);
    EXPECT_FALSE(has(Renderer::ActiveRenderers(), r));
    EXPECT_FALSE(has(Light::ActiveLights(), l));
    go->SetActive(true);
    EXPECT_TRUE(has(Renderer::ActiveRenderers(), r));
    DestroyImmediate(go);
    EXPECT_FALSE(has(Renderer::ActiveRenderers(), r));
    EXPECT_FALSE(has(Light::ActiveLights(), l));
}

TEST_F(RenderTest, HeadlessHasNoDeviceAndSkipsDrawing) {
    // A null device is a supported mode: the system still registers itself as the current one, but
    // frames pass without draw calls and without running the overlay builder.
    RenderSystem renderer(nullptr);
    EXPECT_FALSE(renderer.hasDevice());
    EXPECT_EQ(RenderSystem::Current(), &renderer);
    MakeCamera({0, 0, -5}, {}, false);
    GameObject* go = GameObject::Create("block");
    go->AddComponent<MeshFilter>()->mesh = Mesh::Block();
    go->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create("m")};
    bool built = false;
    Overlay::SetBuilder([&](UIDrawList&, int, int) { built = true; });
    Frames(2);
    EXPECT_FALSE(built) << "no device, no overlay work";
    EXPECT_EQ(renderer.lastFrame().drawCalls, 0);
    LogCapture cap;
    // The failure is reported twice over, by the return value and by an error in the log that
    // names the requested path.
    EXPECT_FALSE(renderer.CaptureScreenshot("/tmp/never.png"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Renderer: no screenshot without a graphics device: /tmp/never.png"));
}

// ---- Drawing on a real GL context (needs a display; skipped without one) -------------------------

namespace {

constexpr int kW = 96, kH = 160;

// Draws into a hidden window and reads pixels back. The window is costly and lives for the whole
// suite, while the RenderSystem and the scene are made anew for each test. The camera sits at z =
// -10 and looks along +Z at a block 2 units wide around the origin, so the visible face lies at z
// = -1, a value the tests use throughout.
class GlRenderTest : public RenderTest {
protected:
    static void SetUpTestSuite() { OpenWindow(false); }
    // Ownership leaves the unique_ptr for a static raw pointer that TearDownTestSuite deletes. If
    // creation fails the pointer is null and error_ keeps the reason, which SetUp prints when it
    // skips the test.
    static void OpenWindow(bool desktopGLOnly) {
        SdlPlatformOptions o;
        o.desktopGLOnly = desktopGLOnly;
        o.width = kW;
        o.height = kH;
        o.title = "render test";
        o.vsync = false;
        o.hidden = true;
        o.resizable = false;
        o.allowOffscreen = true; // Mesa draws without a display through SDL's offscreen driver
        platform_ = SdlPlatform::Create(o, &error_).release();
    }
    static void TearDownTestSuite() {
        delete platform_;
        platform_ = nullptr;
    }
    void SetUp() override {
        RenderTest::SetUp();
        if (!platform_) GTEST_SKIP() << "no GL context could be made (needs Mesa EGL, or a display such as Xvfb): " << error_;
        // Comes after the base SetUp, which has just set 720 by 1280. The camera's projection and
        // the pixels read back must refer to the window's real size.
        Screen::SetSize(kW, kH);
        renderer = std::make_unique<RenderSystem>(platform_->graphics());
        ASSERT_TRUE(renderer->hasDevice());

        camera = MakeCamera({0, 0, -10}, {}, false);
        camera->backgroundColor = kBackground;
        GameObject* sun = GameObject::Create("Sun");
        sun->AddComponent<Light>(); // shines along +Z, onto the faces the camera sees
        savedAmbient_ = RenderSettings::ambientLight;
        RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f);

        block = GameObject::Create("Block");
        block->AddComponent<MeshFilter>()->mesh = Mesh::Block(2.0f, 0.2f);
        blockRenderer = block->AddComponent<MeshRenderer>();
        // Both slots get red so that it does not matter whether a sampled pixel falls on a face or
        // on a bevel.
        blockRenderer->sharedMaterials = {Material::Create("Red", Color::red()), Material::Create("Edge", Color::red())};
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, and then there is no renderer and no scene
        // built on it.
        if (renderer) SceneManager::Reset(); // renderers and meshes go while the device is alive
        renderer.reset();
        RenderSettings::ambientLight = savedAmbient_;
        RenderTest::TearDown();
    }

    // Projects a world point with the same maths as picking and reads the pixel found there, with
    // rows counted from the bottom. It shows the last rendered frame, so a change to the scene
    // needs a Render call first.
    Color At(const Vector3& world) {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    }

    static constexpr Color kBackground{0.1f, 0.1f, 0.15f, 1};
    static inline SdlPlatform* platform_ = nullptr;
    static inline std::string error_;
    // Initialised here as well as in SetUp, so that a test skipped before SetUp saves the value
    // still restores the right one.
    Color savedAmbient_ = RenderSettings::ambientLight;
    std::unique_ptr<RenderSystem> renderer;
    Camera* camera = nullptr;
    GameObject* block = nullptr;
    MeshRenderer* blockRenderer = nullptr;
};

// Alpha is not compared.
void ExpectColor(const Color& got, const Color& want, float eps, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, eps) << what;
    EXPECT_NEAR(got.g, want.g, eps) << what;
    EXPECT_NEAR(got.b, want.b, eps) << what;
}

} // namespace

// Uses its own window, without the fixture, because the point is the order of SDL's start-up.
// Controller support must be off after creation and after one complete frame, come on with the
// second BeginFrame, and go off when the platform is destroyed. If it is already running in the
// process the order cannot be observed, so the test is skipped.
TEST(SdlWindowTest, ControllersAreStartedOnlyOnceTheFirstFrameIsUp) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "something in this process started controllers already";
    SdlPlatformOptions o;
    o.hidden = true;
    o.allowOffscreen = true;
    std::string error;
    std::unique_ptr<SdlPlatform> platform = SdlPlatform::Create(o, &error);
    if (!platform) GTEST_SKIP() << "no GL context could be made: " << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the first frame waits for no controller scan";
    ASSERT_TRUE(platform->BeginFrame());
    platform->EndFrame();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    ASSERT_TRUE(platform->BeginFrame());
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the second frame can take controller input";
    platform->EndFrame();
    platform.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "and the window's end stops them";
}

TEST_F(GlRenderTest, LitBlockLandsWhereTheCameraMathsSays) {
    renderer->Render();
    // Light and ambient colour change the exact shade, so lit pixels are held to broad limits.
    // Background pixels pass through no lighting and get a tight tolerance. The samples at 1.4 lie
    // just outside the block's half width of 1.
    const Color centre = At({0, 0, -1});
    EXPECT_GT(centre.r, 0.8f);
    EXPECT_LT(centre.g, 0.3f);
    EXPECT_LT(centre.b, 0.3f);
    EXPECT_GT(At({0.7f, 0.7f, -1}).r, 0.8f) << "inside the front face";
    ExpectColor(At({1.4f, 0, -1}), kBackground, 0.02f, "just right of the block");
    ExpectColor(At({0, -1.4f, -1}), kBackground, 0.02f, "just below the block");
    ExpectColor(renderer->ReadPixel(1, 1), kBackground, 0.02f, "corner");
    EXPECT_EQ(renderer->lastFrame().drawCalls, 1) << "small meshes are merged into one draw";

    block->transform()->position({0, 0, -20});
    renderer->Render();
    // The sampled point is behind the camera but on its axis, so it still projects to the middle
    // of the screen, where a block wrongly drawn from behind would show up.
    ExpectColor(At({0, 0, -21}), kBackground, 0.02f, "behind the camera: culled");
    EXPECT_EQ(renderer->lastFrame().drawCalls, 0);
}

TEST_F(GlRenderTest, MergedDrawsFollowMovesEditsAndMirroring) {
    renderer->Render();
    // The first Render has already drawn the block at the origin, so this catches merged geometry
    // that is kept from the previous frame. After the move the block spans x from 1.5 to 3.5 and
    // leaves the origin free.
    block->transform()->position({2.5f, 0, 0});
    renderer->Render();
    ExpectColor(At({0, 0, -1}), kBackground, 0.02f, "moved away");
    EXPECT_GT(At({2.5f, 0, -1}).r, 0.8f) << "drawn where it went";

    // The material object stays the same and just its colour changes, so noticing a replaced
    // pointer would not be enough.
    blockRenderer->sharedMaterials[0]->color = Color::green();
    renderer->Render();
    const Color edited = At({2.5f, 0, -1});
    EXPECT_GT(edited.g, 0.8f) << "a material edited in place shows";
    EXPECT_LT(edited.r, 0.3f);

    // A negative scale on one axis reverses the winding of the triangles. Unless the renderer
    // makes up for that, culling would remove the outside and leave the inside visible.
    block->transform()->localScale({-1, 1, 1});
    renderer->Render();
    EXPECT_GT(At({2.5f, 0, -1}).g, 0.8f) << "a mirrored block still shows its outside";

    // Past the merge size a mesh is drawn on its own, with the same result.
    auto big = Mesh::Block(2.0f, 0.2f);
    const size_t n = big->vertices.size();
    // The three arrays grow together so that a vertex keeps its normal and uv. No index refers to
    // the new entries, which leaves the picture as it was.
    for (size_t i = 0; i < 600; ++i) { // unused vertices only make it big
        big->vertices.push_back(Vector3::zero());
        big->normals.push_back(Vector3::up());
        big->uv.push_back(Vector2::zero());
    }
    ASSERT_GT(big->vertices.size(), n);
    block->GetComponent<MeshFilter>()->mesh = big;
    block->transform()->localScale({1, 1, 1});
    renderer->Render();
    EXPECT_GT(At({2.5f, 0, -1}).g, 0.8f);
    // The same two submeshes took one draw while the mesh was small enough to be merged.
    EXPECT_EQ(renderer->lastFrame().drawCalls, 2) << "one draw per submesh";
}

TEST_F(GlRenderTest, PropertyBlockAndAlphaChangeTheDrawnColour) {
    // Without lighting the drawn colour equals the material's, so the pixel can be compared
    // exactly. The local block below is a property block and hides the fixture's GameObject of
    // that name.
    blockRenderer->sharedMaterials[0]->shader = ShaderKind::Unlit;
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color(0, 0, 1, 1));
    blockRenderer->SetPropertyBlock(block);
    renderer->Render();
    ExpectColor(At({0, 0, -1}), Color(0, 0, 1), 0.02f, "replaced by the block");

    block.SetColor("_Color", Color(0, 0, 1, 0.5f));
    blockRenderer->SetPropertyBlock(block);
    renderer->Render();
    // Half of the new colour plus half of the background: red and green are 0.5 * 0.1 = 0.05, and
    // blue is 0.5 * 1 + 0.5 * 0.15 = 0.575.
    ExpectColor(At({0, 0, -1}), Color(0.05f, 0.05f, 0.575f), 0.03f, "half blended over the background");
}

TEST_F(GlRenderTest, OverlayDrawsTexturedClippedQuadsOnTop) {
    auto tex = Texture::Create("checker", 2, 2);
    // Without filtering a sample returns one texel unmixed, so four exact colours can be expected.
    tex->linearFilter = false;
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255,   // top row: red, green
                            0, 0, 255, 255, 255, 255, 255, 255}; // bottom row: blue, white
    std::copy(px, px + 16, tex->pixels.begin());
    Overlay::SetBuilder([&](UIDrawList& list, int w, int h) {
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        // Overlay coordinates are pixels with the origin at the bottom left, the same as in
        // ReadPixel. A null texture gives a plain quad whose uv values do not matter.
        const Vector2 plain[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        const Vector2 uv0[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        list.AddQuad(nullptr, plain, uv0, Color::green());
        // Over the block, whose centre is at (48, 80).
        const Vector2 picture[4] = {{40, 70}, {60, 70}, {60, 90}, {40, 90}};
        // The first row of pixels is at v = 0, so the upper corners get v = 0 and the picture
        // stands upright. Pixel (44, 86) has u = 4 / 20 = 0.2 and v = 1 - 16 / 20 = 0.2, which
        // lies in the first, red texel.
        const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        list.AddQuad(tex, picture, uv, Color::white());
        // The clip covers x from 70 to 80, while the quad runs from 62 to 90. Pixel 75 is
        // therefore blended and pixel 65, inside the quad but outside the clip, keeps the
        // background.
        list.PushClip(Rect(70, 10, 10, 40));
        const Vector2 wide[4] = {{62, 10}, {90, 10}, {90, 50}, {62, 50}};
        list.AddQuad(nullptr, wide, uv0, Color(1, 1, 0, 0.5f));
        list.PopClip();
    });
    renderer->Render();
    ExpectColor(renderer->ReadPixel(20, 20), Color::green(), 0.01f, "plain quad");
    ExpectColor(renderer->ReadPixel(5, 20), kBackground, 0.02f, "left of it");
    ExpectColor(renderer->ReadPixel(44, 86), Color::red(), 0.01f, "top left of the picture");
    ExpectColor(renderer->ReadPixel(56, 86), Color::green(), 0.01f, "top right");
    ExpectColor(renderer->ReadPixel(44, 74), Color::blue(), 0.01f, "bottom left");
    ExpectColor(renderer->ReadPixel(56, 74), Color::white(), 0.01f, "bottom right");
    ExpectColor(renderer->ReadPixel(75, 30), Color(0.55f, 0.55f, 0.075f), 0.02f, "blended inside the clip");
    ExpectColor(renderer->ReadPixel(65, 30), kBackground, 0.02f, "clipped away");

    // Edited pixels reach the screen once the version moves.
    tex->pixels[0] = 0;
    tex->pixels[1] = 255;
    tex->pixels[2] = 255;
    renderer->Render();
    ExpectColor(renderer->ReadPixel(44, 86), Color::red(), 0.01f, "same version: the old upload");
    ++tex->version;
    renderer->Render();
    ExpectColor(renderer->ReadPixel(44, 86), Color::cyan(), 0.01f, "new version: uploaded again");
}

// Coverage textures keep one byte a texel and draw as white with that alpha, tinted like any
// other; one that can be drawn again keeps no pixels once uploaded, and a new device gets them back.
TEST_F(GlRenderTest, CoverageTexturesDrawWhiteAndLetTheirPixelsGoOnceUploaded) {
    int draws = 0;
    // The callback is the texture's source and can be run again at will. It has already run once
    // when Drawn returns, as the four pixels checked below show, and draws counts the runs.
    auto tex = Texture::Drawn("coverage", 2, 2, TextureFormat::Alpha8, [&draws](Texture& t) {
        ++draws;
        t.pixels = {255, 0,     // top row: full, none
                    128, 255}; // bottom row: half, full
    });
    tex->linearFilter = false;
    ASSERT_EQ(tex->pixels.size(), 4u);
    // Created without a callback, so its pixels in memory are the sole source for a later upload
    // and have to be kept.
    auto kept = Texture::Create("kept", 1, 1, TextureFormat::Alpha8);
    kept->pixels = {255};
    Overlay::SetBuilder([&](UIDrawList& list, int, int) {
        const Vector2 picture[4] = {{40, 110}, {60, 110}, {60, 130}, {40, 130}}; // above the block
        const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        list.AddQuad(tex, picture, uv, Color::red());
        const Vector2 dot[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        list.AddQuad(kept, dot, uv, Color::green());
    });
    auto expectPicture = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectColor(renderer->ReadPixel(44, 126), Color::red(), 0.01f, "full coverage");
        ExpectColor(renderer->ReadPixel(56, 126), kBackground, 0.02f, "no coverage");
        // A coverage of 128 is 128 / 255 = 0.502, so red comes out near 0.1 + 0.9 * 0.502 = 0.55.
        ExpectColor(renderer->ReadPixel(44, 114), Color::Lerp(kBackground, Color::red(), 128 / 255.0f), 0.02f,
                    "half coverage");
        ExpectColor(renderer->ReadPixel(20, 20), Color::green(), 0.01f, "a coverage texture without a source");
    };
    renderer->Render();
    expectPicture("first device");
    EXPECT_TRUE(tex->pixels.empty()) << "the device holds them and they can be drawn again";
    EXPECT_EQ(kept->pixels.size(), 1u) << "nothing could draw them again";
    EXPECT_EQ(draws, 1);

    // The scene goes first, while the old device still exists, then the renderer. The camera went
    // with the scene and has to be made again; the overlay builder stays set and supplies the same
    // two quads to the new device.
    SceneManager::Reset();
    renderer.reset();
    renderer = std::make_unique<RenderSystem>(platform_->graphics());
    ASSERT_TRUE(renderer->hasDevice());
    camera = MakeCamera({0, 0, -10}, {}, false);
    camera->backgroundColor = kBackground;
    renderer->Render();
    expectPicture("a new device");
    EXPECT_EQ(draws, 2) << "drawn again for the new device";
    EXPECT_TRUE(tex->pixels.empty());
}

TEST_F(GlRenderTest, ScreenshotIsAnUprightPng) {
    // Marks the top four rows in green, so that a picture stored upside down would show up in its
    // first row.
    Overlay::SetBuilder([](UIDrawList& list, int, int h) {
        const Vector2 strip[4] = {{0, float(h - 4)}, {float(kW), float(h - 4)}, {float(kW), float(h)}, {0, float(h)}};
        const Vector2 uv0[4] = {};
        list.AddQuad(nullptr, strip, uv0, Color::green());
    });
    const std::string path = testing::TempDir() + "grainfall_render_test.png";
    // Removes a leftover from an earlier run, which could otherwise pass for this run's output.
    std::remove(path.c_str());
    ASSERT_TRUE(renderer->CaptureScreenshot(path));
    std::ifstream in(path, std::ios::binary);
    // The signature takes 8 bytes and the first chunk's length and type another 8, so width starts
    // at byte 16 and height at byte 20. That makes 24 bytes enough.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(head.substr(1, 3), "PNG");
    auto be32 = [&](int at) {
        return int(uint32_t(uint8_t(head[at])) << 24 | uint32_t(uint8_t(head[at + 1])) << 16 |
                   uint32_t(uint8_t(head[at + 2])) << 8 | uint32_t(uint8_t(head[at + 3])));
    };
    EXPECT_EQ(be32(16), kW);
    EXPECT_EQ(be32(20), kH);

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // ReadPixels returns rows from the top down, unlike ReadPixel, whose y counts from the bottom.
    // The last row's green byte is at 159 * 96 * 4 + 1 = 61057.
    ASSERT_TRUE(renderer->ReadPixels(rgba, w, h));
    ASSERT_EQ(rgba.size(), size_t(kW) * kH * 4);
    EXPECT_EQ(rgba[1], 255) << "the first row is the top of the screen (the green strip)";
    EXPECT_EQ(rgba[0], 0);
    EXPECT_NE(rgba[(size_t(kH) - 1) * kW * 4 + 1], 255) << "the last row is the bottom";
    std::remove(path.c_str());
}

// The desktop GL 3.3 core path, taken where GL ES is missing: same shader source, other dialect.
class GlDesktopRenderTest : public GlRenderTest {
protected:
    // Hides the base version, so this suite opens its own window with desktop GL requested. The
    // static pointer is shared between the suites, which works because one suite is torn down
    // before the next is set up.
    static void SetUpTestSuite() { OpenWindow(true); }
};

TEST_F(GlDesktopRenderTest, CoreProfileDrawsTheSameScene) {
    auto tex = Texture::Create("dot", 1, 1);
    tex->pixels = {0, 255, 0, 255};
    auto coverage = Texture::Create("coverage", 2, 1, TextureFormat::Alpha8);
    coverage->pixels = {255, 0};
    coverage->linearFilter = false;
    Overlay::SetBuilder([&](UIDrawList& list, int, int) {
        const Vector2 quad[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        list.AddQuad(tex, quad, uv, Color::white());
        // The strip is 40 pixels wide and shows two texels, so the first covers x from 10 to 30
        // and the second 30 to 50. The samples at 20 and 40 sit in the middle of each.
        const Vector2 strip[4] = {{10, 120}, {50, 120}, {50, 140}, {10, 140}};
        list.AddQuad(coverage, strip, uv, Color::blue());
    });
    renderer->Render();
    // Proves that the desktop path was taken; otherwise the test would pass by repeating the GL ES
    // one.
    EXPECT_EQ(renderer->deviceName().find("OpenGL ES"), std::string::npos) << renderer->deviceName();
    const Color centre = At({0, 0, -1});
    EXPECT_GT(centre.r, 0.8f);
    EXPECT_LT(centre.g, 0.3f);
    ExpectColor(At({1.4f, 0, -1}), kBackground, 0.02f, "beside the block");
    ExpectColor(renderer->ReadPixel(20, 20), Color::green(), 0.01f, "textured overlay quad");
    ExpectColor(renderer->ReadPixel(20, 130), Color::blue(), 0.01f, "coverage drawn white, tinted");
    ExpectColor(renderer->ReadPixel(40, 130), kBackground, 0.02f, "no coverage");
}

// A game controller's buttons arrive as keys; one pulled out mid-press lets go of what it held.
TEST_F(GlRenderTest, ControllerButtonsBecomeKeys) {
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    // The platform goes first and takes the queued SDL events, then Input starts its own frame. A
    // pushed press is expected to be visible after a single call.
    auto frame = [&] {
        EXPECT_TRUE(platform_->BeginFrame());
        Input::BeginFrame(0.016f);
    };
    auto button = [&](Uint8 which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = which;
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    };
    // Collects and discards what SDL has queued so far, such as events from opening the window, so
    // that just the pushed ones count.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const struct {
        Uint8 button;
        std::optional<KeyCode> key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::UpArrow},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::DownArrow},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::LeftArrow}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::RightArrow},
        {SDL_CONTROLLER_BUTTON_A, KeyCode::Return},          {SDL_CONTROLLER_BUTTON_B, KeyCode::Escape},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KeyCode::LeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KeyCode::RightShoulder},
        {SDL_CONTROLLER_BUTTON_X, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        EXPECT_EQ(ControllerButtonKey(c.button), c.key);
        // A button without a key has no press to follow, so the mapping check above is enough for
        // it.
        if (!c.key) continue;
        // Press and release go into separate frames because GetKeyDown and GetKeyUp are each
        // checked in the frame of the change.
        button(c.button, true);
        frame();
        EXPECT_TRUE(Input::GetKeyDown(*c.key));
        button(c.button, false);
        frame();
        EXPECT_TRUE(Input::GetKeyUp(*c.key));
    }
    button(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    ASSERT_TRUE(Input::GetKey(KeyCode::Return));
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // This id differs from the one in the pushed presses, which is zero, so letting go of held
    // keys must not depend on the two matching.
    removed.cdevice.which = 12345;
    push(removed);
    frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
}

// What the window's events turn into: input in bottom-left pixels, pauses, sizes and quitting.
TEST_F(GlRenderTest, WindowEventsBecomeEngineInput) {
    SDL_Window* window = platform_->window();
    const Uint32 id = SDL_GetWindowID(window);
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    auto frame = [&] {
        EXPECT_TRUE(platform_->BeginFrame());
        Input::BeginFrame(0.016f);
    };
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 10;
    e.motion.y = 20;
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_AC_BACK;
    push(e);
    e.key.keysym.sym = SDLK_t;
    push(e);
    frame();
    // SDL's row 20 from the top becomes 160 - 1 - 20 = 139 from the bottom. The extra 1 is there
    // because the mouse position names a whole pixel row.
    EXPECT_EQ(Input::mousePosition(), Vector2(10, kH - 1 - 20)) << "window rows run down, screen rows up";
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape)) << "the phone's back key";
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::T));

    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    push(e);
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    const Finger* touch = nullptr;
    for (const Finger& f : Input::fingers())
        if (f.index == 7) touch = &f;
    ASSERT_NE(touch, nullptr);
    // Finger positions are fractions of the window, measured from the top: 0.25 * 160 = 40 down is
    // 120 up, and x is 24. No row is subtracted here, in contrast to the mouse.
    EXPECT_EQ(touch->screenPosition, Vector2(kW * 0.25f, kH * 0.75f));

    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    frame();
    EXPECT_TRUE(app->paused());
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    push(e);
    frame();
    EXPECT_FALSE(app->paused());
    e = {};
    // Phones report a move to the background through application events, which carry no window id.
    // They must pause and resume the app just as minimising and restoring do.
    e.type = SDL_APP_WILLENTERBACKGROUND;
    push(e);
    frame();
    EXPECT_TRUE(app->paused());
    e.type = SDL_APP_DIDENTERFOREGROUND;
    push(e);
    frame();
    EXPECT_FALSE(app->paused());

    SDL_SetWindowSize(window, kW + 20, kH + 40);
    frame();
    EXPECT_EQ(Screen::width(), kW + 20);
    EXPECT_EQ(Screen::height(), kH + 40);
    // The window is shared with the other tests of the suite, so its size is put back.
    SDL_SetWindowSize(window, kW, kH);
    frame();
    EXPECT_EQ(Screen::width(), kW);

    EXPECT_GT(platform_->FrameSeconds(), 0.0);
    const int64_t ms = Time::MonotonicMilliseconds();
    SDL_Delay(5);
    // Asks for 4 and not 5 because both readings are cut to whole milliseconds.
    EXPECT_GE(Time::MonotonicMilliseconds() - ms, 4) << "real milliseconds, not the stepped clock";

    e = {};
    e.type = SDL_QUIT;
    push(e);
    // Calls BeginFrame directly, since the frame helper expects true, and false is how the
    // platform asks the main loop to end.
    EXPECT_FALSE(platform_->BeginFrame());
}

// A still picture is drawn once: the same frame again sends nothing, and any change to what the
// picture is made of (a move, a material, the overlay, the window's lost pixels) draws it again.
TEST_F(GlRenderTest, UnchangedFramesAreSkippedUntilSomethingInThePictureChanges) {
    // The builder reads this through a reference when it runs, so a change to the number alters
    // the overlay without a new builder being set.
    std::vector<float> overlayX{10};
    Overlay::SetBuilder([&overlayX](UIDrawList& list, int, int) {
        const float x = overlayX[0];
        const Vector2 corners[4] = {{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}};
        const Vector2 uvs[4] = {};
        list.AddQuad(nullptr, corners, uvs, Color::white());
    });
    // Render(true) allows the renderer to skip a frame equal to the last one, and a skip is
    // reported through the app's flag. The flag is cleared first so that the answer belongs to
    // this call.
    auto drawn = [&] {
        Application::FrameUnchangedReset();
        renderer->Render(true);
        return !app->frameUnchanged();
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a move", [&] { block->transform()->position({1, 0, 0}); }},
        {"a material's colour", [&] { blockRenderer->sharedMaterials[0]->color = Color::green(); }},
        {"the camera's background", [&] { camera->backgroundColor = Color::black(); }},
        {"the overlay", [&] { overlayX[0] = 40; }},
        {"lost pixels", [&] { renderer->Invalidate(); }},
    };
    EXPECT_TRUE(drawn()) << "the first frame";
    EXPECT_FALSE(drawn()) << "the same frame again";
    EXPECT_EQ(renderer->lastFrame().drawCalls, 0);
    for (const auto& c : changes) {
        c.apply();
        EXPECT_TRUE(drawn()) << c.change;
        // Checks that a change costs one frame and not more; a change that was never recorded as
        // drawn would keep the picture redrawing.
        EXPECT_FALSE(drawn()) << "still after " << c.change;
    }
    renderer->Render();
    EXPECT_GT(renderer->lastFrame().drawCalls, 0) << "a plain Render always draws";
    EXPECT_GT(At({1, 0, -1}).g, 0.8f);
}

// The shader programs wait for the first frame that draws something: a plain background goes out
// without them, and what comes after still draws right.
TEST_F(GlRenderTest, APlainFirstFrameShowsTheBackgroundAndLaterFramesDrawTheScene) {
    // With the block hidden and no overlay there is nothing to draw. The pixel sampled is the
    // middle one, where the block would otherwise be.
    block->SetActive(false);
    renderer->Render();
    ExpectColor(renderer->ReadPixel(kW / 2, kH / 2), kBackground, 0.02f, "plain first frame");
    EXPECT_EQ(renderer->lastFrame().drawCalls, 0);

    block->SetActive(true);
    Overlay::SetBuilder([](UIDrawList& list, int, int) {
        const Vector2 corners[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        const Vector2 uvs[4] = {};
        list.AddQuad(nullptr, corners, uvs, Color::green());
    });
    // The first real draw of a mesh and of the overlay falls into the same frame, so whatever the
    // plain frame put off has to be ready for both here.
    renderer->Render();
    EXPECT_GT(At({0, 0, -1}).r, 0.8f) << "the block";
    ExpectColor(renderer->ReadPixel(20, 20), Color::green(), 0.01f, "the overlay");
}
