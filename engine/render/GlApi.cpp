/*
 * Fills the table of GL function pointers by asking the platform's loader for each name. Required
 * entries stop the load at the first gap, and vertex array entries may stay null.
 */
#include "engine/render/GlApi.h"

namespace engine::gl {

// The table is cleared first, so nothing from an earlier load survives. `missing` may be null;
// otherwise it receives a string literal, which nobody frees.
bool Load(GraphicsContext::ProcLoader loader, Api& api, const char** missing) {
    api = Api{};
    if (!loader) {
        if (missing) *missing = "(no loader)";
        return false;
    }
#define GRAINFALL_GL_LOAD(type, name)                                                                             \
    api.name = reinterpret_cast<type>(loader("gl" #name));                                                       \
    if (!api.name) {                                                                                              \
        if (missing) *missing = "gl" #name;                                                                      \
        return false;                                                                                             \
    }
    GRAINFALL_GL_REQUIRED(GRAINFALL_GL_LOAD)
#undef GRAINFALL_GL_LOAD
    api.GenVertexArrays = reinterpret_cast<GenVertexArraysProc>(loader("glGenVertexArrays"));
    api.BindVertexArray = reinterpret_cast<BindVertexArrayProc>(loader("glBindVertexArray"));
    api.DeleteVertexArrays = reinterpret_cast<DeleteVertexArraysProc>(loader("glDeleteVertexArrays"));
    return true;
}

} // namespace engine::gl
