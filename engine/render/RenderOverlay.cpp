/*
 * Draws 2D lists of triangles, the overlay's and the particles', over whatever is already in the
 * target. DrawOverlay and DrawParticles both pass through DrawList, which checks the indices,
 * streams the list into one shared pair of buffers and then issues a draw call per usable command.
 * It changes clip, texture and blend mode only as commands ask for it. The overlay programs must
 * have been built first, and blending and scissoring are off again when it returns.
 */
#include "engine/render/RenderDevice.h"

#include <cmath>

#include "engine/log/Log.h"

namespace engine {

using namespace gpu;

void RenderSystem::Device::DrawOverlay(int width, int height, FrameStats& stats) {
    DrawList(overlayList, width, height, stats); // built by Render
}

void RenderSystem::Device::DrawParticles(int width, int height, FrameStats& stats) {
    DrawList(particleList, width, height, stats); // built by Render
}

void RenderSystem::Device::DrawList(const UIDrawList& list, int width, int height, FrameStats& stats) {
    if (list.commands.empty() || list.indices.empty()) return;
    const size_t vertexCount = list.vertices.size();
    // One bad index drops the whole list, before any GL state is touched. A list that passes has
    // at least one vertex, because its indices are not empty.
    for (uint32_t i : list.indices)
        if (i >= vertexCount) {
            Log::Error("Renderer: overlay index past its " + std::to_string(vertexCount) + " vertices; overlay skipped");
            return;
        }
    // Up to 65536 vertices the highest index is 65535, so 16-bit indices are enough.
    const bool wide = vertexCount > 65536;
    if (wide && !wideIndices) {
        Log::Error("Renderer: overlay has more vertices than this device can index; overlay skipped");
        return;
    }

    // Must precede Stream, which writes to whatever buffer is bound to the target.
    BindBuffers(overlayVertices, overlayIndices);
    Stream(GL_ARRAY_BUFFER, overlayVertexCapacity, vertexCount * sizeof(UIVertex), list.vertices.data());
    if (wide) {
        Stream(GL_ELEMENT_ARRAY_BUFFER, overlayIndexCapacity, list.indices.size() * 4, list.indices.data());
    } else {
        // The list holds 32-bit indices, so they are narrowed into scratch storage shared with
        // PrepareMesh.
        shortIndexScratch.assign(list.indices.begin(), list.indices.end());
        Stream(GL_ELEMENT_ARRAY_BUFFER, overlayIndexCapacity, shortIndexScratch.size() * 2, shortIndexScratch.data());
    }
    // Turns off the arrays above 2 that mesh drawing may have left on. The three slots match the
    // locations bound for the overlay layout in BuildProgram.
    UseArrays(3);
    const auto stride = static_cast<GLsizei>(sizeof(UIVertex));
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, position)));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, uv)));
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, color)));

    // Uniforms belong to a program, so both variants get the scale before the loop switches
    // between them. At 800 pixels wide it is 0.0025 in x.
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
        // A command that is empty or reaches past the indices is skipped, and the rest still draw.
        if (cmd.indexCount == 0 || cmd.firstIndex + static_cast<size_t>(cmd.indexCount) > indexCount) continue;
        if (cmd.clip) {
            if (!scissor) gl.Enable(GL_SCISSOR_TEST);
            scissor = true;
            // Rounded outwards so that partly covered pixels stay in: x 10.4 with width 20.2 runs
            // from 10 to 31, a width of 21.
            const int x0 = static_cast<int>(std::floor(cmd.clipRect.x));
            const int y0 = static_cast<int>(std::floor(cmd.clipRect.y));
            const int x1 = static_cast<int>(std::ceil(cmd.clipRect.x + cmd.clipRect.width));
            const int y1 = static_cast<int>(std::ceil(cmd.clipRect.y + cmd.clipRect.height));
            // GL rejects a negative width or height, so an inverted rectangle becomes an empty one
            // that clips everything.
            gl.Scissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
        } else if (scissor) {
            gl.Disable(GL_SCISSOR_TEST);
            scissor = false;
        }
        UseProgram(overlay[cmd.texture ? 1 : 0]);
        if (cmd.texture) BindTexture(TextureFor(cmd.texture, stats.uploads));
        // Additive commands add their colour, scaled by alpha, and leave the target's alpha alone.
        // The flag avoids setting the blend function again for runs of the same kind.
        if (cmd.additive != additiveBlend) {
            additiveBlend = cmd.additive;
            if (additiveBlend)
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        // With a buffer bound the last argument is a byte offset: firstIndex 6 is 12 with 16-bit
        // indices and 24 with 32-bit ones.
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.firstIndex) * (wide ? 4u : 2u)));
        ++stats.drawCalls;
        ++stats.overlayCommands;
        stats.triangles += static_cast<int>(cmd.indexCount / 3);
    }
    if (scissor) gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    // The attribute pointers now describe UIVertex, so BindMesh must not take its early return.
    boundBuffer = 0; // meshes set their own layout again
}

} // namespace engine
