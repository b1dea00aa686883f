// A headless frame of the game scene while a finger drags a block over the board, the hovered slot
// changing every frame (the drag handle, fit test, match preview and snapping), timed frame by
// frame. Built both natively and for WebAssembly (run by node, the browser's engine) by
// web/bench/run-drag-bench, so the two figures come from the very same code; the scenario is the
// native benchmark's too (bench/support/DragScenario.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/DragScenario.h"
#include "engine/core/Application.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/tween/Tween.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    engine::HeadlessPlatform platform(1.0 / 60);
    auto app = std::make_unique<engine::Application>(platform);
    DragScenario scenario;
    std::string error;
    if (!StartDragScenario(*app, scenario, error)) {
        std::fprintf(stderr, "drag bench: %s\n", error.c_str());
        return 1;
    }

    std::vector<double> us;
    us.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        engine::Input::QueueTouchMove(0, scenario.Next());
        const auto start = std::chrono::steady_clock::now();
        app->RunFrame();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("drag frame: median %.1f us, p90 %.1f us over %d frames\n", us[us.size() / 2], us[us.size() * 9 / 10],
                frames);

    engine::Tweens::Clear();
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    app.reset();
    return 0;
}
