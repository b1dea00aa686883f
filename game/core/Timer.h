#pragma once
// A count from 0 to a fixed number of seconds, reported as a progress value each frame, for
// interface elements that fill up over time.
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/routines/Routine.h"

class Timer : public engine::Component {
public:
    // Seconds; a negative value counts as 0.
    float time = 0;
    bool startOnEnable = false;
    // Progress in 0..1: counter / time each frame, then 1 at the end.
    engine::Event<float> onUpdatePercentage;
    engine::Event<> onFinish;

    // Restarts from 0, dropping any count already running.
    void StartTimer();
    void StopTimer();
    bool IsRunning() const;

protected:
    void OnEnable() override;

private:
    engine::Routine Count();

    engine::RoutineHandle count_;
};
