#pragma once
// The outcome of one asynchronous step, with the steps that can only run after it: a failure
// finishes them all as failed, so a caller polling IsAllCompleted sees the whole chain end.
#include <memory>
#include <string>
#include <vector>

class Request {
public:
    bool done = false;
    bool succeeded = false;
    std::string error; // empty: none
    std::vector<std::shared_ptr<Request>> dependents;

    void Finish(bool succeeded, const std::string& error);
    template <typename... R>
    void AddDependent(R... request) {
        (dependents.push_back(std::move(request)), ...);
    }
    static bool IsAllCompleted(const std::vector<std::shared_ptr<Request>>& requests);
};
