#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
#include "engine/render/Renderer.h"
#include "engine/render/UIDrawList.h"

namespace engine {

namespace {

// One source per program in GLSL ES 1.00; Preamble() adapts it to the context's language.
constexpr const char* kMeshVertexShader = R"(
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec2 aUv;
uniform mat4 uMvp;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
varying vec3 vNormal;
varying vec3 vWorld;
varying vec2 vUv;
void main() {
    vWorld = (uModel * vec4(aPosition, 1.0)).xyz;
    vNormal = uNormalMatrix * aNormal;
    // Mesh uvs put (0, 0) at the picture's bottom-left; images are stored from the top row.
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

constexpr const char* kMeshFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 uColor;
uniform sampler2D uTexture;
varying vec3 vNormal;
varying vec3 vWorld;
varying vec2 vUv;
#ifdef LIT
uniform vec3 uAmbient;
uniform vec3 uLightDirection[2]; // toward the light
uniform vec3 uLightColor[2];
uniform vec3 uCameraPosition;
uniform vec4 uSurface; // smoothness, metallic
#endif
void main() {
    vec4 base = uColor * TEXTURE2D(uTexture, vUv);
#ifdef LIT
    vec3 n = normalize(vNormal);
    vec3 toEye = normalize(uCameraPosition - vWorld);
    float shininess = exp2(1.0 + 10.0 * uSurface.x);
    vec3 diffuse = uAmbient;
    vec3 highlight = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        float ndl = max(dot(n, uLightDirection[i]), 0.0);
        diffuse += uLightColor[i] * ndl;
        vec3 h = normalize(uLightDirection[i] + toEye + vec3(0.0, 1e-4, 0.0));
        highlight += ndl > 0.0 ? uLightColor[i] * pow(max(dot(n, h), 0.0), shininess) : vec3(0.0);
    }
    vec3 tint = mix(vec3(0.6), base.rgb, uSurface.y) * uSurface.x;
    base.rgb = base.rgb * diffuse * (1.0 - 0.6 * uSurface.y) + highlight * tint;
#endif
    FRAG_COLOR = base;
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
uniform sampler2D uTexture;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    FRAG_COLOR = vColor * TEXTURE2D(uTexture, vUv);
}
)";

constexpr int kMaxLights = 2;
constexpr int kTextureSweepFrames = 120;

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(MeshVertex) == 32);
static_assert(sizeof(UIVertex) == 32 && offsetof(UIVertex, uv) == 8 && offsetof(UIVertex, color) == 16,
              "the overlay uploads UIVertex arrays as they are");

uint32_t g_nextDeviceId = 1;
RenderSystem* g_current = nullptr;

// Upper 3x3 of the inverse transpose, column-major, for normals; its sign follows the determinant
// so mirrored objects keep outward normals.
void NormalMatrix(const Matrix4x4& m, float out[9]) {
    const Vector3 a{m.m[0], m.m[1], m.m[2]}, b{m.m[4], m.m[5], m.m[6]}, c{m.m[8], m.m[9], m.m[10]};
    const Vector3 ca = Vector3::Cross(b, c), cb = Vector3::Cross(c, a), cc = Vector3::Cross(a, b);
    const float det = Vector3::Dot(a, ca);
    const float s = det < 0 ? -1.0f : 1.0f;
    const Vector3 cols[3] = {ca * s, cb * s, cc * s};
    for (int i = 0; i < 3; ++i) {
        out[i * 3 + 0] = cols[i].x;
        out[i * 3 + 1] = cols[i].y;
        out[i * 3 + 2] = cols[i].z;
    }
}

struct Program {
    GLuint id = 0;
    GLint mvp = -1, model = -1, normalMatrix = -1, color = -1, texture = -1;
    GLint ambient = -1, lightDirection = -1, lightColor = -1, cameraPosition = -1, surface = -1;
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
    float depth;
};

} // namespace

struct RenderSystem::Device {
    gl::Api gl;
    GraphicsContext context;
    uint32_t id = 0;
    bool wideIndices = false; // 32-bit element indices available
    GLuint vertexArray = 0;
    Program lit, unlit, overlay;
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
    UIDrawList overlayList;

    // Bound state, so unchanged bindings are not sent again.
    GLuint boundProgram = 0, boundBuffer = 0, boundTexture = 0;
    bool frontClockwise = true;
    int reportedErrors = 0;

    bool Init(const GraphicsContext& ctx, std::string& name);
    void Shutdown();
    bool BuildProgram(Program& p, const char* vs, const char* fs, bool lit, bool overlayLayout);
    std::string Preamble(bool fragment) const;
    GLuint CompileStage(GLenum stage, const char* source, const char* defines);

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
    GLuint TextureFor(const std::shared_ptr<const Texture>& texture, int& uploads);
    bool PrepareMesh(const Mesh& mesh, int& uploads);
    void BindMesh(const Mesh& mesh);
    void SweepTextures();
    void DrawCamera(const Camera& camera, FrameStats& stats);
    void DrawItems(const std::vector<DrawItem>& items, const Matrix4x4& viewProjection, FrameStats& stats);
    void DrawOverlay(int width, int height, FrameStats& stats);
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

GLuint RenderSystem::Device::CompileStage(GLenum stage, const char* source, const char* defines) {
    const std::string text = Preamble(stage == GL_FRAGMENT_SHADER) + defines + source;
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

bool RenderSystem::Device::BuildProgram(Program& p, const char* vs, const char* fs, bool lit, bool overlayLayout) {
    const char* defines = lit ? "#define LIT 1\n" : "";
    const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, defines);
    const GLuint f = v ? CompileStage(GL_FRAGMENT_SHADER, fs, defines) : 0;
    if (!v || !f) {
        if (v) gl.DeleteShader(v);
        return false;
    }
    p.id = gl.CreateProgram();
    gl.AttachShader(p.id, v);
    gl.AttachShader(p.id, f);
    if (overlayLayout) {
        gl.BindAttribLocation(p.id, 0, "aPosition");
        gl.BindAttribLocation(p.id, 1, "aUv");
        gl.BindAttribLocation(p.id, 2, "aColor");
    } else {
        gl.BindAttribLocation(p.id, 0, "aPosition");
        gl.BindAttribLocation(p.id, 1, "aNormal");
        gl.BindAttribLocation(p.id, 2, "aUv");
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
    p.color = loc("uColor");
    p.texture = loc("uTexture");
    p.ambient = loc("uAmbient");
    p.lightDirection = loc("uLightDirection");
    p.lightColor = loc("uLightColor");
    p.cameraPosition = loc("uCameraPosition");
    p.surface = loc("uSurface");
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
    if (!BuildProgram(lit, kMeshVertexShader, kMeshFragmentShader, true, false) ||
        !BuildProgram(unlit, kMeshVertexShader, kMeshFragmentShader, false, false) ||
        !BuildProgram(overlay, kOverlayVertexShader, kOverlayFragmentShader, false, true)) {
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

    gl.GenBuffers(1, &overlayVertices);
    gl.GenBuffers(1, &overlayIndices);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.FrontFace(GL_CW); // meshes are wound clockwise seen from the front
    frontClockwise = true;
    gl.CullFace(GL_BACK);
    gl.DepthFunc(GL_LEQUAL);
    for (GLuint a = 0; a < 3; ++a) gl.EnableVertexAttribArray(a);
    CheckErrors();
    return true;
}

void RenderSystem::Device::Shutdown() {
    if (context.isCurrent && !context.isCurrent()) return; // the context went first; nothing to free
    if (!gl.DeleteBuffers) return;
    for (Program* p : {&lit, &unlit, &overlay})
        if (p->id) gl.DeleteProgram(p->id);
    for (GLuint b : liveBuffers) gl.DeleteBuffers(1, &b);
    liveBuffers.clear();
    if (overlayVertices) gl.DeleteBuffers(1, &overlayVertices);
    if (overlayIndices) gl.DeleteBuffers(1, &overlayIndices);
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

bool RenderSystem::Device::PrepareMesh(const Mesh& mesh, int& uploads) {
    Mesh::DeviceBuffers& d = mesh.device;
    if (d.deviceId == id && d.uploadedVersion == mesh.version()) return d.drawable;
    if (d.deviceId != id) d = Mesh::DeviceBuffers{}; // names from an earlier device mean nothing here
    d.deviceId = id;
    d.uploadedVersion = mesh.version();
    d.drawable = false;

    const size_t n = mesh.vertices.size();
    for (uint32_t i : mesh.triangles)
        if (i >= n) {
            Log::Error("Renderer: mesh '" + mesh.name + "' has an index past its " + std::to_string(n) +
                       " vertices; not drawn");
            return false;
        }
    if (n == 0 || mesh.triangles.empty()) return false;
    if (n > 65536 && !wideIndices) {
        Log::Error("Renderer: mesh '" + mesh.name + "' needs 32-bit indices, which this device lacks");
        return false;
    }

    vertexScratch.resize(n);
    for (size_t i = 0; i < n; ++i) {
        MeshVertex& v = vertexScratch[i];
        const Vector3& p = mesh.vertices[i];
        const Vector3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vector3::zero();
        const Vector2 uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2::zero();
        v = MeshVertex{{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {uv.x, uv.y}};
    }
    if (!d.vertexBuffer) {
        gl.GenBuffers(1, &d.vertexBuffer);
        liveBuffers.insert(d.vertexBuffer);
    }
    if (!d.indexBuffer) {
        gl.GenBuffers(1, &d.indexBuffer);
        liveBuffers.insert(d.indexBuffer);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    boundBuffer = d.vertexBuffer;
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), vertexScratch.data(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    d.shortIndices = n <= 65536;
    if (d.shortIndices) {
        shortIndexScratch.assign(mesh.triangles.begin(), mesh.triangles.end());
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndexScratch.size() * 2),
                      shortIndexScratch.data(), GL_STATIC_DRAW);
    } else {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.triangles.size() * 4),
                      mesh.triangles.data(), GL_STATIC_DRAW);
    }
    d.drawable = true;
    ++uploads;
    return true;
}

void RenderSystem::Device::BindMesh(const Mesh& mesh) {
    const Mesh::DeviceBuffers& d = mesh.device;
    if (boundBuffer == d.vertexBuffer) return;
    gl.BindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    boundBuffer = d.vertexBuffer;
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
}

void RenderSystem::Device::DrawItems(const std::vector<DrawItem>& items, const Matrix4x4& viewProjection,
                                     FrameStats& stats) {
    for (const DrawItem& item : items) {
        const Instance& inst = instances[item.instance];
        const Material& m = *item.material;
        const Program& p = m.shader == ShaderKind::Lit ? lit : unlit;
        UseProgram(p);
        BindMesh(*inst.mesh);
        BindTexture(TextureFor(m.texture, stats.uploads));
        FrontFace(!inst.mirrored);
        const Matrix4x4 mvp = viewProjection * inst.model;
        gl.UniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
        gl.Uniform4f(p.color, item.color.r, item.color.g, item.color.b, item.color.a);
        if (m.shader == ShaderKind::Lit) {
            gl.UniformMatrix4fv(p.model, 1, GL_FALSE, inst.model.m);
            gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, inst.normal);
            gl.Uniform4f(p.surface, m.smoothness, m.metallic, 0, 0);
        }
        const Mesh::SubMesh& sm = inst.mesh->submeshes[item.submesh];
        const bool shortIdx = inst.mesh->device.shortIndices;
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), shortIdx ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(sm.firstIndex) * (shortIdx ? 2u : 4u)));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(sm.indexCount / 3);
    }
}

void RenderSystem::Device::DrawCamera(const Camera& camera, FrameStats& stats) {
    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 viewProjection = camera.projectionMatrix() * view;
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

    // Frustum planes straight from the matrix rows (each row3 +- row k), to skip what is off view.
    float planes[6][4];
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 2; ++s) {
            float* pl = planes[k * 2 + s];
            const float sign = s == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 4; ++c) pl[c] = viewProjection(3, c) + sign * viewProjection(k, c);
        }
    auto visible = [&](const Instance& inst) {
        for (const auto& pl : planes) {
            const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            if (pl[0] * inst.center.x + pl[1] * inst.center.y + pl[2] * inst.center.z + pl[3] < -inst.radius * len)
                return false;
        }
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
            if (!m || sm.indexCount == 0 || sm.firstIndex + sm.indexCount > inst.mesh->triangles.size()) continue;
            const Color color = inst.renderer->EffectiveColor(static_cast<int>(s), *m);
            if (m->transparent || color.a < 1.0f) {
                if (color.a > 0.0f) transparent.push_back({i, s, m, color, depth});
            } else {
                opaque.push_back({i, s, m, color, depth});
            }
        }
    }
    // Opaque: grouped by program, texture and mesh to save state changes; transparent: far first.
    std::sort(opaque.begin(), opaque.end(), [&](const DrawItem& a, const DrawItem& b) {
        if (a.material->shader != b.material->shader) return a.material->shader < b.material->shader;
        if (a.material->texture != b.material->texture) return a.material->texture < b.material->texture;
        return instances[a.instance].mesh < instances[b.instance].mesh;
    });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });

    // Per-camera lighting values.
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
    UseProgram(lit);
    const Color& amb = RenderSettings::ambientLight;
    const float ambient[3] = {amb.r, amb.g, amb.b};
    const float eyeArr[3] = {eye.x, eye.y, eye.z};
    gl.Uniform3fv(lit.ambient, 1, ambient);
    gl.Uniform3fv(lit.lightDirection, kMaxLights, dirs);
    gl.Uniform3fv(lit.lightColor, kMaxLights, colors);
    gl.Uniform3fv(lit.cameraPosition, 1, eyeArr);

    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
    DrawItems(opaque, viewProjection, stats);
    if (!transparent.empty()) {
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.DepthMask(GL_FALSE);
        DrawItems(transparent, viewProjection, stats);
        gl.DepthMask(GL_TRUE);
    }
}

void RenderSystem::Device::DrawOverlay(int width, int height, FrameStats& stats) {
    UIDrawList& list = overlayList;
    list.Clear();
    Overlay::Build(list, width, height);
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

    gl.BindBuffer(GL_ARRAY_BUFFER, overlayVertices);
    boundBuffer = overlayVertices;
    const size_t vbytes = vertexCount * sizeof(UIVertex);
    if (vbytes > overlayVertexCapacity) {
        overlayVertexCapacity = std::max(vbytes, overlayVertexCapacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVertexCapacity), nullptr, GL_DYNAMIC_DRAW);
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), list.vertices.data());
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIndices);
    const void* indexData = list.indices.data();
    size_t ibytes = list.indices.size() * 4;
    if (!wide) {
        shortIndexScratch.assign(list.indices.begin(), list.indices.end());
        indexData = shortIndexScratch.data();
        ibytes = shortIndexScratch.size() * 2;
    }
    if (ibytes > overlayIndexCapacity) {
        overlayIndexCapacity = std::max(ibytes, overlayIndexCapacity * 2);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayIndexCapacity), nullptr, GL_DYNAMIC_DRAW);
    }
    gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), indexData);

    const auto stride = static_cast<GLsizei>(sizeof(UIVertex));
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, position)));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, uv)));
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, color)));

    UseProgram(overlay);
    gl.Uniform4f(overlay.pixelToClip, 2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height), 0, 0);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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
        BindTexture(TextureFor(cmd.texture, stats.uploads));
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.firstIndex) * (wide ? 4u : 2u)));
        ++stats.drawCalls;
        ++stats.overlayCommands;
        stats.triangles += static_cast<int>(cmd.indexCount / 3);
    }
    if (scissor) gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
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

void RenderSystem::Render() {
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
    gl.Viewport(0, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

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
    std::stable_sort(d.cameras.begin(), d.cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    if (d.cameras.empty()) {
        gl.ClearColor(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (const Camera* cam : d.cameras) {
        d.DrawCamera(*cam, stats_);
        ++stats_.cameras;
    }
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
