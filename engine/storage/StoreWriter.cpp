#include "engine/storage/StoreWriter.h"

#include <cassert>
#include <utility>

namespace engine {

StoreWriter::StoreWriter() {
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] { return busy_ || stop_; });
            // A job handed over before the stop is still written.
            if (busy_) {
                std::function<void()> job = std::move(job_);
                hold.unlock();
                job();
                hold.lock();
                done_ = true;
                busy_ = false;
                // Told once the lock is free, so a woken Wait does not go back to sleep on it.
                hold.unlock();
                changed_.notify_all();
                hold.lock();
                continue;
            }
            if (stop_) return;
        }
    });
}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool StoreWriter::Busy() {
    std::lock_guard<std::mutex> hold(lock_);
    return busy_;
}

bool StoreWriter::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !busy_; });
    return std::exchange(done_, false);
}

void StoreWriter::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        assert(!busy_ && "one unit in flight at a time");
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

} // namespace engine
