/*
 * Queues finished HTTP exchanges for the frame loop, resends refused requests after a growing
 * delay, and builds URLs. Http::Get hands out a client; by default RetryingHttpClient passes each
 * request to its inner client and inspects the answer. A refused request moves to waiting_, and
 * OnUpdate sends it through Try again once its time has come. HttpCompletions keeps one count,
 * raised by Started and lowered by Deliver or Dropped, so the calls must stay paired.
 */
#include "engine/sdk/Http.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

namespace engine::sdk {

HttpCompletions& HttpCompletions::Instance() {
    // Never destroyed: worker threads may still push while the process exits.
    static HttpCompletions* completions = new HttpCompletions();
    return *completions;
}

void HttpCompletions::Started() {
    Application::AddSystem(this); // again, in case a reset of the frame loop dropped it
    std::lock_guard lock(mutex_);
    ++inFlight_;
}

void HttpCompletions::Dropped() {
    std::lock_guard lock(mutex_);
    --inFlight_;
}

void HttpCompletions::Push(HttpCallback callback, HttpResponse response) {
    std::lock_guard lock(mutex_);
    ready_.emplace_back(std::move(callback), std::move(response));
}

// The queue is swapped out under the lock and the callbacks run without it: a callback that calls
// Push or Started would otherwise deadlock on the mutex. The count falls before the callbacks run,
// so inside one InFlight no longer includes its batch.
void HttpCompletions::Deliver() {
    std::vector<std::pair<HttpCallback, HttpResponse>> now;
    {
        std::lock_guard lock(mutex_);
        now.swap(ready_);
        inFlight_ -= static_cast<int>(now.size());
    }
    for (auto& [callback, response] : now) {
        if (callback) callback(response);
    }
}

int HttpCompletions::InFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

namespace {
HttpClient* provided = nullptr;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
} // namespace

// Joining the frame loop here makes its list of systems outlive this client at exit.
RetryingHttpClient::RetryingHttpClient(std::unique_ptr<HttpClient> inner) : inner_(std::move(inner)) {
    Application::AddSystem(this);
}

RetryingHttpClient::~RetryingHttpClient() { Application::RemoveSystem(this); }

double RetryingHttpClient::DelayBefore(int retries, double jitter01) {
    // For example, retries 1 with jitter 0.5 gives 1.0 * 1.125 = 1.125 seconds.
    const double base = retries <= 0 ? 0.5 : retries == 1 ? 1.0 : 2.0;
    return base * (1.0 + 0.25 * std::clamp(jitter01, 0.0, 1.0));
}

void RetryingHttpClient::Send(HttpRequest request, HttpCallback done) { Try(std::move(request), std::move(done), 0); }

void RetryingHttpClient::Try(HttpRequest request, HttpCallback done, int retries) {
    if (!inner_) return;
    // The request is moved into Send, so the callback carries its own copy for a resend.
    HttpRequest again = request;
    inner_->Send(std::move(request), [this, again = std::move(again), done = std::move(done), retries](const HttpResponse& r) mutable {
        // Only 429 is retried; other answers, status 0 included, go straight to the caller. With
        // kMaxRetries at 5, one request is sent at most six times.
        if (r.status != 429 || retries >= kMaxRetries) {
            if (done) done(r);
            return;
        }
        static std::minstd_rand jitter(std::random_device{}());
        const double wait = DelayBefore(retries, std::uniform_real_distribution<double>(0, 1)(jitter));
        // Runs on the main thread (a delivered completion): the list is only touched there.
        Application::AddSystem(this);
        HttpCompletions::Instance().Started();
        waiting_.push_back({Now() + wait, std::move(again), std::move(done), retries + 1});
    });
}

void RetryingHttpClient::OnUpdate() {
    if (waiting_.empty()) return;
    const double now = Now();
    // Due entries leave waiting_ before the first is sent, so no iterator into the list is held
    // while Send runs.
    std::vector<Waiting> due;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    for (Waiting& w : due) {
        // Ends the count that Started opened when the request began to wait.
        HttpCompletions::Instance().Dropped();
        Try(std::move(w.request), std::move(w.done), w.retries);
    }
}

double RetryingHttpClient::SecondsUntilNeeded() const {
    // Infinity means nothing waits; an overdue entry gives 0, not a negative time.
    double soonest = std::numeric_limits<double>::infinity();
    const double now = Now();
    for (const Waiting& w : waiting_) soonest = std::min(soonest, std::max(0.0, w.due - now));
    return soonest;
}

HttpClient& Http::Get() {
    // Checked first, so the platform client is not built while another is provided.
    if (provided) return *provided;
    static RetryingHttpClient platform(MakePlatformHttpClient());
    return platform;
}

void Http::Provide(HttpClient* client) { provided = client; }

std::string JoinUrl(const std::string& base, const std::string& path) {
    // Only a doubled slash is handled: "a/" and "/b" give "a/b", while "a" and "b" give "ab".
    if (!base.empty() && base.back() == '/' && !path.empty() && path.front() == '/') return base + path.substr(1);
    return base + path;
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes above 127 give a valid index into hex; a space (0x20) becomes "%20".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace engine::sdk
