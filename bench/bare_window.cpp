// The floor the game's whole-process figures are compared with: SDL opens the same kind of window
// and GL context the game asks for (OpenGL ES 2.0, else desktop GL 3.3), clears it and presents.
//   grainfall_bare_window                 presents one frame and exits (start to first frame)
//   grainfall_bare_window --seconds S     presents one frame, then waits on window events for S
//                                         seconds, as an ideal static screen does (CPU, memory)
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    double seconds = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);

    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    struct Request {
        int profile, major, minor;
    };
    const Request requests[] = {{SDL_GL_CONTEXT_PROFILE_ES, 2, 0}, {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}};
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    for (const Request& r : requests) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, r.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.minor);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720, 1280,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (window && (context = SDL_GL_CreateContext(window))) break;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (!context) {
        std::fprintf(stderr, "bare_window: no GL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned);
    using FinishFn = void (*)();
    auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
    clearColor(0.2f, 0.3f, 0.4f, 1.0f);
    clear(0x4000 | 0x100); // colour and depth
    SDL_GL_SwapWindow(window);
    finish();
    if (std::getenv("GRAINFALL_BENCH_FIRST_FRAME"))
        std::printf("first-frame-ns %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch()).count()));
    std::fflush(stdout);

    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(end - now)) && e.type == SDL_QUIT) break;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
