/*
 * Holds the GLSL sources and turns them into the four programs used for drawing: mesh and overlay,
 * each plain and textured. BuildPrograms calls BuildProgram for each, which compiles both stages
 * through CompileStage, fixes the attribute slots, links, and looks up the uniforms. Preamble puts
 * macros in front of the shared source so that it compiles under each supported language version.
 * The attribute slots chosen here must agree with the VertexAttribPointer calls that feed the
 * programs.
 */
#include "engine/render/RenderDevice.h"

#include "engine/log/Log.h"

namespace engine {

using namespace gpu;

namespace {

// One source per program in GLSL ES 1.00; Preamble() adapts it to the context's language.
// Lighting is worked out per vertex: blocks have flat faces, so diffuse light is exact, and the
// software rasterizers of test machines and low-end phones spend far less per pixel.
constexpr const char* kMeshVertexShader = R"(
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec2 aUv;
attribute vec4 aColor;
attribute vec3 aSurface; // smoothness, metallic, 1 when lit
uniform mat4 uMvp;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform vec3 uAmbient;
uniform vec3 uLightDirection[2]; // toward the light
uniform vec3 uLightColor[2];
uniform vec3 uCameraPosition;
varying vec4 vColor;
varying vec3 vHighlight;
varying vec2 vUv;
void main() {
    vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
    vec3 n = uNormalMatrix * aNormal;
    n *= inversesqrt(max(dot(n, n), 1e-12));
    vec3 toEye = normalize(uCameraPosition - world + vec3(0.0, 1e-5, 0.0));
    float shininess = exp2(1.0 + 10.0 * aSurface.x);
    vec3 diffuse = uAmbient;
    vec3 highlight = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        float ndl = max(dot(n, uLightDirection[i]), 0.0);
        diffuse += uLightColor[i] * ndl;
        vec3 h = normalize(uLightDirection[i] + toEye + vec3(0.0, 1e-4, 0.0));
        highlight += ndl > 0.0 ? uLightColor[i] * pow(max(dot(n, h), 0.0), shininess) : vec3(0.0);
    }
    vec3 tint = mix(vec3(0.6), aColor.rgb, aSurface.y) * aSurface.x;
    vec3 lit = aColor.rgb * diffuse * (1.0 - 0.6 * aSurface.y);
    vColor = vec4(mix(aColor.rgb, lit, aSurface.z), aColor.a);
    vHighlight = highlight * tint * aSurface.z;
    // Mesh uvs put (0, 0) at the picture's bottom-left; images are stored from the top row.
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// Built twice: with TEXTURED, and without for plain colours, which then skip the texture fetch
// that costs a software rasterizer most of its per-pixel time.
constexpr const char* kMeshFragmentShader = R"(
precision mediump float;
varying vec4 vColor;
varying vec3 vHighlight;
#ifdef TEXTURED
uniform sampler2D uTexture;
varying vec2 vUv;
#endif
void main() {
#ifdef TEXTURED
    vec4 t = TEXTURE2D(uTexture, vUv);
#else
    vec4 t = vec4(1.0);
#endif
    FRAG_COLOR = vec4(vColor.rgb * t.rgb + vHighlight, vColor.a * t.a);
}
)";

// Positions arrive in pixels with (0, 0) at the bottom-left. uPixelToClip.xy is 2 / size, so on an
// 800 pixel wide target x = 600 becomes 600 * 0.0025 - 1 = 0.5, and 0 becomes -1.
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

// Colour is not multiplied by alpha here, because the blend function in DrawList does that.
// Without TEXTURED vUv is left undeclared, which GLSL allows although the vertex stage still
// writes it.
constexpr const char* kOverlayFragmentShader = R"(
precision mediump float;
varying vec4 vColor;
#ifdef TEXTURED
uniform sampler2D uTexture;
varying vec2 vUv;
#endif
void main() {
#ifdef TEXTURED
    FRAG_COLOR = vColor * TEXTURE2D(uTexture, vUv);
#else
    FRAG_COLOR = vColor;
#endif
}
)";

} // namespace

// The result must stay at the very front of the source, since #version has to come before any
// other code.
std::string RenderSystem::Device::Preamble(bool fragment) const {
    std::string s;
    if (context.isES) {
        // ES 3 contexts also accept version 1.00 shaders, so one form serves all of ES.
        s = "#version 100\n#define TEXTURE2D texture2D\n";
        if (fragment) s += "#define FRAG_COLOR gl_FragColor\n";
        return s;
    }
    // Major and minor are joined into one number to compare: 3.2 gives 32 and takes the older
    // version line, 4.1 gives 41 and takes the newer.
    const bool modern = context.majorVersion * 10 + context.minorVersion >= 33;
    s = modern ? "#version 330 core\n" : "#version 130\n";
    s += "#define TEXTURE2D texture\n";
    // Newer desktop GLSL replaces attribute and varying with in and out, and the core language
    // drops gl_FragColor. A varying is an input to the fragment stage but an output of the vertex
    // stage, so the macros depend on the stage.
    if (fragment)
        s += "#define varying in\nout vec4 fragColorOut;\n#define FRAG_COLOR fragColorOut\n";
    else
        s += "#define attribute in\n#define varying out\n";
    return s;
}

// Returns the shader, which the caller must delete, or 0 after logging the compiler's message.
GLuint RenderSystem::Device::CompileStage(GLenum stage, const char* source, bool textured) {
    // TEXTURED goes between the preamble and the source: after #version, yet before the #ifdef
    // lines that test it.
    const std::string text = Preamble(stage == GL_FRAGMENT_SHADER) + (textured ? "#define TEXTURED 1\n" : "") + source;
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

// Leaves p.id at 0 when linking fails, so Shutdown does not delete the program a second time.
bool RenderSystem::Device::BuildProgram(Program& p, const char* vs, const char* fs, bool overlayLayout,
                                        bool textured) {
    const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, textured);
    // Skipped when the vertex stage failed, so one fault does not bring a second message.
    const GLuint f = v ? CompileStage(GL_FRAGMENT_SHADER, fs, textured) : 0;
    if (!v || !f) {
        if (v) gl.DeleteShader(v);
        return false;
    }
    p.id = gl.CreateProgram();
    gl.AttachShader(p.id, v);
    gl.AttachShader(p.id, f);
    // Locations take effect at the next link, so they are all bound before LinkProgram.
    gl.BindAttribLocation(p.id, kPosition, "aPosition");
    if (overlayLayout) {
        // Slots 1 and 2 have other meanings for meshes; in this layout they are the uv and colour
        // that DrawList sets up.
        gl.BindAttribLocation(p.id, 1, "aUv");
        gl.BindAttribLocation(p.id, 2, "aColor");
    } else {
        gl.BindAttribLocation(p.id, kNormal, "aNormal");
        gl.BindAttribLocation(p.id, kUv, "aUv");
        gl.BindAttribLocation(p.id, kColor, "aColor");
        gl.BindAttribLocation(p.id, kSurface, "aSurface");
    }
    gl.LinkProgram(p.id);
    // An attached shader is only marked for deletion and goes when its program does, so these
    // calls cover both outcomes of the link.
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
    // A name the program does not use gives -1, and GL ignores writes to that location. That lets
    // one Program struct and one lookup list serve all the variants.
    auto loc = [&](const char* name) { return gl.GetUniformLocation(p.id, name); };
    p.mvp = loc("uMvp");
    p.model = loc("uModel");
    p.normalMatrix = loc("uNormalMatrix");
    p.texture = loc("uTexture");
    p.ambient = loc("uAmbient");
    p.lightDirection = loc("uLightDirection");
    p.lightColor = loc("uLightColor");
    p.cameraPosition = loc("uCameraPosition");
    p.pixelToClip = loc("uPixelToClip");
    // Uniform1i acts on the program in use, so this one is made current first. The sampler value
    // is kept in the program and need not be set again.
    gl.UseProgram(p.id);
    gl.Uniform1i(p.texture, 0);
    return true;
}

bool RenderSystem::Device::BuildPrograms() {
    bool built = true;
    // Goes plain first, then textured, and stops at the first failure. Programs finished by then
    // keep their ids and are deleted in Shutdown.
    for (int textured = 0; textured < 2 && built; ++textured)
        built = BuildProgram(mesh[textured], kMeshVertexShader, kMeshFragmentShader, false, textured) &&
                BuildProgram(overlay[textured], kOverlayVertexShader, kOverlayFragmentShader, true, textured);
    // BuildProgram makes programs current without going through the cached UseProgram. Clearing
    // both GL's binding and boundProgram brings them back into step.
    gl.UseProgram(0);
    boundProgram = 0;
    programsBuilt = built;
    return built;
}

} // namespace engine
