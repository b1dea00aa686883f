#include "engine/platform/web/WebPlatform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/platform/web/WebGl.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"

// The page's own facts, read through small script snippets.
EM_JS(int, grainfall_web_has_touch, (), { return (navigator.maxTouchPoints || 0) > 0 ? 1 : 0; });
EM_JS(int, grainfall_web_can_vibrate, (), { return typeof navigator.vibrate === 'function' ? 1 : 0; });
EM_JS(void, grainfall_web_vibrate, (int ms), {
    try { navigator.vibrate(ms); } catch (e) {}
});
// The latest rotation rate of the device-motion events, in degrees per second: beta about x,
// gamma about y, alpha about z. Phones send them; desktops send none or nulls.
EM_JS(int, grainfall_web_gyro_listen, (), {
    if (typeof window === 'undefined' || typeof window.DeviceMotionEvent === 'undefined') return 0;
    Module.grainfallGyro = null;
    window.addEventListener('devicemotion', function(e) {
        var r = e.rotationRate;
        if (r && typeof r.alpha === 'number' && typeof r.beta === 'number' && typeof r.gamma === 'number')
            Module.grainfallGyro = [r.beta, r.gamma, r.alpha];
    });
    return 1;
});
EM_JS(int, grainfall_web_gyro_read, (float* out), {
    var g = Module.grainfallGyro;
    if (!g) return 0;
    var k = Math.PI / 180;
    HEAPF32[out >> 2] = g[0] * k;
    HEAPF32[(out >> 2) + 1] = g[1] * k;
    HEAPF32[(out >> 2) + 2] = g[2] * k;
    return 1;
});
EM_JS(int, grainfall_web_open_url, (const char* url), {
    var w = null;
    try { w = window.open(UTF8ToString(url), '_blank'); } catch (e) {}
    if (!w) return 0;
    try { w.opener = null; } catch (e) {}
    return 1;
});
// Newline-separated, most wanted first; the caller frees the text.
EM_JS(char*, grainfall_web_languages, (), {
    var list = (navigator.languages && navigator.languages.length) ? navigator.languages : [navigator.language || ""];
    var text = list.join('\n');
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

namespace engine {

namespace {

WebPlatform* g_platform = nullptr;

int64_t BrowserMilliseconds() { return static_cast<int64_t>(emscripten_get_now()); }
bool GlIsCurrent() { return emscripten_webgl_get_current_context() != 0; }
void* GlLoader(const char* name) { return web::GlProcAddress(name); }

std::optional<KeyCode> MapKey(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
        if (c == ' ') return KeyCode::Space;
        return std::nullopt;
    }
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        const int n = std::atoi(std::string(key.substr(1)).c_str());
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (n - 1));
    }
    struct Named {
        std::string_view name;
        KeyCode code;
    };
    static constexpr Named kNamed[] = {
        {"Escape", KeyCode::Escape},       {"GoBack", KeyCode::Escape},       {"Enter", KeyCode::Return},
        {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},             {"ArrowLeft", KeyCode::LeftArrow},
        {"ArrowRight", KeyCode::RightArrow}, {"ArrowUp", KeyCode::UpArrow},   {"ArrowDown", KeyCode::DownArrow},
    };
    for (const Named& n : kNamed)
        if (n.name == key) return n.code;
    return std::nullopt;
}

// The browser numbers its buttons 0 primary, 1 middle, 2 secondary; the engine puts middle last.
int MapButton(unsigned short button) {
    switch (button) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return -1;
    }
}

} // namespace

// The html5 callbacks; members of a friend so they reach the platform's state.
struct WebCallbacks {
    static Vector2 ToScreen(const WebPlatform& p, long x, long y) {
        float sx = 0, sy = 0;
        WebPlatform::CssToScreen({p.cssWidth_, p.cssHeight_, p.drawableWidth_, p.drawableHeight_},
                                 static_cast<double>(x), static_cast<double>(y), sx, sy);
        return Vector2(sx, sy);
    }

    static EM_BOOL Touch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto* p = static_cast<WebPlatform*>(user);
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const int id = static_cast<int>(t.identifier & 0x7fffffff);
            const Vector2 pos = ToScreen(*p, t.targetX, t.targetY);
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
                Input::QueueTouchDown(id, pos);
            else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                Input::QueueTouchMove(id, pos);
            else
                Input::QueueTouchUp(id, pos);
        }
        // Taken: no page scroll, no zoom, and no mouse events made up from the touch.
        return EM_TRUE;
    }

    static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto* p = static_cast<WebPlatform*>(user);
        const int button = MapButton(e->button);
        switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEMOVE: Input::QueueMouseMove(ToScreen(*p, e->targetX, e->targetY)); break;
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (button < 0) return EM_FALSE;
            Input::QueueMouseMove(ToScreen(*p, e->targetX, e->targetY));
            Input::QueueMouseButton(button, true);
            p->mouseDown_[button] = true;
            break;
        default: return EM_FALSE;
        }
        return EM_TRUE;
    }

    // On the document, so a drag that leaves the canvas still ends. Its position is the last one
    // seen over the canvas.
    static EM_BOOL MouseUp(int, const EmscriptenMouseEvent* e, void* user) {
        auto* p = static_cast<WebPlatform*>(user);
        const int button = MapButton(e->button);
        if (button < 0 || !p->mouseDown_[button]) return EM_FALSE;
        p->mouseDown_[button] = false;
        Input::QueueMouseButton(button, false);
        return EM_TRUE;
    }

    static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void*) {
        if (e->repeat || e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;
        // A printable key names itself with one character ("a", "\u00e9"); named keys are longer.
        const std::string text = e->key;
        const bool printable = !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 &&
                               (text.size() == 1 || (static_cast<unsigned char>(text[0]) >= 0xC0 &&
                                                     text.size() <= 4 && text[0] != 'F'));
        if (type == EMSCRIPTEN_EVENT_KEYDOWN && printable) Input::QueueText(text);
        const std::optional<KeyCode> key = MapKey(e->key);
        if (!key) return printable ? EM_TRUE : EM_FALSE;
        Input::QueueKey(*key, type == EMSCRIPTEN_EVENT_KEYDOWN);
        // Function keys keep their browser meaning (reload, developer tools).
        return *key >= KeyCode::F1 && *key <= KeyCode::F12 ? EM_FALSE : EM_TRUE;
    }

    static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
        static_cast<WebPlatform*>(user)->SetHidden(e->hidden != 0);
        return EM_FALSE;
    }

    static EM_BOOL Resize(int, const EmscriptenUiEvent*, void* user) {
        static_cast<WebPlatform*>(user)->sizeChanged_ = true;
        return EM_FALSE;
    }

    static const char* BeforeUnload(int, const void*, void*) {
        // Everything is committed at the end of each frame; this catches what changed since.
        Settings::Commit();
        return nullptr;
    }
};

void WebPlatform::CssToScreen(const Mapping& m, double x, double y, float& outX, float& outY) {
    const double sx = m.cssWidth > 0 ? m.drawableWidth / m.cssWidth : 1.0;
    const double sy = m.cssHeight > 0 ? m.drawableHeight / m.cssHeight : 1.0;
    outX = static_cast<float>(x * sx);
    outY = static_cast<float>(m.drawableHeight - y * sy);
}

std::unique_ptr<WebPlatform> WebPlatform::Create(const WebPlatformOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<WebPlatform> {
        Log::Error("WebPlatform: " + why);
        if (error) *error = why;
        return nullptr;
    };
    if (g_platform) return fail("a web platform already runs");

    std::unique_ptr<WebPlatform> p(new WebPlatform());
    p->options_ = options;
    // The drawing buffer gets its size before the context exists: sized afterwards, the browser
    // makes its buffers twice.
    p->UpdateScreenSize();

    // The page (index.html) may have made the context already, while the bundle downloaded, with
    // these same attributes: a canvas keeps the context it was first given.
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE; // an opaque canvas composites faster and never shows the page through
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = options.antialias ? EM_TRUE : EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    // Only the extension the renderer uses is asked for: turning all of them on costs the page's
    // start tens of milliseconds.
    attrs.enableExtensionsByDefault = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(options.canvas.c_str(), &attrs);
    if (context <= 0)
        return fail("no WebGL context on '" + options.canvas + "' (error " + std::to_string(context) + ")");
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        emscripten_webgl_destroy_context(context);
        return fail("the WebGL context cannot be made current");
    }
    // 32-bit indices where the device has them (the renderer reads the supported list).
    emscripten_webgl_enable_extension(context, "OES_element_index_uint");

    p->context_ = context;
    p->graphics_.loader = &GlLoader;
    p->graphics_.isCurrent = &GlIsCurrent;
    p->graphics_.isES = true;
    p->graphics_.majorVersion = 2; // WebGL 1 is OpenGL ES 2.0
    p->graphics_.minorVersion = 0;
    g_platform = p.get();

    EmscriptenVisibilityChangeEvent visibility{};
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) p->hidden_ = visibility.hidden != 0;
    Time::SetMillisecondClock(&BrowserMilliseconds);
    p->RegisterCallbacks();
    Log::Info("WebPlatform: WebGL 1 on '" + options.canvas + "', " + std::to_string(p->drawableWidth_) + "x" +
              std::to_string(p->drawableHeight_) + " at pixel ratio " + std::to_string(p->pixelRatio_));
    return p;
}

WebPlatform::~WebPlatform() {
    UnregisterCallbacks();
    Time::SetMillisecondClock(nullptr);
    if (context_ > 0) emscripten_webgl_destroy_context(context_);
    if (g_platform == this) g_platform = nullptr;
}

void WebPlatform::RegisterCallbacks() {
    const char* canvas = options_.canvas.c_str();
    emscripten_set_touchstart_callback(canvas, this, EM_TRUE, &WebCallbacks::Touch);
    emscripten_set_touchmove_callback(canvas, this, EM_TRUE, &WebCallbacks::Touch);
    emscripten_set_touchend_callback(canvas, this, EM_TRUE, &WebCallbacks::Touch);
    emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, &WebCallbacks::Touch);
    emscripten_set_mousedown_callback(canvas, this, EM_TRUE, &WebCallbacks::Mouse);
    emscripten_set_mousemove_callback(canvas, this, EM_TRUE, &WebCallbacks::Mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, &WebCallbacks::MouseUp);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebCallbacks::Key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebCallbacks::Key);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &WebCallbacks::Visibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebCallbacks::Resize);
    emscripten_set_beforeunload_callback(this, &WebCallbacks::BeforeUnload);
}

void WebPlatform::UnregisterCallbacks() {
    const char* canvas = options_.canvas.c_str();
    emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_beforeunload_callback(nullptr, nullptr);
}

void WebPlatform::UpdateScreenSize() {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(options_.canvas.c_str(), &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return;
    const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
    const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    if (w == drawableWidth_ && h == drawableHeight_ && ratio == pixelRatio_ && cssW == cssWidth_ && cssH == cssHeight_)
        return;
    cssWidth_ = cssW;
    cssHeight_ = cssH;
    pixelRatio_ = ratio;
    if (w != drawableWidth_ || h != drawableHeight_) {
        // Setting a canvas's size, even to the one it has, makes its drawing buffer anew; the page
        // may have sized it already.
        int canvasW = 0, canvasH = 0;
        emscripten_get_canvas_element_size(options_.canvas.c_str(), &canvasW, &canvasH);
        if (canvasW != w || canvasH != h) emscripten_set_canvas_element_size(options_.canvas.c_str(), w, h);
    }
    drawableWidth_ = w;
    drawableHeight_ = h;
    // A CSS pixel is about a phone's density-independent pixel (160 per inch); on a desktop screen
    // it is the usual 96.
    const double basePpi = grainfall_web_has_touch() ? 160.0 : 96.0;
    Screen::SetSize(w, h, static_cast<float>(basePpi * ratio));
}

void WebPlatform::SetHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (Application* app = Application::Current()) app->SetPaused(hidden);
    // No frame runs while the page is hidden, and the browser may end it there: what the pause
    // saved is written now rather than at the next frame's end.
    if (hidden) Settings::Commit();
    // The clock jumps over the time spent hidden.
    lastFrameMs_ = 0;
}

bool WebPlatform::BeginFrame() {
    // Resizes, turning the phone and zooming raise a resize event; moving the window to a screen of
    // another density may not, so the size is looked at again now and then as well.
    if (sizeChanged_ || ++framesSinceSizeCheck_ >= kFramesPerSizeCheck) {
        sizeChanged_ = false;
        framesSinceSizeCheck_ = 0;
        UpdateScreenSize();
    }
    return true;
}

double WebPlatform::FrameSeconds() {
    const double now = emscripten_get_now();
    const double last = lastFrameMs_;
    lastFrameMs_ = now;
    if (last <= 0) return 1.0 / 60.0;
    // A frame the browser held back (a busy tab, a debugger) counts as a short hitch at most.
    return std::clamp((now - last) / 1000.0, 0.0, 0.25);
}

DeviceBackend WebPlatform::BrowserDeviceBackend() {
    DeviceBackend b;
    b.openUrl = [](const std::string& url) {
        if (grainfall_web_open_url(url.c_str())) return true;
        Log::Warning("Could not open " + url + ": the browser blocked the new tab");
        return false;
    };
    b.preferredLocales = [] {
        std::vector<std::string> out;
        char* text = grainfall_web_languages();
        if (!text) return out;
        std::string_view all(text);
        while (!all.empty()) {
            const size_t end = all.find('\n');
            const std::string_view one = all.substr(0, end);
            if (!one.empty()) out.emplace_back(one);
            if (end == std::string_view::npos) break;
            all.remove_prefix(end + 1);
        }
        std::free(text);
        return out;
    };
    return b;
}

std::function<bool(Vector3&)> WebPlatform::BrowserGyroscopeSource() {
    if (!grainfall_web_gyro_listen()) return nullptr;
    // Until the first event the source answers "none", so a desktop browser stays without one.
    return [](Vector3& rate) {
        float v[3] = {};
        if (!grainfall_web_gyro_read(v)) return false;
        rate = Vector3(v[0], v[1], v[2]);
        return true;
    };
}

bool WebPlatform::CanVibrate() { return grainfall_web_can_vibrate() != 0; }

std::function<void(const HapticPulse&)> WebPlatform::BrowserHapticsBackend() {
    if (!CanVibrate()) return nullptr;
    return [](const HapticPulse& pulse) {
        if (pulse.milliseconds > 0) grainfall_web_vibrate(pulse.milliseconds);
    };
}

} // namespace engine
