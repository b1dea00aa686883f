// The desktop's HTTP client: a few worker threads, each sending one request at a time; plain
// http:// addresses (the score service on this machine) over a socket of our own, the rest
// (https://) with libcurl.
//
// libcurl is opened when the first request that needs it is sent, not linked: it brings some
// thirty libraries (two TLS stacks among them), about 6 MB resident, whose loading would otherwise
// come before the first frame, and which a game talking only plain HTTP never needs.
#include <curl/curl.h>
#include <dlfcn.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/log/Log.h"
#include "engine/platform/desktop/PlainHttp.h"
#include "engine/sdk/Http.h"

namespace engine::sdk {

namespace {

// The part of libcurl the client calls.
struct CurlLibrary {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    bool loaded = false;
};

CurlLibrary g_curl;

template <typename Fn>
void Resolve(void* handle, const char* name, Fn& fn, std::string& missing) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) missing += std::string(missing.empty() ? "" : ", ") + name;
}

// Opens libcurl and sets it up. Called once, on the thread that sends the first request for it
// (the main thread): set up on a worker, the TLS library's state for that thread outlives its
// exit-time clean-up and leaks. The library stays loaded for the rest of the run.
void LoadCurl() {
    constexpr const char* kName = "libcurl.so.4";
    void* handle = dlopen(kName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        Log::Error(std::string("Http: cannot load ") + kName + ": " + (why ? why : "unknown error"));
        return;
    }
    CurlLibrary lib;
    std::string missing;
    Resolve(handle, "curl_global_init", lib.globalInit, missing);
    Resolve(handle, "curl_easy_init", lib.easyInit, missing);
    Resolve(handle, "curl_easy_setopt", lib.easySetopt, missing);
    Resolve(handle, "curl_easy_perform", lib.easyPerform, missing);
    Resolve(handle, "curl_easy_getinfo", lib.easyGetinfo, missing);
    Resolve(handle, "curl_easy_strerror", lib.easyStrerror, missing);
    Resolve(handle, "curl_easy_cleanup", lib.easyCleanup, missing);
    Resolve(handle, "curl_slist_append", lib.slistAppend, missing);
    Resolve(handle, "curl_slist_free_all", lib.slistFreeAll, missing);
    if (!missing.empty()) {
        Log::Error(std::string("Http: ") + kName + " lacks " + missing);
        return;
    }
    if (lib.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        Log::Error("Http: libcurl could not be set up");
        return;
    }
    lib.loaded = true;
    g_curl = lib;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Answers of the services are small; a runaway one is cut off rather than filling memory.
    if (body->size() + size * count > 4 * 1024 * 1024) return 0;
    body->append(data, size * count);
    return size * count;
}

HttpResponse PerformCurl(const HttpRequest& request) {
    HttpResponse response;
    const CurlLibrary& lib = g_curl;
    CURL* curl = lib.loaded ? lib.easyInit() : nullptr;
    if (!curl) {
        response.error = "CONNECTION_FAILURE: no HTTP client";
        return response;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = lib.slistAppend(headers, (name + ": " + value).c_str());
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT")
        headers = lib.slistAppend(headers, "Content-Type: application/json");
    const long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000);
    lib.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || request.method == "PUT" || !request.body.empty()) {
        lib.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        lib.easySetopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    lib.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &response.body);
    CURLcode rc = lib.easyPerform(curl);
    if (rc == CURLE_OK) {
        long status = 0;
        lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        response.error = std::string("CONNECTION_FAILURE: ") + lib.easyStrerror(rc);
        response.body.clear();
    } else {
        response.error = std::string("CONNECTION_FAILURE: ") + lib.easyStrerror(rc);
        response.body.clear();
    }
    lib.slistFreeAll(headers);
    lib.easyCleanup(curl);
    return response;
}

class DesktopHttpClient : public HttpClient {
public:
    DesktopHttpClient() {
        for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~DesktopHttpClient() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& w : workers_) w.join();
    }

    void Send(HttpRequest request, HttpCallback done) override {
        std::optional<PlainHttpUrl> plain = ParsePlainHttpUrl(request.url);
        if (!plain) {
            // Loading and setting up libcurl (its TLS library's among it) is left to the first
            // request that needs it; it stays on the calling (main) thread.
            static std::once_flag loaded;
            std::call_once(loaded, LoadCurl);
        }
        HttpCompletions::Instance().Started();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(request), std::move(plain), std::move(done)});
        }
        wake_.notify_one();
    }

private:
    static constexpr int kWorkers = 4;

    struct Job {
        HttpRequest request;
        std::optional<PlainHttpUrl> plain; // sent without libcurl
        HttpCallback done;
    };

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            HttpResponse response =
                job.plain ? PerformPlainHttp(job.request, *job.plain) : PerformCurl(job.request);
            HttpCompletions::Instance().Push(std::move(job.done), std::move(response));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<std::thread> workers_;
    bool stop_ = false;
};

} // namespace

std::unique_ptr<HttpClient> MakePlatformHttpClient() {
    return std::make_unique<DesktopHttpClient>();
}

} // namespace engine::sdk
