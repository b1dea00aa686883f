#pragma once
// The thread a store writes on, so a frame never waits for the disk. It runs one job at a time,
// handed over by the main thread, and at most one is ever in flight: the main thread hands over
// the next one only once the last is done, so a kill loses at most the unit being written. A job
// leaves its outcome in its owner's members; the owner reads them once Wait has returned true
// (the hand-back goes through the writer's lock, so nothing else needs one).
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class StoreWriter {
public:
    StoreWriter();
    // Finishes the job in flight, then stops the thread.
    ~StoreWriter();

    // True while a job is being run.
    bool Busy();
    // Waits until no job is in flight. True when one has finished since the last call: its
    // outcome is the caller's to take in.
    bool Wait();
    // Hands a job to the thread; only while none is in flight (Busy() false, or after Wait).
    void Start(std::function<void()> job);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace engine
