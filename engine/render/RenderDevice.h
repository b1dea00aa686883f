#pragma once
// The render system's device side, shared by the files that make it up (device resources,
// shaders, batched scene drawing, the overlay, read-back); nothing outside engine/render uses it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/render/GlApi.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/UIDrawList.h"

namespace engine {

namespace gpu {

inline constexpr int kMaxLights = 2;
// OpenGL ES 3.0 / OpenGL 3.3 names the ES 2.0 header lacks.
inline constexpr GLenum kGlRed = 0x1903;
inline constexpr GLenum kGlR8 = 0x8229;
inline constexpr GLenum kGlTextureSwizzleR = 0x8E42;
inline constexpr GLenum kGlTextureSwizzleG = 0x8E43;
inline constexpr GLenum kGlTextureSwizzleB = 0x8E44;
inline constexpr GLenum kGlTextureSwizzleA = 0x8E45;
inline constexpr int kTextureSweepFrames = 120;
// Coverage textures are widened to RGBA, where a device needs that, this many bytes at a time.
inline constexpr int kUploadBandBytes = 64 * 1024;
// Meshes up to this size are merged into per-camera buffers instead of drawn one by one: a
// software rasterizer pays more per draw call than per vertex moved on the CPU.
inline constexpr int kBatchVertexLimit = 512;
inline constexpr uint32_t kMaxBatchVertices = 65535;

enum Attribute : GLuint { kPosition = 0, kNormal = 1, kUv = 2, kColor = 3, kSurface = 4, kAttributeCount = 5 };

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(MeshVertex) == 32);

// World-space vertex of a merged batch, with what the material says carried per vertex.
struct BatchVertex {
    float position[3];
    float normal[3];
    float uv[2];
    float color[4];
    float surface[3];
};
static_assert(sizeof(BatchVertex) == 60);
static_assert(sizeof(UIVertex) == 32 && offsetof(UIVertex, uv) == 8 && offsetof(UIVertex, color) == 16,
              "the overlay uploads UIVertex arrays as they are");

inline constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Program {
    GLuint id = 0;
    GLint mvp = -1, model = -1, normalMatrix = -1, texture = -1;
    GLint ambient = -1, lightDirection = -1, lightColor = -1, cameraPosition = -1;
    GLint pixelToClip = -1;
};

// A renderer seen this frame, with its matrices worked out once for every camera.
struct Instance {
    const Renderer* renderer;
    const Mesh* mesh;
    Matrix4x4 model;
    float normal[9];
    Vector3 center;
    float radius;
    bool mirrored;
    int layerBit;
};

struct DrawItem {
    uint32_t instance;
    uint32_t submesh;
    const Material* material;
    Color color;
    float surface[3];
    float depth;
    bool batched;
};

// Everything a merged batch was built from; an unchanged list means the buffers can stay.
struct BatchEntry {
    const Renderer* renderer;
    const Mesh* mesh;
    uint32_t meshVersion;
    uint32_t submesh;
    Matrix4x4 model;
    Color color;
    float surface[3];
    const Texture* texture;
    bool operator==(const BatchEntry& o) const {
        return renderer == o.renderer && mesh == o.mesh && meshVersion == o.meshVersion && submesh == o.submesh &&
               texture == o.texture && color == o.color && surface[0] == o.surface[0] && surface[1] == o.surface[1] &&
               surface[2] == o.surface[2] && model == o.model;
    }
};

struct BatchRange {
    std::shared_ptr<const Texture> texture;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// The merged opaque geometry one camera drew last frame.
struct CameraBatch {
    std::vector<BatchEntry> entries;
    // Back faces are dropped when the batch is built, so it also depends on where the camera is.
    Vector3 eye, forward;
    bool orthographic = false;
    std::vector<BatchRange> ranges;
    GLuint vertexBuffer = 0, indexBuffer = 0;
    size_t vertexCapacity = 0, indexCapacity = 0;
};

} // namespace gpu

struct RenderSystem::Device {
    gl::Api gl;
    GraphicsContext context;
    uint32_t id = 0;
    bool wideIndices = false; // 32-bit element indices available
    bool swizzle = false;     // texture swizzles and one-channel textures available
    GLuint vertexArray = 0;
    gpu::Program mesh[2], overlay[2]; // [1]: the textured variant
    GLuint whiteTexture = 0;
    GLuint overlayVertices = 0, overlayIndices = 0;
    size_t overlayVertexCapacity = 0, overlayIndexCapacity = 0;
    std::unordered_set<GLuint> liveBuffers;
    std::vector<GLuint> doomedBuffers;

    struct TextureEntry {
        std::weak_ptr<const Texture> owner;
        GLuint name = 0;
        uint32_t version = 0;
        int width = 0, height = 0;
        bool linear = true;
        bool broken = false;
        bool oneChannel = false; // coverage kept as one channel, read as white with that alpha
    };
    std::unordered_map<const Texture*, TextureEntry> textures;
    int framesSinceSweep = 0;

    // Frame scratch, kept to avoid allocating every frame.
    std::vector<Camera*> cameras;
    std::vector<gpu::Instance> instances;
    std::vector<gpu::DrawItem> opaque, transparent;
    std::vector<gpu::MeshVertex> vertexScratch;
    std::vector<uint16_t> shortIndexScratch;
    std::vector<gpu::BatchEntry> entryScratch;
    std::vector<gpu::BatchVertex> batchVertices;
    std::vector<uint16_t> batchIndices;
    std::vector<gpu::CameraBatch> batches; // by the camera's place in the draw order
    UIDrawList overlayList;
    UIDrawList particleList;

    // Bound state, so unchanged bindings are not sent again.
    GLuint boundProgram = 0, boundBuffer = 0, boundTexture = 0;
    int enabledArrays = 0;
    bool frontClockwise = true;
    int reportedErrors = 0;

    bool Init(const GraphicsContext& ctx, std::string& name);
    void Shutdown();
    // The mesh and overlay programs, plain and textured; false (logged) when one fails. Built by
    // the first frame that draws something, or the frame after the first one at the latest.
    bool BuildPrograms();
    bool programsBuilt = false;
    bool BuildProgram(gpu::Program& p, const char* vs, const char* fs, bool overlayLayout, bool textured);
    std::string Preamble(bool fragment) const;
    GLuint CompileStage(GLenum stage, const char* source, bool textured);
    GLuint NewBuffer() {
        GLuint b = 0;
        gl.GenBuffers(1, &b);
        liveBuffers.insert(b);
        return b;
    }

    void UseProgram(const gpu::Program& p) {
        if (boundProgram == p.id) return;
        gl.UseProgram(p.id);
        boundProgram = p.id;
    }
    void BindTexture(GLuint t) {
        if (boundTexture == t) return;
        gl.BindTexture(GL_TEXTURE_2D, t);
        boundTexture = t;
    }
    void FrontFace(bool clockwise) {
        if (frontClockwise == clockwise) return;
        gl.FrontFace(clockwise ? GL_CW : GL_CCW);
        frontClockwise = clockwise;
    }
    // Attribute arrays 0..count-1 on, the rest off, so no array reads through a stale pointer.
    void UseArrays(int count) {
        for (int a = enabledArrays; a < count; ++a) gl.EnableVertexAttribArray(static_cast<GLuint>(a));
        for (int a = count; a < enabledArrays; ++a) gl.DisableVertexAttribArray(static_cast<GLuint>(a));
        enabledArrays = count;
    }
    void BindBuffers(GLuint vertices, GLuint indices) {
        gl.BindBuffer(GL_ARRAY_BUFFER, vertices);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        boundBuffer = vertices;
    }
    // Grows a buffer to at least `bytes` (doubling) and replaces its start with `data`.
    void Stream(GLenum target, size_t& capacity, size_t bytes, const void* data) {
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            gl.BufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
        }
        gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }

    GLuint TextureFor(const std::shared_ptr<const Texture>& texture, int& uploads);
    void UploadCoverage(const Texture& texture);
    bool PrepareMesh(const Mesh& mesh, int& uploads);
    void BindMesh(const Mesh& mesh);
    void SweepTextures();
    void DrawCamera(const Camera& camera, size_t order, FrameStats& stats);
    void ClearFor(const Camera& camera);
    void BuildBatch(gpu::CameraBatch& batch, const Vector3& eye, const Vector3& forward, bool orthographic);
    void DrawBatch(const gpu::CameraBatch& batch, const Matrix4x4& viewProjection, FrameStats& stats);
    void DrawItems(const std::vector<gpu::DrawItem>& items, bool batchedToo, const Matrix4x4& viewProjection,
                   FrameStats& stats);
    void DrawOverlay(int width, int height, FrameStats& stats);
    void DrawParticles(int width, int height, FrameStats& stats);
    void DrawList(const UIDrawList& list, int width, int height, FrameStats& stats);
    void CheckErrors();
};

} // namespace engine
