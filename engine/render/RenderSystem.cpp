#include "engine/render/RenderSystem.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderDevice.h"

namespace engine {

using namespace gpu;

namespace {

RenderSystem* g_current = nullptr;
RenderSystem::Device* g_device = nullptr;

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

} // namespace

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
    // The first picture is often a plain background: it goes out before the shader compiles, which
    // come with the first frame that draws something, or with the next frame at the latest.
    const bool draws = !d.instances.empty() || !d.overlayList.commands.empty() || !d.particleList.commands.empty();
    if (!d.programsBuilt && (draws || framesRendered_ > 0) && !d.BuildPrograms()) {
        d.Shutdown();
        if (g_device == device_.get()) g_device = nullptr;
        device_.reset();
        deviceName_.clear();
        return;
    }
    ++framesRendered_;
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
        if (d.programsBuilt)
            d.DrawCamera(*d.cameras[i], i, stats_);
        else
            d.ClearFor(*d.cameras[i]);
        ++stats_.cameras;
    }
    // Effects over the 3D scene, under the interface.
    d.DrawParticles(width, height, stats_);
    d.DrawOverlay(width, height, stats_);
    d.CheckErrors();
    lastWidth_ = width;
    lastHeight_ = height;
}

namespace detail {
void ReleaseMeshBuffers(uint32_t deviceId, uint32_t vertexBuffer, uint32_t indexBuffer) {
    if (!g_device || g_device->id != deviceId) return;
    if (vertexBuffer) g_device->doomedBuffers.push_back(vertexBuffer);
    if (indexBuffer) g_device->doomedBuffers.push_back(indexBuffer);
}
} // namespace detail

} // namespace engine
