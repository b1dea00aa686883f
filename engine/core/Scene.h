#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

// One loaded scene: owns its objects in creation order and runs their per-frame calls.
class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    std::vector<GameObject*> GetRootGameObjects() const;
    size_t ObjectCount() const;

    // Frame phases, driven by the scene manager.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunPause(bool paused);
    void RunDelayedRemovals();
    void RunRemovals();
    // Tears everything down (scene unload).
    void DestroyAll();

    template <class T>
    void CollectComponents(std::vector<T*>& out, bool includeInactive) const {
        for (const auto& o : objects_) {
            if (!o || o->IsDestroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
            for (T* t : o->GetComponents<T>())
                if (includeInactive || t->enabled()) out.push_back(t);
        }
    }

private:
    friend class GameObject;
    friend class Transform;
    friend class SceneManager;
    friend void Destroy(GameObject*, float);
    friend void Destroy(Component*, float);
    friend void DestroyImmediate(GameObject*);
    friend void DestroyImmediate(Component*);
    friend void DontDestroyOnLoad(GameObject*);

    GameObject* Adopt(std::unique_ptr<GameObject> object);
    std::unique_ptr<GameObject> Release(GameObject* object);
    void AddRoot(Transform* t);
    void RemoveRoot(Transform* t);
    template <class F>
    void ForEachLiveComponent(F f);

    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Transform*> roots_;
    struct Delayed {
        double when;
        Ref<Object> target;
    };
    std::vector<Delayed> delayed_;
    std::vector<Ref<GameObject>> pendingObjects_;
    std::vector<Ref<Component>> pendingComponents_;
    bool hasHoles_ = false;
};

// The scenes of the build in order, the active scene, the scene that survives changes, and loading.
class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    float progress_ = 0;
    bool done_ = false;
    int sceneIndex_ = -1;
    int startedFrame_ = 0;
};

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    // Registers a scene at the next build index; returns that index.
    static int AddToBuild(std::string name, Builder builder);
    static int sceneCountInBuildSettings();
    static int BuildIndexOf(const std::string& name);

    static Scene& GetActiveScene();
    static Scene& PersistentScene();
    static bool HasActiveScene();

    // Switch at the end of this frame.
    static void LoadScene(int buildIndex);
    static void LoadScene(const std::string& name);
    // Loads in the background: progress climbs to 0.9 and stops there until activation is allowed;
    // then the switch happens at the end of a frame and the operation is done.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);

    // Builds and activates a scene right now (start of the app, tests).
    static void LoadSceneNow(int buildIndex);

    // Frame phases over every loaded scene.
    static void RunStarts();
    static void RunFixedUpdate();
    static void RunUpdate();
    static void RunLateUpdate();
    static void RunPause(bool paused);
    static void RunRemovals();
    static void ProcessLoads();
    // A scene switch is due at a coming frame (asked for, or a load free to activate).
    static bool LoadPending();

    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        std::vector<T*> out;
        ForEachScene([&](Scene& s) { s.CollectComponents<T>(out, includeInactive); });
        return out;
    }

    // Unloads everything and forgets the build list (between tests, at shutdown).
    static void Reset();

private:
    static void ForEachScene(const std::function<void(Scene&)>& f);
    static void Activate(int buildIndex);
};

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return SceneManager::FindObjectsOfType<T>(includeInactive);
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    auto all = SceneManager::FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

} // namespace engine
