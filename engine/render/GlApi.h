/*
 * Declares one list of required GL functions and the table of pointers built from it. The list is
 * a macro that takes another macro: Api expands it into null members, and Load expands it again
 * into lookups, so both stay in step from a single edit. Load has to succeed before a required
 * pointer is called. GL_GLES_PROTOTYPES is set to 0 ahead of gl2.h, so that header supplies types
 * and constants but declares no functions that would need a GL library at link time. For the same
 * reason, this header should come before any direct include of gl2.h.
 */
#pragma once
// GL entry points looked up at run time through the platform's loader, so one binary drives an ES
// context and a desktop core context alike. Internal to the renderer.
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>

#include "engine/render/GraphicsContext.h"

namespace engine::gl {

// Each row pairs a pointer type from gl2.h with the function's name minus its "gl" prefix. The row
// for Clear, for example, becomes the member `PFNGLCLEARPROC Clear = nullptr` in Api, and in Load
// a lookup of "glClear" whose result is cast to PFNGLCLEARPROC. That cast accepts any function
// pointer type, so a type that does not belong to the name still compiles and then calls with the
// wrong signature. A new row makes the function mandatory: Load fails wherever the loader returns
// null for it. Each row but the last needs its trailing backslash.
#define GRAINFALL_GL_REQUIRED(X)                                                                                  \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                     \
    X(PFNGLCLEARPROC, Clear)                                                                                     \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                             \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                     \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                       \
    X(PFNGLCULLFACEPROC, CullFace)                                                                               \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                     \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                       \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                   \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                             \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                             \
    X(PFNGLDISABLEPROC, Disable)                                                                                 \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                       \
    X(PFNGLENABLEPROC, Enable)                                                                                   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                 \
    X(PFNGLFINISHPROC, Finish)                                                                                   \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                             \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                           \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                         \
    X(PFNGLGETERRORPROC, GetError)                                                                               \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                         \
    X(PFNGLGETSTRINGPROC, GetString)                                                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                           \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                           \
    X(PFNGLSCISSORPROC, Scissor)                                                                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                           \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                     \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                     \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                             \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                             \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                             \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                           \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                               \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                           \
    X(PFNGLVERTEXATTRIB3FPROC, VertexAttrib3f)                                                                   \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                         \
    X(PFNGLVIEWPORTPROC, Viewport)

using GenVertexArraysProc = void(GL_APIENTRYP)(GLsizei n, GLuint* arrays);
using BindVertexArrayProc = void(GL_APIENTRYP)(GLuint array);
using DeleteVertexArraysProc = void(GL_APIENTRYP)(GLsizei n, const GLuint* arrays);

// Holds plain pointers and owns nothing. Before Load all of them are null. After Load returns true
// every required member is set, and only the three vertex array members below can still be null.
// After it returns false the table is partly filled: rows ahead of the missing one are set and the
// rest are null, so it must not be used. Some platforms tie entry points to a context, so a new
// context calls for a new Load.
struct Api {
// `type name` forms a valid member only because each listed type is a typedef for a function
// pointer; a written-out pointer type would not fit this pattern. The null default lets `Api{}` in
// Load reset the whole table.
#define GRAINFALL_GL_MEMBER(type, name) type name = nullptr;
    // Members appear in list order, under names without the prefix, so a call reads
    // `api.Clear(...)` where plain GL has `glClear(...)`.
    GRAINFALL_GL_REQUIRED(GRAINFALL_GL_MEMBER)
#undef GRAINFALL_GL_MEMBER
    // Core desktop profiles draw nothing without a vertex array object bound.
    GenVertexArraysProc GenVertexArrays = nullptr;
    // The ES 2.0 header has no types for these functions, hence the aliases above, whose
    // GL_APIENTRYP carries the platform's calling convention. Test the pointers for null before
    // use, since Load reports success without them.
    BindVertexArrayProc BindVertexArray = nullptr;
    // Load looks up these three after the required list, so a failed load leaves them null.
    DeleteVertexArraysProc DeleteVertexArrays = nullptr;
};

// Fills `api` from the loader; false (and the first missing name) when a required entry is absent.
bool Load(GraphicsContext::ProcLoader loader, Api& api, const char** missing);

} // namespace engine::gl
