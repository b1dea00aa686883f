#pragma once
// WebGL entry points for the renderer's loader. The browser build links GL statically, so the
// "address" of an entry point is the function itself, looked up by its GL name.
namespace engine::web {

// Null for a name the renderer does not use (or WebGL 1 lacks, like vertex array objects).
void* GlProcAddress(const char* name);

} // namespace engine::web
