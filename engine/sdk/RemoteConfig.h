#pragma once
// Remote configuration: A/B values the operator sets per player group, fetched at launch. The
// built-in service asks the game's own service (setting "server-url"): its health answer is the
// dependency check and `GET /config?install=ID` the fetch. Completions come on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::sdk {

class RemoteConfigService {
public:
    // The status a usable service answers its dependency check with.
    static constexpr const char* kAvailable = "Available";

    virtual ~RemoteConfigService() = default;
    virtual void SetDeveloperMode(bool on) = 0;
    virtual bool DeveloperMode() const = 0;
    virtual void SetDefaults(const std::map<std::string, nlohmann::json>& defaults) = 0;
    // Answers kAvailable or another status, always later (never from inside the call).
    virtual void CheckDependencies(std::function<void(const std::string& status)> done) = 0;
    // faulted: nothing came (no answer, an error answer, or one that is not a set of values).
    // Fetched values wait for Activate; a fetch within cacheSeconds of the last good one reuses it.
    virtual void Fetch(double cacheSeconds, std::function<void(bool faulted)> done) = 0;
    virtual void Activate() = 0;

    // A key neither fetched nor registered, or of another kind, reads as 0, "", false or 0.0.
    std::int64_t GetLong(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    bool GetBool(const std::string& key) const;
    double GetDouble(const std::string& key) const;

protected:
    virtual const nlohmann::json* Find(const std::string& key) const = 0;
};

// The built-in service over the game's HTTP client.
class ServerRemoteConfig : public RemoteConfigService {
public:
    // The install id the server groups players by.
    explicit ServerRemoteConfig(std::function<std::string()> installId) : installId_(std::move(installId)) {}

    void SetDeveloperMode(bool on) override { developerMode_ = on; }
    bool DeveloperMode() const override { return developerMode_; }
    void SetDefaults(const std::map<std::string, nlohmann::json>& defaults) override { defaults_ = defaults; }
    void CheckDependencies(std::function<void(const std::string& status)> done) override;
    void Fetch(double cacheSeconds, std::function<void(bool faulted)> done) override;
    void Activate() override;

    // The group the last activated values came from ("" before).
    const std::string& Group() const { return activeGroup_; }

protected:
    const nlohmann::json* Find(const std::string& key) const override;

private:
    std::function<std::string()> installId_;
    bool developerMode_ = false;
    std::map<std::string, nlohmann::json> defaults_;
    nlohmann::json fetched_ = nlohmann::json::object(), active_ = nlohmann::json::object();
    std::string fetchedGroup_, activeGroup_;
    bool haveFetched_ = false;
    double fetchedAt_ = -1e300;
};

class RemoteConfig {
public:
    // The provided service, or the built-in one (grouped by the attribution id).
    static RemoteConfigService& Get();
    // The service stays owned by the caller, who provides null before destroying it.
    static void Provide(RemoteConfigService* service);
    static RemoteConfigService* Provided();
};

} // namespace engine::sdk
