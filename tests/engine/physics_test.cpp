/*
 * Checks ray casts, sphere casts, box overlaps, rigid body motion and layer names against values
 * worked out by hand or, for the sphere sweep, by a separate numeric search. Objects built by the
 * fixture's helpers join one static physics world that the queries read. Several tests run a table
 * of cases in a loop and call SceneManager::Reset between them, so that a box or body from one
 * case cannot affect the next. Motion advances either by Frames, five fixed steps of 0.02 s to a
 * frame, or by a single Physics::Simulate step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Gives a box a number, so that tests can name the boxes they expect to find without keeping
// pointers to them.
class CellId : public Component {
public:
    int id = 0;
};

class PhysicsTest : public EngineTest {
public:
    // Gravity and layer names are static and do not belong to the scene, so a test that changes
    // them, as the falling and layer tests do, would otherwise alter the results of those run
    // after it.
    void TearDown() override {
        Physics::gravity({0, -9.81f, 0});
        Layers::ResetToBuiltIns();
        EngineTest::TearDown();
    }

    // The position is local: with a parent it is taken in the parent's space, without one it is
    // the world position. The collider keeps its default size, a unit cube, so a box at z = 5 has
    // its near face at 4.5; the expected distances below build on that.
    BoxCollider* Box(const Vector3& position, int id = 0, int layer = 0, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create("box" + std::to_string(id), parent);
        go->layer = layer;
        go->transform()->localPosition(position);
        go->AddComponent<CellId>()->id = id;
        return go->AddComponent<BoxCollider>();
    }
    // The body gets no collider; a test that needs one adds it to the same object.
    Rigidbody* Body(const Vector3& position) {
        GameObject* go = GameObject::Create("body");
        go->transform()->position(position);
        return go->AddComponent<Rigidbody>();
    }
    // Works only for a hit on an object made by Box, since it reads the CellId on the collider's
    // own object without a null check.
    static int IdOf(const RaycastHit& hit) { return hit.collider->gameObject()->GetComponent<CellId>()->id; }
};

void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = 1e-4f) {
    EXPECT_TRUE(Vector3::Approximately(actual, expected, eps)) << "got " << actual << ", want " << expected;
}

} // namespace

TEST_F(PhysicsTest, RayHitsNearestBoxAndReportsContact) {
    Box({0, 0, 10}, 2); // the far one enabled first: nearest must not depend on order
    BoxCollider* nearBox = Box({0, 0, 5}, 1);

    RaycastHit hit;
    // The direction has length 3 on purpose of the check: the reported distance must be in world
    // units, 5 - 0.5 = 4.5, and not 1.5 multiples of the direction.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 3}, hit));
    EXPECT_EQ(IdOf(hit), 1);
    EXPECT_EQ(hit.collider, nearBox);
    EXPECT_EQ(hit.transform, nearBox->transform());
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    ExpectNear(hit.point, {0, 0, 4.5f});
    ExpectNear(hit.normal, {0, 0, -1});

    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.4f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}));

    // A ray starting inside a box passes out of it and finds the next one.
    ASSERT_TRUE(Physics::Raycast({0, 0, 5}, {0, 0, 1}, hit));
    // The start is the centre of box 1, which is passed over. The near face of box 2 is at z =
    // 9.5, so the distance from the start is 9.5 - 5 = 4.5.
    EXPECT_EQ(IdOf(hit), 2);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);

    const std::vector<RaycastHit> all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(all.size(), 2u);
    // Sorted by distance, although the far box was created first. The reach of 7 below falls
    // between the two faces at 4.5 and 9.5 and so keeps just one.
    EXPECT_EQ(IdOf(all[0]), 1);
    EXPECT_EQ(IdOf(all[1]), 2);
    EXPECT_NEAR(all[1].distance, 9.5f, 1e-5f);
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 7).size(), 1u);
}

TEST_F(PhysicsTest, HitReportsTheBodyTheColliderBelongsTo) {
    GameObject* piece = GameObject::Create("piece");
    auto* body = piece->AddComponent<Rigidbody>();
    body->isKinematic = true;
    BoxCollider* block = Box({0, 0, 5}, 7, 0, piece->transform());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, block);
    // The block has no Rigidbody of its own, so the body is found on its parent. With a body
    // present hit.transform is the body's transform; without one, as in the test before, it is the
    // collider's.
    EXPECT_EQ(hit.rigidbody, body);
    EXPECT_EQ(hit.transform, piece->transform());
}

TEST_F(PhysicsTest, FilteredOrSwitchedOffCollidersAreNotHit) {
    struct Case {
        const char* name;
        // Runs after the box has been created and enabled, so a case tests a change to a collider
        // the world already knows, not only the state it was added with.
        std::function<void(BoxCollider*)> prepare;
        int layerMask;
        bool hitTriggers;
        bool expectHit;
    };
    const Case cases[] = {
        {"plain", [](BoxCollider*) {}, LayerMask::Everything, true, true},
        {"layer in mask", [](BoxCollider* c) { c->gameObject()->layer = 8; }, LayerMask::GetMask({8, 9}), true, true},
        {"layer outside mask", [](BoxCollider* c) { c->gameObject()->layer = 8; }, LayerMask::GetMask({9}), true, false},
        {"default layer outside mask", [](BoxCollider*) {}, LayerMask::GetMask({8}), true, false},
        {"trigger, triggers wanted", [](BoxCollider* c) { c->isTrigger = true; }, LayerMask::Everything, true, true},
        {"trigger, triggers skipped", [](BoxCollider* c) { c->isTrigger = true; }, LayerMask::Everything, false, false},
        {"solid, triggers skipped", [](BoxCollider*) {}, LayerMask::Everything, false, true},
        {"inactive object", [](BoxCollider* c) { c->gameObject()->SetActive(false); }, LayerMask::Everything, true, false},
        {"inactive parent",
         [](BoxCollider* c) {
             GameObject* parent = GameObject::Create("parent");
             c->transform()->SetParent(parent->transform());
             parent->SetActive(false);
         },
         LayerMask::Everything, true, false},
        {"disabled collider", [](BoxCollider* c) { c->enabled(false); }, LayerMask::Everything, true, false},
        {"disabled then enabled",
         [](BoxCollider* c) {
             c->enabled(false);
             c->enabled(true);
         },
         LayerMask::Everything, true, true},
        {"removed at once", [](BoxCollider* c) { DestroyImmediate(c->gameObject()); }, LayerMask::Everything, true, false},
    };
    // Sends the same filter through three queries, which must agree on whether the box counts. The
    // overlap query sits well inside the box, so geometry cannot decide the outcome; only the
    // filter can.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxCollider* box = Box({0, 0, 5});
        c.prepare(box);
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, Mathf::Infinity, c.layerMask, c.hitTriggers), c.expectHit);
        EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, Mathf::Infinity, c.layerMask, c.hitTriggers).size(),
                  c.expectHit ? 1u : 0u);
        Collider* found[2];
        EXPECT_EQ(Physics::OverlapBoxNonAlloc({0, 0, 5}, {0.1f, 0.1f, 0.1f}, found, Quaternion::identity(),
                                              c.layerMask, c.hitTriggers),
                  c.expectHit ? 1 : 0);
        SceneManager::Reset();
        // Also proves that disabled, inactive and already removed colliders are not left
        // registered or counted twice when the scene goes.
        EXPECT_EQ(Physics::colliderCount(), 0);
    }
}

TEST_F(PhysicsTest, ColliderOnBadLayerIsNeverFound) {
    LogCapture cap;
    GameObject* go = GameObject::Create("odd");
    // A mask has one bit for each layer from 0 to 31, so no mask can select layer 40. The collider
    // is accepted with a warning, but even the default query passes it by.
    go->layer = 40;
    go->transform()->position({0, 0, 5});
    go->AddComponent<BoxCollider>();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Collider: layer 40 is outside 0..31; no query will find it"));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

TEST_F(PhysicsTest, RemovedObjectLeavesTheWorldAtEndOfFrame) {
    BoxCollider* box = Box({0, 0, 5});
    Destroy(box->gameObject());
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    Frames(1);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(Physics::colliderCount(), 0);
}

TEST_F(PhysicsTest, RotatedAndScaledBoxesAreHitWhereTheyAre) {
    // Half the diagonal of a unit square, about 0.707. It serves twice: as the reach of a cube's
    // edge after a 45 degree turn, and as the two components of the unit normal on its slanted
    // face.
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::function<void(PhysicsTest&)> build;
        Vector3 origin;
        // For the diamond the front edge is at 5 - h, about 4.293. A ray 0.2 to the side meets the
        // 45 degree face 0.2 further on, at about 4.493. The case turned by its parent mirrors
        // this at x = -0.2, with the normal's x flipped.
        float distance; // negative: no hit
        Vector3 normal;
    };
    const Case cases[] = {
        {"scaled wide", [](PhysicsTest& t) { t.Box({0, 0, 5})->transform()->localScale({4, 1, 1}); }, {1.5f, 0, 0},
         4.5f, {0, 0, -1}},
        {"unscaled misses there", [](PhysicsTest& t) { t.Box({0, 0, 5}); }, {1.5f, 0, 0}, -1, {}},
        {"size and center",
         [](PhysicsTest& t) {
             BoxCollider* c = t.Box({0, 0, 5});
             // Half the depth is now 1, so the near face moves from 4.5 to 4. The center shifts
             // the box sideways to x from 1 to 2, which brings it under the ray at 1.5.
             c->size = {1, 1, 2};
             c->center = {1.5f, 0, 0};
         },
         {1.5f, 0, 0}, 4.0f, {0, 0, -1}},
        {"scaled by parent",
         [](PhysicsTest& t) {
             GameObject* parent = GameObject::Create("parent");
             // The scale acts on both offset and size: the local z of 2.5 becomes 5 and the half
             // extent becomes 1. The near face is at 4, and a ray at x = 0.9 hits what an unscaled
             // box would let pass.
             parent->transform()->localScale({2, 2, 2});
             t.Box({0, 0, 2.5f}, 0, 0, parent->transform());
         },
         {0.9f, 0, 0}, 4.0f, {0, 0, -1}},
        {"long box turned across the ray",
         [](PhysicsTest& t) {
             BoxCollider* c = t.Box({0, 0, 5});
             // The long side lies along the ray until the turn puts it across. The box then spans
             // x from -2 to 2 but is only 1 deep, hence a hit at x = 1.5 with distance 4.5.
             c->size = {1, 1, 4};
             c->transform()->rotation(Quaternion::Euler(0, 90, 0));
         },
         {1.5f, 0, 0}, 4.5f, {0, 0, -1}},
        {"diamond face",
         [](PhysicsTest& t) { t.Box({0, 0, 5})->transform()->rotation(Quaternion::Euler(0, 45, 0)); }, {0.2f, 0, 0},
         5 - h + 0.2f, {h, 0, -h}},
        {"turned by parent",
         [](PhysicsTest& t) {
             GameObject* parent = GameObject::Create("parent");
             parent->transform()->rotation(Quaternion::Euler(0, 45, 0));
             parent->transform()->position({0, 0, 5});
             t.Box({0, 0, 0}, 0, 0, parent->transform());
         },
         {-0.2f, 0, 0}, 5 - h + 0.2f, {-h, 0, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        RaycastHit hit;
        const bool hitSomething = Physics::Raycast(c.origin, {0, 0, 1}, hit);
        EXPECT_EQ(hitSomething, c.distance >= 0);
        // The hit is compared only when one was both found and expected; a mismatch has already
        // been reported, and the contact would add only noise.
        if (hitSomething && c.distance >= 0) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
            ExpectNear(hit.point, c.origin + Vector3(0, 0, c.distance));
            ExpectNear(hit.normal, c.normal);
        }
        SceneManager::Reset();
    }
}

TEST_F(PhysicsTest, SphereCastTouchesWhatTheThinRayMisses) {
    Box({0, 0, 5}, 1);
    // How far short of the face plane the sphere's centre is when it touches the corner. The
    // centre passes 0.3 to the side in x and in y, so 0.09 + 0.09 = 0.18 of the squared radius
    // 0.25 is used up, and sqrt(0.07), about 0.265, is left along z.
    const float cornerDz = std::sqrt(0.25f - 0.18f);
    struct Case {
        const char* name;
        Vector3 origin;
        float radius;
        // For the edge the centre passes 0.3 to the side, leaving sqrt(0.25 - 0.09) = 0.4 along z,
        // so it stops at 4.5 - 0.4 = 4.1. Past the corner's reach the offset squared is 0.16 +
        // 0.16 = 0.32, more than 0.25, so there is no touch. A sphere that starts in contact, 0.3
        // from the face with radius 0.5, reports nothing, like a ray starting inside a box.
        float distance; // negative: no hit
        Vector3 point;
        Vector3 normal;
    };
    const Case cases[] = {
        {"face", {0.3f, 0, 0}, 0.5f, 4.0f, {0.3f, 0, 4.5f}, {0, 0, -1}},
        {"edge", {0.8f, 0, 0}, 0.5f, 4.1f, {0.5f, 0, 4.5f}, {0.6f, 0, -0.8f}},
        {"corner", {0.8f, 0.8f, 0}, 0.5f, 4.5f - cornerDz, {0.5f, 0.5f, 4.5f}, Vector3(0.3f, 0.3f, -cornerDz) / 0.5f},
        {"passes beside", {1.1f, 0, 0}, 0.5f, -1, {}, {}},
        {"past the corner's reach", {0.9f, 0.9f, 0}, 0.5f, -1, {}, {}},
        {"already touching at the start", {0, 0, 4.2f}, 0.5f, -1, {}, {}},
        {"zero radius is a ray", {0.3f, 0, 0}, 0.0f, 4.5f, {0.3f, 0, 4.5f}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        const bool touched = Physics::SphereCast(c.origin, c.radius, {0, 0, 1}, hit);
        EXPECT_EQ(touched, c.distance >= 0);
        if (!touched || c.distance < 0) continue;
        EXPECT_EQ(IdOf(hit), 1);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        ExpectNear(hit.point, c.point);
        ExpectNear(hit.normal, c.normal);
    }
    // The same line without thickness misses. The casts below would touch at 4.1, so a reach of 4
    // stops just short, and a mask of layer 3 leaves out the box on layer 0.
    EXPECT_FALSE(Physics::Raycast({0.8f, 0, 0}, {0, 0, 1}));
    RaycastHit hit;
    EXPECT_FALSE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, hit, 4.0f));
    EXPECT_FALSE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, hit, Mathf::Infinity, LayerMask::GetMask({3})));
}

// The first touch of a sphere moving along a line is where the (convex) distance to the box first
// drops to the radius; find it by search and compare with the closed-form sweep.
TEST_F(PhysicsTest, SphereSweepMatchesSearchOnTurnedBoxes) {
    // The seed is fixed so that a failing case number points to the same box and sweep on the next
    // run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1, 1);
    // Distance from a point to the box, 0 inside it: in the box's own axes, take what sticks out
    // past the half extents on each axis, then the length of that. With half extents 0.5, the
    // local point (0.8, 0, 0.9) sticks out by (0.3, 0, 0.4) and is 0.5 away.
    auto distanceTo = [](const OrientedBox& b, const Vector3& p) {
        const Vector3 l = b.ToLocal(p);
        const Vector3 e = b.halfExtents;
        const Vector3 out = {Mathf::Max(std::fabs(l.x) - e.x, 0.0f), Mathf::Max(std::fabs(l.y) - e.y, 0.0f),
                             Mathf::Max(std::fabs(l.z) - e.z, 0.0f)};
        return out.magnitude();
    };
    int hits = 0;
    int roundHits = 0;
    for (int i = 0; i < 400; ++i) {
        const OrientedBox box = OrientedBox::From({u(rng), u(rng), u(rng)},
                                                  Quaternion::Euler(180 * u(rng), 180 * u(rng), 180 * u(rng)),
                                                  {0.2f + 0.5f * (u(rng) + 1), 0.2f + 0.5f * (u(rng) + 1), 0.5f});
        const Vector3 origin = Vector3(u(rng), u(rng), u(rng)).normalized() * 4.0f;
        // Aims at a random point in a cube around the world origin, where the boxes are, so that a
        // good share of the sweeps can touch; the counts at the end demand it.
        const Vector3 dir = (Vector3(u(rng), u(rng), u(rng)) * 1.2f - origin).normalized();
        const float r = 0.05f + 0.5f * (u(rng) + 1);
        auto f = [&](float t) { return distanceTo(box, origin + dir * t); };
        // The bisection further down needs a start that is apart, and the sweep reports no hit
        // when it begins in contact, so a touching start would make the comparison meaningless.
        ASSERT_GT(f(0), r) << "case " << i << " starts touching";
        // Closest approach by ternary search.
        float lo = 0, hi = 10;
        // Each round drops a third of the range, so 100 rounds shrink it to the limit of float. If
        // both probes give the same distance, as when both are inside the box at 0, lo moves up to
        // m1, and a minimum still lies in the range that is left.
        for (int k = 0; k < 100; ++k) {
            const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (f(m1) < f(m2))
                hi = m2;
            else
                lo = m1;
        }
        const float closest = f(lo);
        if (std::fabs(closest - r) <= 1e-3f) continue; // grazing: either answer is fine
        ShapeHit hit;
        const bool got = SphereSweepBox(origin, r, dir, Mathf::Infinity, box, hit);
        ASSERT_EQ(got, closest < r) << "case " << i;
        if (!got) continue;
        ++hits;
        // First touch by bisection between the start (apart) and the closest approach (touching).
        float a = 0, b = lo;
        // Keeps f(a) > r and f(b) <= r throughout, so the first touch stays between the two. At
        // the end a is the last distance known to be apart.
        for (int k = 0; k < 60; ++k) {
            const float mid = (a + b) / 2;
            if (f(mid) > r)
                a = mid;
            else
                b = mid;
        }
        EXPECT_NEAR(hit.distance, a, 1e-3f) << "case " << i;
        // These checks do not rely on the search: the contact point must lie on the box, and
        // exactly one radius from the sphere's centre at the reported distance.
        EXPECT_NEAR(distanceTo(box, hit.point), 0, 1e-3f) << "case " << i;
        EXPECT_NEAR(Vector3::Distance(hit.point, origin + dir * hit.distance), r, 1e-3f) << "case " << i;
        EXPECT_NEAR(hit.normal.magnitude(), 1, 1e-3f) << "case " << i;
        // In the box's axes a face normal has one component of size 1. When none comes near that,
        // the touch was on an edge or a corner, the rounded part of the sweep.
        const Vector3 n = box.ToLocalDirection(hit.normal);
        if (std::fabs(n.x) < 0.999f && std::fabs(n.y) < 0.999f && std::fabs(n.z) < 0.999f) ++roundHits;
    }
    // Without these two counts the loop could pass with hardly a hit, or with flat faces only, and
    // leave the harder cases untested.
    EXPECT_GT(hits, 100);
    EXPECT_GT(roundHits, 20) << "too few touches on the edges and corners";
}

TEST_F(PhysicsTest, OverlapBoxOnAGridOfTouchingCells) {
    // Ids run along the rows from the bottom: 0 to 2 at y = 0, on layer 8, then 3 to 5 and 6 to 8
    // on the default layer. Cell 4 is the centre, at (1, 1).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) Box({float(x), float(y), 0}, y * 3 + x, y == 0 ? 8 : 0);
    auto ids = [](const std::vector<Collider*>& found) {
        std::vector<int> out;
        for (Collider* c : found) out.push_back(c->gameObject()->GetComponent<CellId>()->id);
        return out;
    };
    const Quaternion diamond = Quaternion::Euler(0, 0, 45);
    EXPECT_EQ(ids(Physics::OverlapBox({1, 1, 0}, {0.5f, 0.5f, 0.5f})), (std::vector<int>{4}))
        << "cells that only touch the query are left out";
    EXPECT_EQ(ids(Physics::OverlapBox({1, 1, 0}, {0.6f, 0.6f, 0.6f})).size(), 9u);
    // The turned query reaches 0.707 along x and y, 0.207 into the four side neighbours. Towards a
    // diagonal neighbour it ends at offsets whose sum is 0.707, while that cell's nearest corner
    // has a sum of 1, so the diagonal cells stay out. The expected ids follow the order in which
    // the cells were created.
    EXPECT_EQ(ids(Physics::OverlapBox({1, 1, 0}, {0.5f, 0.5f, 0.5f}, diamond)), (std::vector<int>{1, 3, 4, 5, 7}));
    EXPECT_EQ(ids(Physics::OverlapBox({1, 1, 0}, {0.6f, 0.6f, 0.6f}, Quaternion::identity(), LayerMask::GetMask({8}))),
              (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Physics::OverlapBox({1, 1, 5}, {2, 2, 0.5f}).empty());

    Collider* small[4] = {};
    // All nine cells overlap, but the span holds three, so the result is the number written, not
    // the number found. The fourth slot lies beyond the span and must keep its null.
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({1, 1, 0}, {2, 2, 2}, std::span<Collider*>(small, 3)), 3);
    EXPECT_EQ(small[3], nullptr) << "wrote past the buffer";
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({1, 1, 0}, {2, 2, 2}, std::span<Collider*>()), 0);
}

TEST_F(PhysicsTest, OverlapBoxAgainstTurnedColliders) {
    // A cube turned 45 degrees about z points a corner sqrt(0.5) towards the query, past where its
    // unturned face (0.5) would be.
    BoxCollider* turned = Box({2, 0, 0}, 1);
    turned->transform()->rotation(Quaternion::Euler(0, 0, 45));
    // The turned corner is at 2 - 0.707 = 1.293, between the two query reaches of 1.25 and 1.35.
    // An unturned face at 1.5 would be missed by both, so the second result shows that the
    // rotation counts.
    EXPECT_TRUE(Physics::OverlapBox({0, 0, 0}, {1.25f, 0.1f, 0.1f}).empty());
    EXPECT_EQ(Physics::OverlapBox({0, 0, 0}, {1.35f, 0.1f, 0.1f}).size(), 1u);
    DestroyImmediate(turned->gameObject());

    // Two ridges crossing at right angles, one above the other: only the axis across both edges
    // (world up) separates them.
    Box({0, 0, 0}, 2)->transform()->rotation(Quaternion::Euler(0, 0, 45));
    const Quaternion ridgeDown = Quaternion::Euler(45, 0, 0);
    // The height at which the two ridges just meet: half a diagonal, 0.707, from each cube, about
    // 1.414. The queries stand 0.05 above and 0.05 below it.
    const float ridges = 2 * std::sqrt(0.5f);
    EXPECT_TRUE(Physics::OverlapBox({0, ridges + 0.05f, 0}, {0.5f, 0.5f, 0.5f}, ridgeDown).empty());
    EXPECT_EQ(Physics::OverlapBox({0, ridges - 0.05f, 0}, {0.5f, 0.5f, 0.5f}, ridgeDown).size(), 1u);
}

TEST_F(PhysicsTest, QueriesWithBadInputLogAndFindNothing) {
    Box({0, 0, 5});
    LogCapture cap;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Physics.Raycast: direction is zero"));
    EXPECT_FALSE(Physics::Raycast({NAN, 0, 0}, {0, 0, 1}, hit));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Physics.Raycast: origin, direction and distance must be numbers"));
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, -1, {0, 0, 1}, hit));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Physics.SphereCast: radius must be zero or more"));
    Collider* found[1];
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({0, 0, INFINITY}, {1, 1, 1}, found), 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Physics.OverlapBox: center and half extents must be finite"));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, -1)) << "negative reach finds nothing, quietly";
    // Four refused queries, one error apiece. The negative reach is not an error and adds none; an
    // infinite reach is a valid default, unlike an infinite centre.
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 4);
}

TEST_F(PhysicsTest, BodiesFallUnderGravityOnFixedSteps) {
    const float dt = Time::fixedDeltaTime();
    struct Case {
        const char* name;
        std::function<void(Rigidbody*)> prepare;
        int frames; // 0.1 s each: five fixed steps
        Vector3 expectedDrop;
    };
    // A step updates the velocity first and then moves by the new velocity, so after n steps the
    // drop is g * dt * dt * (1 + 2 + ... + n). For five steps that is 9.81 * 0.0004 * 15 = 0.0589,
    // more than the 0.0491 of the exact formula. Moving before the velocity update would give a
    // factor of 10 in place of 15 and fail here.
    auto fall = [dt](int steps) { return Vector3(0, -9.81f * dt * dt * steps * (steps + 1) / 2, 0); };
    const Case cases[] = {
        {"one frame", [](Rigidbody*) {}, 1, fall(5)},
        {"two frames", [](Rigidbody*) {}, 2, fall(10)},
        {"thrown sideways", [](Rigidbody* b) { b->velocity = {1, 0, 0}; }, 1, fall(5) + Vector3(0.1f, 0, 0)},
        {"no gravity", [](Rigidbody* b) { b->useGravity = false; }, 2, {}},
        {"kinematic",
         [](Rigidbody* b) {
             // A kinematic body ignores velocity, spin, gravity and forces alike. The spin is
             // included so that the rotation check in the loop has something to catch.
             b->isKinematic = true;
             b->velocity = {1, 1, 1};
             b->angularVelocity = {0, 3, 0};
             b->AddForce({0, 100, 0}, ForceMode::VelocityChange);
         },
         2, {}},
        {"inactive", [](Rigidbody* b) { b->gameObject()->SetActive(false); }, 2, {}},
        {"disabled", [](Rigidbody* b) { b->enabled(false); }, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* body = Body({0, 10, 0});
        c.prepare(body);
        Frames(c.frames);
        ExpectNear(body->transform()->position(), Vector3(0, 10, 0) + c.expectedDrop, 1e-4f);
        EXPECT_TRUE(Quaternion::Approximately(body->transform()->rotation(), Quaternion::identity()));
        SceneManager::Reset();
    }
    Physics::gravity({0, 0, 5});
    Rigidbody* body = Body({0, 0, 0});
    Frames(1);
    // Gravity is a free vector, not just a downward pull: 5 * 0.1 s = 0.5 along z. TearDown puts
    // the usual value back.
    EXPECT_NEAR(body->velocity.z, 0.5f, 1e-5f);
    EXPECT_GT(body->transform()->position().z, 0);
}

TEST_F(PhysicsTest, ForceModesScaleByMassAndStep) {
    struct Case {
        ForceMode mode;
        // Tells the modes that act at once from those that wait. Impulse and VelocityChange alter
        // the velocity inside AddForce; Force and Acceleration are queued and show nothing until
        // the step.
        Vector3 velocityBeforeStep;
        // With mass 2 and a step of 0.02 s: Force gives 4 / 2 * 0.02 = 0.04, Acceleration 4 * 0.02
        // = 0.08, Impulse 4 / 2 = 2 and VelocityChange the full 4.
        Vector3 velocityAfterStep;
    };
    // Mass 2, a push of (0, 0, 4), one step of 0.02 s without gravity.
    const Case cases[] = {
        {ForceMode::Force, {}, {0, 0, 0.04f}},
        {ForceMode::Acceleration, {}, {0, 0, 0.08f}},
        {ForceMode::Impulse, {0, 0, 2}, {0, 0, 2}},
        {ForceMode::VelocityChange, {0, 0, 4}, {0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* body = Body({});
        body->useGravity = false;
        body->mass = 2;
        body->AddForce({0, 0, 4}, c.mode);
        ExpectNear(body->velocity, c.velocityBeforeStep, 1e-6f);
        Physics::Simulate(0.02f);
        ExpectNear(body->velocity, c.velocityAfterStep, 1e-6f);
        ExpectNear(body->transform()->position(), c.velocityAfterStep * 0.02f, 1e-6f);
        Physics::Simulate(0.02f);
        // A queued force lasts one step.
        ExpectNear(body->velocity, c.velocityAfterStep, 1e-6f);
        SceneManager::Reset();
    }

    Rigidbody* dragged = Body({});
    dragged->useGravity = false;
    dragged->drag = 1;
    dragged->velocity = {10, 0, 0};
    Physics::Simulate(0.02f);
    // Drag divides the velocity by 1 + drag * dt, giving about 9.804. Multiplying by 1 - drag * dt
    // would give 9.8, which the tolerance tells apart.
    EXPECT_NEAR(dragged->velocity.x, 10 / 1.02f, 1e-5f);

    LogCapture cap;
    // An impulse is divided by the mass, so it is refused here and must leave the velocity alone;
    // the last check, which expects only the later push of 1, would show it otherwise.
    dragged->mass = 0;
    dragged->AddForce({1, 0, 0}, ForceMode::Impulse);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Rigidbody.AddForce: mass must be a positive number"));
    dragged->AddForce({1, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(dragged->velocity.x, 10 / 1.02f + 1, 1e-5f) << "mass plays no part in a velocity change";
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithLiftAndLinearFallOff) {
    const float root5 = std::sqrt(5.0f);
    struct Case {
        const char* name;
        Vector3 bodyAt;
        float mass;
        // Lowers the point the push comes from, which changes its direction only; the strength
        // still follows the true distance. For "lifted" the body is 2 away, so the strength is 10
        // * (1 - 2 / 4) = 5, along (2, 1, 0) scaled to length 1. A body exactly on the origin has
        // no direction and is sent straight up at full strength.
        float upwards;
        ForceMode mode;
        Vector3 expected;
    };
    // Explosion of strength 10 and radius 4 at the origin.
    const Case cases[] = {
        {"at half the radius, half strength", {0, 0, 2}, 1, 0, ForceMode::VelocityChange, {0, 0, 5}},
        {"close in, nearly full", {-0.4f, 0, 0}, 1, 0, ForceMode::VelocityChange, {-9, 0, 0}},
        {"velocity change ignores mass", {0, 0, 2}, 4, 0, ForceMode::VelocityChange, {0, 0, 5}},
        {"impulse divides by mass", {0, 0, 2}, 4, 0, ForceMode::Impulse, {0, 0, 1.25f}},
        {"lifted", {2, 0, 0}, 1, 1, ForceMode::VelocityChange, Vector3(2, 1, 0) * (5 / root5)},
        {"lift keeps the fall-off of the true distance", {0, -1, 2}, 1, 1, ForceMode::VelocityChange,
         Vector3(0, 0, 1) * (10 * (1 - std::sqrt(5.0f) / 4))},
        {"on the origin goes up", {0, 0, 0}, 1, 0, ForceMode::VelocityChange, {0, 10, 0}},
        {"at the radius", {0, 4, 0}, 1, 0, ForceMode::VelocityChange, {}},
        {"beyond the radius", {3, 3, 0}, 1, 1, ForceMode::VelocityChange, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* body = Body(c.bodyAt);
        body->mass = c.mass;
        body->AddExplosionForce(10, {0, 0, 0}, 4, c.upwards, c.mode);
        ExpectNear(body->velocity, c.expected, 1e-4f);
        SceneManager::Reset();
    }

    Rigidbody* body = Body({0, 0, 2});
    body->useGravity = false;
    body->AddExplosionForce(10, {0, 0, 0}, 4);
    EXPECT_EQ(body->velocity, Vector3::zero()) << "a plain force acts over the next step";
    Physics::Simulate(0.02f);
    // The default mode is a plain force: strength 5 at half the radius, over one step of 0.02 s,
    // gives 0.1.
    ExpectNear(body->velocity, {0, 0, 0.1f}, 1e-5f);

    LogCapture cap;
    // The fall-off divides the distance by the radius, so a radius of 0 is refused and the
    // velocity stays as it was.
    body->AddExplosionForce(10, {0, 0, 0}, 0, 0, ForceMode::VelocityChange);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Rigidbody.AddExplosionForce: radius must be a positive number"));
    ExpectNear(body->velocity, {0, 0, 0.1f}, 1e-5f);
}

TEST_F(PhysicsTest, TorqueSpinsThroughTheBoxInertia) {
    Rigidbody* body = Body({});
    body->useGravity = false;
    // Without angular drag the spin stays at 1 radian a second, so ten frames turn the body by
    // exactly one radian.
    body->angularDrag = 0;
    body->AddTorque({0, 1, 0}, ForceMode::VelocityChange);
    ExpectNear(body->angularVelocity, {0, 1, 0});
    Frames(10); // one second: one radian about y
    EXPECT_TRUE(Quaternion::Approximately(body->transform()->rotation(), Quaternion::Euler(0, Mathf::Rad2Deg, 0), 0.01f))
        << body->transform()->eulerAngles();
    ExpectNear(body->transform()->position(), {});

    struct Case {
        const char* name;
        Vector3 colliderSize; // zero: no collider
        Vector3 turn;         // the body's rotation, Euler degrees
        Vector3 torque;
        // The spin gained is torque over inertia, where a box has mass * (sum of the squares of
        // the other two sides) / 12. About x that is 2 * (1 + 9) / 12 = 5/3, so a torque of 1
        // gives 0.6. The capped case would reach 10 * 3 = 30 and is held at 7.
        Vector3 expected;
    };
    // Mass 2. A unit cube has inertia 2/6 about each axis; a 2x1x3 box 5/3 about x, 13/6 about y.
    const Case cases[] = {
        {"unit cube", {}, {}, {0, 1, 0}, {0, 3, 0}},
        {"box about x", {2, 1, 3}, {}, {1, 0, 0}, {0.6f, 0, 0}},
        {"box about y", {2, 1, 3}, {}, {0, 1, 0}, {0, 6 / 13.0f, 0}},
        {"turned box: world x is its y", {2, 1, 3}, {0, 0, 90}, {1, 0, 0}, {6 / 13.0f, 0, 0}},
        {"capped spin", {}, {}, {0, 10, 0}, {0, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* b = Body({});
        b->transform()->rotation(Quaternion::Euler(c.turn));
        // Rotation, collider size and mass are in place before the torque is added, since the
        // resulting spin depends on all three. With no collider the body counts as a unit cube.
        if (c.colliderSize != Vector3::zero()) b->gameObject()->AddComponent<BoxCollider>()->size = c.colliderSize;
        b->mass = 2;
        b->useGravity = false;
        b->angularDrag = 0;
        b->AddTorque(c.torque, ForceMode::Impulse);
        Physics::Simulate(0.02f);
        ExpectNear(b->angularVelocity, c.expected, 1e-4f);
    }
}

TEST_F(PhysicsTest, MovePositionLandsOnTheNextFixedStep) {
    Rigidbody* body = Body({0, 0, 0});
    body->isKinematic = true;
    BoxCollider* box = body->gameObject()->AddComponent<BoxCollider>();
    body->MovePosition({0, 0, 5});
    body->MoveRotation(Quaternion::Euler(0, 90, 0));
    // MovePosition and MoveRotation only note the target; the pose changes at the next fixed step.
    EXPECT_EQ(body->position(), Vector3::zero());
    Frames(1);
    ExpectNear(body->position(), {0, 0, 5});
    EXPECT_TRUE(Quaternion::Approximately(body->rotation(), Quaternion::Euler(0, 90, 0), 0.01f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, box) << "the collider moves with the body";
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);

    // A moving body is placed exactly too; it keeps its velocity and moves on from there.
    Rigidbody* thrown = Body({});
    thrown->useGravity = false;
    thrown->velocity = {1, 0, 0};
    thrown->MovePosition({0, 3, 0});
    Physics::Simulate(0.02f);
    // The requested position replaces that step's own motion: x stays 0 and does not become 0.02.
    // The velocity of 1 is kept and moves the body by 0.02 in the following step.
    ExpectNear(thrown->position(), {0, 3, 0});
    Physics::Simulate(0.02f);
    ExpectNear(thrown->position(), {0.02f, 3, 0});
}

TEST_F(PhysicsTest, LayerNamesAndMasks) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("UI"), 5);
    // An unknown name gives -1 and an unknown number an empty string; neither is an error.
    EXPECT_EQ(Layers::NameToLayer("Board"), -1);
    EXPECT_EQ(Layers::LayerToName(5), "UI");
    EXPECT_EQ(Layers::LayerToName(99), "");

    EXPECT_TRUE(Layers::Register(8, "Board"));
    EXPECT_TRUE(Layers::Register(8, "Board")) << "the same name again is fine";
    EXPECT_TRUE(Layers::Register(9, "Pieces"));
    EXPECT_EQ(Layers::NameToLayer("Board"), 8);
    EXPECT_EQ(LayerMask::GetMask({"Board", "UI"}), (1 << 8) | (1 << 5));

    struct Refusal {
        int layer;
        const char* name;
        const char* message;
    };
    // One row for each rule: range, empty name, built-in layer, layer already named, name already
    // used. The last three depend on "UI" being built in and on "Board" and "Pieces" having been
    // registered above.
    const Refusal refusals[] = {
        {32, "High", "Layers: cannot name layer 32 'High': outside 0..31"},
        {10, "", "Layers: layer 10 needs a non-empty name"},
        {5, "Menus", "Layers: layer 5 is built in as 'UI'"},
        {8, "Grid", "Layers: layer 8 is already named 'Board'"},
        {10, "Pieces", "Layers: 'Pieces' already names layer 9"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        // A fresh capture for each row, so that a message from an earlier refusal cannot satisfy
        // the check.
        LogCapture cap;
        EXPECT_FALSE(Layers::Register(r.layer, r.name));
        EXPECT_TRUE(cap.Contains(LogLevel::Error, r.message));
    }
    EXPECT_EQ(Layers::NameToLayer("Board"), 8);

    LogCapture cap;
    // The bad layer is logged and left out while the others still count: bit 31 and bit 0 give
    // 0x80000001. The cast is needed because bit 31 is the sign bit, so the mask is a negative
    // int.
    EXPECT_EQ(LayerMask::GetMask({31, -1, 0}), static_cast<int>(0x80000001u));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "LayerMask: layer -1 is outside 0..31"));
    EXPECT_EQ(LayerMask::GetMask({"Nope"}), 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "LayerMask: no layer is named 'Nope'"));
    EXPECT_TRUE(LayerMask::Contains(LayerMask::Everything, 31));
    // Everything has its 32 bits set, yet a layer outside 0..31 must still be refused and not wrap
    // round to another bit.
    EXPECT_FALSE(LayerMask::Contains(LayerMask::Everything, 32));

    Layers::ResetToBuiltIns();
    EXPECT_EQ(Layers::NameToLayer("Board"), -1);
}
