#pragma once
// Tweens: values that move from where they are to a target over time, driven once per frame after
// the routines. Make one with a Tweens maker, chain settings on the handle it returns, keep the
// handle to control it later. Handles stay safe after the tween is gone: every call on a dead tween
// does nothing and every query answers as for an inactive one.
//
// A tween captures its start value when it actually starts (after its delay), so a move made now
// towards X starts from wherever the object is when the delay runs out. Tweens made while the tweens
// are being advanced (from a callback) take their first step in the next frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/math/Vector3.h"
#include "engine/tween/Ease.h"

namespace engine {

class Object;
class Transform;

enum class LoopType : uint8_t {
    Restart,     // every loop plays start -> end
    Yoyo,        // odd loops play end -> start
    Incremental, // every loop continues from where the last one ended, by the same change
};

class Tween {
public:
    Tween() = default;

    // Settings; each returns the handle so they chain. Any may be changed while the tween runs.
    Tween SetEase(Ease ease) const;
    // loops < 0: endless. 0 counts as 1.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // Wait before the start (once, not per loop). Restart(true) waits again.
    Tween SetDelay(float seconds) const;
    // true: advanced by unscaled time, so it runs on while the game is paused by the time scale.
    Tween SetUpdate(bool ignoreTimeScale) const;
    // On by default: a completed tween is removed. Off: it stays, can be played back and forth.
    Tween SetAutoKill(bool autoKill) const;
    // What Tweens::KillAll(target) / IsTweening(target) match. An engine object also becomes the
    // tween's lifeline: once it is removed the tween is killed silently, so a setter that captured
    // it is never called on a dead object.
    Tween SetTarget(const void* target) const;
    Tween SetTarget(const Object* target) const;
    Tween SetTarget(std::nullptr_t) const { return SetTarget(static_cast<const void*>(nullptr)); }
    Tween SetId(std::string id) const;
    // Plays from the given value to the current one instead: the current value is taken and the
    // given one applied at once, even when there is a delay. Only before the tween has started.
    Tween From() const;

    // Callbacks run inside the frame's tween step (or inside the control call that caused them);
    // they may make, kill or control any tween, this one included.
    Tween OnComplete(std::function<void()> fn) const;     // once, when the last loop ends
    Tween OnStepComplete(std::function<void()> fn) const; // each time a loop ends going forward
    Tween OnUpdate(std::function<void()> fn) const;       // each time the value is applied
    Tween OnRewind(std::function<void()> fn) const;       // playing backwards reached the start
    Tween OnKill(std::function<void()> fn) const;         // when removed, but not when its target died

    // complete: jump to the end first (firing OnComplete if it had not completed yet).
    void Kill(bool complete = false) const;
    // Jumps to the end and fires OnStepComplete and OnComplete (removed after, when auto-kill is on).
    // An endless tween ends at the end of the loop it is in and stops there.
    void Complete() const;
    void Pause() const;
    // Resumes in the current direction; nothing when already at that direction's end.
    void Play() const;
    void PlayForward() const;
    void PlayBackwards() const;
    // Back to the start value and playing forward again; start values captured before are kept.
    void Restart(bool includeDelay = true) const;
    // Back to the start value, paused.
    void Rewind() const;
    // Jumps to time seconds from the start (loops included; clamped to the whole length), skipping
    // any delay. Pauses unless andPlay. Reaching the end completes the tween.
    void Goto(float time, bool andPlay = false) const;

    bool IsActive() const;
    // True while it runs, its delay included; false when paused, complete or rewound.
    bool IsPlaying() const;
    bool IsComplete() const;
    bool IsBackwards() const;
    // Seconds played from the start, loops included, or within the current loop only.
    float Elapsed(bool includeLoops = true) const;
    // Infinite for an endless tween when loops are included.
    float Duration(bool includeLoops = true) const;
    int CompletedLoops() const;

    bool operator==(const Tween&) const = default;

private:
    friend class TweenRunner;
    Tween(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// Makers and whole-set control. A null transform or setter is logged and gives a dead handle.
class Tweens {
public:
    static Tween Move(Transform* transform, const Vector3& to, float duration);
    static Tween MoveLocal(Transform* transform, const Vector3& to, float duration);
    // Local scale.
    static Tween Scale(Transform* transform, const Vector3& to, float duration);
    static Tween Scale(Transform* transform, float to, float duration) {
        return Scale(transform, Vector3(to, to, to), duration);
    }
    // World / local rotation to the given Euler angles the shortest way round.
    static Tween Rotate(Transform* transform, const Vector3& eulerTo, float duration);
    static Tween RotateLocal(Transform* transform, const Vector3& eulerTo, float duration);
    // Damped shake of the local rotation around its start: vibrato oscillations, swinging back past
    // the start by elasticity (0..1) of each swing, ending exactly at the start. Its ease is Linear
    // unless set, as the shake fades out by itself.
    static Tween PunchRotation(Transform* transform, const Vector3& punchDegrees, float duration,
                               int vibrato = 10, float elasticity = 1);
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float to,
                    float duration);

    // Each returns how many tweens it killed.
    static int KillAll(bool complete = false);
    // Tweens whose target is this pointer: the transform given to the maker, or SetTarget's.
    static int KillAll(const void* target, bool complete = false);
    static int KillById(std::string_view id, bool complete = false);
    static int Count();
    static bool IsTweening(const void* target);
    // Drops every tween without any callback (between tests, at shutdown).
    static void Clear();
};

} // namespace engine
