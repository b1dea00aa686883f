#include "engine/sdk/Http.h"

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

void HttpCompletions::Push(HttpCallback callback, HttpResponse response) {
    std::lock_guard lock(mutex_);
    ready_.emplace_back(std::move(callback), std::move(response));
}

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
}

HttpClient& Http::Get() {
    if (provided) return *provided;
    static std::unique_ptr<HttpClient> platform = MakePlatformHttpClient();
    return *platform;
}

void Http::Provide(HttpClient* client) { provided = client; }

std::string JoinUrl(const std::string& base, const std::string& path) {
    if (!base.empty() && base.back() == '/' && !path.empty() && path.front() == '/') return base + path.substr(1);
    return base + path;
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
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
