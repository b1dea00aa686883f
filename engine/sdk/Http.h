#pragma once
// HTTP for the online services. A platform client sends each request off the main thread (worker
// threads on the desktop, the browser's fetch on the web) and queues its completion; the frame
// loop hands completions to their callbacks on the main thread, once per frame, so game state is
// only ever touched there and no frame waits for the network.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Application.h"

namespace engine::sdk {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The whole exchange, connecting included; a stalled server fails the request after this.
    float timeoutSeconds = 5.0f;
};

struct HttpResponse {
    int status = 0;   // 0 when no answer came
    std::string body;
    // Empty when an answer came; otherwise "CONNECTION_FAILURE: ..." (nothing reachable) or
    // no answer in time (both start "CONNECTION_FAILURE: ").
    std::string error;
    bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Never blocks and never calls back from inside Send.
    virtual void Send(HttpRequest request, HttpCallback done) = 0;
};

// Completions waiting for the main thread. Any thread may Push; Deliver runs on the main thread.
class HttpCompletions : public FrameSystem {
public:
    static HttpCompletions& Instance();
    void Push(HttpCallback callback, HttpResponse response);
    // Runs every completion queued before the call (those queued by a callback wait a frame).
    void Deliver();
    void OnUpdate() override { Deliver(); }
    // Requests sent and not yet delivered.
    int InFlight() const;
    void Started();
    // A request counted by Started that will never be delivered (it is sent again instead).
    void Dropped();

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<HttpCallback, HttpResponse>> ready_;
    int inFlight_ = 0;
};

// Sends a request again, a little later, when the service answers 429 (too many requests): a
// refused request was not carried out, so asking again is safe. The tries are spaced out (real
// seconds, since the service's allowance refills in real time) and bounded; the last refusal goes
// to the caller as any other answer. A request waiting for its next try counts as in flight.
class RetryingHttpClient : public HttpClient, public FrameSystem {
public:
    static constexpr int kMaxRetries = 5;
    explicit RetryingHttpClient(std::unique_ptr<HttpClient> inner);
    ~RetryingHttpClient() override;
    void Send(HttpRequest request, HttpCallback done) override;
    void OnUpdate() override;
    double SecondsUntilNeeded() const override;
    // Seconds before the try after `retries` earlier retries: 0.5, 1, 2, 2, 2, with up to a
    // quarter more at random so that refused requests do not all come back at once.
    static double DelayBefore(int retries, double jitter01);

private:
    struct Waiting {
        double due;
        HttpRequest request;
        HttpCallback done;
        int retries;
    };
    void Try(HttpRequest request, HttpCallback done, int retries);
    std::unique_ptr<HttpClient> inner_;
    std::vector<Waiting> waiting_;
};

class Http {
public:
    // The provided client, or the platform's.
    static HttpClient& Get();
    // The client stays owned by the caller, who provides null before destroying it.
    static void Provide(HttpClient* client);
};

// The platform's client (engine/platform/sdl: a socket for http://, libcurl for the rest;
// engine/platform/web: fetch).
std::unique_ptr<HttpClient> MakePlatformHttpClient();

// "https://a.b/c" + "/d" without a doubled slash.
std::string JoinUrl(const std::string& base, const std::string& path);
// Percent-encoding of a query value.
std::string UrlEncode(const std::string& text);

} // namespace engine::sdk
