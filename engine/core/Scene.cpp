/*
 * Owns the scene objects, runs their per-frame hooks and carries out removals and scene switches.
 * Changes asked for during a frame are queued, and the application's calls to RunRemovals and then
 * ProcessLoads apply them at its end. Until then removed objects keep their slots, so passes over
 * the lists can go on while hooks remove things. SceneManager keeps at most one active scene
 * beside a persistent one, and forwards each phase to both.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine {

Scene::~Scene() { DestroyAll(); }

GameObject* Scene::Adopt(std::unique_ptr<GameObject> object) {
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

std::unique_ptr<GameObject> Scene::Release(GameObject* object) {
    for (auto& o : objects_) {
        if (o.get() == object) {
            // The slot is left empty rather than erased, which keeps the indices of a running pass
            // valid; the flag has RunRemovals close the gap.
            hasHoles_ = true;
            return std::move(o);
        }
    }
    return nullptr;
}

void Scene::AddRoot(Transform* t) { roots_.push_back(t); }

void Scene::RemoveRoot(Transform* t) { roots_.erase(std::remove(roots_.begin(), roots_.end(), t), roots_.end()); }

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (Transform* t : roots_)
        if (!t->gameObject()->IsDestroyed()) out.push_back(t->gameObject());
    return out;
}

size_t Scene::ObjectCount() const {
    size_t n = 0;
    for (const auto& o : objects_) n += (o && !o->IsDestroyed()) ? 1 : 0;
    return n;
}

// Calls f for every component that is awake and enabled on an active object, in creation order.
// Objects and components made during the pass wait for the next one; indices stay valid because
// removal only compacts the lists at the end of the frame.
template <class F>
void Scene::ForEachLiveComponent(F f) {
    const size_t n = objects_.size();
    for (size_t i = 0; i < n && i < objects_.size(); ++i) {
        GameObject* go = objects_[i].get();
        // An empty slot is an object that moved to another scene.
        if (!go || go->IsDestroyed() || !go->activeInHierarchy()) continue;
        const size_t m = go->components_.size();
        for (size_t j = 1; j < m; ++j) { // index 0 is the transform
            Component* c = go->components_[j].get();
            if (c->destroyed_ || !c->enabled_ || !c->awoken_ || c->pendingAwake_) continue;
            f(c);
            // The call may have switched off or removed the object, and its remaining components
            // must then be left alone.
            if (!go->activeInHierarchy()) break;
        }
    }
}

void Scene::RunStarts() {
    ForEachLiveComponent([](Component* c) {
        if (!c->started_) c->DoStart();
    });
}

void Scene::RunFixedUpdate() {
    ForEachLiveComponent([](Component* c) {
        // A component woken after this frame's RunStarts has not started, so it gets no update
        // calls until the next frame has run its Start.
        if (c->started_) c->FixedUpdate();
    });
}

void Scene::RunUpdate() {
    ForEachLiveComponent([](Component* c) {
        if (c->started_) c->Update();
    });
}

void Scene::RunLateUpdate() {
    ForEachLiveComponent([](Component* c) {
        if (c->started_) c->LateUpdate();
    });
}

void Scene::RunPause(bool paused) {
    // Being awake and enabled is enough here; a component hears of a pause even before its Start.
    ForEachLiveComponent([paused](Component* c) { c->OnApplicationPause(paused); });
}

// Hands due removals to Destroy, so it has to run before RunRemovals for them to happen in the
// same frame.
void Scene::RunDelayedRemovals() {
    if (delayed_.empty()) return;
    const double now = Time::timeSinceStartScaled();
    std::vector<Delayed> due;
    // Entries still waiting go to the front and due ones to the back, both in the order they were
    // asked for. The margin absorbs rounding: at 1.9999995 a removal set for 2.0 counts as due.
    auto split = std::stable_partition(delayed_.begin(), delayed_.end(),
                                       [now](const Delayed& d) { return d.when > now + 1e-6; });
    due.assign(split, delayed_.end());
    delayed_.erase(split, delayed_.end());
    for (const Delayed& d : due) {
        // Null when the target has gone in the meantime; both casts then fail and nothing happens.
        // Destroy queues the rest in the target's current scene, which may no longer be this one.
        Object* o = d.target.Get();
        if (auto* go = dynamic_cast<GameObject*>(o))
            Destroy(go);
        else if (auto* c = dynamic_cast<Component*>(o))
            Destroy(c);
    }
}

void Scene::RunRemovals() {
    // OnDestroy handlers may ask for more removals; keep going until none are left.
    while (!pendingComponents_.empty() || !pendingObjects_.empty()) {
        // The list is moved aside because OnDestroy handlers may add to it during the walk. The
        // clear is needed since a moved-from vector has no guaranteed content.
        auto components = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& r : components)
            if (Component* c = r.Get()) DestroyImmediate(c);
        auto objects = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (auto& r : objects)
            if (GameObject* go = r.Get()) DestroyImmediate(go);
    }
    // Frames without removals skip the compaction.
    if (!hasHoles_) return;
    hasHoles_ = false;
    for (auto& o : objects_) {
        // Removed objects are freed whole further down, so only survivors need their component
        // lists tidied.
        if (!o || o->IsDestroyed()) continue;
        auto& comps = o->components_;
        comps.erase(std::remove_if(comps.begin(), comps.end(), [](const auto& c) { return c->destroyed_; }),
                    comps.end());
    }
    // Pull the removed objects out first and free them after the list is consistent again, since
    // destructors of user components may look at the scene.
    std::vector<std::unique_ptr<GameObject>> dead;
    // Moving an object out leaves null, the same mark Release leaves, so one erase drops both.
    // With A, an empty slot, a removed B and C, the list ends as A, C and B is freed last.
    for (auto& o : objects_)
        if (o && o->IsDestroyed()) dead.push_back(std::move(o));
    objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
    dead.clear();
}

void Scene::DestroyAll() {
    // Walks a copy, since hooks may add or remove roots meanwhile.
    for (Transform* root : std::vector<Transform*>(roots_)) DestroyImmediate(root->gameObject());
    // Cleared after the hooks have run, so removals they asked for in this scene are dropped too;
    // its objects are all freed below.
    pendingObjects_.clear();
    pendingComponents_.clear();
    delayed_.clear();
    roots_.clear();
    objects_.clear();
    hasHoles_ = false;
}

// ---------------------------------------------------------------------------------------------
// Scene manager

namespace {
struct BuildEntry {
    std::string name;
    SceneManager::Builder builder;
};
struct ManagerState {
    std::vector<BuildEntry> build;
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> persistent;
    int pendingLoad = -1;
    std::vector<std::shared_ptr<AsyncOperation>> loads;
};
ManagerState& M() {
    static ManagerState m;
    return m;
}
bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(M().build.size()); }
void LogMissingScene(int index) {
    Log::Error("Scene with build index " + std::to_string(index) +
               " couldn't be loaded because it has not been added to the build settings");
}
void LogMissingScene(const std::string& name) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
}
} // namespace

// The returned index is the position in the build list, and it stays valid until Reset empties
// that list.
int SceneManager::AddToBuild(std::string name, Builder builder) {
    M().build.push_back({std::move(name), std::move(builder)});
    return static_cast<int>(M().build.size()) - 1;
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(M().build.size()); }

// With duplicate names the first entry wins; a later one can be loaded only by its index.
int SceneManager::BuildIndexOf(const std::string& name) {
    for (size_t i = 0; i < M().build.size(); ++i)
        if (M().build[i].name == name) return static_cast<int>(i);
    return -1;
}

Scene& SceneManager::GetActiveScene() {
    // Makes an unnamed scene with index -1 on demand, so objects can be created before the first
    // load.
    if (!M().active) M().active = std::make_unique<Scene>("", -1);
    return *M().active;
}

bool SceneManager::HasActiveScene() { return M().active != nullptr; }

Scene& SceneManager::PersistentScene() {
    if (!M().persistent) M().persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    return *M().persistent;
}

void SceneManager::LoadScene(int buildIndex) {
    if (!ValidIndex(buildIndex)) return LogMissingScene(buildIndex);
    // Only notes the request; ProcessLoads switches at the end of the frame. The last call wins:
    // asking for 1 and then 2 loads 2.
    M().pendingLoad = buildIndex;
}

void SceneManager::LoadScene(const std::string& name) {
    const int index = BuildIndexOf(name);
    if (index < 0) return LogMissingScene(name);
    LoadScene(index);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    if (!ValidIndex(buildIndex)) {
        LogMissingScene(buildIndex);
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    op->sceneIndex_ = buildIndex;
    op->startedFrame_ = Time::frameCount();
    M().loads.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    const int index = BuildIndexOf(name);
    if (index < 0) {
        LogMissingScene(name);
        return nullptr;
    }
    return LoadSceneAsync(index);
}

void SceneManager::Activate(int buildIndex) {
    ManagerState& m = M();
    if (m.active) {
        // The old scene is still the active one while its OnDestroy handlers run, so
        // GetActiveScene does not create a new scene for them.
        m.active->DestroyAll();
        m.active.reset();
    }
    m.active = std::make_unique<Scene>(m.build[static_cast<size_t>(buildIndex)].name, buildIndex);
    Time::MarkLevelLoaded();
    // Closes when this function returns, so components wake after the builder has finished and
    // with the new scene already active.
    ConstructionScope scope;
    if (m.build[static_cast<size_t>(buildIndex)].builder) m.build[static_cast<size_t>(buildIndex)].builder(*m.active);
}

// Switches at once and frees the active scene's objects before returning, so it must not be called
// from code running inside one of them.
void SceneManager::LoadSceneNow(int buildIndex) {
    if (!ValidIndex(buildIndex)) return LogMissingScene(buildIndex);
    Activate(buildIndex);
}

void SceneManager::ForEachScene(const std::function<void(Scene&)>& f) {
    // The persistent scene first: services that outlive scenes are up before the scene's objects.
    if (M().persistent) f(*M().persistent);
    if (M().active) f(*M().active);
}

void SceneManager::RunStarts() {
    ForEachScene([](Scene& s) { s.RunStarts(); });
}
void SceneManager::RunFixedUpdate() {
    ForEachScene([](Scene& s) { s.RunFixedUpdate(); });
}
void SceneManager::RunUpdate() {
    ForEachScene([](Scene& s) { s.RunUpdate(); });
}
void SceneManager::RunLateUpdate() {
    ForEachScene([](Scene& s) { s.RunLateUpdate(); });
}
void SceneManager::RunPause(bool paused) {
    ForEachScene([paused](Scene& s) { s.RunPause(paused); });
}
void SceneManager::RunRemovals() {
    ForEachScene([](Scene& s) {
        s.RunDelayedRemovals();
        s.RunRemovals();
    });
}

void SceneManager::ProcessLoads() {
    ManagerState& m = M();
    std::shared_ptr<AsyncOperation> activating;
    for (auto& op : m.loads) {
        // Building a scene is code, so the "load" is ready one frame after it was asked for; the
        // progress then waits at 0.9 for permission to activate, as on a device.
        if (Time::frameCount() > op->startedFrame_) op->progress_ = 0.9f;
        // At most one load activates per frame, the earliest requested among those ready. One
        // asked for in frame 10 is not ready at the end of 10, reaches 0.9 in 11 and can activate
        // then.
        if (op->progress_ >= 0.9f && op->allowSceneActivation && !activating) activating = op;
    }
    int index = m.pendingLoad;
    // Reset before Activate, so a LoadScene called while the switch runs is kept for the next
    // frame.
    m.pendingLoad = -1;
    if (activating) {
        // A ready asynchronous load takes precedence over a LoadScene noted in the same frame.
        index = activating->sceneIndex_;
        m.loads.erase(std::remove(m.loads.begin(), m.loads.end(), activating), m.loads.end());
    }
    if (index < 0) return;
    Activate(index);
    if (activating) {
        // Reported only after Activate, so whoever sees done_ finds the scene built and its active
        // components awake.
        activating->progress_ = 1.0f;
        activating->done_ = true;
    }
}

bool SceneManager::LoadPending() {
    const ManagerState& m = M();
    if (m.pendingLoad >= 0) return true;
    for (const auto& op : m.loads)
        if (op->progress_ < 0.9f || op->allowSceneActivation) return true;
    return false;
}

void SceneManager::Reset() {
    ManagerState& m = M();
    // The active scene goes first, so its OnDestroy handlers can still reach objects in the
    // persistent one.
    if (m.active) m.active->DestroyAll();
    if (m.persistent) m.persistent->DestroyAll();
    m.active.reset();
    m.persistent.reset();
    m.build.clear();
    m.loads.clear();
    // Cleared after the teardown, which also discards a load that an OnDestroy handler asked for.
    m.pendingLoad = -1;
}

} // namespace engine
