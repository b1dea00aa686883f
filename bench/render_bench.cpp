// Drawing cost on the software rasterizer. Needs a display (run under Xvfb); skipped without one.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/UIDrawList.h"
#include "engine/ui/UI.h"

#include <ctime>

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

SdlPlatformOptions BenchWindow() {
    SdlPlatformOptions o;
    o.width = 720;
    o.height = 1280;
    o.title = "render bench";
    o.vsync = false; // measure the work, not the display's refresh
    return o;
}

// A camera over a board, a sun, and `blocks` bevelled blocks with a body and an edge material.
void BuildBoardScene(int blocks) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->position({0, 14, -12});
    camGo->transform()->eulerAngles({50, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView(50);
    cam->backgroundColor = Color(0.08f, 0.09f, 0.12f);

    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->eulerAngles({50, -30, 0});
    sun->AddComponent<Light>()->intensity = 0.9f;

    GameObject* board = GameObject::Create("Board");
    board->transform()->position({0, -0.6f, 0});
    board->AddComponent<MeshFilter>()->mesh = Mesh::Slab({11, 0.2f, 21});
    board->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create("Board", Color(0.2f, 0.22f, 0.3f))};

    auto mesh = Mesh::Block(0.95f, 0.1f);
    std::vector<std::shared_ptr<Material>> bodies, edges;
    const Color palette[] = {{0.9f, 0.3f, 0.3f}, {0.3f, 0.8f, 0.4f}, {0.3f, 0.5f, 0.9f}, {0.95f, 0.8f, 0.3f}};
    for (const Color& c : palette) {
        bodies.push_back(Material::Create("Body", c));
        auto edge = Material::Create("Edge", (c * 0.8f).WithAlpha(1));
        edge->smoothness = 0.7f;
        edge->metallic = 0.5f;
        edges.push_back(edge);
    }
    for (int i = 0; i < blocks; ++i) {
        GameObject* go = GameObject::Create("Block");
        go->transform()->position({static_cast<float>(i % 10) - 4.5f, 0, static_cast<float>(i / 10) - 9.5f});
        go->AddComponent<MeshFilter>()->mesh = mesh;
        go->AddComponent<MeshRenderer>()->sharedMaterials = {bodies[i % 4], edges[i % 4]};
    }
}

// `count` textured quads of 60x60 pixels spread over the screen.
void SetQuadOverlay(int count) {
    auto texture = Texture::Create("panel", 64, 64);
    for (size_t i = 0; i < texture->pixels.size(); i += 4) {
        texture->pixels[i] = 240;
        texture->pixels[i + 1] = 240;
        texture->pixels[i + 2] = 255;
        texture->pixels[i + 3] = static_cast<uint8_t>(128 + (i / 4) % 128);
    }
    Overlay::SetBuilder([texture, count](UIDrawList& list, int w, int h) {
        const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int i = 0; i < count; ++i) {
            const float x = static_cast<float>((i % 10) * (w / 10)), y = static_cast<float>((i / 10) * (h / 10));
            const Vector2 p[4] = {{x, y}, {x + 60, y}, {x + 60, y + 60}, {x, y + 60}};
            list.AddQuad(texture, p, uv, Color(1, 1, 1, 0.8f));
        }
    });
}


double ThreadCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A full-screen interface as the game has it: 50 rounded panels and 50 labels (some rich text).
void BuildInterface() {
    Canvas* canvas = ui::CreateCanvas("Canvas");
    auto panel = Sprites::RoundedRect(24);
    for (int i = 0; i < 50; ++i) {
        GameObject* p = ui::CreateObject("Panel", canvas->transform());
        RectTransform* rt = ui::RectOf(p);
        rt->anchorMin(Vector2(0, 0));
        rt->anchorMax(Vector2(0, 0));
        rt->sizeDelta(Vector2(180, 90));
        rt->anchoredPosition(Vector2(110.0f + (i % 5) * 210.0f, 100.0f + (i / 5) * 180.0f));
        auto* image = p->AddComponent<Image>();
        image->sprite = panel;
        image->type = Image::Type::Sliced;
        image->color = Color(0.9f, 0.8f, 0.6f, 0.85f);
        GameObject* l = ui::CreateObject("Label", p->transform());
        ui::RectOf(l)->Stretch(0, 0, 0, 0);
        auto* text = l->AddComponent<Text>();
        text->text = i % 4 == 0 ? "<b>Best</b> <color=#ffcc00>" + std::to_string(i * 130) + "</color>"
                                : "Score " + std::to_string(i * 70);
        text->fontSize = 28 + (i % 3) * 8;
        text->alignment = TextAnchor::MiddleCenter;
        text->color = Color(0.2f, 0.15f, 0.1f, 1);
    }
}

// Runs frames of the scene `build` makes in a real window and reports the median CPU time of the
// main thread per frame (the figure the targets speak of) and the median wall time.
template <class Build>
void MeasureFrames(benchmark::State& state, Build build) {
    Log::SetConsoleLevel(LogLevel::Warning);
    std::string error;
    auto platform = SdlPlatform::Create(BenchWindow(), &error);
    if (!platform) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    {
        Application app(*platform);
        RenderSystem renderer(platform->graphics());
        build();
        for (int i = 0; i < 5; ++i) { // uploads and shader warm-up stay out of the figure
            app.RunFrame();
            renderer.Finish();
        }
        std::vector<double> cpu, wall;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            const double c0 = ThreadCpuMilliseconds();
            app.RunFrame();
            renderer.Finish();
            cpu.push_back(ThreadCpuMilliseconds() - c0);
            wall.push_back(MillisecondsSince(t0));
        }
        state.counters["cpu_median_ms"] = Median(cpu);
        state.counters["wall_median_ms"] = Median(wall);
        state.counters["draws"] = renderer.lastFrame().drawCalls;
        state.counters["triangles"] = renderer.lastFrame().triangles;
        state.SetLabel(renderer.deviceName());
        Overlay::SetBuilder(nullptr);
        SceneManager::Reset();
    }
}

void BM_FrameOf200BlocksAnd100Quads(benchmark::State& state) {
    MeasureFrames(state, [] {
        BuildBoardScene(200);
        SetQuadOverlay(100);
    });
}

// The frame the game draws: 200 lit blocks and a full-screen interface of 100 texts and images.
void BM_FrameOf200BlocksAndAFullInterface(benchmark::State& state) {
    MeasureFrames(state, [] {
        BuildBoardScene(200);
        BuildInterface();
    });
}

// The least any windowed GL program does before its first frame shows: a window, an ES context,
// a clear, a swap.
double BareSdlFirstFrameMs() {
    const auto t0 = Clock::now();
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720, 1280,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    double ms = -1;
    if (context) {
        using ClearColorFn = void (*)(float, float, float, float);
        using ClearFn = void (*)(unsigned);
        using FinishFn = void (*)();
        auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
        auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
        clearColor(0.1f, 0.1f, 0.1f, 1);
        clear(0x4000 | 0x0100); // colour and depth
        SDL_GL_SwapWindow(window);
        finish();
        ms = MillisecondsSince(t0);
        SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ms;
}

// Our start: the platform, the renderer, the frame loop, a small scene and its first frame shown.
double EngineFirstFrameMs() {
    const auto t0 = Clock::now();
    auto platform = SdlPlatform::Create(BenchWindow());
    if (!platform) return -1;
    double ms;
    {
        Application app(*platform);
        RenderSystem renderer(platform->graphics());
        BuildBoardScene(20);
        app.RunFrame();
        renderer.Finish();
        ms = MillisecondsSince(t0);
        SceneManager::Reset();
    }
    return ms;
}

// Runs `measure` in a fresh child process, so every run starts as the app does: nothing loaded.
double InFreshProcess(double (*measure)()) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Log::SetConsoleLevel(LogLevel::Error);
        const double ms = measure();
        const ssize_t written = write(fds[1], &ms, sizeof ms);
        _exit(written == sizeof ms ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    if (pid < 0 || read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return ms;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    std::vector<double> bare, ours;
    for (auto _ : state) {
        const double b = InFreshProcess(&BareSdlFirstFrameMs);
        const double o = InFreshProcess(&EngineFirstFrameMs);
        if (b < 0 || o < 0) {
            state.SkipWithError("no window or GL context (run under Xvfb)");
            return;
        }
        bare.push_back(b);
        ours.push_back(o);
        state.SetIterationTime(o / 1000.0);
    }
    const double b = Median(bare), o = Median(ours);
    state.counters["bare_sdl_ms"] = b;
    state.counters["engine_ms"] = o;
    state.counters["ratio"] = b > 0 ? o / b : 0;
}
// Registered before the frame benchmark so this process has loaded no GL driver when it forks.
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// The floor under any frame here: clearing and presenting an empty 720x1280 window.
void BM_EmptyFrame(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Warning);
    auto platform = SdlPlatform::Create(BenchWindow());
    if (!platform) {
        state.SkipWithError("no window (run under Xvfb)");
        return;
    }
    {
        Application app(*platform);
        RenderSystem renderer(platform->graphics());
        GameObject::Create("Camera")->AddComponent<Camera>();
        std::vector<double> frames;
        frames.reserve(4096);
        for (auto _ : state) {
            const auto t0 = Clock::now();
            app.RunFrame();
            renderer.Finish();
            frames.push_back(MillisecondsSince(t0));
        }
        state.counters["median_ms"] = Median(frames);
        SceneManager::Reset();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameOf200BlocksAnd100Quads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameOf200BlocksAndAFullInterface)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
