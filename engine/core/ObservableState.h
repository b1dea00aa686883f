#pragma once
// What the running game exposes to tests and scripts: named parts of its state as JSON, gathered
// into one object on request (the input script's `state` command, the web page's query).
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class ObservableState {
public:
    using Provider = std::function<nlohmann::json()>;
    // A later registration under the same name replaces the earlier one.
    static void Register(const std::string& name, Provider provider);
    static void Unregister(const std::string& name);
    static nlohmann::json Snapshot();
    static std::string SnapshotText() { return Snapshot().dump(2); }
};

} // namespace engine
