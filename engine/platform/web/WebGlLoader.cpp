// The renderer's list of entry points with their real prototypes: this file takes the GL header
// with prototypes first, so the renderer's own include of it (prototypes off) changes nothing here.
#include <GLES2/gl2.h>

#include <cstring>

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmacro-redefined"
#include "engine/render/GlApi.h"
#pragma clang diagnostic pop

#include "engine/platform/web/WebGl.h"

namespace engine::web {

namespace {
// WebGL's getError waits for the GPU to finish everything sent so far, so asking every frame stalls
// the pipeline. Errors stay flagged until read, so asking on every 60th call loses none: they are
// logged a second later. Once one is read, the calls that drain the rest go through.
constexpr int kCallsPerCheck = 60;

GLenum GL_APIENTRY DeferredGetError() {
    static int skipped = 0;
    static bool draining = false;
    if (!draining && ++skipped < kCallsPerCheck) return GL_NO_ERROR;
    skipped = 0;
    const GLenum error = glGetError();
    draining = error != GL_NO_ERROR;
    return error;
}

struct Entry {
    const char* name;
    void* address;
};

// Every entry point the renderer requires, taken from its own list so the two cannot drift apart.
const Entry kEntries[] = {
#define GRAINFALL_WEB_GL_ENTRY(type, name) {"gl" #name, reinterpret_cast<void*>(&gl##name)},
    GRAINFALL_GL_REQUIRED(GRAINFALL_WEB_GL_ENTRY)
#undef GRAINFALL_WEB_GL_ENTRY
};
} // namespace

void* GlProcAddress(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "glGetError") == 0) return reinterpret_cast<void*>(&DeferredGetError);
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

} // namespace engine::web
