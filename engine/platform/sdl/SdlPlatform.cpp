#include "engine/platform/sdl/SdlPlatform.h"

#include <SDL.h>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/RenderSystem.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

int64_t SdlMilliseconds() { return static_cast<int64_t>(SDL_GetTicks64()); }
void* GlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }
bool GlIsCurrent() { return SDL_GL_GetCurrentContext() != nullptr; }

struct ContextRequest {
    int profile;
    int major;
    int minor;
    const char* label;
};
constexpr ContextRequest kRequests[] = {
    {SDL_GL_CONTEXT_PROFILE_ES, 2, 0, "OpenGL ES 2.0"},
    {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, "OpenGL 3.3 core"},
};

// "OpenGL ES 3.2 Mesa ..." or "4.5 (Core Profile) Mesa ...": the first "N.M" in the string.
void ParseVersion(const char* text, int& major, int& minor) {
    for (const char* p = text; p && *p; ++p) {
        if (*p >= '0' && *p <= '9' && std::sscanf(p, "%d.%d", &major, &minor) == 2) return;
    }
}

std::optional<KeyCode> MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape; // the phone's back key
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    default: return std::nullopt;
    }
}

} // namespace

std::optional<KeyCode> ControllerButtonKey(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return KeyCode::UpArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KeyCode::DownArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return KeyCode::LeftArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return KeyCode::RightArrow;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: return KeyCode::Return;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return KeyCode::Escape;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return KeyCode::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return KeyCode::RightShoulder;
    default: return std::nullopt;
    }
}

namespace {

// Engine buttons follow the usual order: 0 primary, 1 secondary, 2 middle.
int MapButton(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Keeps the GL driver libraries loaded for the rest of the run once a context has pulled them in.
// Unloading them when the window closes gains nothing: a new window loads them again (slowly),
// and drivers that leave allocations behind on unload turn up as leaks in sanitizer runs.
void PinGraphicsLibraries() {
#if defined(__linux__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (!name || !*name) return 0;
            const char* base = std::strrchr(name, '/');
            base = base ? base + 1 : name;
            static constexpr const char* kPrefixes[] = {"libEGL", "libGL", "libgallium", "libLLVM", "libglapi"};
            bool gl = std::strstr(base, "_dri.so") != nullptr;
            for (const char* prefix : kPrefixes) gl = gl || std::strncmp(base, prefix, std::strlen(prefix)) == 0;
            if (gl) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

// What the live window asked to be done when its display goes away, and the thread it runs on.
const SdlPlatform* g_displayOwner = nullptr;
std::function<void()> g_displayLost;
std::thread::id g_displayThread;

// Xlib calls this when its connection fails, from inside whatever call met the failure, and calls
// exit() if it returns. So it never returns: it saves what the game asked for and ends the process
// without running the statics' destructors.
int OnDisplayConnectionLost(void*) {
    Log::Error("SdlPlatform: the connection to the display was lost; the game quits");
    if (g_displayLost && std::this_thread::get_id() == g_displayThread) {
        std::function<void()> lost = std::move(g_displayLost);
        g_displayLost = nullptr; // a second loss met while saving does not save again
        lost();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// SDL loads libX11 privately (and again after every full shut-down): the handler goes into the
// copy in use. False when that copy cannot be reached.
bool WatchX11Connection() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return false;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler) setHandler(&OnDisplayConnectionLost);
    dlclose(x11);
    return setHandler != nullptr;
}

} // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::Create(const SdlPlatformOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SdlPlatform> {
        Log::Error("SdlPlatform: " + why);
        if (error) *error = why;
        return nullptr;
    };

    // Mesa on a virtual X server has no GLX but does have EGL. The environment still wins.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        std::string why = std::string("cannot start SDL video: ") + SDL_GetError();
        if (!options.allowOffscreen) return fail(why);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(kSubsystems) != 0)
            return fail(why + "; offscreen driver: " + SDL_GetError());
    }
    // Without a display SDL quietly settles for a driver that shows nothing; a player would see
    // no window at all, so that is only taken when asked for (here or through SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !options.allowOffscreen && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(kSubsystems);
        return fail(std::string("no display to open a window on (SDL fell back to the '") + driver +
                    "' video driver); set DISPLAY or run under Xvfb");
    }

    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    const int w = options.width > 0 ? options.width : 720;
    const int h = options.height > 0 ? options.height : 1280;

    std::string failures;
    for (const ContextRequest& req : kRequests) {
        if (options.desktopGLOnly && req.profile == SDL_GL_CONTEXT_PROFILE_ES) continue;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, req.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, req.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, req.minor);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The window is made per attempt: on X11 its visual depends on the context asked for.
        p->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!p->window_) {
            failures += std::string(failures.empty() ? "" : "; ") + req.label + ": window: " + SDL_GetError();
            continue;
        }
        p->glContext_ = SDL_GL_CreateContext(p->window_);
        if (p->glContext_) {
            p->graphics_.isES = req.profile == SDL_GL_CONTEXT_PROFILE_ES;
            break;
        }
        failures += std::string(failures.empty() ? "" : "; ") + req.label + ": context: " + SDL_GetError();
        SDL_DestroyWindow(p->window_);
        p->window_ = nullptr;
    }
    if (!p->glContext_) return fail("no GL context (" + failures + ")"); // the destructor shuts SDL down

    SDL_GL_MakeCurrent(p->window_, p->glContext_);
    PinGraphicsLibraries();
    p->graphics_.loader = &GlLoader;
    p->graphics_.isCurrent = &GlIsCurrent;
    using GetStringFn = const unsigned char* (*)(unsigned int);
    if (auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"))) {
        const unsigned char* v = getString(0x1F02); // GL_VERSION
        p->contextVersion_ = v ? reinterpret_cast<const char*>(v) : "";
    }
    ParseVersion(p->contextVersion_.c_str(), p->graphics_.majorVersion, p->graphics_.minorVersion);
    p->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (options.vsync && !p->vsync_) Log::Info(std::string("SdlPlatform: no vsync: ") + SDL_GetError());
    if (!options.vsync) SDL_GL_SetSwapInterval(0);

    if (std::strcmp(p->videoDriver(), "x11") == 0 && !WatchX11Connection())
        Log::Warning("SdlPlatform: cannot watch the display connection (no XSetIOErrorHandler in libX11.so.6)");
    g_displayOwner = p.get();
    g_displayLost = options.displayLost;
    g_displayThread = std::this_thread::get_id();
    Time::SetMillisecondClock(&SdlMilliseconds);
    p->ownsClock_ = true;
    p->UpdateScreenSize();
    Log::Info("SdlPlatform: " + p->contextVersion_ + " on " + p->videoDriver() + ", " +
              std::to_string(p->drawableWidth_) + "x" + std::to_string(p->drawableHeight_));
    return p;
}

SdlPlatform::~SdlPlatform() {
    if (g_displayOwner == this) {
        g_displayOwner = nullptr;
        g_displayLost = nullptr;
    }
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    controllers_.clear();
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (glContext_) SDL_GL_DeleteContext(glContext_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsClock_) Time::SetMillisecondClock(nullptr);
    SDL_QuitSubSystem(kSubsystems);
    // The last SDL user out also lets go of what SDL keeps beyond its subsystems (its D-Bus link).
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

const char* SdlPlatform::videoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

void SdlPlatform::UpdateScreenSize() {
    SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
    SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    if (drawableWidth_ <= 0 || drawableHeight_ <= 0) {
        drawableWidth_ = windowWidth_;
        drawableHeight_ = windowHeight_;
    }
    const float scale = windowWidth_ > 0 ? static_cast<float>(drawableWidth_) / static_cast<float>(windowWidth_) : 1.0f;
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || dpi <= 0) dpi = 96.0f;
    Screen::SetSize(drawableWidth_, drawableHeight_, dpi * scale);
}

void SdlPlatform::WaitForFrameTurn() {
    const Application* app = Application::Current();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    if (app && app->idleSeconds() > 0 && !Input::Busy()) {
        // Nothing moves: sleep until the player does something or the next timed event is due.
        // A screen that comes to rest after a stretch of play hands the heap pages freed since
        // back to the system first (the allocator keeps them otherwise): once per rest, while
        // no frame waits for it.
        if (busySecondsSinceTrim_ >= kBusySecondsBeforeTrim) {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            busySecondsSinceTrim_ = 0;
        }
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(app->idleSeconds() * 1000.0)));
        nextFrameCounter_ = 0;
        return;
    }
    busySecondsSinceTrim_ += Time::unscaledDeltaTime();
    const int rate = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
    const uint64_t period = frequency / static_cast<uint64_t>(rate);
    uint64_t now = SDL_GetPerformanceCounter();
    // Sleeps to the tick (a blocking vsync swap may already have brought us there).
    if (nextFrameCounter_ > now) {
        const double wait = static_cast<double>(nextFrameCounter_ - now) / static_cast<double>(frequency);
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        now = SDL_GetPerformanceCounter();
    }
    // Ticks stay evenly spaced; a frame that ran late starts the count again instead of rushing.
    nextFrameCounter_ = nextFrameCounter_ != 0 && now < nextFrameCounter_ + period ? nextFrameCounter_ + period
                                                                                     : now + period;
}

void SdlPlatform::ResizeWindow(int width, int height) {
    if (!window_) return;
    SDL_SetWindowSize(window_, width, height);
    UpdateScreenSize();
}

void SdlPlatform::StartControllers() {
    controllersTried_ = true;
    // A controller is optional: without the subsystem the game plays on with keys and pointer.
    // Controllers present now arrive as "device added" events like those plugged in later.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        controllersStarted_ = true;
    else
        Log::Warning(std::string("SdlPlatform: no game controller support: ") + SDL_GetError());
}

bool SdlPlatform::BeginFrame() {
    // Scanning for controllers takes a few milliseconds: started once the first frame is up (and
    // before an idle wait, so that a controller can wake the game).
    if (!controllersTried_ && framesEnded_ > 0) StartControllers();
    WaitForFrameTurn();
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    // A video keeps the screen awake while it plays (Screen::sleepTimeout -1 never sleeps).
    const bool keepAwake = Screen::sleepTimeout() == -1;
    if (keepAwake != screenKeptAwake_) {
        keepAwake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
        screenKeptAwake_ = keepAwake;
    }
    return !quit_;
}

void SdlPlatform::HandleEvent(const SDL_Event& e) {
    const float sx = windowWidth_ > 0 ? static_cast<float>(drawableWidth_) / static_cast<float>(windowWidth_) : 1.0f;
    const float sy = windowHeight_ > 0 ? static_cast<float>(drawableHeight_) / static_cast<float>(windowHeight_) : 1.0f;
    // Window points from the top left to drawable pixels from the bottom left.
    auto toScreen = [&](int x, int y) {
        return Vector2(static_cast<float>(x) * sx, static_cast<float>(drawableHeight_ - 1) - static_cast<float>(y) * sy);
    };
    auto fingerToScreen = [&](float x, float y) {
        return Vector2(x * static_cast<float>(drawableWidth_), (1.0f - y) * static_cast<float>(drawableHeight_));
    };
    Application* app = Application::Current();

    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_APP_WILLENTERBACKGROUND:
        if (app) app->SetPaused(true);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        if (app) app->SetPaused(false);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateScreenSize(); break;
        case SDL_WINDOWEVENT_EXPOSED:
            // The window system may have lost what was shown: draw it again.
            if (RenderSystem* r = RenderSystem::Current()) r->Invalidate();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimized_ = true;
            if (app) app->SetPaused(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (minimized_ && app) app->SetPaused(false);
            minimized_ = false;
            UpdateScreenSize();
            if (RenderSystem* r = RenderSystem::Current()) r->Invalidate();
            break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        // Touch screens also send mouse events; the finger events already cover them.
        if (e.motion.which != SDL_TOUCH_MOUSEID) Input::QueueMouseMove(toScreen(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID) {
            const int button = MapButton(e.button.button);
            if (button < 0) break;
            Input::QueueMouseMove(toScreen(e.button.x, e.button.y));
            Input::QueueMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
        const Vector2 pos = fingerToScreen(e.tfinger.x, e.tfinger.y);
        if (e.type == SDL_FINGERDOWN)
            Input::QueueTouchDown(id, pos);
        else if (e.type == SDL_FINGERMOTION)
            Input::QueueTouchMove(id, pos);
        else
            Input::QueueTouchUp(id, pos);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) break;
        if (auto key = MapKey(e.key.keysym.sym)) Input::QueueKey(*key, e.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT: Input::QueueText(e.text.text); break;
    case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED:
        CloseController(e.cdevice.which);
        // A controller pulled out while a button is held lets go of it: no key stays down.
        for (KeyCode held : padHeld_) Input::QueueKey(held, false);
        padHeld_.clear();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (auto key = ControllerButtonKey(e.cbutton.button)) {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            Input::QueueKey(*key, down);
            std::erase(padHeld_, *key);
            if (down) padHeld_.push_back(*key);
        }
        break;
    default: break;
    }
}

void SdlPlatform::OpenController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        Log::Warning(std::string("SdlPlatform: cannot open game controller: ") + SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (SDL_GameController* open : controllers_)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open)) == id) {
            SDL_GameControllerClose(c); // already open: SDL counts the second open
            return;
        }
    const char* name = SDL_GameControllerName(c);
    Log::Info(std::string("Game controller connected: ") + (name ? name : "unnamed"));
    controllers_.push_back(c);
}

void SdlPlatform::CloseController(int instanceId) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == instanceId) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            return;
        }
}

double SdlPlatform::FrameSeconds() {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t last = lastCounter_;
    lastCounter_ = now;
    if (last == 0) return 1.0 / 60.0;
    return static_cast<double>(now - last) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlPlatform::EndFrame() {
    // An unchanged frame drew nothing: the picture shown is still the right one.
    const Application* app = Application::Current();
    if (window_ && !(app && app->frameUnchanged())) SDL_GL_SwapWindow(window_);
    ++framesEnded_;
}

} // namespace engine
