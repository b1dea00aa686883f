// The desktop's HTTP client: a few worker threads, each sending one request at a time with libcurl.
#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/sdk/Http.h"

namespace engine::sdk {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Answers of the services are small; a runaway one is cut off rather than filling memory.
    if (body->size() + size * count > 4 * 1024 * 1024) return 0;
    body->append(data, size * count);
    return size * count;
}

HttpResponse Perform(const HttpRequest& request) {
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "CONNECTION_FAILURE: no HTTP client";
        return response;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT")
        headers = curl_slist_append(headers, "Content-Type: application/json");
    const long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || request.method == "PUT" || !request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        response.error = std::string("CONNECTION_FAILURE: ") + curl_easy_strerror(rc);
        response.body.clear();
    } else {
        response.error = std::string("CONNECTION_FAILURE: ") + curl_easy_strerror(rc);
        response.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient() {
        for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~CurlHttpClient() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& w : workers_) w.join();
    }

    void Send(HttpRequest request, HttpCallback done) override {
        // The library's set-up (its TLS library's among it) is left to the first request, so the
        // first frame, which makes the client, does not pay for it. It stays on the calling (main)
        // thread: set up on a worker, the TLS library's state for that thread outlives its exit-time
        // clean-up and leaks (and curl_easy_init's own fallback set-up is not thread-safe).
        static std::once_flag initialized;
        std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        HttpCompletions::Instance().Started();
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(std::move(request), std::move(done));
        }
        wake_.notify_one();
    }

private:
    static constexpr int kWorkers = 4;

    void Work() {
        for (;;) {
            std::pair<HttpRequest, HttpCallback> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            HttpCompletions::Instance().Push(std::move(job.second), Perform(job.first));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<HttpRequest, HttpCallback>> queue_;
    std::vector<std::thread> workers_;
    bool stop_ = false;
};

} // namespace

std::unique_ptr<HttpClient> MakePlatformHttpClient() { return std::make_unique<CurlHttpClient>(); }

} // namespace engine::sdk
