#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

// Triangle geometry shared by renderers: per-vertex positions, normals and uvs, one index list
// split into submeshes (index ranges) that each take their own material slot. Built meshes go to
// the device once; after editing the arrays, call MarkModified() so the copy there is replaced.
class Mesh {
public:
    struct SubMesh {
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    Mesh() = default;
    explicit Mesh(std::string name_) : name(std::move(name_)) {}
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    // Three per triangle, clockwise seen from the front (the side the normal points to).
    std::vector<uint32_t> triangles;
    std::vector<SubMesh> submeshes;
    Bounds bounds;

    int subMeshCount() const { return static_cast<int>(submeshes.size()); }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    // Appends a submesh made of these triangles (indices into the vertex arrays).
    void AddSubMesh(const std::vector<uint32_t>& indices);
    void RecalculateBounds();
    // Smooth normals: each vertex gets the area-weighted average of the triangles that use it.
    void RecalculateNormals();
    // Call after editing the arrays; the device copy is replaced before the next draw.
    void MarkModified() { version_ = NextVersion(); }
    // Unique across meshes, so (mesh, version) names one state of one mesh.
    uint32_t version() const { return version_; }

    // A cube of edge `size` centred on the origin whose edges and corners are cut by `bevel`:
    // submesh 0 is the six faces, submesh 1 the bevel strips and corner triangles.
    static std::shared_ptr<Mesh> Block(float size = 1.0f, float bevel = 0.1f);
    // A flat box (a board slab) of the given size centred on the origin; one submesh, uvs per face.
    static std::shared_ptr<Mesh> Slab(const Vector3& size);
    // Lies in the XZ plane facing up (+Y), centred on the origin.
    static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f);
    // Lies in the XY plane facing -Z, toward a camera that looks down +Z.
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);

    // Device copy; owned by the renderer, which checks `deviceId` and `uploadedVersion`.
    struct DeviceBuffers {
        uint32_t deviceId = 0;
        uint32_t uploadedVersion = 0;
        uint32_t vertexBuffer = 0;
        uint32_t indexBuffer = 0;
        bool shortIndices = true;
        bool drawable = false; // false when the arrays were inconsistent at upload
        // Small meshes are merged into shared buffers each frame: per submesh, the vertices it
        // uses and its triangles numbered within that list.
        bool batchable = false;
        std::vector<std::vector<uint32_t>> submeshVertices;
        std::vector<std::vector<uint16_t>> submeshIndices;
    };
    mutable DeviceBuffers device;

private:
    static uint32_t NextVersion();
    uint32_t version_ = NextVersion();
};

} // namespace engine
