#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Rect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

// Something the cameras draw: a mesh with one material per submesh. While active and enabled it
// is on the list the render system walks each frame.
class Renderer : public Component {
public:
    // One per submesh; a submesh without a material (or with a null one) is not drawn.
    std::vector<std::shared_ptr<Material>> sharedMaterials;

    std::shared_ptr<Material> sharedMaterial() const {
        return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
    }
    void sharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy of the first material, made on first use (the shared one stays as
    // it was); null when there is none.
    std::shared_ptr<Material> material();
    void material(std::shared_ptr<Material> m) { sharedMaterial(std::move(m)); }
    // Own copies of every slot.
    std::vector<std::shared_ptr<Material>> materials();

    // Overrides for every submesh, or for one slot (which wins over the whole-renderer block).
    // An empty block removes the override.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex);
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_; }
    void GetPropertyBlock(MaterialPropertyBlock& block, int materialIndex) const;
    bool HasPropertyBlock() const;

    // The colour submesh `slot` is drawn with: the "_Color" override if there is one, else the
    // material's colour.
    Color EffectiveColor(int slot, const Material& m) const;

    // The mesh drawn; none by default.
    virtual const Mesh* DrawnMesh() const { return nullptr; }
    // World-space box around the drawn mesh (its local bounds through the transform).
    Bounds bounds() const;

    // Active and enabled renderers, for the render system.
    static const std::vector<Renderer*>& ActiveRenderers();

protected:
    // Keep the active list; a subclass that overrides these calls them too.
    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<Material> OwnCopy(size_t slot);

    std::vector<std::shared_ptr<Material>> ownCopies_;
    MaterialPropertyBlock block_;
    std::vector<MaterialPropertyBlock> slotBlocks_;
};

// Holds the mesh a MeshRenderer on the same object draws.
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Mesh> sharedMesh() const { return mesh; }
    void sharedMesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }
};

class MeshRenderer : public Renderer {
public:
    const Mesh* DrawnMesh() const override;
};

} // namespace engine
