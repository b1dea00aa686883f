/*
 * Moves values from a start to an end over time, writing them to a transform or through a setter.
 * A Tween handle is a slot index plus a generation, which TweenRunner resolves to a live slot or
 * to nothing. Each frame a playing tween waits out its delay, takes its start value in Capture,
 * and passes through Advance to Seek, which applies the value and fires callbacks; jumps such as
 * Goto and Restart share Seek. Callbacks, getters and setters may kill, move or make tweens, so
 * slots are checked again afterwards and dead ones are recycled only when the outermost Busy ends.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

// The kind decides which fields of Hot count: positions and scale use from and to, rotations use
// qFrom and qTo, Punch uses qFrom with to as degrees, and Float uses only the x of from and to.
enum class Kind : uint8_t { Position, LocalPosition, Scale, Rotation, LocalRotation, Punch, Float };

// Each bit says that the matching function in Cold is set, so the frame loop can pass over Cold
// for tweens without callbacks.
enum CallbackBit : uint8_t {
    kOnComplete = 1,
    kOnStep = 2,
    kOnUpdate = 4,
    kOnRewind = 8,
    kOnKill = 16,
};

struct Cold;

// What the frame loop reads for every tween, kept together and free of heap members.
struct Hot {
    // Raised at each kill, so handles to the former tween stop matching; 0 is skipped when it
    // wraps.
    uint32_t generation = 1;
    uint32_t seekSerial = 0; // bumped by every jump, so a callback that moved the tween is noticed
    uint64_t born = 0;       // when it was made, on the maker's own count: sweeps skip later ones
    Kind kind = Kind::Float;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    uint8_t callbacks = 0;
    bool live = false;
    bool playing = true;
    bool backwards = false;
    bool complete = false;
    bool autoKill = true;
    bool ignoreTimeScale = false;
    // Until this is set, the start value has not been taken and from or qFrom means nothing.
    bool captured = false;
    bool delayDone = true;
    // Tells a tween that has no link from one whose linked object is gone; link tests false in
    // both cases.
    bool hasLink = false;
    // -1 for endless, otherwise 1 or more.
    int loops = 1;
    // Index of the current loop from 0. A finished tween stays on its last loop with loopTime at
    // duration.
    int loop = 0;
    int vibrato = 10;
    float elasticity = 1;
    float duration = 0;
    float delay = 0;
    float delayElapsed = 0;
    float loopTime = 0;
    Vector3 from{};
    Vector3 to{};
    Quaternion qFrom{};
    Quaternion qTo{};
    // The turn from qFrom to qTo the short way, as an axis and half its angle, so that any point of
    // it (loops of incremental turns included) costs one sine and cosine.
    Vector3 turnAxis{};
    float turnHalfAngle = 0;
    Ref<Transform> transform;
    Ref<Object> link;
    // Compared as an address and not followed, so it may outlive what it points to.
    const void* key = nullptr;
    Cold* cold = nullptr; // the slot's entry in the cold store, whose addresses never change
};

using Callback = std::shared_ptr<const std::function<void()>>;

// Rarely touched parts. Held in a deque so a setter running while new tweens are made keeps its
// address; callbacks are shared so one replaced or killed while it runs stays alive until it returns.
struct Cold {
    std::function<float()> getter;
    std::function<void(float)> setter;
    Callback onComplete, onStep, onUpdate, onRewind, onKill;
    std::string id;
};

bool IsTransformKind(Kind k) {
    return k != Kind::Float;
}

void PrepareTurn(Hot& h) {
    Quaternion delta = h.qTo * Quaternion::Inverse(h.qFrom);
    // A quaternion and its negative are the same rotation, and the one with w >= 0 is the shorter
    // turn: 270 degrees has w = cos 135, about -0.71, and flips to 90 degrees the other way.
    if (delta.w < 0) delta = Quaternion(-delta.x, -delta.y, -delta.z, -delta.w);
    // Rounding can push w just past 1, where acos would give NaN.
    const float half = std::acos(Mathf::Clamp(delta.w, -1.0f, 1.0f));
    const float s = std::sin(half);
    // Almost no turn: dividing by s would blow up. A zero axis makes TurnAt return qFrom, whatever
    // the progress.
    if (s < 1e-7f) {
        h.turnAxis = Vector3::zero();
        h.turnHalfAngle = 0;
        return;
    }
    h.turnAxis = Vector3(delta.x / s, delta.y / s, delta.z / s);
    h.turnHalfAngle = half;
}

// The rotation `progress` of the way along the prepared turn (beyond 1 for later incremental loops).
Quaternion TurnAt(const Hot& h, float progress) {
    const float a = h.turnHalfAngle * progress;
    const float s = std::sin(a);
    const Quaternion step(h.turnAxis.x * s, h.turnAxis.y * s, h.turnAxis.z * s, std::cos(a));
    // Multiplied on the left to match how PrepareTurn built the difference, so progress 1 gives
    // qTo.
    return step * h.qFrom;
}

// A sine of `vibrato` full swings that fades linearly to nothing. Negative swings are scaled by
// elasticity, so 0 leaves swings to one side only. With vibrato 10, t = 0.025 is the first peak: 1
// * 0.975.
float Shake(float t, int vibrato, float elasticity) {
    float s = std::sin(2.0f * Mathf::PI * static_cast<float>(vibrato) * t);
    if (s < 0) s *= elasticity;
    return s * (1.0f - t);
}

} // namespace

// Holds the tween slots and plays them as a frame system. Hot entries live in a vector that moves
// when Make grows it, so a Hot reference must not be used after user code has run; go through the
// index again instead.
class TweenRunner : public FrameSystem {
public:
    TweenRunner() { Application::AddSystem(this); }
    ~TweenRunner() override { Application::RemoveSystem(this); }

    // Paused tweens count too: OnUpdate has to keep running to reap those whose target has gone.
    double SecondsUntilNeeded() const override { return Live() > 0 ? 0 : FrameSystem::SecondsUntilNeeded(); }

    static TweenRunner& Get() {
        static TweenRunner runner;
        return runner;
    }

    Tween Make(Kind kind, Transform* transform, const void* key, float duration) {
        // The second test also catches NaN, which is not below zero.
        if (duration < 0 || !std::isfinite(duration)) {
            Log::Warning("Tween: duration must be zero or more; using 0");
            duration = 0;
        }
        uint32_t i;
        if (!freeList_.empty()) {
            i = freeList_.back();
            freeList_.pop_back();
        } else {
            i = static_cast<uint32_t>(hot_.size());
            hot_.emplace_back();
            cold_.emplace_back();
        }
        Hot& h = hot_[i];
        // The generation must survive the reset; starting again from 1 could let an old handle
        // match the new tween.
        const uint32_t generation = h.generation;
        h = Hot{};
        h.generation = generation;
        h.cold = &cold_[i];
        h.kind = kind;
        h.live = true;
        h.duration = duration;
        h.transform = transform;
        h.key = key;
        // Starts at 1 and only grows, so a sweep that noted made_ beforehand can tell later tweens
        // by a larger number.
        h.born = ++made_;
        ++live_;
        return Tween(i, generation);
    }

    // Index of the live tween the handle names, or -1.
    int Find(const Tween& t) const {
        if (t.index_ >= hot_.size()) return -1;
        const Hot& h = hot_[t.index_];
        return h.live && h.generation == t.generation_ ? static_cast<int>(t.index_) : -1;
    }
    // The pointer holds only until a tween is made, since that may move the vector.
    Hot* HotOf(const Tween& t) {
        const int i = Find(t);
        return i < 0 ? nullptr : &hot_[i];
    }
    Cold& ColdAt(uint32_t i) { return *hot_[i].cold; }
    Hot& HotAt(uint32_t i) { return hot_[i]; }

    // Every operation that may run user code holds one of these: slots killed meanwhile are only
    // recycled (and their functions destroyed) once the outermost operation is over.
    class Busy {
    public:
        Busy() { ++Get().depth_; }
        ~Busy() {
            TweenRunner& r = Get();
            // A kill made inside a callback inside OnUpdate brings depth from 2 to 1 and recycles
            // nothing; the slot waits until OnUpdate itself ends.
            if (--r.depth_ == 0) r.Recycle();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };

    bool Same(uint32_t i, uint32_t generation) const {
        return hot_[i].live && hot_[i].generation == generation;
    }

    // Call it under a Busy, whose end recycles the slot. The slot is marked dead and its
    // generation raised before onKill runs, so the callback finds its own handle inactive and a
    // second kill does nothing. It goes to dead_ and not freeList_, so a tween made by the
    // callback cannot take it over.
    void KillSlot(uint32_t i, bool notify) {
        Hot& h = hot_[i];
        if (!h.live) return;
        h.live = false;
        h.playing = false;
        if (++h.generation == 0) h.generation = 1;
        --live_;
        dead_.push_back(i);
        if (notify && (h.callbacks & kOnKill)) Invoke(hot_[i].cold->onKill);
    }

    static void Invoke(const Callback& cb) {
        if (!cb) return;
        // The copy holds the function alive if the callback replaces itself.
        const Callback keep = cb;
        (*keep)();
    }

    bool TargetsAlive(const Hot& h) const {
        if (IsTransformKind(h.kind) && !h.transform) return false;
        if (h.hasLink && !h.link) return false;
        return true;
    }

    // Takes the start value. False when the tween died meanwhile (its target is gone, or the getter
    // killed it).
    bool Capture(uint32_t i) {
        Hot& h = hot_[i];
        if (!TargetsAlive(h)) {
            KillSlot(i, false);
            return false;
        }
        // Set before the getter runs, so a getter that completes or seeks its own tween does not
        // enter Capture again.
        h.captured = true;
        // Finish and Goto thereby drop a delay still pending; From puts it back.
        h.delayDone = true;
        Transform* tr = h.transform.Get();
        switch (h.kind) {
        case Kind::Position:
            h.from = tr->position();
            break;
        case Kind::LocalPosition:
            h.from = tr->localPosition();
            break;
        case Kind::Scale:
            h.from = tr->localScale();
            break;
        case Kind::Rotation:
            h.qFrom = tr->rotation();
            break;
        case Kind::LocalRotation:
        case Kind::Punch:
            h.qFrom = tr->localRotation();
            break;
        case Kind::Float: {
            const uint32_t generation = h.generation;
            const float v = hot_[i].cold->getter();
            // The getter may have made tweens and moved the vector, so h is not touched after it.
            if (!Same(i, generation)) return false;
            hot_[i].from.x = v;
            break;
        }
        }
        if (hot_[i].kind == Kind::Rotation || hot_[i].kind == Kind::LocalRotation) PrepareTurn(hot_[i]);
        return true;
    }

    // Writes the value for the current position. False when the tween died.
    bool Apply(uint32_t i) {
        Hot& h = hot_[i];
        Transform* tr = IsTransformKind(h.kind) ? h.transform.Get() : nullptr;
        if ((IsTransformKind(h.kind) && !tr) || (h.hasLink && !h.link)) {
            KillSlot(i, false);
            return false;
        }
        // With no duration there is nothing to divide by: the value is the end when complete and
        // the start otherwise.
        const float t = h.duration > 0 ? Mathf::Clamp01(h.loopTime / h.duration) : (h.complete ? 1.0f : 0.0f);
        // Odd loops run back: loop 1 at t = 0.25 is eased at 0.75. A yoyo of two loops therefore
        // ends where it began.
        const bool reversed = h.loopType == LoopType::Yoyo && (h.loop & 1);
        const float e = Evaluate(h.ease, reversed ? 1.0f - t : t);
        // Incremental loops add the whole distance once per loop passed: from 0 to 10, in loop 2
        // at e = 0.5, the value is 5 + 20 = 25.
        const int k = h.loopType == LoopType::Incremental ? h.loop : 0;
        // Written as a blend so that e == 1 lands exactly on the target.
        const auto blend = [&](const Vector3& a, const Vector3& b) {
            Vector3 v = a * (1.0f - e) + b * e;
            if (k) v += (b - a) * static_cast<float>(k);
            return v;
        };
        const auto turn = [&] {
            // The ends are returned as stored, without the rounding of a sine and cosine.
            if (k == 0 && e == 0.0f) return h.qFrom;
            if (k == 0 && e == 1.0f) return h.qTo;
            return TurnAt(h, e + static_cast<float>(k));
        };
        switch (h.kind) {
        case Kind::Position:
            tr->position(blend(h.from, h.to));
            break;
        case Kind::LocalPosition:
            tr->localPosition(blend(h.from, h.to));
            break;
        case Kind::Scale:
            tr->localScale(blend(h.from, h.to));
            break;
        case Kind::Rotation:
            tr->rotation(turn());
            break;
        case Kind::LocalRotation:
            tr->localRotation(turn());
            break;
        case Kind::Punch:
            // A punch rests on its start rotation at both ends. In between, the shake is
            // multiplied on the right, so it turns about the object's own axes as they stood at
            // the start.
            if (e <= 0.0f || e >= 1.0f) {
                tr->localRotation(h.qFrom);
            } else {
                tr->localRotation(h.qFrom * Quaternion::Euler(h.to * Shake(e, h.vibrato, h.elasticity)));
            }
            break;
        case Kind::Float: {
            const float v = h.from.x * (1.0f - e) + h.to.x * e + (h.to.x - h.from.x) * static_cast<float>(k);
            const uint32_t generation = h.generation;
            hot_[i].cold->setter(v);
            // The setter is user code, so the tween is looked up afresh by index.
            return Same(i, generation);
        }
        }
        return true;
    }

    // loop stays on the last index at the end, hence the extra one: three loops finish with loop 2
    // and count 3.
    static int CompletedOf(const Hot& h) { return h.loop + (h.complete ? 1 : 0); }

    // Where a jump lands when the position alone cannot tell: the end of an endless tween, or the
    // start of a tween that lasts no time.
    enum class Mark : uint8_t { None, End, Start };

    // Puts the tween at (loop, time), applies the value and fires what that passage calls for.
    void Seek(uint32_t i, int loop, float time, Mark mark = Mark::None) {
        Hot& h = hot_[i];
        const int completedBefore = CompletedOf(h);
        const bool wasComplete = h.complete;
        const bool wasAtStart = h.loop == 0 && h.loopTime <= 0 && !h.complete;
        h.loop = loop;
        h.loopTime = time;
        // Without a mark, the end is the last loop at full time. An endless tween gets there only
        // through Mark::End.
        const bool atEnd = mark == Mark::End ||
                           (mark == Mark::None && h.loops > 0 && loop >= h.loops - 1 && time >= h.duration);
        const bool atStart = loop == 0 && time <= 0 && !atEnd;
        h.complete = atEnd;
        // Playing stops only at the end it was heading for, so a tween sent backwards from its end
        // keeps going.
        if (atEnd && !h.backwards) h.playing = false;
        if (atStart && h.backwards) h.playing = false;
        // Loops passed by this move; negative when going back, which fires no step callbacks.
        const int steps = CompletedOf(h) - completedBefore;
        const uint32_t generation = h.generation;
        // If a callback seeks this tween again, the serial differs and the remaining callbacks,
        // which belong to the old position, are dropped.
        const uint32_t serial = ++h.seekSerial;
        const auto stillHere = [&] { return Same(i, generation) && hot_[i].seekSerial == serial; };

        if (!Apply(i)) return;
        if (!stillHere()) return;
        if (hot_[i].callbacks & kOnUpdate) {
            Invoke(hot_[i].cold->onUpdate);
            if (!stillHere()) return;
        }
        // The bit is tested on each turn because a step callback may remove itself.
        for (int s = 0; s < steps && (hot_[i].callbacks & kOnStep); ++s) {
            Invoke(hot_[i].cold->onStep);
            if (!stillHere()) return;
        }
        // A seek to the end of an already complete tween does not fire OnComplete again.
        if (atEnd && !wasComplete) {
            if (hot_[i].callbacks & kOnComplete) {
                Invoke(hot_[i].cold->onComplete);
                if (!stillHere()) return;
            }
            // Read after OnComplete, so that callback can still change whether the tween survives.
            if (hot_[i].autoKill) KillSlot(i, true);
            return;
        }
        // Fires only on arriving at the start while running backwards. Rewind and Restart clear
        // backwards first and so do not trigger it.
        if (atStart && !wasAtStart && hot_[i].backwards && (hot_[i].callbacks & kOnRewind))
            Invoke(hot_[i].cold->onRewind);
    }

    // One frame's worth of play.
    void Advance(uint32_t i, float dt) {
        const Hot& h = hot_[i];
        const float d = h.duration;
        const bool endless = h.loops < 0;
        int loop = h.loop;
        float time = h.loopTime;
        // A tween without duration lands on its end, or its start when backwards, in a single
        // step.
        if (d <= 0) {
            if (h.backwards) {
                Seek(i, 0, 0, Mark::Start);
            } else {
                Seek(i, endless ? loop : h.loops - 1, 0, endless ? Mark::End : Mark::None);
            }
            return;
        }
        // Whole loops are skipped in one go; the last crossing is walked so it lands exactly.
        if (!h.backwards) {
            time += dt;
            if (time >= d) {
                // Leaves one crossing for the loop below: with d = 1 and time = 5.3, skip is 4,
                // time becomes 1.3, and one step ends at 0.3, five loops on. This bounds the walk
                // however short the loop is.
                float skip = std::floor(time / d) - 1.0f;
                if (!endless) skip = Mathf::Min(skip, static_cast<float>(h.loops - 1 - loop));
                if (skip > 0) {
                    loop += static_cast<int>(skip);
                    time -= skip * d;
                }
                while (time >= d) {
                    // The last loop holds at d and does not wrap to 0; Seek recognises the end by
                    // that.
                    if (!endless && loop >= h.loops - 1) {
                        time = d;
                        break;
                    }
                    time -= d;
                    ++loop;
                }
            }
        } else {
            time -= dt;
            if (time < 0) {
                // The skip stops at loop 0. With d = 1, loop 3, time 0.2 and dt 1.5, time is -1.3,
                // nothing is skipped, and two steps end in loop 1 at 0.7.
                const float skip = Mathf::Min(std::floor(-time / d) - 1.0f, static_cast<float>(loop));
                if (skip > 0) {
                    loop -= static_cast<int>(skip);
                    time += skip * d;
                }
                while (time < 0) {
                    if (loop == 0) {
                        time = 0;
                        break;
                    }
                    time += d;
                    --loop;
                }
            }
        }
        Seek(i, loop, time);
    }

    void OnUpdate() override {
        Busy busy;
        // A callback may make a tween in a free slot further along this pass. Its larger born
        // number keeps it from being advanced in the frame that made it.
        const uint64_t madeBefore = made_;
        const float scaled = Time::deltaTime();
        const float unscaled = Time::unscaledDeltaTime();
        const uint32_t count = static_cast<uint32_t>(hot_.size());
        for (uint32_t i = 0; i < count; ++i) {
            Hot& h = hot_[i];
            if (!h.live || h.born > madeBefore) continue;
            // Playing tweens meet the check when their value is applied; idle ones are reaped here.
            if (!h.playing || !h.delayDone) {
                if (!TargetsAlive(h)) {
                    KillSlot(i, false);
                    continue;
                }
                if (!h.playing) continue;
            }
            float dt = h.ignoreTimeScale ? unscaled : scaled;
            if (!h.delayDone) {
                h.delayElapsed += dt;
                if (h.delayElapsed < h.delay) continue;
                // Only the time beyond the delay counts as play: a delay of 0.5 with 0.53 elapsed
                // leaves 0.03.
                dt = h.delayElapsed - h.delay;
                h.delayDone = true;
            }
            // The start value is taken when play begins, after the delay, and so includes changes
            // made since the tween was created.
            if (!h.captured && !Capture(i)) continue;
            Advance(i, dt);
        }
    }

    // Completes a live tween (taking its start value first if it never started).
    void Finish(uint32_t i) {
        if (!hot_[i].captured && !Capture(i)) return;
        Hot& h = hot_[i];
        // Already at its end, so completing again moves nothing and fires nothing.
        if (h.complete) return;
        h.playing = false;
        if (h.loops < 0) {
            // An endless tween has no last loop, so it stops at the end of the current one.
            Seek(i, h.loop, h.duration, Mark::End);
        } else {
            Seek(i, h.loops - 1, h.duration);
        }
    }

    void KillWith(uint32_t i, bool complete) {
        const uint32_t generation = hot_[i].generation;
        if (complete) Finish(i);
        // With autoKill on, Finish has normally killed the tween already, and OnKill must not fire
        // twice.
        if (Same(i, generation)) KillSlot(i, true);
    }

    template <class Match> int KillMatching(Match match, bool complete) {
        Busy busy;
        int killed = 0;
        // Tweens made by the callbacks of this sweep are not part of it.
        const uint64_t madeBefore = made_;
        const uint32_t count = static_cast<uint32_t>(hot_.size());
        // Matches are killed by index, and count is fixed up front, so growth of the vector during
        // callbacks does not disturb the sweep.
        for (uint32_t i = 0; i < count; ++i) {
            if (!hot_[i].live || hot_[i].born > madeBefore || !match(i)) continue;
            KillWith(i, complete);
            ++killed;
        }
        return killed;
    }

    // Slots are kept (not shrunk) so that old handles never match the tweens made after; they are
    // handed out from the lowest again, as in a fresh store.
    void Clear() {
        {
            Busy busy;
            // No OnKill or OnComplete is fired here.
            for (uint32_t i = 0; i < hot_.size(); ++i)
                KillSlot(i, false);
        }
        // Sorted from high to low because Make takes from the back. Inside a callback the killed
        // slots are still waiting in dead_, so the sort is left out.
        if (depth_ == 0) std::sort(freeList_.begin(), freeList_.end(), std::greater<>());
    }

    template <class Match> bool AnyLive(Match match) const {
        for (const Hot& h : hot_)
            if (h.live && match(h)) return true;
        return false;
    }

    int Live() const { return live_; }

private:
    void Recycle() {
        // Destroying captured state may run user code that kills more tweens; keep going until none
        // are left waiting.
        ++depth_;
        while (!dead_.empty()) {
            std::vector<uint32_t> batch;
            // Taken out first, because destroying a function may kill more tweens and append to
            // dead_ during the loop. The raised depth_ keeps a nested Busy from starting a second
            // Recycle.
            batch.swap(dead_);
            for (uint32_t i : batch) {
                *hot_[i].cold = Cold{};
                // Freed only after its functions are destroyed, so code run by their destructors
                // cannot be given this slot.
                freeList_.push_back(i);
            }
        }
        --depth_;
    }

    // hot_ and cold_ grow together, and index i means the same tween in both.
    std::vector<Hot> hot_;
    std::deque<Cold> cold_;
    std::vector<uint32_t> freeList_;
    // Killed slots waiting for Recycle; Make does not see them.
    std::vector<uint32_t> dead_;
    int live_ = 0;
    int depth_ = 0;
    uint64_t made_ = 0;
};

namespace {
TweenRunner& Runner() {
    return TweenRunner::Get();
}

Tween MakeTransformTween(const char* maker, Kind kind, Transform* transform, float duration) {
    if (!transform) {
        Log::Error(std::string("Tweens::") + maker + ": no transform to tween");
        return {};
    }
    // The key is the address of the Object part, the form SetTarget(const Object*) stores; a base
    // part can lie at a different address from the whole.
    return Runner().Make(kind, transform, static_cast<const Object*>(transform), duration);
}
} // namespace

// ---- settings ----

Tween Tween::SetEase(Ease ease) const {
    // A handle whose tween is gone finds no slot, and the call does nothing; the other settings
    // behave the same way.
    if (Hot* h = Runner().HotOf(*this)) h->ease = ease;
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    if (Hot* h = Runner().HotOf(*this)) {
        // Endless loops of no length would have no end to reach and no time to pass.
        if (loops < 0 && h->duration <= 0) {
            Log::Warning("Tween: endless loops need a duration above zero; playing once");
            loops = 1;
        }
        h->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        h->loopType = type;
    }
    return *this;
}

Tween Tween::SetDelay(float seconds) const {
    if (Hot* h = Runner().HotOf(*this)) {
        h->delay = seconds > 0 ? seconds : 0;
        // Still standing at its start: the new delay is waited for before it moves.
        if (h->loop == 0 && h->loopTime <= 0 && !h->complete) {
            h->delayDone = h->delay <= 0;
            h->delayElapsed = 0;
        }
    }
    return *this;
}

Tween Tween::SetUpdate(bool ignoreTimeScale) const {
    if (Hot* h = Runner().HotOf(*this)) h->ignoreTimeScale = ignoreTimeScale;
    return *this;
}

Tween Tween::SetAutoKill(bool autoKill) const {
    if (Hot* h = Runner().HotOf(*this)) h->autoKill = autoKill;
    return *this;
}

Tween Tween::SetTarget(const void* target) const {
    if (Hot* h = Runner().HotOf(*this)) {
        h->key = target;
        // A plain pointer is only a label for finding the tween. An earlier link is dropped, so
        // that object's death no longer ends the tween.
        h->hasLink = false;
        h->link = nullptr;
    }
    return *this;
}

Tween Tween::SetTarget(const Object* target) const {
    if (Hot* h = Runner().HotOf(*this)) {
        h->key = target;
        // Besides being the key, the object now bounds the tween's life: once it is gone, the
        // tween is killed without callbacks.
        h->hasLink = target != nullptr;
        h->link = const_cast<Object*>(target);
    }
    return *this;
}

Tween Tween::SetId(std::string id) const {
    const int i = Runner().Find(*this);
    if (i >= 0) Runner().ColdAt(static_cast<uint32_t>(i)).id = std::move(id);
    return *this;
}

// Swaps the ends, so the tween runs from the given value to the present one, and writes the new
// start at once. At x = 3, a Move to 10 followed by From jumps to 10 and travels back to 3.
Tween Tween::From() const {
    TweenRunner& r = Runner();
    const int found = r.Find(*this);
    if (found < 0) return *this;
    const uint32_t i = static_cast<uint32_t>(found);
    if (r.HotAt(i).captured) {
        Log::Warning("Tween::From: the tween has already started");
        return *this;
    }
    if (r.HotAt(i).kind == Kind::Punch) {
        Log::Warning("Tween::From: a punch has no end value to start from");
        return *this;
    }
    TweenRunner::Busy busy;
    // Capture marks the delay as done, so the flag is saved here and restored below; otherwise a
    // delay set earlier would be lost.
    const bool delayDone = r.HotAt(i).delayDone;
    if (!r.Capture(i)) return *this;
    Hot& h = r.HotAt(i);
    h.delayDone = delayDone;
    if (h.kind == Kind::Rotation || h.kind == Kind::LocalRotation) {
        h.qTo = std::exchange(h.qFrom, h.qTo);
        // The stored axis and angle describe the turn from the old start, so they are worked out
        // again after the swap.
        PrepareTurn(h);
    } else {
        h.to = std::exchange(h.from, h.to);
    }
    r.Apply(i);
    return *this;
}

namespace {
Tween SetCallback(const Tween& t, TweenRunner& r, int index, std::function<void()> fn, Callback Cold::*slot,
                  uint8_t bit) {
    if (index < 0) return t;
    const uint32_t i = static_cast<uint32_t>(index);
    Hot& h = r.HotAt(i);
    if (fn) {
        // A new shared function is stored and the old one is not written over, so a callback that
        // replaces itself finishes on its own copy. Function and bit must change together, as the
        // bit decides whether the function is called.
        r.ColdAt(i).*slot = std::make_shared<const std::function<void()>>(std::move(fn));
        h.callbacks |= bit;
    } else {
        (r.ColdAt(i).*slot).reset();
        h.callbacks &= static_cast<uint8_t>(~bit);
    }
    return t;
}
} // namespace

Tween Tween::OnComplete(std::function<void()> fn) const {
    return SetCallback(*this, Runner(), Runner().Find(*this), std::move(fn), &Cold::onComplete, kOnComplete);
}
Tween Tween::OnStepComplete(std::function<void()> fn) const {
    return SetCallback(*this, Runner(), Runner().Find(*this), std::move(fn), &Cold::onStep, kOnStep);
}
Tween Tween::OnUpdate(std::function<void()> fn) const {
    return SetCallback(*this, Runner(), Runner().Find(*this), std::move(fn), &Cold::onUpdate, kOnUpdate);
}
Tween Tween::OnRewind(std::function<void()> fn) const {
    return SetCallback(*this, Runner(), Runner().Find(*this), std::move(fn), &Cold::onRewind, kOnRewind);
}
Tween Tween::OnKill(std::function<void()> fn) const {
    return SetCallback(*this, Runner(), Runner().Find(*this), std::move(fn), &Cold::onKill, kOnKill);
}

// ---- control ----

void Tween::Kill(bool complete) const {
    TweenRunner& r = Runner();
    const int i = r.Find(*this);
    if (i < 0) return;
    TweenRunner::Busy busy;
    r.KillWith(static_cast<uint32_t>(i), complete);
}

void Tween::Complete() const {
    TweenRunner& r = Runner();
    const int i = r.Find(*this);
    if (i < 0) return;
    TweenRunner::Busy busy;
    r.Finish(static_cast<uint32_t>(i));
}

void Tween::Pause() const {
    if (Hot* h = Runner().HotOf(*this)) h->playing = false;
}

namespace {
bool AtStart(const Hot& h) {
    // A tween not yet captured has not moved, so it counts as standing at its start.
    return !h.captured || (h.loop == 0 && h.loopTime <= 0 && !h.complete);
}
} // namespace

void Tween::Play() const {
    // Resumes in the current direction, and stays stopped if that direction has already reached
    // its end.
    if (Hot* h = Runner().HotOf(*this)) h->playing = h->backwards ? !AtStart(*h) : !h->complete;
}

void Tween::PlayForward() const {
    if (Hot* h = Runner().HotOf(*this)) {
        h->backwards = false;
        h->playing = !h->complete;
    }
}

void Tween::PlayBackwards() const {
    if (Hot* h = Runner().HotOf(*this)) {
        h->backwards = true;
        h->playing = !AtStart(*h);
    }
}

void Tween::Restart(bool includeDelay) const {
    TweenRunner& r = Runner();
    const int found = r.Find(*this);
    if (found < 0) return;
    const uint32_t i = static_cast<uint32_t>(found);
    Hot& h = r.HotAt(i);
    h.backwards = false;
    h.playing = true;
    if (includeDelay && h.delay > 0) {
        h.delayDone = false;
        h.delayElapsed = 0;
    }
    // It never moved, so there is nothing to put back; the start value is taken when it first
    // plays.
    if (!h.captured) return;
    h.complete = false;
    TweenRunner::Busy busy;
    // The mark matters for a single loop without duration, where loop 0 at time 0 would otherwise
    // count as the end.
    r.Seek(i, 0, 0, TweenRunner::Mark::Start);
}

void Tween::Rewind() const {
    TweenRunner& r = Runner();
    const int found = r.Find(*this);
    if (found < 0) return;
    const uint32_t i = static_cast<uint32_t>(found);
    Hot& h = r.HotAt(i);
    // Leaves the tween paused at its start. A delay already waited out is not waited for again.
    h.playing = false;
    h.backwards = false;
    if (!h.captured) return;
    TweenRunner::Busy busy;
    r.Seek(i, 0, 0, TweenRunner::Mark::Start);
}

void Tween::Goto(float time, bool andPlay) const {
    TweenRunner& r = Runner();
    const int found = r.Find(*this);
    if (found < 0) return;
    const uint32_t i = static_cast<uint32_t>(found);
    TweenRunner::Busy busy;
    if (!r.HotAt(i).captured && !r.Capture(i)) return;
    Hot& h = r.HotAt(i);
    h.playing = andPlay;
    // Written this way round so that NaN becomes 0 too.
    if (!(time > 0)) time = 0;
    const float d = h.duration;
    int loop = 0;
    float at = 0;
    if (d <= 0) {
        loop = h.loops < 0 ? 0 : h.loops - 1;
        at = 0;
        r.Seek(i, loop, at, h.loops < 0 ? TweenRunner::Mark::End : TweenRunner::Mark::None);
        return;
    }
    const float n = std::floor(time / d);
    // With d = 2 and three loops, time 5 is loop 2 at 1, while time 7 is past the end and lands on
    // loop 2 at 2.
    if (h.loops > 0 && n >= static_cast<float>(h.loops)) {
        loop = h.loops - 1;
        at = d;
    } else {
        // The cap is the largest float below 2^31, which keeps the cast to int in range for huge
        // times.
        loop = static_cast<int>(Mathf::Min(n, 2147483520.0f));
        at = Mathf::Clamp(time - n * d, 0.0f, d);
        // Rounding could leave a full loop here, which Seek would take for the end if this is the
        // last loop.
        if (at >= d) at = 0;
    }
    r.Seek(i, loop, at);
}

// ---- queries ----

bool Tween::IsActive() const {
    return Runner().Find(*this) >= 0;
}

bool Tween::IsPlaying() const {
    const Hot* h = Runner().HotOf(*this);
    return h && h->playing;
}

bool Tween::IsComplete() const {
    const Hot* h = Runner().HotOf(*this);
    return h && h->complete;
}

bool Tween::IsBackwards() const {
    const Hot* h = Runner().HotOf(*this);
    return h && h->backwards;
}

float Tween::Elapsed(bool includeLoops) const {
    const Hot* h = Runner().HotOf(*this);
    if (!h || !h->captured) return 0;
    // Holds at the end too: three loops finish as 2 * duration + duration.
    return includeLoops ? static_cast<float>(h->loop) * h->duration + h->loopTime : h->loopTime;
}

float Tween::Duration(bool includeLoops) const {
    const Hot* h = Runner().HotOf(*this);
    if (!h) return 0;
    if (!includeLoops) return h->duration;
    return h->loops < 0 ? Mathf::Infinity : h->duration * static_cast<float>(h->loops);
}

int Tween::CompletedLoops() const {
    const Hot* h = Runner().HotOf(*this);
    return h && h->captured ? TweenRunner::CompletedOf(*h) : 0;
}

// ---- makers ----

Tween Tweens::Move(Transform* transform, const Vector3& to, float duration) {
    Tween t = MakeTransformTween("Move", Kind::Position, transform, duration);
    if (Hot* h = Runner().HotOf(t)) h->to = to;
    return t;
}

Tween Tweens::MoveLocal(Transform* transform, const Vector3& to, float duration) {
    Tween t = MakeTransformTween("MoveLocal", Kind::LocalPosition, transform, duration);
    if (Hot* h = Runner().HotOf(t)) h->to = to;
    return t;
}

Tween Tweens::Scale(Transform* transform, const Vector3& to, float duration) {
    Tween t = MakeTransformTween("Scale", Kind::Scale, transform, duration);
    if (Hot* h = Runner().HotOf(t)) h->to = to;
    return t;
}

Tween Tweens::Rotate(Transform* transform, const Vector3& eulerTo, float duration) {
    Tween t = MakeTransformTween("Rotate", Kind::Rotation, transform, duration);
    // The goal is an orientation and not an amount of turning, so 270 degrees from rest is reached
    // by turning 90 the other way.
    if (Hot* h = Runner().HotOf(t)) h->qTo = Quaternion::Euler(eulerTo);
    return t;
}

Tween Tweens::RotateLocal(Transform* transform, const Vector3& eulerTo, float duration) {
    Tween t = MakeTransformTween("RotateLocal", Kind::LocalRotation, transform, duration);
    if (Hot* h = Runner().HotOf(t)) h->qTo = Quaternion::Euler(eulerTo);
    return t;
}

Tween Tweens::PunchRotation(Transform* transform, const Vector3& punchDegrees, float duration, int vibrato,
                            float elasticity) {
    Tween t = MakeTransformTween("PunchRotation", Kind::Punch, transform, duration);
    if (Hot* h = Runner().HotOf(t)) {
        h->to = punchDegrees;
        h->vibrato = vibrato < 1 ? 1 : vibrato;
        h->elasticity = Mathf::Clamp01(elasticity);
        // Shake fades by itself, so the default ease would distort its timing.
        h->ease = Ease::Linear;
    }
    return t;
}

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
    if (!getter || !setter) {
        Log::Error("Tweens::To: a getter and a setter are both needed");
        return {};
    }
    TweenRunner& r = Runner();
    // Made without a key: KillAll(target) and IsTweening find it only after SetTarget names one.
    Tween t = r.Make(Kind::Float, nullptr, nullptr, duration);
    const int i = r.Find(t);
    r.HotAt(static_cast<uint32_t>(i)).to.x = to;
    Cold& c = r.ColdAt(static_cast<uint32_t>(i));
    c.getter = std::move(getter);
    c.setter = std::move(setter);
    return t;
}

// ---- the whole set ----

int Tweens::KillAll(bool complete) {
    return Runner().KillMatching([](uint32_t) { return true; }, complete);
}

int Tweens::KillAll(const void* target, bool complete) {
    // Tweens made by To have a null key until one is set, so a null target would match those.
    if (!target) return 0;
    TweenRunner& r = Runner();
    return r.KillMatching([&r, target](uint32_t i) { return r.HotAt(i).key == target; }, complete);
}

int Tweens::KillById(std::string_view id, bool complete) {
    // id is read throughout the sweep, so its text must outlast the callbacks that run during it.
    TweenRunner& r = Runner();
    return r.KillMatching([&r, id](uint32_t i) { return r.ColdAt(i).id == id; }, complete);
}

int Tweens::Count() {
    return Runner().Live();
}

bool Tweens::IsTweening(const void* target) {
    if (!target) return false;
    return Runner().AnyLive([target](const Hot& h) { return h.key == target; });
}

void Tweens::Clear() {
    Runner().Clear();
}

} // namespace engine
