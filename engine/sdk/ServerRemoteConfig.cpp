/*
 * Fetches configuration values over HTTP and serves them by key. An accepted answer goes into
 * fetched_, Activate copies it to active_, and Find reads only active_ and the defaults, so values
 * do not change in the middle of play until the game asks for it.
 */
#include "engine/sdk/RemoteConfig.h"

#include "engine/sdk/Attribution.h"
#include "engine/sdk/Http.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/time/Time.h"

namespace engine::sdk {

void ServerRemoteConfig::CheckDependencies(std::function<void(const std::string& status)> done) {
    HttpRequest request;
    request.url = JoinUrl(ServerUrl(), "/health");
    request.timeoutSeconds = 5;
    Http::Get().Send(std::move(request), [done = std::move(done)](const HttpResponse& r) {
        if (r.Ok()) {
            nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("status", "") == "ok") return done(kAvailable);
            return done("UnavailableOther (the service's health answer is not ok)");
        }
        if (!r.error.empty()) return done("UnavailableOther (" + r.error + ")");
        done("UnavailableOther (HTTP " + std::to_string(r.status) + ")");
    });
}

void ServerRemoteConfig::Fetch(double cacheSeconds, std::function<void(bool faulted)> done) {
    const double now = Time::unscaledTimeSinceStart();
    // Age counts from the arrival of the last accepted answer; developer mode skips the cache.
    if (haveFetched_ && !developerMode_ && now - fetchedAt_ < cacheSeconds) {
        // Within the cache time the last answer stands; the completion still comes later.
        HttpCompletions::Instance().Started();
        // Queued rather than called, so done runs from Deliver, never inside Fetch. Started
        // balances the decrement made there.
        HttpCompletions::Instance().Push([done](const HttpResponse&) { done(false); }, HttpResponse{200, {}, {}});
        return;
    }
    HttpRequest request;
    request.url = JoinUrl(ServerUrl(), "/config?install=" + UrlEncode(installId_ ? installId_() : std::string()));
    request.timeoutSeconds = 5;
    Http::Get().Send(std::move(request), [this, done = std::move(done)](const HttpResponse& r) {
        nlohmann::json body = r.Ok() ? nlohmann::json::parse(r.body, nullptr, false) : nlohmann::json();
        // A failed request leaves body null, so this one test covers it along with malformed
        // answers. Earlier fetched values and their time stay as they were.
        if (!body.is_object() || !body.contains("values") || !body["values"].is_object()) return done(true);
        fetched_ = body["values"];
        fetchedGroup_ = body.value("group", "");
        haveFetched_ = true;
        fetchedAt_ = Time::unscaledTimeSinceStart();
        done(false);
    });
}

void ServerRemoteConfig::Activate() {
    if (!haveFetched_) return;
    active_ = fetched_;
    activeGroup_ = fetchedGroup_;
}

const nlohmann::json* ServerRemoteConfig::Find(const std::string& key) const {
    // Activated values win over defaults, even when the getter then rejects their kind. The
    // pointer refers into these containers, so it must not be kept across Activate or SetDefaults.
    if (auto it = active_.find(key); it != active_.end()) return &*it;
    if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
    return nullptr;
}

RemoteConfigService& RemoteConfig::Get() {
    if (RemoteConfigService* provided = Provided()) return *provided;
    static ServerRemoteConfig builtIn([] { return Attribution::AttributionId(); });
    return builtIn;
}

} // namespace engine::sdk
