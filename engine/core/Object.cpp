/*
 * Gives each object an index and generation into one process-wide slot table, which is what lets a
 * Ref notice that its target is gone. Slots are reused, and the generation tells the old occupant
 * from the new.
 */
#include "engine/core/Object.h"

#include <cassert>
#include <vector>

namespace engine {

namespace {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
struct Registry {
    std::vector<Slot> slots{Slot{}}; // slot 0 stays empty so that index 0 means null
    std::vector<uint32_t> freeList;
    size_t live = 0;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
} // namespace

Object::Object() {
    Registry& r = TheRegistry();
    if (!r.freeList.empty()) {
        handleIndex_ = r.freeList.back();
        r.freeList.pop_back();
    } else {
        handleIndex_ = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back(Slot{});
    }
    Slot& s = r.slots[handleIndex_];
    s.object = this;
    handleGeneration_ = s.generation;
    ++r.live;
}

Object::~Object() { RetireHandle(); }

void Object::RetireHandle() {
    // Index 0 marks a handle already retired, so the destructor does nothing after an early
    // retirement.
    if (handleIndex_ == 0) return;
    Registry& r = TheRegistry();
    Slot& s = r.slots[handleIndex_];
    assert(s.object == this);
    s.object = nullptr;
    // A Ref holding slot 5, generation 1 stops matching once this makes it 2, even after a new
    // object takes slot 5.
    ++s.generation;
    r.freeList.push_back(handleIndex_);
    --r.live;
    handleIndex_ = 0;
}

Object* Object::Resolve(uint32_t index, uint32_t generation) {
    Registry& r = TheRegistry();
    if (index == 0 || index >= r.slots.size()) return nullptr;
    const Slot& s = r.slots[index];
    return s.generation == generation ? s.object : nullptr;
}

size_t Object::LiveCount() { return TheRegistry().live; }

} // namespace engine
