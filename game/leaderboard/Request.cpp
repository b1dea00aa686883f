/*
 * Records how a step ended and passes a failure on to the steps that depend on it.
 */
#include "game/leaderboard/Request.h"

#include "engine/log/Log.h"

void Request::Finish(bool ok, const std::string& message) {
    succeeded = ok;
    done = true;
    error = message;
    if (ok) return;
    if (!message.empty()) engine::Log::Error(message);
    for (const auto& dependent : dependents) {
        // The message is left empty so that only the original cause is logged.
        if (dependent) dependent->Finish(false, {});
    }
}

bool Request::IsAllCompleted(const std::vector<std::shared_ptr<Request>>& requests) {
    for (const auto& r : requests) {
        if (r && !r->done) return false;
    }
    return true;
}
