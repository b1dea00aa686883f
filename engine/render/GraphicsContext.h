#pragma once

namespace engine {

// What a platform that owns a GL context tells the renderer: how to find GL entry points and
// which flavour of GL is current. Shaders are written once in GLSL ES 1.00 and adapted to it.
struct GraphicsContext {
    using ProcLoader = void* (*)(const char* name);
    ProcLoader loader = nullptr;
    // Whether the context is still current; the renderer frees nothing once it is gone.
    bool (*isCurrent)() = nullptr;
    bool isES = true;
    int majorVersion = 2;
    int minorVersion = 0;
};

} // namespace engine
