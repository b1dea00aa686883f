#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Matrix4x4.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/GlApi.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/UIDrawList.h"

namespace engine {

namespace {

// One source per program in GLSL ES 1.00; Preamble() adapts it to the context's language.
// Lighting is worked out per vertex: blocks have flat faces, so diffuse light is exact, and the
// software rasterizers of test machines and low-end phones spend far less per pixel.
constexpr const char* kMeshVertexShader = R"(
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec2 aUv;
attribute vec4 aColor;
attribute vec3 aSurface; // smoothness, metallic, 1 when lit
uniform mat4 uMvp;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform vec3 uAmbient;
uniform vec3 uLightDirection[2]; // toward the light
uniform vec3 uLightColor[2];
uniform vec3 uCameraPosition;
varying vec4 vColor;
varying vec3 vHighlight;
varying vec2 vUv;
void main() {
    vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
    vec3 n = uNormalMatrix * aNormal;
    n *= inversesqrt(max(dot(n, n), 1e-12));
    vec3 toEye = normalize(uCameraPosition - world + vec3(0.0, 1e-5, 0.0));
    float shininess = exp2(1.0 + 10.0 * aSurface.x);
    vec3 diffuse = uAmbient;
    vec3 highlight = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        float ndl = max(dot(n, uLightDirection[i]), 0.0);
        diffuse += uLightColor[i] * ndl;
        vec3 h = normalize(uLightDirection[i] + toEye + vec3(0.0, 1e-4, 0.0));
        highlight += ndl > 0.0 ? uLightColor[i] * pow(max(dot(n, h), 0.0), shininess) : vec3(0.0);
    }
    vec3 tint = mix(vec3(0.6), aColor.rgb, aSurface.y) * aSurface.x;
    vec3 lit = aColor.rgb * diffuse * (1.0 - 0.6 * aSurface.y);
    vColor = vec4(mix(aColor.rgb, lit, aSurface.z), aColor.a);
    vHighlight = highlight * tint * aSurface.z;
    // Mesh uvs put (0, 0) at the picture's bottom-left; images are stored from the top row.
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// Built twice: with TEXTURED, and without for plain colours, which then skip the texture fetch
// that costs a software rasterizer most of its per-pixel time.
constexpr const char* kMeshFragmentShader = R"(
precision mediump float;
varying vec4 vColor;
varying vec3 vHighlight;
#ifdef TEXTURED
uniform sampler2D uTexture;
varying vec2 vUv;
#endif
void main() {
#ifdef TEXTURED
    vec4 t = TEXTURE2D(uTexture, vUv);
#else
    vec4 t = vec4(1.0);
#endif
    FRAG_COLOR = vec4(vColor.rgb * t.rgb + vHighlight, vColor.a * t.a);
}
)";

constexpr const char* kOverlayVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aUv;
attribute vec4 aColor;
uniform vec4 uPixelToClip;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    vUv = aUv; // overlay uvs count v from the image's top row, as Texture stores it
    vColor = aColor;
    gl_Position = vec4(aPosition * uPixelToClip.xy - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kOverlayFragmentShader = R"(
precision mediump float;
varying vec4 vColor;
#ifdef TEXTURED
uniform sampler2D uTexture;
varying vec2 vUv;
#endif
void main() {
#ifdef TEXTURED
    FRAG_COLOR = vColor * TEXTURE2D(uTexture, vUv);
#else
    FRAG_COLOR = vColor;
#endif
}
)";

constexpr int kMaxLights = 2;
constexpr int kTextureSweepFrames = 120;
// Meshes up to this size are merged into per-camera buffers instead of drawn one by one: a
// software rasterizer pays more per draw call than per vertex moved on the CPU.
constexpr int kBatchVertexLimit = 512;
constexpr uint32_t kMaxBatchVertices = 65535;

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

constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

uint32_t g_nextDeviceId = 1;
RenderSystem* g_current = nullptr;

// Upper 3x3 of the inverse transpose, column-major, for normals; its sign follows the determinant
// so mirrored objects keep outward normals.
void NormalMatrix(const Matrix4x4& m, float out[9]) {
    const Vector3 a{m.m[0], m.m[1], m.m[2]}, b{m.m[4], m.m[5], m.m[6]}, c{m.m[8], m.m[9], m.m[10]};
    const Vector3 ca = Vector3::Cross(b, c), cb = Vector3::Cross(c, a), cc = Vector3::Cross(a, b);
    const float s = Vector3::Dot(a, ca) < 0 ? -1.0f : 1.0f;
    const Vector3 cols[3] = {ca * s, cb * s, cc * s};
    for (int i = 0; i < 3; ++i) {
        out[i * 3 + 0] = cols[i].x;
        out[i * 3 + 1] = cols[i].y;
        out[i * 3 + 2] = cols[i].z;
    }
}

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

} // namespace

struct RenderSystem::Device {
    gl::Api gl;
    GraphicsContext context;
    uint32_t id = 0;
    bool wideIndices = false; // 32-bit element indices available
    GLuint vertexArray = 0;
    Program mesh[2], overlay[2]; // [1]: the textured variant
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
    };
    std::unordered_map<const Texture*, TextureEntry> textures;
    int framesSinceSweep = 0;

    // Frame scratch, kept to avoid allocating every frame.
    std::vector<Camera*> cameras;
    std::vector<Instance> instances;
    std::vector<DrawItem> opaque, transparent;
    std::vector<MeshVertex> vertexScratch;
    std::vector<uint16_t> shortIndexScratch;
    std::vector<BatchEntry> entryScratch;
    std::vector<BatchVertex> batchVertices;
    std::vector<uint16_t> batchIndices;
    std::vector<CameraBatch> batches; // by the camera's place in the draw order
    UIDrawList overlayList;
    UIDrawList particleList;

    // Bound state, so unchanged bindings are not sent again.
    GLuint boundProgram = 0, boundBuffer = 0, boundTexture = 0;
    int enabledArrays = 0;
    bool frontClockwise = true;
    int reportedErrors = 0;

    bool Init(const GraphicsContext& ctx, std::string& name);
    void Shutdown();
    bool BuildProgram(Program& p, const char* vs, const char* fs, bool overlayLayout, bool textured);
    std::string Preamble(bool fragment) const;
    GLuint CompileStage(GLenum stage, const char* source, bool textured);
    GLuint NewBuffer() {
        GLuint b = 0;
        gl.GenBuffers(1, &b);
        liveBuffers.insert(b);
        return b;
    }

    void UseProgram(const Program& p) {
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
    bool PrepareMesh(const Mesh& mesh, int& uploads);
    void BindMesh(const Mesh& mesh);
    void SweepTextures();
    void DrawCamera(const Camera& camera, size_t order, FrameStats& stats);
    void BuildBatch(CameraBatch& batch, const Vector3& eye, const Vector3& forward, bool orthographic);
    void DrawBatch(const CameraBatch& batch, const Matrix4x4& viewProjection, FrameStats& stats);
    void DrawItems(const std::vector<DrawItem>& items, bool batchedToo, const Matrix4x4& viewProjection,
                   FrameStats& stats);
    void DrawOverlay(int width, int height, FrameStats& stats);
    void DrawParticles(int width, int height, FrameStats& stats);
    void DrawList(const UIDrawList& list, int width, int height, FrameStats& stats);
    void CheckErrors();
};

namespace {
RenderSystem::Device* g_device = nullptr;
}

std::string RenderSystem::Device::Preamble(bool fragment) const {
    std::string s;
    if (context.isES) {
        s = "#version 100\n#define TEXTURE2D texture2D\n";
        if (fragment) s += "#define FRAG_COLOR gl_FragColor\n";
        return s;
    }
    const bool modern = context.majorVersion * 10 + context.minorVersion >= 33;
    s = modern ? "#version 330 core\n" : "#version 130\n";
    s += "#define TEXTURE2D texture\n";
    if (fragment)
        s += "#define varying in\nout vec4 fragColorOut;\n#define FRAG_COLOR fragColorOut\n";
    else
        s += "#define attribute in\n#define varying out\n";
    return s;
}

GLuint RenderSystem::Device::CompileStage(GLenum stage, const char* source, bool textured) {
    const std::string text = Preamble(stage == GL_FRAGMENT_SHADER) + (textured ? "#define TEXTURED 1\n" : "") + source;
    const GLuint shader = gl.CreateShader(stage);
    const char* src = text.c_str();
    gl.ShaderSource(shader, 1, &src, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: shader compile failed: ") + log);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool RenderSystem::Device::BuildProgram(Program& p, const char* vs, const char* fs, bool overlayLayout,
                                        bool textured) {
    const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, textured);
    const GLuint f = v ? CompileStage(GL_FRAGMENT_SHADER, fs, textured) : 0;
    if (!v || !f) {
        if (v) gl.DeleteShader(v);
        return false;
    }
    p.id = gl.CreateProgram();
    gl.AttachShader(p.id, v);
    gl.AttachShader(p.id, f);
    gl.BindAttribLocation(p.id, kPosition, "aPosition");
    if (overlayLayout) {
        gl.BindAttribLocation(p.id, 1, "aUv");
        gl.BindAttribLocation(p.id, 2, "aColor");
    } else {
        gl.BindAttribLocation(p.id, kNormal, "aNormal");
        gl.BindAttribLocation(p.id, kUv, "aUv");
        gl.BindAttribLocation(p.id, kColor, "aColor");
        gl.BindAttribLocation(p.id, kSurface, "aSurface");
    }
    gl.LinkProgram(p.id);
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    GLint ok = 0;
    gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: shader link failed: ") + log);
        gl.DeleteProgram(p.id);
        p.id = 0;
        return false;
    }
    auto loc = [&](const char* name) { return gl.GetUniformLocation(p.id, name); };
    p.mvp = loc("uMvp");
    p.model = loc("uModel");
    p.normalMatrix = loc("uNormalMatrix");
    p.texture = loc("uTexture");
    p.ambient = loc("uAmbient");
    p.lightDirection = loc("uLightDirection");
    p.lightColor = loc("uLightColor");
    p.cameraPosition = loc("uCameraPosition");
    p.pixelToClip = loc("uPixelToClip");
    gl.UseProgram(p.id);
    gl.Uniform1i(p.texture, 0);
    return true;
}

bool RenderSystem::Device::Init(const GraphicsContext& ctx, std::string& name) {
    context = ctx;
    const char* missing = nullptr;
    if (!gl::Load(ctx.loader, gl, &missing)) {
        Log::Error(std::string("Renderer: no device: GL entry point ") + missing + " not found");
        return false;
    }
    id = g_nextDeviceId++;
    auto str = [&](GLenum e) {
        const GLubyte* s = gl.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    name = str(GL_VERSION) + " (" + str(GL_RENDERER) + ")";
    if (!ctx.isES || ctx.majorVersion >= 3) {
        wideIndices = true;
    } else {
        const std::string ext = str(GL_EXTENSIONS);
        wideIndices = ext.find("GL_OES_element_index_uint") != std::string::npos;
    }
    // Core desktop profiles need a vertex array object for any draw at all.
    if (!ctx.isES && gl.GenVertexArrays && gl.BindVertexArray) {
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
    }
    bool built = true;
    for (int textured = 0; textured < 2 && built; ++textured)
        built = BuildProgram(mesh[textured], kMeshVertexShader, kMeshFragmentShader, false, textured) &&
                BuildProgram(overlay[textured], kOverlayVertexShader, kOverlayFragmentShader, true, textured);
    if (!built) {
        Shutdown();
        return false;
    }
    gl.UseProgram(0);

    gl.GenTextures(1, &whiteTexture);
    gl.BindTexture(GL_TEXTURE_2D, whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    overlayVertices = NewBuffer();
    overlayIndices = NewBuffer();
    gl.ActiveTexture(GL_TEXTURE0);
    gl.FrontFace(GL_CW); // meshes are wound clockwise seen from the front
    frontClockwise = true;
    gl.CullFace(GL_BACK);
    gl.DepthFunc(GL_LEQUAL);
    for (GLuint a = 0; a < kAttributeCount; ++a) gl.DisableVertexAttribArray(a);
    CheckErrors();
    return true;
}

void RenderSystem::Device::Shutdown() {
    if (context.isCurrent && !context.isCurrent()) return; // the context went first; nothing to free
    if (!gl.DeleteBuffers) return;
    for (Program* p : {&mesh[0], &mesh[1], &overlay[0], &overlay[1]})
        if (p->id) gl.DeleteProgram(p->id);
    for (GLuint b : liveBuffers) gl.DeleteBuffers(1, &b);
    liveBuffers.clear();
    for (auto& [ptr, entry] : textures)
        if (entry.name) gl.DeleteTextures(1, &entry.name);
    textures.clear();
    if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
    if (vertexArray && gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &vertexArray);
}

void RenderSystem::Device::CheckErrors() {
    for (GLenum e = gl.GetError(); e != GL_NO_ERROR; e = gl.GetError()) {
        // A driver that keeps failing would flood the log; the first few tell the story.
        if (reportedErrors < 8) {
            char text[64];
            std::snprintf(text, sizeof text, "Renderer: GL error 0x%04X", static_cast<unsigned>(e));
            Log::Error(text);
        }
        ++reportedErrors;
    }
}

GLuint RenderSystem::Device::TextureFor(const std::shared_ptr<const Texture>& texture, int& uploads) {
    if (!texture) return whiteTexture;
    TextureEntry& e = textures[texture.get()];
    if (e.owner.expired()) {
        // New, or a new texture where a freed one used to live: start over.
        e.owner = texture;
        e.version = 0;
        e.broken = false;
    }
    if (e.version == texture->version) return e.broken ? whiteTexture : e.name;
    e.version = texture->version;
    const size_t needed = static_cast<size_t>(std::max(texture->width, 0)) * std::max(texture->height, 0) * 4;
    if (texture->width <= 0 || texture->height <= 0 || texture->pixels.size() < needed) {
        Log::Error("Renderer: texture '" + texture->name + "' has " + std::to_string(texture->pixels.size()) +
                   " bytes for " + std::to_string(texture->width) + "x" + std::to_string(texture->height) +
                   "; drawn plain");
        e.broken = true;
        return whiteTexture;
    }
    e.broken = false;
    if (!e.name) gl.GenTextures(1, &e.name);
    BindTexture(e.name);
    if (e.width == texture->width && e.height == texture->height) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, GL_RGBA, GL_UNSIGNED_BYTE,
                         texture->pixels.data());
    } else {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texture->pixels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        e.width = texture->width;
        e.height = texture->height;
        e.linear = !texture->linearFilter; // forces the filter below to be set
    }
    if (e.linear != texture->linearFilter) {
        const GLint filter = texture->linearFilter ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        e.linear = texture->linearFilter;
    }
    ++uploads;
    return e.name;
}

void RenderSystem::Device::SweepTextures() {
    if (++framesSinceSweep < kTextureSweepFrames) return;
    framesSinceSweep = 0;
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.owner.expired()) {
            if (it->second.name) {
                if (boundTexture == it->second.name) boundTexture = 0;
                gl.DeleteTextures(1, &it->second.name);
            }
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

bool RenderSystem::Device::PrepareMesh(const Mesh& m, int& uploads) {
    Mesh::DeviceBuffers& d = m.device;
    if (d.deviceId == id && d.uploadedVersion == m.version()) return d.drawable;
    if (d.deviceId != id) d = Mesh::DeviceBuffers{}; // names from an earlier device mean nothing here
    d.deviceId = id;
    d.uploadedVersion = m.version();
    d.drawable = false;
    d.batchable = false;

    const size_t n = m.vertices.size();
    for (uint32_t i : m.triangles)
        if (i >= n) {
            Log::Error("Renderer: mesh '" + m.name + "' has an index past its " + std::to_string(n) +
                       " vertices; not drawn");
            return false;
        }
    if (n == 0 || m.triangles.empty()) return false;
    if (n > 65536 && !wideIndices) {
        Log::Error("Renderer: mesh '" + m.name + "' needs 32-bit indices, which this device lacks");
        return false;
    }

    vertexScratch.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vector3& p = m.vertices[i];
        const Vector3 nn = i < m.normals.size() ? m.normals[i] : Vector3::zero();
        const Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2::zero();
        vertexScratch[i] = MeshVertex{{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {uv.x, uv.y}};
    }
    if (!d.vertexBuffer) d.vertexBuffer = NewBuffer();
    if (!d.indexBuffer) d.indexBuffer = NewBuffer();
    // Bound for the upload only: BindMesh still has to set the attribute layout.
    gl.BindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    boundBuffer = 0;
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), vertexScratch.data(),
                  GL_STATIC_DRAW);
    d.shortIndices = n <= 65536;
    if (d.shortIndices) {
        shortIndexScratch.assign(m.triangles.begin(), m.triangles.end());
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndexScratch.size() * 2),
                      shortIndexScratch.data(), GL_STATIC_DRAW);
    } else {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.triangles.size() * 4), m.triangles.data(),
                      GL_STATIC_DRAW);
    }

    if (n <= static_cast<size_t>(kBatchVertexLimit)) {
        d.submeshVertices.assign(m.submeshes.size(), {});
        d.submeshIndices.assign(m.submeshes.size(), {});
        std::vector<int> local(n);
        for (size_t s = 0; s < m.submeshes.size(); ++s) {
            const Mesh::SubMesh& sm = m.submeshes[s];
            if (sm.firstIndex + static_cast<size_t>(sm.indexCount) > m.triangles.size()) continue;
            std::fill(local.begin(), local.end(), -1);
            for (uint32_t k = 0; k < sm.indexCount; ++k) {
                const uint32_t v = m.triangles[sm.firstIndex + k];
                if (local[v] < 0) {
                    local[v] = static_cast<int>(d.submeshVertices[s].size());
                    d.submeshVertices[s].push_back(v);
                }
                d.submeshIndices[s].push_back(static_cast<uint16_t>(local[v]));
            }
        }
        d.batchable = true;
    }
    d.drawable = true;
    ++uploads;
    return true;
}

void RenderSystem::Device::BindMesh(const Mesh& m) {
    const Mesh::DeviceBuffers& d = m.device;
    if (boundBuffer == d.vertexBuffer) return;
    BindBuffers(d.vertexBuffer, d.indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    gl.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    gl.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    gl.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
}

void RenderSystem::Device::BuildBatch(CameraBatch& batch, const Vector3& eye, const Vector3& forward,
                                      bool orthographic) {
    batchVertices.clear();
    batchIndices.clear();
    batch.ranges.clear();
    for (const DrawItem& item : opaque) {
        if (!item.batched) continue;
        const Instance& inst = instances[item.instance];
        const Mesh::DeviceBuffers& d = inst.mesh->device;
        const std::vector<uint32_t>& verts = d.submeshVertices[item.submesh];
        const std::vector<uint16_t>& idx = d.submeshIndices[item.submesh];
        const Texture* tex = item.material->texture.get();
        if (batch.ranges.empty() || batch.ranges.back().texture.get() != tex ||
            batch.ranges.back().vertexCount + verts.size() > kMaxBatchVertices) {
            BatchRange r;
            r.texture = item.material->texture;
            r.firstVertex = static_cast<uint32_t>(batchVertices.size());
            r.firstIndex = static_cast<uint32_t>(batchIndices.size());
            batch.ranges.push_back(std::move(r));
        }
        BatchRange& range = batch.ranges.back();
        const uint32_t base = range.vertexCount;
        const Matrix4x4& m = inst.model;
        const float* nm = inst.normal;
        const Mesh& mesh = *inst.mesh;
        for (uint32_t v : verts) {
            const Vector3 p = m.MultiplyPoint3x4(mesh.vertices[v]);
            const Vector3 n = v < mesh.normals.size() ? mesh.normals[v] : Vector3::zero();
            const Vector2 uv = v < mesh.uv.size() ? mesh.uv[v] : Vector2::zero();
            BatchVertex out;
            out.position[0] = p.x;
            out.position[1] = p.y;
            out.position[2] = p.z;
            for (int r = 0; r < 3; ++r) out.normal[r] = nm[r] * n.x + nm[3 + r] * n.y + nm[6 + r] * n.z;
            out.uv[0] = uv.x;
            out.uv[1] = uv.y;
            out.color[0] = item.color.r;
            out.color[1] = item.color.g;
            out.color[2] = item.color.b;
            out.color[3] = item.color.a;
            std::copy(item.surface, item.surface + 3, out.surface);
            batchVertices.push_back(out);
        }
        // Merged vertices are in world space, so a mirrored object's triangles turn over. Triangles
        // facing away are left out here rather than sent to be culled every frame.
        const size_t before = batchIndices.size();
        const BatchVertex* vb = batchVertices.data() + range.firstVertex + base;
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            const uint16_t i0 = idx[k], i1 = idx[inst.mirrored ? k + 2 : k + 1], i2 = idx[inst.mirrored ? k + 1 : k + 2];
            const Vector3 a{vb[i0].position[0], vb[i0].position[1], vb[i0].position[2]};
            const Vector3 b{vb[i1].position[0], vb[i1].position[1], vb[i1].position[2]};
            const Vector3 c{vb[i2].position[0], vb[i2].position[1], vb[i2].position[2]};
            const Vector3 front = Vector3::Cross(b - a, c - a);
            if (Vector3::Dot(front, orthographic ? -forward : eye - a) <= 0) continue;
            batchIndices.push_back(static_cast<uint16_t>(base + i0));
            batchIndices.push_back(static_cast<uint16_t>(base + i1));
            batchIndices.push_back(static_cast<uint16_t>(base + i2));
        }
        range.vertexCount += static_cast<uint32_t>(verts.size());
        range.indexCount += static_cast<uint32_t>(batchIndices.size() - before);
    }
    if (batch.ranges.empty()) return;
    if (!batch.vertexBuffer) batch.vertexBuffer = NewBuffer();
    if (!batch.indexBuffer) batch.indexBuffer = NewBuffer();
    BindBuffers(batch.vertexBuffer, batch.indexBuffer);
    boundBuffer = 0; // the layout is set per range when drawing
    Stream(GL_ARRAY_BUFFER, batch.vertexCapacity, batchVertices.size() * sizeof(BatchVertex), batchVertices.data());
    Stream(GL_ELEMENT_ARRAY_BUFFER, batch.indexCapacity, batchIndices.size() * 2, batchIndices.data());
}

void RenderSystem::Device::DrawBatch(const CameraBatch& batch, const Matrix4x4& viewProjection, FrameStats& stats) {
    if (batch.ranges.empty()) return;
    const Matrix4x4 identity = Matrix4x4::identity();
    FrontFace(true);
    BindBuffers(batch.vertexBuffer, batch.indexBuffer);
    boundBuffer = 0; // attribute offsets below are per range
    UseArrays(kAttributeCount);
    const auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
    for (const BatchRange& r : batch.ranges) {
        if (r.indexCount == 0) continue;
        const uintptr_t base = static_cast<uintptr_t>(r.firstVertex) * sizeof(BatchVertex);
        auto at = [&](size_t field) { return reinterpret_cast<const void*>(base + field); };
        gl.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, position)));
        gl.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, normal)));
        gl.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, uv)));
        gl.VertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, color)));
        gl.VertexAttribPointer(kSurface, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, surface)));
        const Program& p = mesh[r.texture ? 1 : 0];
        UseProgram(p);
        gl.UniformMatrix4fv(p.mvp, 1, GL_FALSE, viewProjection.m);
        gl.UniformMatrix4fv(p.model, 1, GL_FALSE, identity.m);
        gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, kIdentity3);
        if (r.texture) BindTexture(TextureFor(r.texture, stats.uploads));
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(r.firstIndex) * 2u));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(r.indexCount / 3);
    }
}

void RenderSystem::Device::DrawItems(const std::vector<DrawItem>& items, bool batchedToo,
                                     const Matrix4x4& viewProjection, FrameStats& stats) {
    // Colour and surface are the same for a whole draw: constant attributes instead of arrays.
    UseArrays(kColor);
    for (const DrawItem& item : items) {
        if (item.batched && !batchedToo) continue;
        const Instance& inst = instances[item.instance];
        const std::shared_ptr<Texture>& texture = item.material->texture;
        const Program& p = mesh[texture ? 1 : 0];
        UseProgram(p);
        BindMesh(*inst.mesh);
        if (texture) BindTexture(TextureFor(texture, stats.uploads));
        FrontFace(!inst.mirrored);
        const Matrix4x4 mvp = viewProjection * inst.model;
        gl.UniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
        gl.UniformMatrix4fv(p.model, 1, GL_FALSE, inst.model.m);
        gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, inst.normal);
        gl.VertexAttrib4f(kColor, item.color.r, item.color.g, item.color.b, item.color.a);
        gl.VertexAttrib3f(kSurface, item.surface[0], item.surface[1], item.surface[2]);
        const Mesh::SubMesh& sm = inst.mesh->submeshes[item.submesh];
        const bool shortIdx = inst.mesh->device.shortIndices;
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), shortIdx ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(sm.firstIndex) * (shortIdx ? 2u : 4u)));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(sm.indexCount / 3);
    }
}

void RenderSystem::Device::DrawCamera(const Camera& camera, size_t order, FrameStats& stats) {
    const Matrix4x4 viewProjection = camera.projectionMatrix() * camera.worldToCameraMatrix();
    const Transform* ct = camera.transform();
    const Vector3 eye = ct->position();
    const Vector3 forward = ct->forward();

    if (camera.clearFlags != CameraClearFlags::Nothing) {
        gl.DepthMask(GL_TRUE);
        GLbitfield mask = GL_DEPTH_BUFFER_BIT;
        if (camera.clearFlags == CameraClearFlags::SolidColor) {
            const Color& c = camera.backgroundColor;
            gl.ClearColor(c.r, c.g, c.b, c.a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        gl.Clear(mask);
    }

    // Frustum planes straight from the matrix rows (row 3 +- row k), to skip what is out of view.
    float planes[6][4];
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 2; ++s) {
            float* pl = planes[k * 2 + s];
            const float sign = s == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 4; ++c) pl[c] = viewProjection(3, c) + sign * viewProjection(k, c);
            const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            if (len > 0)
                for (int c = 0; c < 4; ++c) pl[c] /= len;
        }
    auto visible = [&](const Instance& inst) {
        for (const auto& pl : planes)
            if (pl[0] * inst.center.x + pl[1] * inst.center.y + pl[2] * inst.center.z + pl[3] < -inst.radius)
                return false;
        return true;
    };

    opaque.clear();
    transparent.clear();
    for (uint32_t i = 0; i < instances.size(); ++i) {
        const Instance& inst = instances[i];
        if (!(camera.cullingMask & inst.layerBit) || !visible(inst)) continue;
        const auto& mats = inst.renderer->sharedMaterials;
        const size_t slots = std::min(mats.size(), inst.mesh->submeshes.size());
        const float depth = Vector3::Dot(inst.center - eye, forward);
        for (uint32_t s = 0; s < slots; ++s) {
            const Material* m = mats[s].get();
            const Mesh::SubMesh& sm = inst.mesh->submeshes[s];
            if (!m || sm.indexCount == 0 || sm.firstIndex + static_cast<size_t>(sm.indexCount) > inst.mesh->triangles.size())
                continue;
            DrawItem item{i, s, m, inst.renderer->EffectiveColor(static_cast<int>(s), *m),
                          {m->smoothness, m->metallic, m->shader == ShaderKind::Lit ? 1.0f : 0.0f}, depth,
                          inst.mesh->device.batchable};
            if (m->transparent || item.color.a < 1.0f) {
                item.batched = false;
                if (item.color.a > 0.0f) transparent.push_back(item);
            } else {
                opaque.push_back(item);
            }
        }
    }
    // Opaque: grouped by texture, then batched or not, then mesh, to save state changes, and near
    // first within a group so hidden pixels fail the depth test before they are shaded;
    // transparent: far first. Ties go by list order, so a still scene sorts the same every frame
    // (and std::sort, unlike a stable sort, needs no buffer).
    auto listOrder = [](const DrawItem& a, const DrawItem& b) {
        return a.instance != b.instance ? a.instance < b.instance : a.submesh < b.submesh;
    };
    std::sort(opaque.begin(), opaque.end(), [&](const DrawItem& a, const DrawItem& b) {
        const Texture* ta = a.material->texture.get();
        const Texture* tb = b.material->texture.get();
        if (ta != tb) return std::less<const Texture*>()(ta, tb);
        if (a.batched != b.batched) return a.batched;
        if (!a.batched && instances[a.instance].mesh != instances[b.instance].mesh)
            return std::less<const Mesh*>()(instances[a.instance].mesh, instances[b.instance].mesh);
        if (a.depth != b.depth) return a.depth < b.depth;
        return listOrder(a, b);
    });
    std::sort(transparent.begin(), transparent.end(), [&](const DrawItem& a, const DrawItem& b) {
        return a.depth != b.depth ? a.depth > b.depth : listOrder(a, b);
    });

    // Rebuilt only when something in it moved or changed.
    if (batches.size() <= order) batches.resize(order + 1);
    CameraBatch& batch = batches[order];
    entryScratch.clear();
    for (const DrawItem& item : opaque) {
        if (!item.batched) continue;
        const Instance& inst = instances[item.instance];
        entryScratch.push_back({inst.renderer, inst.mesh, inst.mesh->version(), item.submesh, inst.model, item.color,
                                {item.surface[0], item.surface[1], item.surface[2]}, item.material->texture.get()});
    }
    if (entryScratch != batch.entries || eye != batch.eye || forward != batch.forward ||
        camera.orthographic != batch.orthographic) {
        BuildBatch(batch, eye, forward, camera.orthographic);
        batch.eye = eye;
        batch.forward = forward;
        batch.orthographic = camera.orthographic;
        batch.entries.swap(entryScratch);
        ++stats.uploads;
    }

    float dirs[kMaxLights * 3] = {}, colors[kMaxLights * 3] = {};
    int lights = 0;
    for (const Light* l : Light::ActiveLights()) {
        if (lights == kMaxLights) break;
        const Vector3 toLight = -l->transform()->forward();
        const Color c = l->color * l->intensity;
        dirs[lights * 3 + 0] = toLight.x;
        dirs[lights * 3 + 1] = toLight.y;
        dirs[lights * 3 + 2] = toLight.z;
        colors[lights * 3 + 0] = c.r;
        colors[lights * 3 + 1] = c.g;
        colors[lights * 3 + 2] = c.b;
        ++lights;
    }
    const Color& amb = RenderSettings::ambientLight;
    const float ambient[3] = {amb.r, amb.g, amb.b};
    const float eyeArr[3] = {eye.x, eye.y, eye.z};
    for (const Program& p : mesh) {
        UseProgram(p);
        gl.Uniform3fv(p.ambient, 1, ambient);
        gl.Uniform3fv(p.lightDirection, kMaxLights, dirs);
        gl.Uniform3fv(p.lightColor, kMaxLights, colors);
        gl.Uniform3fv(p.cameraPosition, 1, eyeArr);
    }

    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
    DrawBatch(batch, viewProjection, stats);
    DrawItems(opaque, false, viewProjection, stats);
    if (!transparent.empty()) {
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.DepthMask(GL_FALSE);
        DrawItems(transparent, true, viewProjection, stats);
        gl.DepthMask(GL_TRUE);
    }
}

void RenderSystem::Device::DrawOverlay(int width, int height, FrameStats& stats) {
    DrawList(overlayList, width, height, stats); // built by Render
}

void RenderSystem::Device::DrawParticles(int width, int height, FrameStats& stats) {
    DrawList(particleList, width, height, stats); // built by Render
}

void RenderSystem::Device::DrawList(const UIDrawList& list, int width, int height, FrameStats& stats) {
    if (list.commands.empty() || list.indices.empty()) return;
    const size_t vertexCount = list.vertices.size();
    for (uint32_t i : list.indices)
        if (i >= vertexCount) {
            Log::Error("Renderer: overlay index past its " + std::to_string(vertexCount) + " vertices; overlay skipped");
            return;
        }
    const bool wide = vertexCount > 65536;
    if (wide && !wideIndices) {
        Log::Error("Renderer: overlay has more vertices than this device can index; overlay skipped");
        return;
    }

    BindBuffers(overlayVertices, overlayIndices);
    Stream(GL_ARRAY_BUFFER, overlayVertexCapacity, vertexCount * sizeof(UIVertex), list.vertices.data());
    if (wide) {
        Stream(GL_ELEMENT_ARRAY_BUFFER, overlayIndexCapacity, list.indices.size() * 4, list.indices.data());
    } else {
        shortIndexScratch.assign(list.indices.begin(), list.indices.end());
        Stream(GL_ELEMENT_ARRAY_BUFFER, overlayIndexCapacity, shortIndexScratch.size() * 2, shortIndexScratch.data());
    }
    UseArrays(3);
    const auto stride = static_cast<GLsizei>(sizeof(UIVertex));
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, position)));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, uv)));
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, color)));

    for (const Program& p : overlay) {
        UseProgram(p);
        gl.Uniform4f(p.pixelToClip, 2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height), 0, 0);
    }
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    bool additiveBlend = false;
    bool scissor = false;
    const size_t indexCount = list.indices.size();
    for (const UIDrawCommand& cmd : list.commands) {
        if (cmd.indexCount == 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > indexCount) continue;
        if (cmd.clip) {
            if (!scissor) gl.Enable(GL_SCISSOR_TEST);
            scissor = true;
            const int x0 = static_cast<int>(std::floor(cmd.clipRect.x));
            const int y0 = static_cast<int>(std::floor(cmd.clipRect.y));
            const int x1 = static_cast<int>(std::ceil(cmd.clipRect.x + cmd.clipRect.width));
            const int y1 = static_cast<int>(std::ceil(cmd.clipRect.y + cmd.clipRect.height));
            gl.Scissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
        } else if (scissor) {
            gl.Disable(GL_SCISSOR_TEST);
            scissor = false;
        }
        UseProgram(overlay[cmd.texture ? 1 : 0]);
        if (cmd.texture) BindTexture(TextureFor(cmd.texture, stats.uploads));
        if (cmd.additive != additiveBlend) {
            additiveBlend = cmd.additive;
            if (additiveBlend)
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.firstIndex) * (wide ? 4u : 2u)));
        ++stats.drawCalls;
        ++stats.overlayCommands;
        stats.triangles += static_cast<int>(cmd.indexCount / 3);
    }
    if (scissor) gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    boundBuffer = 0; // meshes set their own layout again
}

RenderSystem::RenderSystem(const GraphicsContext* context) {
    if (g_current) Log::Warning("Renderer: a second render system replaces the first as the current one");
    g_current = this;
    Application::AddSystem(this);
    if (!context) return;
    auto device = std::make_unique<Device>();
    if (!device->Init(*context, deviceName_)) {
        deviceName_.clear();
        return;
    }
    device_ = std::move(device);
    g_device = device_.get();
    Log::Info("Renderer: " + deviceName_);
}

RenderSystem::~RenderSystem() {
    Application::RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
    if (device_) {
        if (g_device == device_.get()) g_device = nullptr;
        device_->Shutdown();
    }
}

RenderSystem* RenderSystem::Current() { return g_current; }

bool RenderSystem::hasDevice() const { return device_ != nullptr; }

namespace {
template <class T>
void Put(std::string& sig, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    sig.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <class T>
void PutAll(std::string& sig, const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Put(sig, values.size());
    sig.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}
void PutTexture(std::string& sig, const Texture* t) {
    Put(sig, t);
    Put(sig, t ? t->version : 0u);
}
} // namespace

void RenderSystem::Render(bool skipIfUnchanged) {
    stats_ = FrameStats{};
    if (!device_) return;
    Device& d = *device_;
    auto& gl = d.gl;
    for (GLuint b : d.doomedBuffers) {
        if (d.liveBuffers.erase(b)) gl.DeleteBuffers(1, &b);
        if (d.boundBuffer == b) d.boundBuffer = 0;
    }
    d.doomedBuffers.clear();
    d.SweepTextures();

    const int width = Screen::width(), height = Screen::height();

    // Renderers once for every camera: matrices, bounds, and meshes brought up to date.
    d.instances.clear();
    for (const Renderer* r : Renderer::ActiveRenderers()) {
        const Mesh* mesh = r->DrawnMesh();
        if (!mesh || r->sharedMaterials.empty() || !d.PrepareMesh(*mesh, stats_.uploads)) continue;
        Instance inst;
        inst.renderer = r;
        inst.mesh = mesh;
        inst.model = r->transform()->localToWorldMatrix();
        NormalMatrix(inst.model, inst.normal);
        const Matrix4x4& m = inst.model;
        const Vector3 e = mesh->bounds.extents;
        Vector3 we;
        for (int row = 0; row < 3; ++row)
            we[row] = std::abs(m(row, 0)) * e.x + std::abs(m(row, 1)) * e.y + std::abs(m(row, 2)) * e.z;
        inst.center = m.MultiplyPoint3x4(mesh->bounds.center);
        inst.radius = we.magnitude();
        const Vector3 a{m.m[0], m.m[1], m.m[2]}, b{m.m[4], m.m[5], m.m[6]}, c{m.m[8], m.m[9], m.m[10]};
        inst.mirrored = Vector3::Dot(a, Vector3::Cross(b, c)) < 0;
        const int layer = r->gameObject()->layer;
        inst.layerBit = layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0;
        d.instances.push_back(inst);
    }

    d.cameras.assign(Camera::allCameras().begin(), Camera::allCameras().end());
    // Insertion sort: stable for cameras of equal depth, and there are only ever a few.
    for (size_t i = 1; i < d.cameras.size(); ++i)
        for (size_t j = i; j > 0 && d.cameras[j]->depth < d.cameras[j - 1]->depth; --j)
            std::swap(d.cameras[j], d.cameras[j - 1]);
    d.overlayList.Clear();
    Overlay::Build(d.overlayList, width, height);
    d.particleList.Clear();
    if (const Camera* main = Camera::main(); main && !ParticleSystem::Active().empty())
        ParticleSystem::BuildDrawList(d.particleList, *main, width, height);

    // What the picture is made of, in drawing order; the same bytes as last time draw the same.
    std::string& sig = signature_;
    sig.clear();
    Put(sig, width);
    Put(sig, height);
    for (const Instance& inst : d.instances) {
        Put(sig, inst.renderer);
        Put(sig, inst.mesh);
        Put(sig, inst.mesh->version());
        Put(sig, inst.model);
        Put(sig, inst.layerBit);
        const auto& mats = inst.renderer->sharedMaterials;
        const size_t slots = std::min(mats.size(), inst.mesh->submeshes.size());
        for (size_t s = 0; s < slots; ++s) {
            const Material* m = mats[s].get();
            Put(sig, m);
            if (!m) continue;
            Put(sig, inst.renderer->EffectiveColor(static_cast<int>(s), *m));
            Put(sig, m->smoothness);
            Put(sig, m->metallic);
            Put(sig, m->shader);
            Put(sig, m->transparent);
            PutTexture(sig, m->texture.get());
        }
    }
    for (const Camera* c : d.cameras) {
        Put(sig, c);
        Put(sig, c->clearFlags);
        Put(sig, c->backgroundColor);
        Put(sig, c->cullingMask);
        Put(sig, c->orthographic);
        Put(sig, c->projectionMatrix() * c->worldToCameraMatrix());
        Put(sig, c->transform()->position());
    }
    for (const Light* l : Light::ActiveLights()) {
        Put(sig, l->transform()->forward());
        Put(sig, l->color);
        Put(sig, l->intensity);
    }
    Put(sig, RenderSettings::ambientLight);
    PutAll(sig, d.particleList.vertices);
    PutAll(sig, d.overlayList.vertices);
    PutAll(sig, d.overlayList.indices);
    for (const UIDrawCommand& cmd : d.overlayList.commands) {
        PutTexture(sig, cmd.texture.get());
        Put(sig, cmd.firstIndex);
        Put(sig, cmd.indexCount);
        Put(sig, cmd.clip);
        if (cmd.clip) Put(sig, cmd.clipRect);
    }
    if (skipIfUnchanged && sig == lastSignature_) {
        Application::FrameUnchanged();
        return;
    }
    lastSignature_.swap(signature_);

    gl.Viewport(0, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (d.cameras.empty()) {
        gl.ClearColor(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (size_t i = 0; i < d.cameras.size(); ++i) {
        d.DrawCamera(*d.cameras[i], i, stats_);
        ++stats_.cameras;
    }
    // Effects over the 3D scene, under the interface.
    d.DrawParticles(width, height, stats_);
    d.DrawOverlay(width, height, stats_);
    d.CheckErrors();
    lastWidth_ = width;
    lastHeight_ = height;
}

void RenderSystem::Finish() {
    if (device_) device_->gl.Finish();
}

bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!device_) return false;
    width = lastWidth_ > 0 ? lastWidth_ : Screen::width();
    height = lastHeight_ > 0 ? lastHeight_ : Screen::height();
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * height);
    device_->gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    device_->gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL hands rows from the bottom; files and Texture want them from the top.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + row * y;
        uint8_t* b = rgba.data() + row * (height - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    device_->CheckErrors();
    return true;
}

Color RenderSystem::ReadPixel(int x, int y) {
    if (!device_) return Color::clear();
    uint8_t px[4] = {};
    device_->gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

bool RenderSystem::CaptureScreenshot(const std::string& path) {
    if (!device_) {
        Log::Error("Renderer: no screenshot without a graphics device: " + path);
        return false;
    }
    Render();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) return false;
    // The back buffer's alpha is whatever blending left; a screenshot is opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    if (!detail::WritePng(path, w, h, rgba.data())) {
        Log::Error("Renderer: could not write screenshot " + path);
        return false;
    }
    return true;
}

namespace detail {
void ReleaseMeshBuffers(uint32_t deviceId, uint32_t vertexBuffer, uint32_t indexBuffer) {
    if (!g_device || g_device->id != deviceId) return;
    if (vertexBuffer) g_device->doomedBuffers.push_back(vertexBuffer);
    if (indexBuffer) g_device->doomedBuffers.push_back(indexBuffer);
}
} // namespace detail

} // namespace engine
