#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
std::vector<Renderer*>& Active() {
    static std::vector<Renderer*> list;
    return list;
}
} // namespace

const std::vector<Renderer*>& Renderer::ActiveRenderers() { return Active(); }

void Renderer::OnEnable() {
    if (std::find(Active().begin(), Active().end(), this) == Active().end()) Active().push_back(this);
}

void Renderer::OnDisable() {
    auto& list = Active();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Renderer::sharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials.front() = std::move(m);
}

std::shared_ptr<Material> Renderer::OwnCopy(size_t slot) {
    if (slot >= sharedMaterials.size()) return nullptr;
    if (ownCopies_.size() < sharedMaterials.size()) ownCopies_.resize(sharedMaterials.size());
    std::shared_ptr<Material>& current = sharedMaterials[slot];
    // A slot that still holds the copy made earlier keeps it; anything assigned since is copied.
    if (current && current != ownCopies_[slot]) {
        auto copy = std::make_shared<Material>(*current);
        copy->name = current->name + " (Instance)";
        ownCopies_[slot] = copy;
        current = std::move(copy);
    }
    return current;
}

std::shared_ptr<Material> Renderer::material() { return OwnCopy(0); }

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    for (size_t i = 0; i < sharedMaterials.size(); ++i) OwnCopy(i);
    return sharedMaterials;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
    if (materialIndex < 0) return;
    if (slotBlocks_.size() <= static_cast<size_t>(materialIndex)) slotBlocks_.resize(materialIndex + 1);
    slotBlocks_[materialIndex] = block;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& block, int materialIndex) const {
    if (materialIndex >= 0 && static_cast<size_t>(materialIndex) < slotBlocks_.size())
        block = slotBlocks_[materialIndex];
    else
        block.Clear();
}

bool Renderer::HasPropertyBlock() const {
    if (!block_.isEmpty()) return true;
    for (const auto& b : slotBlocks_)
        if (!b.isEmpty()) return true;
    return false;
}

Color Renderer::EffectiveColor(int slot, const Material& m) const {
    static constexpr const char* kColor = "_Color";
    if (slot >= 0 && static_cast<size_t>(slot) < slotBlocks_.size() && slotBlocks_[slot].HasColor(kColor))
        return slotBlocks_[slot].GetColor(kColor);
    if (!block_.isEmpty() && block_.HasColor(kColor)) return block_.GetColor(kColor);
    return m.color;
}

Bounds Renderer::bounds() const {
    const Mesh* mesh = DrawnMesh();
    const Transform* t = transform();
    if (!mesh || !t) return Bounds(t ? t->position() : Vector3::zero(), Vector3::zero());
    const Matrix4x4 m = t->localToWorldMatrix();
    const Vector3 c = m.MultiplyPoint3x4(mesh->bounds.center);
    const Vector3 e = mesh->bounds.extents;
    // Extents of the transformed box: each world axis takes the absolute column sums.
    Vector3 we;
    for (int row = 0; row < 3; ++row)
        we[row] = std::abs(m(row, 0)) * e.x + std::abs(m(row, 1)) * e.y + std::abs(m(row, 2)) * e.z;
    return Bounds(c, we * 2.0f);
}

const Mesh* MeshRenderer::DrawnMesh() const {
    const GameObject* go = gameObject();
    if (!go) return nullptr;
    const MeshFilter* filter = go->GetComponent<MeshFilter>();
    return filter ? filter->mesh.get() : nullptr;
}

} // namespace engine
