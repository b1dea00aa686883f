// The particle system: emission by burst and rate, lifetime, gravity, colours, simulation space and
// the camera-facing quads it hands the renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/UIDrawList.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class ParticleTest : public EngineTest {
protected:
    ParticleSystem* Make() { return GameObject::Create("Particles")->AddComponent<ParticleSystem>(); }
    Camera* MakeCamera() {
        GameObject* go = GameObject::Create("Main Camera");
        go->tag = "MainCamera";
        go->transform()->position(Vector3(0, 0, -10));
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 5;
        return cam;
    }
};

TEST_F(ParticleTest, BurstsAndRateEmitAndParticlesDieAtTheirLifetime) {
    ParticleSystem* p = Make();
    p->duration = 1;
    p->bursts = {{0.5f, 4}, {0, 10}};
    p->rateOverTime = 20;
    p->startLifetime = 0.35f;
    p->Play();
    EXPECT_EQ(p->particleCount(), 10) << "the burst at the start shows at once";
    Frames(1); // 0.1 s: two from the rate
    EXPECT_EQ(p->particleCount(), 12);
    Frames(4); // 0.5 s: the first burst is gone, the second came; of the rate's, the last three steps' live
    EXPECT_EQ(p->particleCount(), 4 + 6);
    Frames(6); // past the duration: no more emission, the last die out
    EXPECT_FALSE(p->isPlaying());
    Frames(4);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->IsAlive());

    p->maxParticles = 3;
    p->Emit(10);
    EXPECT_EQ(p->particleCount(), 3) << "never more than maxParticles";
}

TEST_F(ParticleTest, ALoopingSystemKeepsEmittingAndStopCanClear) {
    ParticleSystem* p = Make();
    p->loop = true;
    p->duration = 0.3f;
    p->bursts = {{0.05f, 2}};
    p->startLifetime = 10;
    p->Play();
    Frames(10); // a second: the burst of every 0.3 s loop
    EXPECT_GE(p->particleCount(), 6);
    EXPECT_TRUE(p->isPlaying());
    p->Stop(true);
    EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(ParticleTest, GravityColoursAndSpaceShapeWhatIsDrawn) {
    Camera* cam = MakeCamera();
    ParticleSystem* p = Make();
    p->transform()->position(Vector3(1, 0, 0));
    p->startSpeed = 0.0f;
    p->startLifetime = 10;
    p->startSize = 1.0f;
    p->gravityModifier = 1;
    p->startColor.SetRandomBetween(Color(1, 0, 0), Color(0, 0, 1));
    p->colorOverLifetime = true;
    p->colorGradient.keys = {{0, Color::white()}, {1, Color(1, 1, 1, 0)}};
    p->simulationSpace = ParticleSystem::SimulationSpace::World;
    p->blendMode = ParticleSystem::BlendMode::Additive;
    p->Emit(50);
    p->transform()->position(Vector3(-1, 0, 0)); // world-space particles stay where they were born
    for (int i = 0; i < 100; ++i) p->Simulate(0.01f);

    UIDrawList list;
    ParticleSystem::BuildDrawList(list, *cam, 720, 1280);
    ASSERT_EQ(list.vertices.size(), 200u) << "one camera-facing quad each";
    ASSERT_FALSE(list.commands.empty());
    EXPECT_TRUE(list.commands.front().additive);
    const float pixelsPerUnit = 1280.0f / 10;
    for (size_t q = 0; q < list.vertices.size(); q += 4) {
        Vector2 centre;
        for (int i = 0; i < 4; ++i) centre = centre + list.vertices[q + i].position * 0.25f;
        EXPECT_NEAR(centre.x, 360 + 1 * pixelsPerUnit, 0.5f) << "born at x = 1 and left there";
        // One second of falling from rest: 9.81 / 2 units down (to the step's accuracy).
        EXPECT_NEAR(centre.y, 640 - 4.905f * pixelsPerUnit, 8.0f);
        const float side = (list.vertices[q + 1].position - list.vertices[q].position).magnitude();
        EXPECT_NEAR(side, pixelsPerUnit, 1.0f) << "a unit-sized particle is a unit wide on screen";
        const Color c = list.vertices[q].color;
        EXPECT_NEAR(c.g, 0, 1e-5f);
        EXPECT_NEAR(c.r + c.b, 1, 1e-4f) << "between red and blue";
        EXPECT_NEAR(c.a, 0.9f, 1e-3f) << "a tenth of the way to transparent";
    }

    // In local space they move with the emitter.
    ParticleSystem* local = Make();
    local->startSpeed = 0.0f;
    local->startLifetime = 10;
    local->Emit(1);
    local->transform()->position(Vector3(2, 0, 0));
    list.Clear();
    local->AppendQuads(list, *cam, 720, 1280);
    ASSERT_EQ(list.vertices.size(), 4u);
    EXPECT_NEAR((list.vertices[0].position.x + list.vertices[2].position.x) / 2, 360 + 2 * pixelsPerUnit, 0.5f);
    EXPECT_FALSE(list.commands.back().additive);
}

} // namespace
