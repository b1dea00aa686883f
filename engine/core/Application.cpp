/*
 * Drives the engine one frame at a time: RunFrame takes time and input from the platform, advances
 * scenes, routines and registered systems in a fixed order, then works out how long the platform
 * may idle. The system list and the end-of-frame commit belong to the process rather than to an
 * Application, so they can be set before one exists. Within a phase the systems run after the
 * scene components and therefore see what those changed.
 */
#include "engine/core/Application.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/input/Gyroscope.h"
#include "engine/input/Input.h"
#include "engine/routines/Routine.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
Application* g_current = nullptr;
// Built on first use, so a system that registers during static initialization finds a constructed
// list.
std::vector<FrameSystem*>& Systems() {
    static std::vector<FrameSystem*> s;
    return s;
}
std::function<void()>& Commit() {
    static std::function<void()> c;
    return c;
}
template <class F>
void ForEachSystem(F f) {
    // Copy: a system may remove itself while it runs.
    const std::vector<FrameSystem*> systems = Systems();
    // The second lookup skips a system that an earlier one removed during this pass. A system
    // added during the pass waits for the next one.
    for (FrameSystem* s : systems)
        if (std::find(Systems().begin(), Systems().end(), s) != Systems().end()) f(s);
}
} // namespace

Application::Application(Platform& platform) : platform_(platform) { g_current = this; }

Application::~Application() {
    if (g_current == this) g_current = nullptr;
}

Application* Application::Current() { return g_current; }

void Application::AddSystem(FrameSystem* system) {
    if (std::find(Systems().begin(), Systems().end(), system) == Systems().end()) Systems().push_back(system);
}

void Application::RemoveSystem(FrameSystem* system) {
    Systems().erase(std::remove(Systems().begin(), Systems().end(), system), Systems().end());
}

void Application::SetEndOfFrameCommit(std::function<void()> commit) { Commit() = std::move(commit); }

void Application::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    SceneManager::RunPause(paused);
    onPause.Invoke(paused);
}

double FrameSystem::SecondsUntilNeeded() const { return std::numeric_limits<double>::infinity(); }

void Application::RequestFrameWithin(double seconds) { idleSeconds_ = std::max(0.0, std::min(idleSeconds_, seconds)); }

void Application::UpdateIdle() {
    // Starts from the cap, or from 0 when something is under way; the sources below can only lower
    // it.
    double wait = frameUnchanged_ && !Input::Busy() && !SceneManager::LoadPending() ? kMaxIdleSeconds : 0;
    if (wait > 0) wait = std::min(wait, Routines::SecondsUntilNextWake());
    if (wait > 0)
        ForEachSystem([&wait](FrameSystem* s) { wait = std::min(wait, s->SecondsUntilNeeded()); });
    idleSeconds_ = std::max(0.0, wait);
}

bool Application::RunFrame() {
    if (quit_) return false;
    // The frame in which the platform asks to quit still runs to its end, commit included, and
    // then returns false.
    if (!platform_.BeginFrame()) quit_ = true;
    frameUnchanged_ = false;
    Time::BeginFrame(platform_.FrameSeconds());
    Input::BeginFrame(Time::unscaledDeltaTime());
    Gyroscope::Poll();

    SceneManager::RunStarts();
    for (int steps = 0; Time::FixedStepDue(); ++steps) {
        // Reached only when 20 steps have run and another is still due; exactly 20 due steps all
        // run.
        if (steps == kMaxFixedStepsPerFrame) {
            Time::SkipFixedStepsTo();
            break;
        }
        Time::BeginFixedStep();
        SceneManager::RunFixedUpdate();
        ForEachSystem([](FrameSystem* s) { s->OnFixedStep(); });
        Routines::RunFixedStep();
        Time::EndFixedStep();
    }
    SceneManager::RunUpdate();
    Routines::RunFrame();
    ForEachSystem([](FrameSystem* s) { s->OnUpdate(); });
    SceneManager::RunLateUpdate();
    ForEachSystem([](FrameSystem* s) { s->OnLateUpdate(); });
    platform_.EndFrame();
    Routines::RunEndOfFrame();
    ForEachSystem([](FrameSystem* s) { s->OnEndOfFrame(); });
    // Removals and scene switches come before the commit, so it includes what OnDestroy handlers
    // and scene builders changed.
    SceneManager::RunRemovals();
    SceneManager::ProcessLoads();
    if (Commit()) Commit()();
    UpdateIdle();
    return !quit_;
}

} // namespace engine
