/*
 * Builds and maintains triangle meshes on the CPU. The shape functions feed corners to a
 * MeshBuilder, which appends vertices straight to the mesh, gathers indices and hands them over as
 * a submesh, after which the bounds are computed. Faces share no vertices, so each keeps its own
 * flat normal and uvs. Changes to the index list or normals take a new version number, by which a
 * stale device copy can be told.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

#include "engine/render/RenderSystem.h"

namespace engine {

// Counting starts at 1, so the 0 in a fresh DeviceBuffers matches no new mesh.
uint32_t Mesh::NextVersion() {
    static uint32_t counter = 0;
    return ++counter;
}

// Buffer name 0 means none, so a mesh that was never uploaded releases nothing.
Mesh::~Mesh() {
    if (device.vertexBuffer || device.indexBuffer)
        detail::ReleaseMeshBuffers(device.deviceId, device.vertexBuffer, device.indexBuffer);
}

void Mesh::AddSubMesh(const std::vector<uint32_t>& indices) {
    SubMesh sm;
    // Has to be read before the insert below. With 36 indices already stored, adding 6 gives
    // firstIndex 36 and indexCount 6.
    sm.firstIndex = static_cast<uint32_t>(triangles.size());
    sm.indexCount = static_cast<uint32_t>(indices.size());
    triangles.insert(triangles.end(), indices.begin(), indices.end());
    submeshes.push_back(sm);
    MarkModified();
}

// Neither AddSubMesh nor MarkModified calls this, so run it after moving vertices. A mesh without
// vertices gets default bounds.
void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = Bounds();
        return;
    }
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const Vector3& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    bounds = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    // The bound `t + 2` drops one or two leftover indices at the end.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // Triangles that point past the vertex array are skipped instead of read out of range.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Unnormalized, so bigger triangles weigh more.
        const Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = n.normalized();
    MarkModified();
}

namespace {

// Collects quads and triangles for one submesh at a time, turning each so that it is clockwise
// seen from the side its normal points to, whatever order the corners were listed in.
class MeshBuilder {
public:
    explicit MeshBuilder(Mesh& mesh) : mesh_(mesh) {}

    void Quad(const Vector3 (&p)[4], const Vector3& n, const Vector2 (&uv)[4]) {
        const uint32_t base = Add(p[0], n, uv[0]);
        for (int i = 1; i < 4; ++i) Add(p[i], n, uv[i]);
        Tri(base, base + 1, base + 2, n);
        Tri(base, base + 2, base + 3, n);
    }
    void Triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n) {
        const uint32_t base = Add(a, n, {0, 0});
        Add(b, n, {1, 0});
        Add(c, n, {0.5f, 1});
        Tri(base, base + 1, base + 2, n);
    }
    // Triangles reach the mesh only here. Vertices stay, so indices of the next submesh carry on
    // from the current vertex count.
    void EndSubMesh() {
        mesh_.AddSubMesh(indices_);
        indices_.clear();
    }

private:
    // Pushing to all three arrays together keeps them the same length, as one index serves them
    // all.
    uint32_t Add(const Vector3& p, const Vector3& n, const Vector2& uv) {
        mesh_.vertices.push_back(p);
        mesh_.normals.push_back(n);
        mesh_.uv.push_back(uv);
        return static_cast<uint32_t>(mesh_.vertices.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c, const Vector3& n) {
        const auto& v = mesh_.vertices;
        // A cross product pointing away from the normal means the order is reversed, and swapping
        // two corners turns it. Plane's corners fail this test for both halves, so its indices
        // come out as 0, 2, 1 and 0, 3, 2.
        if (Vector3::Dot(Vector3::Cross(v[b] - v[a], v[c] - v[a]), n) < 0) std::swap(b, c);
        indices_.insert(indices_.end(), {a, b, c});
    }
    Mesh& mesh_;
    std::vector<uint32_t> indices_;
};

Vector3 Axis(int i, float s) {
    Vector3 v;
    v[i] = s;
    return v;
}

constexpr Vector2 kQuadUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// One face of an axis-aligned box: centre distance `d` along axis `a` (sign s), half extents
// `hu`, `hv` along the two other axes.
void BoxFace(MeshBuilder& b, int a, float s, float d, float hu, float hv) {
    // The other two axes follow in cyclic order: for a = 1 (Y), u is 2 (Z) and v is 0 (X). Callers
    // must pass `hu` and `hv` in that order, as Slab does.
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    const Vector3 n = Axis(a, s);
    const Vector3 c = n * d;
    const Vector3 eu = Axis(u, hu), ev = Axis(v, hv);
    const Vector3 p[4] = {c - eu - ev, c + eu - ev, c + eu + ev, c - eu + ev};
    b.Quad(p, n, kQuadUv);
}

} // namespace

std::shared_ptr<Mesh> Mesh::Block(float size, float bevel) {
    auto mesh = std::make_shared<Mesh>("Block");
    // A negative size becomes 0, which also keeps the clamp below valid, as its upper limit must
    // not be under 0.
    const float h = std::max(size, 0.0f) * 0.5f;
    const float cut = std::clamp(bevel, 0.0f, h);
    // Half extent of the flat part of a face. Size 1 and bevel 0.1 give h 0.5 and in 0.4; a bevel
    // of 0.5 or more gives in 0, which shrinks the faces to points and leaves an octahedron.
    const float in = h - cut;
    MeshBuilder b(*mesh);

    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) BoxFace(b, a, s, h, in, in);
    b.EndSubMesh();

    // Edge strips: between the face along axis a (sign sa) and the one along c (sign sc).
    for (int a = 0; a < 3; ++a) {
        for (int c = a + 1; c < 3; ++c) {
            // Axis numbers sum to 3, so this is the remaining one: a = 0 and c = 2 give 1. Three
            // axis pairs with four sign pairs make the 12 strips.
            const int d = 3 - a - c;
            for (float sa : {-1.0f, 1.0f}) {
                for (float sc : {-1.0f, 1.0f}) {
                    // With the default sizes, the strip between +X and +Y runs from x 0.5, y 0.4
                    // to x 0.4, y 0.5, meeting the edges of both faces exactly.
                    const Vector3 onA = Axis(a, sa * h) + Axis(c, sc * in);
                    const Vector3 onC = Axis(c, sc * h) + Axis(a, sa * in);
                    const Vector3 along = Axis(d, in);
                    const Vector3 p[4] = {onA - along, onA + along, onC + along, onC - along};
                    b.Quad(p, (Axis(a, sa) + Axis(c, sc)).normalized(), kQuadUv);
                }
            }
        }
    }
    // One triangle per sign combination closes the eight corners.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                b.Triangle({sx * h, sy * in, sz * in}, {sx * in, sy * h, sz * in}, {sx * in, sy * in, sz * h},
                           Vector3(sx, sy, sz).normalized());
    b.EndSubMesh();
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Slab(const Vector3& size) {
    auto mesh = std::make_shared<Mesh>("Slab");
    const Vector3 half = Vector3::Max(size, Vector3::zero()) * 0.5f;
    MeshBuilder b(*mesh);
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) BoxFace(b, a, s, half[a], half[(a + 1) % 3], half[(a + 2) % 3]);
    b.EndSubMesh();
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth) {
    auto mesh = std::make_shared<Mesh>("Plane");
    MeshBuilder b(*mesh);
    const float hx = width * 0.5f, hz = depth * 0.5f;
    const Vector3 p[4] = {{-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}};
    b.Quad(p, Vector3::up(), kQuadUv);
    b.EndSubMesh();
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    auto mesh = std::make_shared<Mesh>("Quad");
    MeshBuilder b(*mesh);
    const float hx = width * 0.5f, hy = height * 0.5f;
    const Vector3 p[4] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    b.Quad(p, Vector3::back(), kQuadUv);
    b.EndSubMesh();
    mesh->RecalculateBounds();
    return mesh;
}

} // namespace engine
