#pragma once
// Multicast events. Listeners run synchronously in subscription order. During a dispatch a listener
// may subscribe (the newcomer is first called by the next dispatch), unsubscribe anyone (a removed
// listener that has not run yet is skipped) or remove objects; raising with no listener does nothing.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // The owner (usually the subscribing component) lets it leave with Unsubscribe(owner), so the
    // usual "remove, then add" keeps a single subscription.
    uint64_t Subscribe(const void* owner, Listener listener) {
        const uint64_t id = nextId_++;
        listeners_.push_back(std::make_unique<Entry>(Entry{id, owner, std::move(listener), true}));
        return id;
    }
    uint64_t Subscribe(Listener listener) { return Subscribe(nullptr, std::move(listener)); }

    void Unsubscribe(const void* owner) {
        if (!owner) return;
        RemoveIf([owner](const Entry& e) { return e.owner == owner; });
    }
    void Disconnect(uint64_t id) {
        RemoveIf([id](const Entry& e) { return e.id == id; });
    }
    void Clear() {
        RemoveIf([](const Entry&) { return true; });
    }

    void Invoke(Args... args) {
        if (listeners_.empty()) return;
        ++depth_;
        const size_t n = listeners_.size();
        for (size_t i = 0; i < n; ++i) {
            // Entries are boxed and only freed once no dispatch is running, so a listener that
            // subscribes (growing the list) or unsubscribes itself keeps running safely.
            Entry* e = listeners_[i].get();
            if (e->alive) e->fn(args...);
        }
        if (--depth_ == 0 && dirty_) Compact();
    }
    void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

    size_t ListenerCount() const {
        return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(), [](const auto& e) { return e->alive; }));
    }
    bool HasListeners() const { return ListenerCount() > 0; }
    bool IsSubscribed(const void* owner) const {
        return std::any_of(listeners_.begin(), listeners_.end(),
                           [owner](const auto& e) { return e->alive && e->owner == owner; });
    }

private:
    struct Entry {
        uint64_t id;
        const void* owner;
        Listener fn;
        bool alive;
    };

    template <class Pred>
    void RemoveIf(Pred pred) {
        for (auto& e : listeners_)
            if (e->alive && pred(*e)) {
                e->alive = false;
                dirty_ = true;
            }
        if (depth_ == 0 && dirty_) Compact();
    }
    void Compact() {
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& e) { return !e->alive; }),
                         listeners_.end());
        dirty_ = false;
    }

    std::vector<std::unique_ptr<Entry>> listeners_;
    uint64_t nextId_ = 1;
    int depth_ = 0;
    bool dirty_ = false;
};

} // namespace engine
