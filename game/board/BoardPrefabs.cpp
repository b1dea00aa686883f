/*
 * Builds blocks and pieces in code: each template wraps a function that creates a game object
 * under the given parent, adds its components, sets their values and points them at one another. A
 * block gets three child looks, with only the normal one active at first, and two particle
 * children for its clearing. A piece gets an empty holder and a block template of its own. The
 * mesh, materials and spark colours are function-local statics, made on first use and shared by
 * all blocks, so changing one in place shows on every block that uses it.
 */
#include "game/board/BoardPrefabs.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/board/CellAnimation.h"
#include "game/board/PieceAnimations.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemeListeners.h"

namespace BoardPrefabs {

namespace {

using engine::Color;
using engine::Material;

// One look of a block: the bevelled block mesh with its faces and corners in two materials.
struct LookMaterials {
    std::shared_ptr<Material> body;
    std::shared_ptr<Material> corners;
};

// Shared by every block so a theme swap or a batch of a hundred blocks costs no copies.
const std::shared_ptr<engine::Mesh>& BlockMesh() {
    // Made on the first call and kept until exit; each mesh filter copies the pointer, not the
    // mesh.
    static const std::shared_ptr<engine::Mesh> mesh = engine::Mesh::Block(1.0f, 0.1f);
    return mesh;
}

// The starting look, in light and darker brown, worn until a theme replaces it.
const LookMaterials& NormalLook() {
    static const LookMaterials look{Material::Create("Block", Color(0.87f, 0.66f, 0.42f)),
                                    Material::Create("Block Corners", Color(0.70f, 0.50f, 0.30f))};
    return look;
}

// Grey: waiting for the rest of the batch.
const LookMaterials& LockedLook() {
    static const LookMaterials look{Material::Create("Block Locked", Color(0.58f, 0.58f, 0.60f)),
                                    Material::Create("Block Locked Corners", Color(0.45f, 0.45f, 0.47f))};
    return look;
}

// Dark and see-through: fits nowhere.
const LookMaterials& UnplayableLook() {
    // Both materials carry the same 0.55 alpha, so faces and corners fade alike.
    static const LookMaterials look{Material::Create("Block Unplayable", Color(0.30f, 0.26f, 0.24f, 0.55f)),
                                    Material::Create("Block Unplayable Corners", Color(0.22f, 0.19f, 0.17f, 0.55f))};
    return look;
}

// Makes one look as a child of the block and returns its renderer, so the caller can wire it up
// even when the look starts hidden.
engine::MeshRenderer* MakeLook(const std::string& name, engine::Transform* block, const LookMaterials& look,
                               bool shown) {
    engine::GameObject* go = engine::GameObject::Create(name, block);
    // The layer is copied by hand, so the block's own layer must be set before its looks are made.
    go->layer = block->gameObject()->layer;
    go->AddComponent<engine::MeshFilter>()->mesh = BlockMesh();
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    // The order matters: faces first, corners second, to match the two parts of the block mesh.
    renderer->sharedMaterials = {look.body, look.corners};
    // Switches the whole child off rather than just its renderer; the returned pointer can still
    // be used.
    go->SetActive(shown);
    return renderer;
}

// Warm sparks and white ones, as the legacy theme's two colour groups (only the dark entry is used).
const std::shared_ptr<const Grainfall::Themes::ColorGroup>& SparkColoursA() {
    // Two warm shades, built once and shared by the sparkles of every block.
    static const auto group = std::make_shared<const Grainfall::Themes::ColorGroup>(Grainfall::Themes::ColorGroup{
        {Color(1.0f, 0.85f, 0.45f), Color(1.0f, 0.78f, 0.30f)}});
    return group;
}
const std::shared_ptr<const Grainfall::Themes::ColorGroup>& SparkColoursB() {
    static const auto group = std::make_shared<const Grainfall::Themes::ColorGroup>(Grainfall::Themes::ColorGroup{
        {Color(1.0f, 1.0f, 1.0f), Color(1.0f, 0.97f, 0.85f)}});
    return group;
}

// The sparks thrown off a cleared block: a burst in world space, so they stay where the block
// was while it flies off, falling and fading.
engine::ParticleSystem* MakeSparkles(engine::Transform* block) {
    engine::GameObject* go = engine::GameObject::Create("Sparkles", block);
    auto* sparks = go->AddComponent<engine::ParticleSystem>();
    sparks->duration = 0.1f;
    // All 14 sparks leave at once, at time zero.
    sparks->bursts = {{0, 14}};
    sparks->startLifetime = {0.35f, 0.7f};
    sparks->startSpeed = {1.2f, 3.2f};
    sparks->startSize = {0.06f, 0.14f};
    sparks->startRotation = {0, 360};
    sparks->gravityModifier = 0.5f;
    sparks->shapeRadius = 0.3f;
    sparks->simulationSpace = engine::ParticleSystem::SimulationSpace::World;
    sparks->colorOverLifetime = true;
    // White keys leave the hue alone and change only the alpha: full until 60% of a spark's life,
    // then down to zero. A spark that lives 0.7 s starts fading at 0.42 s.
    sparks->colorGradient.keys = {{0, Color::white()}, {0.6f, Color::white()}, {1, Color(1, 1, 1, 0)}};
    // Sparks shrink as they age, the largest from 0.14 to 0.056.
    sparks->endSizeFactor = 0.4f;
    sparks->blendMode = engine::ParticleSystem::BlendMode::Additive;
    // The listener gets its particle system and both colour groups here, so the spark colours come
    // from the theme side and not from a start colour set above.
    auto* colours = go->AddComponent<Grainfall::Themes::ThemeListenerParticleGradient>();
    colours->particle = sparks;
    colours->colorGroup = SparkColoursA();
    colours->colorGroupB = SparkColoursB();
    return sparks;
}

// A soft flash where the block stood.
engine::ParticleSystem* MakeGlow(engine::Transform* block) {
    // A single motionless particle that grows from 1.1 to 1.1 * 1.8 = 1.98 while it fades out over
    // 0.3 s, so the flash seems to spread.
    engine::GameObject* go = engine::GameObject::Create("Glow", block);
    auto* glow = go->AddComponent<engine::ParticleSystem>();
    glow->duration = 0.1f;
    glow->bursts = {{0, 1}};
    glow->startLifetime = 0.3f;
    glow->startSpeed = 0.0f;
    glow->startSize = 1.1f;
    glow->startColor.SetColor(Color(1.0f, 0.92f, 0.7f, 0.7f));
    glow->simulationSpace = engine::ParticleSystem::SimulationSpace::World;
    glow->colorOverLifetime = true;
    glow->colorGradient.keys = {{0, Color::white()}, {1, Color(1, 1, 1, 0)}};
    glow->endSizeFactor = 1.8f;
    glow->blendMode = engine::ParticleSystem::BlendMode::Additive;
    return glow;
}

} // namespace

// The builder captures nothing, so a block depends only on the parent it is given and the shared
// statics. The order inside matters: the layer comes before the looks, and the looks before the
// components that point at them.
engine::Template<Cell> BlockTemplate() {
    return engine::Template<Cell>([](engine::Transform* parent) -> Cell* {
        engine::GameObject* go = engine::GameObject::Create("Block", parent);
        // Set before MakeLook runs, since each look copies it.
        go->layer = BlockLayer;
        engine::Transform* t = go->transform();

        // Still until it is thrown.
        auto* body = go->AddComponent<engine::Rigidbody>();
        // A kinematic body ignores forces, so the throw has no effect until this is switched off.
        body->isKinematic = true;
        body->useGravity = false;
        go->AddComponent<engine::BoxCollider>();

        auto* anim = go->AddComponent<Grainfall::CellAnimation>();
        // Only the normal look starts visible; showing two at once would draw two meshes in the
        // same place.
        anim->meshRenderer = MakeLook("Look", t, NormalLook(), true);
        anim->lockedRenderer = MakeLook("Look Locked", t, LockedLook(), false);
        anim->unPlayableRenderer = MakeLook("Look Unplayable", t, UnplayableLook(), false);
        anim->sparkleParticles = MakeSparkles(t);
        anim->glowParticle = MakeGlow(t);

        anim->highlightRotationAnimation.rotation = engine::Vector3(0, 0, 18);
        anim->highlightRotationAnimation.time = 0.45f;
        anim->highlightRotationAnimation.vibrato = 8;
        anim->highlightRotationAnimation.elastic = 0.8f;
        // A highlighted block grows by 15%.
        anim->highlightSizeAnimation.factor = 1.15f;
        anim->highlightSizeAnimation.time = 0.15f;
        anim->highlightSizeAnimation.ease = engine::Ease::OutQuad;

        // A velocity change ignores mass, so the throw strength acts as a speed and altering the
        // body's mass would not alter the flight.
        anim->forceMode = engine::ForceMode::VelocityChange;
        anim->throwForce = 9;
        // Leans twice as far along z as it does upwards.
        anim->throwDirection = engine::Vector3(0, 1, 2);
        anim->throwRotationForce = 6;
        anim->randomizeRotationForce = true;
        anim->useCollider = false;

        // The normal look follows the theme, also while hidden; the locked and unplayable looks keep
        // their own.
        auto* themed = go->AddComponent<Grainfall::Themes::BlockThemeChanger>();
        // Reads the renderer back from the animation, so this must come after the looks are made
        // or it would be null.
        themed->meshRenderer = anim->meshRenderer;
        themed->animation = anim;

        auto* cell = go->AddComponent<Cell>();
        cell->animator = anim;
        return cell;
    });
}

// Builds a piece with no blocks in it: the holder starts empty, and the piece is handed the means
// to make blocks instead.
engine::Template<Piece> PieceTemplate() {
    return engine::Template<Piece>([](engine::Transform* parent) -> Piece* {
        engine::GameObject* go = engine::GameObject::Create("Piece", parent);
        // A child of its own for the blocks, so the holder can be moved or scaled apart from the
        // piece's root.
        engine::GameObject* holder = engine::GameObject::Create("Holder", go->transform());

        auto* animation = go->AddComponent<Grainfall::PieceAnimations>();
        animation->smoothMoveDamp = 5;
        animation->positionTweenTime = 0.2f;
        animation->positionEase = engine::Ease::OutQuad;
        animation->scaleTweenTime = 1;
        animation->scaleEase = engine::Ease::OutQuad;

        auto* piece = go->AddComponent<Piece>();
        go->AddComponent<Grainfall::Themes::PeiceCellRandomizer>();
        piece->holder = holder->transform();
        piece->animation = animation;
        // A template and not a block: no cell is created by this builder itself. Blocks made from
        // it share the same mesh and materials as all others.
        piece->cellTemplate = BlockTemplate();
        return piece;
    });
}

} // namespace BoardPrefabs
