/*
 * Draws the scene for one camera. DrawCamera culls the instances, sorts their submeshes into
 * opaque and transparent lists, and merges the batchable opaque ones into world-space buffers that
 * are kept for that camera until their content or the view changes. It then draws the merged
 * ranges, the other opaque items and finally the blended ones. BuildBatch and DrawItems work from
 * the lists and instances held by the device, so the lists must be filled and sorted before either
 * runs.
 */
#include "engine/render/RenderDevice.h"

#include <cmath>
#include <functional>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"

namespace engine {

using namespace gpu;

// Copies the batched items of the opaque list, in their sorted order, into shared vertex and index
// arrays, opening a range whenever they can no longer share a draw. The result depends on the view
// because triangles facing away are dropped, so the caller must rebuild it when the eye, direction
// or projection kind changes.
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
        // Only the last range can grow, so the sort by texture is what keeps ranges few. The
        // vertex limit is per range because its 16-bit indices count from the range's own first
        // vertex.
        if (batch.ranges.empty() || batch.ranges.back().texture.get() != tex ||
            batch.ranges.back().vertexCount + verts.size() > kMaxBatchVertices) {
            BatchRange r;
            r.texture = item.material->texture;
            r.firstVertex = static_cast<uint32_t>(batchVertices.size());
            r.firstIndex = static_cast<uint32_t>(batchIndices.size());
            batch.ranges.push_back(std::move(r));
        }
        BatchRange& range = batch.ranges.back();
        // Vertices already in the range; this item's indices move up by it. After 24 vertices,
        // index 5 of the next item becomes 29.
        const uint32_t base = range.vertexCount;
        const Matrix4x4& m = inst.model;
        const float* nm = inst.normal;
        const Mesh& mesh = *inst.mesh;
        // Takes only the vertices this submesh uses; its index list refers to places in this list,
        // not in the whole mesh.
        for (uint32_t v : verts) {
            const Vector3 p = m.MultiplyPoint3x4(mesh.vertices[v]);
            // A mesh with fewer normals or texture coordinates than vertices gets zeros for the
            // rest.
            const Vector3 n = v < mesh.normals.size() ? mesh.normals[v] : Vector3::zero();
            const Vector2 uv = v < mesh.uv.size() ? mesh.uv[v] : Vector2::zero();
            BatchVertex out;
            out.position[0] = p.x;
            out.position[1] = p.y;
            out.position[2] = p.z;
            // The normal matrix is stored column by column, so each row takes every third element.
            for (int r = 0; r < 3; ++r) out.normal[r] = nm[r] * n.x + nm[3 + r] * n.y + nm[6 + r] * n.z;
            out.uv[0] = uv.x;
            out.uv[1] = uv.y;
            // Colour and surface values are repeated in each vertex, which lets items with
            // different materials share a draw as long as their texture is the same.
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
        // Taken only after all of the item's vertices are added, since growing the array can move
        // it.
        const BatchVertex* vb = batchVertices.data() + range.firstVertex + base;
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            // Swapping the last two corners reverses the winding, which undoes the flip made by a
            // mirroring transform.
            const uint16_t i0 = idx[k], i1 = idx[inst.mirrored ? k + 2 : k + 1], i2 = idx[inst.mirrored ? k + 1 : k + 2];
            const Vector3 a{vb[i0].position[0], vb[i0].position[1], vb[i0].position[2]};
            const Vector3 b{vb[i1].position[0], vb[i1].position[1], vb[i1].position[2]};
            const Vector3 c{vb[i2].position[0], vb[i2].position[1], vb[i2].position[2]};
            // Points out of the front side; its length does not matter, as only the sign of the
            // product below is used.
            const Vector3 front = Vector3::Cross(b - a, c - a);
            // In perspective the direction to the viewer differs per triangle, while an
            // orthographic view has one for all. With forward (0, 0, 1), a front of (0, 0, -1)
            // gives 1 and stays. Zero drops edge-on triangles and those without area.
            if (Vector3::Dot(front, orthographic ? -forward : eye - a) <= 0) continue;
            batchIndices.push_back(static_cast<uint16_t>(base + i0));
            batchIndices.push_back(static_cast<uint16_t>(base + i1));
            batchIndices.push_back(static_cast<uint16_t>(base + i2));
        }
        range.vertexCount += static_cast<uint32_t>(verts.size());
        // Counts only the triangles that were kept, so a range can hold vertices and no indices.
        range.indexCount += static_cast<uint32_t>(batchIndices.size() - before);
    }
    // The ranges are already cleared at this point, so nothing is drawn, while existing buffers
    // stay for a later rebuild.
    if (batch.ranges.empty()) return;
    if (!batch.vertexBuffer) batch.vertexBuffer = NewBuffer();
    if (!batch.indexBuffer) batch.indexBuffer = NewBuffer();
    BindBuffers(batch.vertexBuffer, batch.indexBuffer);
    boundBuffer = 0; // the layout is set per range when drawing
    // Sizes are in bytes; an index takes 2.
    Stream(GL_ARRAY_BUFFER, batch.vertexCapacity, batchVertices.size() * sizeof(BatchVertex), batchVertices.data());
    Stream(GL_ELEMENT_ARRAY_BUFFER, batch.indexCapacity, batchIndices.size() * 2, batchIndices.data());
}

// Issues one draw call for each range that has indices, reading from the buffers BuildBatch
// filled.
void RenderSystem::Device::DrawBatch(const CameraBatch& batch, const Matrix4x4& viewProjection, FrameStats& stats) {
    if (batch.ranges.empty()) return;
    // The vertices are already in world space, so the model and normal matrices do nothing and the
    // view projection alone places them.
    const Matrix4x4 identity = Matrix4x4::identity();
    // One winding serves the whole batch, because mirrored items were turned over while merging.
    FrontFace(true);
    BindBuffers(batch.vertexBuffer, batch.indexBuffer);
    boundBuffer = 0; // attribute offsets below are per range
    UseArrays(kAttributeCount);
    const auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
    for (const BatchRange& r : batch.ranges) {
        if (r.indexCount == 0) continue;
        // Starting the attributes at the range's first vertex lets its indices begin at 0, which
        // keeps them within 16 bits however large the shared buffer grows.
        const uintptr_t base = static_cast<uintptr_t>(r.firstVertex) * sizeof(BatchVertex);
        auto at = [&](size_t field) { return reinterpret_cast<const void*>(base + field); };
        gl.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, position)));
        gl.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, normal)));
        gl.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, uv)));
        gl.VertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, color)));
        gl.VertexAttribPointer(kSurface, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, surface)));
        // Program 1 is used with a texture and program 0 without.
        const Program& p = mesh[r.texture ? 1 : 0];
        UseProgram(p);
        gl.UniformMatrix4fv(p.mvp, 1, GL_FALSE, viewProjection.m);
        gl.UniformMatrix4fv(p.model, 1, GL_FALSE, identity.m);
        gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, kIdentity3);
        if (r.texture) BindTexture(TextureFor(r.texture, stats.uploads));
        // The offset is in bytes, so a range starting at index 300 begins at byte 600.
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(r.firstIndex) * 2u));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(r.indexCount / 3);
    }
}

// Draws items one by one from their own mesh buffers, in list order. With batchedToo false it
// skips those the batch already covers, which would otherwise be drawn twice.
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
        // A mirroring transform reverses the winding on screen, so the front face is switched
        // instead of the indices.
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

// Nothing keeps the colour and depth already there, SolidColor clears both, and other settings
// clear depth alone so that earlier colours remain.
void RenderSystem::Device::ClearFor(const Camera& camera) {
    if (camera.clearFlags == CameraClearFlags::Nothing) return;
    // glClear obeys the depth mask, so with depth writes off the depth buffer would keep its old
    // values.
    gl.DepthMask(GL_TRUE);
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (camera.clearFlags == CameraClearFlags::SolidColor) {
        const Color& c = camera.backgroundColor;
        gl.ClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    gl.Clear(mask);
}

// The order argument selects the camera's slot in the batch cache. A camera has to keep the same
// slot from frame to frame for its batch to be reused.
void RenderSystem::Device::DrawCamera(const Camera& camera, size_t order, FrameStats& stats) {
    const Matrix4x4 viewProjection = camera.projectionMatrix() * camera.worldToCameraMatrix();
    const Transform* ct = camera.transform();
    const Vector3 eye = ct->position();
    const Vector3 forward = ct->forward();
    ClearFor(camera);

    // Frustum planes straight from the matrix rows (row 3 +- row k), to skip what is out of view.
    float planes[6][4];
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 2; ++s) {
            float* pl = planes[k * 2 + s];
            const float sign = s == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 4; ++c) pl[c] = viewProjection(3, c) + sign * viewProjection(k, c);
            // Dividing by the length of the normal turns the plane equation into a distance in
            // world units, which can be compared with a radius.
            const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            if (len > 0)
                for (int c = 0; c < 4; ++c) pl[c] /= len;
        }
    // Rejects an instance only when its bounding sphere lies wholly outside one plane. Near a
    // corner of the view a sphere may pass although it cannot be seen, which costs a draw but
    // loses nothing.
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
        // Materials and submeshes pair up by index, and those without a partner are not drawn:
        // three materials on two submeshes give two items.
        const size_t slots = std::min(mats.size(), inst.mesh->submeshes.size());
        // Measured along the view direction to the centre of the instance, so all its submeshes
        // share one depth.
        const float depth = Vector3::Dot(inst.center - eye, forward);
        for (uint32_t s = 0; s < slots; ++s) {
            const Material* m = mats[s].get();
            const Mesh::SubMesh& sm = inst.mesh->submeshes[s];
            // Leaves out empty slots, empty submeshes and those whose indices would run past the
            // end of the triangle list.
            if (!m || sm.indexCount == 0 || sm.firstIndex + static_cast<size_t>(sm.indexCount) > inst.mesh->triangles.size())
                continue;
            DrawItem item{i, s, m, inst.renderer->EffectiveColor(static_cast<int>(s), *m),
                          {m->smoothness, m->metallic, m->shader == ShaderKind::Lit ? 1.0f : 0.0f}, depth,
                          inst.mesh->device.batchable};
            // A colour with alpha below 1 is blended even when its material is not marked
            // transparent, and at 0 or less the item is dropped. Blended items are not batched,
            // because they have to be drawn in order of depth.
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
        // An instance and submesh pair occurs once per list, so no two items compare equal.
        return a.instance != b.instance ? a.instance < b.instance : a.submesh < b.submesh;
    };
    std::sort(opaque.begin(), opaque.end(), [&](const DrawItem& a, const DrawItem& b) {
        const Texture* ta = a.material->texture.get();
        const Texture* tb = b.material->texture.get();
        // std::less gives unrelated pointers a consistent order, which the plain operator does not
        // promise.
        if (ta != tb) return std::less<const Texture*>()(ta, tb);
        if (a.batched != b.batched) return a.batched;
        // The mesh matters only for items drawn singly; merged ones no longer bind their own.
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
    // Taken after the resize, which may move the elements.
    CameraBatch& batch = batches[order];
    entryScratch.clear();
    for (const DrawItem& item : opaque) {
        if (!item.batched) continue;
        const Instance& inst = instances[item.instance];
        // Records what the merged vertices are made from: the mesh and its version, the transform,
        // colour, surface and texture. Anything new that BuildBatch reads from an item must be
        // added here, or a change to it would leave old vertices on screen.
        entryScratch.push_back({inst.renderer, inst.mesh, inst.mesh->version(), item.submesh, inst.model, item.color,
                                {item.surface[0], item.surface[1], item.surface[2]}, item.material->texture.get()});
    }
    // The entries are compared in order, so a different sort result also causes a rebuild. The
    // view is part of the test because the dropped triangles depend on it; a moving camera
    // therefore rebuilds each frame.
    if (entryScratch != batch.entries || eye != batch.eye || forward != batch.forward ||
        camera.orthographic != batch.orthographic) {
        BuildBatch(batch, eye, forward, camera.orthographic);
        batch.eye = eye;
        batch.forward = forward;
        batch.orthographic = camera.orthographic;
        // Swapping stores the new list without copying and leaves the old one's memory to be
        // reused for the next comparison.
        batch.entries.swap(entryScratch);
        ++stats.uploads;
    }

    // Starting from zero leaves unused light slots black, so they can be sent to the shader along
    // with the others.
    float dirs[kMaxLights * 3] = {}, colors[kMaxLights * 3] = {};
    int lights = 0;
    for (const Light* l : Light::ActiveLights()) {
        // Lights past the limit are ignored in the order of the list, not by brightness or
        // distance.
        if (lights == kMaxLights) break;
        // The direction is stored from the surface towards the light, opposite to the way the
        // light points.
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
    // Uniform values belong to a program, so both the textured and the untextured one need them.
    for (const Program& p : mesh) {
        UseProgram(p);
        gl.Uniform3fv(p.ambient, 1, ambient);
        gl.Uniform3fv(p.lightDirection, kMaxLights, dirs);
        gl.Uniform3fv(p.lightColor, kMaxLights, colors);
        gl.Uniform3fv(p.cameraPosition, 1, eyeArr);
    }

    // Sets the state for the opaque pass in full, since an earlier camera may have left blending
    // on.
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
    DrawBatch(batch, viewProjection, stats);
    // Passing false leaves out what DrawBatch has just drawn.
    DrawItems(opaque, false, viewProjection, stats);
    if (!transparent.empty()) {
        gl.Enable(GL_BLEND);
        // Alpha has its own factors so that it builds up as coverage: 0.5 drawn over 1 gives 0.5 +
        // 1 * 0.5 = 1, where the colour factors would give 0.75.
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended surfaces are still hidden by opaque ones in front but write no depth, so they
        // cannot hide one another where they overlap.
        gl.DepthMask(GL_FALSE);
        DrawItems(transparent, true, viewProjection, stats);
        gl.DepthMask(GL_TRUE);
    }
}

} // namespace engine
