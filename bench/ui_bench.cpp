/*
 * Times the building of the overlay's draw list for a screen of 100 labelled panels, with none,
 * ten or all of the labels given new text before each build. It calls the overlay builder directly
 * and runs no application frame, so only text changes and list building are measured. The scene
 * and the screen size are global, so both are set before the canvas is made and put back
 * afterwards.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/platform/Screen.h"
#include "engine/render/UIDrawList.h"
#include "engine/ui/UI.h"

namespace {

using namespace engine;

// A menu-like screen: 100 labels of a few words on panels, mixed sizes, every fourth rich.
// changingLabels: how many of them get new text every frame (scores, timers).
void RunLabels(benchmark::State& state, int changingLabels) {
    SceneManager::Reset();
    Screen::SetSize(1080, 1920);
    Canvas* canvas = ui::CreateCanvas("Canvas");
    std::vector<Text*> labels;
    for (int i = 0; i < 100; ++i) {
        GameObject* panel = ui::CreateObject("panel", canvas->transform());
        RectTransform* prt = ui::RectOf(panel);
        prt->SetAnchors({0, 1}, {0, 1});
        prt->pivot({0, 1});
        prt->sizeDelta({340, 90});
        // Three columns 350 apart and rows 56 apart, with y negative going down: panel 4 is in
        // column 1, row 1, at (370, -76).
        prt->anchoredPosition({20.0f + static_cast<float>(i % 3) * 350.0f, -20.0f - static_cast<float>(i / 3) * 56.0f});
        auto* bg = panel->AddComponent<Image>();
        bg->sprite = Sprites::RoundedRect(12);
        bg->type = Image::Type::Sliced;
        GameObject* go = ui::CreateObject("label", panel->transform());
        ui::RectOf(go)->Stretch(8, 4, 8, 4);
        auto* t = go->AddComponent<Text>();
        // Sizes cycle through 24, 32, 40 and 48, and the alignment through values 0 to 8.
        t->fontSize = static_cast<float>(24 + (i % 4) * 8);
        t->alignment = static_cast<TextAnchor>(i % 9);
        t->text = i % 4 == 0 ? "<b>Best</b> score <color=#FFD040>" + std::to_string(i * 37) + "</color>"
                             : "Level " + std::to_string(i) + " cleared fast";
        labels.push_back(t);
    }
    UIDrawList list;
    Overlay::Build(list, 1080, 1920); // glyphs rasterized once, outside the measurement
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        // Must not exceed the 100 labels made above. The number rises by 10 a frame, so a label
        // never repeats its last text: label 3 shows 13, then 23.
        for (int i = 0; i < changingLabels; ++i)
            labels[static_cast<size_t>(i)]->text = "Score <b>" + std::to_string(frame * 10 + i) + "</b> points";
        Overlay::Build(list, 1080, 1920);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    // Four vertices make one quad.
    state.counters["quads"] = static_cast<double>(list.vertices.size() / 4);
    SceneManager::Reset();
    // Later benchmarks in the same process would otherwise inherit the 1080 x 1920 screen.
    Screen::SetSize(720, 1280);
}

void BM_UiLabels_Steady(benchmark::State& state) { RunLabels(state, 0); }
void BM_UiLabels_TenChangingEachFrame(benchmark::State& state) { RunLabels(state, 10); }
void BM_UiLabels_AllChangingEachFrame(benchmark::State& state) { RunLabels(state, 100); }

} // namespace

BENCHMARK(BM_UiLabels_Steady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiLabels_TenChangingEachFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiLabels_AllChangingEachFrame)->Unit(benchmark::kMicrosecond);
