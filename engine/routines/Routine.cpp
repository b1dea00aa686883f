/*
 * Runs started routines as chains, each an Entry in one shared Scheduler that tracks the innermost
 * routine. Start drives a new chain to its first wait; the Run phases then test each waiting
 * routine through Pass, and Drive resumes those whose wait is over, stepping into awaited children
 * and back out to their parents. Entries are addressed by index, since a resumed routine may grow
 * the list, and dead ones are erased only when no pass or start is under way. Nothing locks, so
 * calls must come from one thread.
 */
#include "engine/routines/Routine.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
struct Entry {
    uint64_t id = 0;
    Ref<Component> owner;
    bool hasOwner = false;
    Routine::Handle current; // innermost running routine of the chain
    // True while a resume of this chain is on the call stack; its frames must not be destroyed
    // then, so Kill only sets stopRequested.
    bool running = false;
    bool stopRequested = false;
    bool dead = false;
};

struct Scheduler {
    std::vector<Entry> entries;
    // Starts at 1 because 0 means no routine, and is never reused, so an old handle cannot match a
    // newer routine.
    uint64_t nextId = 1;
    int64_t fixedSteps = 0;
    int passDepth = 0;
    bool needsCompaction = false;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

// Destroys the chain from the innermost routine outwards; each frame owns nothing of the others.
void DestroyChain(Routine::Handle h) {
    // The parent is read first because the promise lives inside the frame that destroy frees.
    while (h) {
        Routine::Handle parent = h.promise().parent;
        h.destroy();
        h = parent;
    }
}

void Kill(size_t i) {
    Scheduler& s = S();
    Entry& e = s.entries[i];
    if (e.dead) return;
    if (e.running) {
        e.stopRequested = true;
        return;
    }
    // The entry is emptied and marked dead before the frames go, so a destructor in them that
    // stops this routine again finds nothing left to do.
    Routine::Handle h = std::exchange(e.current, {});
    e.dead = true;
    s.needsCompaction = true;
    DestroyChain(h);
}

// Runs entry i until it waits for something or ends. Never holds a reference across a resume,
// since the routine may start others and grow the list.
void Drive(size_t i) {
    Scheduler& s = S();
    for (;;) {
        Routine::Handle h = s.entries[i].current;
        s.entries[i].running = true;
        h.resume();
        Entry& e = s.entries[i];
        // A stop asked for during the resume is carried out here, now that the frame is suspended
        // and can be destroyed.
        e.running = false;
        if (e.stopRequested) {
            e.stopRequested = false;
            Kill(i);
            return;
        }
        // A finished routine stays suspended at its end, so its frame is freed by hand. The parent
        // then continues in the same call, without waiting for another frame.
        if (h.done()) {
            Routine::Handle parent = h.promise().parent;
            h.destroy();
            if (!parent) {
                e.current = {};
                e.dead = true;
                s.needsCompaction = true;
                return;
            }
            parent.promise().wait = WaitKind::None;
            parent.promise().child = {};
            e.current = parent;
            continue;
        }
        // The child has not run yet, as routines start suspended; the loop makes it the innermost
        // routine and resumes it at once.
        if (h.promise().wait == WaitKind::Child) {
            e.current = h.promise().child;
            continue;
        }
        return;
    }
}

bool OwnerGone(const Entry& e) { return e.hasOwner && !e.owner; }

void Compact() {
    Scheduler& s = S();
    // Erasing shifts indices that Pass and Drive still hold, so it waits for depth 0;
    // needsCompaction stays set until then.
    if (s.passDepth > 0 || !s.needsCompaction) return;
    s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return e.dead; }),
                    s.entries.end());
    s.needsCompaction = false;
}

template <class Ready>
void Pass(Ready ready) {
    Scheduler& s = S();
    ++s.passDepth;
    // The count is taken once: routines started during the pass have already run to their first
    // wait and are not visited until a later pass.
    const size_t n = s.entries.size();
    for (size_t i = 0; i < n; ++i) {
        if (s.entries[i].dead || s.entries[i].running) continue;
        if (OwnerGone(s.entries[i])) {
            Kill(i);
            continue;
        }
        Routine::promise_type& p = s.entries[i].current.promise();
        if (ready(p)) {
            p.wait = WaitKind::None;
            p.predicate = nullptr;
            Drive(i);
        }
    }
    --s.passDepth;
    Compact();
}

double FrameTime() { return Time::timeSinceStartScaled(); }
} // namespace

// Rethrows the current exception to read its message, then swallows it. The routine counts as
// finished, so a parent awaiting it carries on normally.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& ex) {
        Log::Error(std::string("A routine failed: ") + ex.what());
    } catch (...) {
        Log::Error("A routine failed with an unknown exception");
    }
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    Routine::promise_type& p = h.promise();
    p.wait = kind;
    p.suspendedFrame = Time::frameCount();
    p.suspendedFixedStep = S().fixedSteps;
    // The deadline is absolute: waiting 2 seconds at scaled time 10 stores 12. RunFrame must
    // compare it with the same clock.
    if (kind == WaitKind::Seconds) p.wakeTime = FrameTime() + seconds;
    if (kind == WaitKind::RealSeconds) p.wakeTime = Time::unscaledTime() + seconds;
    p.predicate = std::move(predicate);
}

RoutineHandle Routines::Start(Component* owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (owner && !owner->gameObject()->activeInHierarchy()) {
        Log::Error("Coroutine couldn't be started because the game object '" + owner->gameObject()->name +
                       "' is inactive!",
                   owner);
        return {};
    }
    Scheduler& s = S();
    Entry e;
    e.id = s.nextId++;
    e.owner = owner;
    e.hasOwner = owner != nullptr;
    // Takes the frame away from the Routine object, whose destructor would otherwise destroy it
    // when Start returns.
    e.current = routine.Release();
    s.entries.push_back(std::move(e));
    const uint64_t id = s.entries.back().id;
    // The raised depth keeps the new entry's index valid if the routine stops others while it
    // runs.
    ++s.passDepth;
    Drive(s.entries.size() - 1);
    --s.passDepth;
    Compact();
    return RoutineHandle{id};
}

void Routines::Stop(RoutineHandle handle) {
    Scheduler& s = S();
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].id == handle.id) Kill(i);
    Compact();
}

void Routines::StopAllOwnedBy(const Component* owner) {
    Scheduler& s = S();
    for (size_t i = 0; i < s.entries.size(); ++i) {
        Entry& e = s.entries[i];
        // An owner reference that already reads empty matches too, whichever component it belonged
        // to.
        if (!e.dead && e.hasOwner && (e.owner.Get() == owner || !e.owner)) Kill(i);
    }
    Compact();
}

bool Routines::IsRunning(RoutineHandle handle) {
    for (const Entry& e : S().entries)
        if (e.id == handle.id) return !e.dead && !e.stopRequested;
    return false;
}

size_t Routines::Count() {
    size_t n = 0;
    for (const Entry& e : S().entries) n += e.dead ? 0 : 1;
    return n;
}

void Routines::RunFrame() {
    const int frame = Time::frameCount();
    Pass([frame](Routine::promise_type& p) {
        // A wait begun in frame 10 is first tested in frame 11, so even a wait of 0 seconds skips
        // a frame.
        if (p.suspendedFrame >= frame) return false;
        switch (p.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame: return true;
        case WaitKind::Seconds: return FrameTime() + 1e-6 >= p.wakeTime;
        case WaitKind::RealSeconds: return Time::unscaledTime() + 1e-6 >= p.wakeTime;
        case WaitKind::Until: return !p.predicate || p.predicate();
        case WaitKind::While: return !p.predicate || !p.predicate();
        default: return false;
        }
    });
}

void Routines::RunFixedStep() {
    // Counted up before the pass: a wait stamped 4 resumes in step 5, and one renewed during that
    // pass is stamped 5 and holds until step 6.
    const int64_t step = ++S().fixedSteps;
    Pass([step](Routine::promise_type& p) { return p.wait == WaitKind::FixedStep && p.suspendedFixedStep < step; });
}

void Routines::RunEndOfFrame() {
    // Needs no stamp, as a pass visits each entry once: a routine that waits for the end of frame
    // again stays put until the next call.
    Pass([](Routine::promise_type& p) { return p.wait == WaitKind::EndOfFrame; });
}

double Routines::SecondsUntilNextWake() {
    double soonest = std::numeric_limits<double>::infinity();
    for (const Entry& e : S().entries) {
        if (e.dead || !e.current) continue;
        const Routine::promise_type& p = e.current.promise();
        // Scaled waits are converted to real time: 2 scaled seconds left at time scale 0.5 give 4.
        // Overdue waits give 0.
        switch (p.wait) {
        case WaitKind::Seconds:
            // Scaled time: stopped time never wakes it by itself.
            if (Time::timeScale() > 0)
                soonest = std::min(soonest, std::max(0.0, (p.wakeTime - FrameTime()) / Time::timeScale()));
            break;
        case WaitKind::RealSeconds: soonest = std::min(soonest, std::max(0.0, p.wakeTime - Time::unscaledTime())); break;
        default: return 0;
        }
    }
    return soonest;
}

void Routines::Clear() {
    Scheduler& s = S();
    // A routine that is itself calling this is only marked, and goes when it next suspends.
    for (size_t i = 0; i < s.entries.size(); ++i) Kill(i);
    Compact();
}

} // namespace engine
