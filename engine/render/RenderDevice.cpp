/*
 * Brings up the GL device and keeps textures and meshes uploaded to it. Init loads the entry
 * points and sets the state that the cached bindings in Device assume; after that TextureFor and
 * PrepareMesh compare a version counter with the one last uploaded, so unchanged resources cost a
 * lookup and no transfer. PrepareMesh has to run before BindMesh, which uses the buffers it
 * filled. Textures are held by weak reference and their GL names are released later by
 * SweepTextures, while buffers are tracked in liveBuffers until Shutdown deletes them.
 */
#include "engine/render/RenderDevice.h"

#include <cstdio>

#include "engine/log/Log.h"

namespace engine {

using namespace gpu;

namespace {

// Starts at 1 because a Device holds id 0 until Init has succeeded. PrepareMesh compares ids to
// tell whether a mesh's buffer names belong to this device.
uint32_t g_nextDeviceId = 1;

} // namespace

// Returns false only when an entry point is missing, and then before any GL object exists. On
// success name holds the version and renderer strings for the caller.
bool RenderSystem::Device::Init(const GraphicsContext& ctx, std::string& name) {
    context = ctx;
    const char* missing = nullptr;
    if (!gl::Load(ctx.loader, gl, &missing)) {
        Log::Error(std::string("Renderer: no device: GL entry point ") + missing + " not found");
        return false;
    }
    id = g_nextDeviceId++;
    auto str = [&](GLenum e) {
        // GetString can return null, which std::string must not be built from, so it becomes an
        // empty string.
        const GLubyte* s = gl.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    name = str(GL_VERSION) + " (" + str(GL_RENDERER) + ")";
    // Texture swizzles and one-channel formats came with OpenGL ES 3.0 and OpenGL 3.3.
    swizzle = ctx.isES ? ctx.majorVersion >= 3 : ctx.majorVersion * 10 + ctx.minorVersion >= 33;
    // Desktop GL and ES 3.0 have 32-bit element indices built in; ES 2.0 has them only through the
    // extension looked up below.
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

    // One opaque white texel, which leaves a colour unchanged when multiplied with it. TextureFor
    // hands it out for a null or unusable texture, so callers need no special case.
    gl.GenTextures(1, &whiteTexture);
    gl.BindTexture(GL_TEXTURE_2D, whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Back to 0 because these calls bypass BindTexture, and boundTexture still says 0.
    gl.BindTexture(GL_TEXTURE_2D, 0);

    overlayVertices = NewBuffer();
    overlayIndices = NewBuffer();
    // Unit 0 stays selected: the samplers are set to it in BuildProgram, and BindTexture does not
    // choose a unit.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.FrontFace(GL_CW); // meshes are wound clockwise seen from the front
    frontClockwise = true;
    gl.CullFace(GL_BACK);
    gl.DepthFunc(GL_LEQUAL);
    // Matches enabledArrays == 0, from which UseArrays works out which arrays to switch.
    for (GLuint a = 0; a < kAttributeCount; ++a) gl.DisableVertexAttribArray(a);
    CheckErrors();
    return true;
}

void RenderSystem::Device::Shutdown() {
    if (context.isCurrent && !context.isCurrent()) return; // the context went first; nothing to free
    if (!gl.DeleteBuffers) return;
    for (Program* p : {&mesh[0], &mesh[1], &overlay[0], &overlay[1]})
        if (p->id) gl.DeleteProgram(p->id);
    // NewBuffer records each name it creates, so this loop frees mesh buffers as well as the
    // overlay's without visiting the meshes.
    for (GLuint b : liveBuffers) gl.DeleteBuffers(1, &b);
    liveBuffers.clear();
    for (auto& [ptr, entry] : textures)
        if (entry.name) gl.DeleteTextures(1, &entry.name);
    textures.clear();
    if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
    if (vertexArray && gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &vertexArray);
}

// GL can hold several error flags and GetError clears one per call, hence the loop until none is
// left.
void RenderSystem::Device::CheckErrors() {
    for (GLenum e = gl.GetError(); e != GL_NO_ERROR; e = gl.GetError()) {
        // A driver that keeps failing would flood the log; the first few tell the story.
        if (reportedErrors < 8) {
            char text[64];
            std::snprintf(text, sizeof text, "Renderer: GL error 0x%04X", static_cast<unsigned>(e));
            Log::Error(text);
        }
        // Counts past the limit too, and is not reset per frame, so the eight messages are for the
        // device's whole life.
        ++reportedErrors;
    }
}

// Returns the GL name to draw with, uploading first if the texture's version has changed. It binds
// only when it uploads, so the caller must still bind the result.
GLuint RenderSystem::Device::TextureFor(const std::shared_ptr<const Texture>& texture, int& uploads) {
    if (!texture) return whiteTexture;
    // Creates an empty entry on first sight. Its weak owner counts as expired, so new textures
    // take the same path as a reused address. A reused entry keeps its GL name and recorded size,
    // and the new texture takes over that storage.
    TextureEntry& e = textures[texture.get()];
    if (e.owner.expired()) {
        // New, or a new texture where a freed one used to live: start over.
        e.owner = texture;
        e.version = 0;
        e.broken = false;
    }
    if (e.version == texture->version) return e.broken ? whiteTexture : e.name;
    // Recorded before the pixels are checked, so a broken texture is logged once per version and
    // not each time it is drawn.
    e.version = texture->version;
    if (texture->width <= 0 || texture->height <= 0 || !texture->HasPixels()) {
        Log::Error("Renderer: texture '" + texture->name + "' has " + std::to_string(texture->pixels.size()) +
                   " bytes for " + std::to_string(texture->width) + "x" + std::to_string(texture->height) +
                   "; drawn plain");
        e.broken = true;
        return whiteTexture;
    }
    e.broken = false;
    if (!e.name) gl.GenTextures(1, &e.name);
    BindTexture(e.name);
    const bool coverage = texture->format == TextureFormat::Alpha8;
    // Coverage stays one byte a texel where the device can read it back as white with that alpha
    // (a swizzle); elsewhere it is widened to RGBA.
    const bool oneChannel = coverage && swizzle;
    const GLenum format = oneChannel ? kGlRed : GL_RGBA;
    // Storage is allocated again only when the size or channel layout differs; otherwise the
    // texels are replaced in place.
    const bool resized = e.width != texture->width || e.height != texture->height || e.oneChannel != oneChannel;
    // One-byte rows need not be a multiple of four long. With the usual alignment of 4, a row 5
    // texels wide would be read as 8 bytes and the picture would shear.
    if (oneChannel) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (resized) {
        // Coverage that must be widened gets storage without data here; UploadCoverage fills it
        // below.
        gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(oneChannel ? kGlR8 : GL_RGBA), texture->width,
                      texture->height, 0, format, GL_UNSIGNED_BYTE,
                      coverage && !oneChannel ? nullptr : texture->pixels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (oneChannel) {
            // Red, green and blue read as 1 and alpha reads the stored channel, so shaders see the
            // same values as from the widened RGBA form.
            gl.TexParameteri(GL_TEXTURE_2D, kGlTextureSwizzleR, GL_ONE);
            gl.TexParameteri(GL_TEXTURE_2D, kGlTextureSwizzleG, GL_ONE);
            gl.TexParameteri(GL_TEXTURE_2D, kGlTextureSwizzleB, GL_ONE);
            gl.TexParameteri(GL_TEXTURE_2D, kGlTextureSwizzleA, kGlRed);
        }
        e.width = texture->width;
        e.height = texture->height;
        e.oneChannel = oneChannel;
        e.linear = !texture->linearFilter; // forces the filter below to be set
    }
    if (coverage && !oneChannel) {
        UploadCoverage(*texture);
    } else if (!resized) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, format, GL_UNSIGNED_BYTE,
                         texture->pixels.data());
    }
    // Other uploads, such as the RGBA ones, count on the alignment of 4.
    if (oneChannel) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Has to follow the uploads above, which read from pixels.
    texture->ReleasePixels();
    if (e.linear != texture->linearFilter) {
        const GLint filter = texture->linearFilter ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        e.linear = texture->linearFilter;
    }
    ++uploads;
    return e.name;
}

// Expects the target texture to be bound already and its RGBA storage allocated at full size.
void RenderSystem::Device::UploadCoverage(const Texture& texture) {
    // White texels with the coverage as alpha, a band of rows at a time: the whole picture
    // widened to RGBA would be a second, four times larger copy for the length of the upload.
    const int w = texture.width;
    // A width of 256 takes 1024 bytes a row, giving bands of 64 rows. At 20000 wide the division
    // yields 0, and the outer max keeps one row so the loop still advances.
    const int bandRows = std::max(1, std::min(texture.height, kUploadBandBytes / (4 * w)));
    // Filled with 255 once; the loop rewrites only every fourth byte, so the colour stays white
    // from band to band.
    std::vector<uint8_t> band(static_cast<size_t>(w) * static_cast<size_t>(bandRows) * 4, 255);
    for (int y0 = 0; y0 < texture.height; y0 += bandRows) {
        const int rows = std::min(bandRows, texture.height - y0);
        const uint8_t* src = texture.pixels.data() + static_cast<size_t>(y0) * static_cast<size_t>(w);
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(rows);
        for (size_t i = 0; i < n; ++i) band[i * 4 + 3] = src[i];
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, band.data());
    }
}

// Does its work on every kTextureSweepFrames-th call, so the name of a freed texture can outlive
// it by that many calls.
void RenderSystem::Device::SweepTextures() {
    if (++framesSinceSweep < kTextureSweepFrames) return;
    framesSinceSweep = 0;
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.owner.expired()) {
            if (it->second.name) {
                // GL unbinds a deleted texture and may hand its name out again. A stale
                // boundTexture would then make BindTexture skip a bind that is needed.
                if (boundTexture == it->second.name) boundTexture = 0;
                gl.DeleteTextures(1, &it->second.name);
            }
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Uploads the mesh if this device has not seen its current version, and returns whether it can be
// drawn. The device field is a cache, written even though the mesh is const.
bool RenderSystem::Device::PrepareMesh(const Mesh& m, int& uploads) {
    Mesh::DeviceBuffers& d = m.device;
    if (d.deviceId == id && d.uploadedVersion == m.version()) return d.drawable;
    if (d.deviceId != id) d = Mesh::DeviceBuffers{}; // names from an earlier device mean nothing here
    d.deviceId = id;
    // Set before the checks, with drawable false, so a mesh that fails is logged once and later
    // calls return false at once until its version changes.
    d.uploadedVersion = m.version();
    d.drawable = false;
    d.batchable = false;

    const size_t n = m.vertices.size();
    // Checked on the CPU because an index past the end would read outside the vertex buffer, and
    // outside local in the submesh loop below.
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
        // Normals and uvs may be shorter than the vertex list; the vertices left over get zeros.
        const Vector3 nn = i < m.normals.size() ? m.normals[i] : Vector3::zero();
        const Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2::zero();
        vertexScratch[i] = MeshVertex{{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {uv.x, uv.y}};
    }
    // Buffers from an earlier version are kept and only their contents replaced.
    if (!d.vertexBuffer) d.vertexBuffer = NewBuffer();
    if (!d.indexBuffer) d.indexBuffer = NewBuffer();
    // Bound for the upload only: BindMesh still has to set the attribute layout.
    gl.BindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    boundBuffer = 0;
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(MeshVertex)), vertexScratch.data(),
                  GL_STATIC_DRAW);
    // With 65536 vertices the highest index is 65535, which still fits 16 bits.
    d.shortIndices = n <= 65536;
    if (d.shortIndices) {
        shortIndexScratch.assign(m.triangles.begin(), m.triangles.end());
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndexScratch.size() * 2),
                      shortIndexScratch.data(), GL_STATIC_DRAW);
    } else {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.triangles.size() * 4), m.triangles.data(),
                      GL_STATIC_DRAW);
    }

    // Small meshes also keep, for each submesh, the vertices it uses and indices into that list,
    // so a batch can copy just those.
    if (n <= static_cast<size_t>(kBatchVertexLimit)) {
        d.submeshVertices.assign(m.submeshes.size(), {});
        d.submeshIndices.assign(m.submeshes.size(), {});
        std::vector<int> local(n);
        for (size_t s = 0; s < m.submeshes.size(); ++s) {
            const Mesh::SubMesh& sm = m.submeshes[s];
            // Added as size_t so that on 64-bit platforms two large 32-bit values cannot wrap
            // round and pass. A submesh out of range keeps empty lists.
            if (sm.firstIndex + static_cast<size_t>(sm.indexCount) > m.triangles.size()) continue;
            // Each submesh numbers its vertices from 0, so the map from mesh vertex to local index
            // is cleared; -1 means not seen yet.
            std::fill(local.begin(), local.end(), -1);
            for (uint32_t k = 0; k < sm.indexCount; ++k) {
                const uint32_t v = m.triangles[sm.firstIndex + k];
                // Vertices are numbered in order of first use: triangles 4,9,2 and 9,4,7 give the
                // vertex list 4,9,2,7 and the indices 0,1,2,1,0,3.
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

// Needs a successful PrepareMesh. It sets where the attributes are read from but does not enable
// the arrays.
void RenderSystem::Device::BindMesh(const Mesh& m) {
    const Mesh::DeviceBuffers& d = m.device;
    // An equal name means the layout below is in place too, which is why code that binds buffers
    // for another purpose sets boundBuffer to 0.
    if (boundBuffer == d.vertexBuffer) return;
    // Comes before the pointers, since each VertexAttribPointer call captures the array buffer
    // bound at that moment.
    BindBuffers(d.vertexBuffer, d.indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    gl.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    gl.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    gl.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
}

} // namespace engine
