// The browser's HTTP client: the page's fetch, whose answers arrive on the main thread between
// frames; they are queued like the desktop's and delivered by the frame loop.
#include <emscripten/fetch.h>

#include <cstring>

#include "engine/sdk/Http.h"

namespace engine::sdk {

namespace {

// Sends each request through the asynchronous fetch and turns its outcome into one queued
// completion. Send moves the callback, body and header texts into a heap record, because the fetch
// outlives the call and reads through pointers into it. The record travels as the fetch's user
// data to Finish, which builds the response, queues it with the callback, then frees both record
// and fetch.
struct Pending {
    HttpCallback done;
    std::string body;
    std::vector<std::string> headerTexts;
    std::vector<const char*> headers;
};

void Finish(emscripten_fetch_t* fetch, bool answered) {
    auto* pending = static_cast<Pending*>(fetch->userData);
    HttpResponse response;
    // HTTP errors come this way too: a 404 reaches onerror with a nonzero status, so it counts as
    // answered and keeps its status and body.
    if (answered && fetch->status != 0) {
        response.status = fetch->status;
        response.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    } else if (fetch->status == 0 && fetch->readyState < 2) {
        response.error = "CONNECTION_FAILURE: the server could not be reached";
    } else {
        response.status = fetch->status;
        response.body.assign(fetch->data ? fetch->data : "", fetch->data ? static_cast<size_t>(fetch->numBytes) : 0);
        if (response.status == 0) response.error = "CONNECTION_FAILURE: the request failed";
    }
    HttpCompletions::Instance().Push(std::move(pending->done), std::move(response));
    delete pending;
    emscripten_fetch_close(fetch);
}

class FetchHttpClient : public HttpClient {
public:
    void Send(HttpRequest request, HttpCallback done) override {
        HttpCompletions::Instance().Started();
        auto* pending = new Pending{std::move(done), std::move(request.body), {}, {}};
        for (const auto& [name, value] : request.headers) {
            pending->headerTexts.push_back(name);
            pending->headerTexts.push_back(value);
        }
        pending->headerTexts.push_back("Content-Type");
        pending->headerTexts.push_back("application/json");
        // Pointers are taken only once all texts are in: a growing vector moves its strings, which
        // would leave earlier c_str() results dangling. One caller header makes four texts, then
        // four pointers and the closing null.
        for (const std::string& t : pending->headerTexts) pending->headers.push_back(t.c_str());
        pending->headers.push_back(nullptr);

        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        // The copy leaves out the last byte, which the init call has zeroed, so a long method name
        // is cut but still terminated.
        std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
        // Without this flag the body would not be gathered in fetch->data, where Finish reads it.
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned long>(request.timeoutSeconds * 1000);
        attr.requestHeaders = pending->headers.data();
        if (!pending->body.empty()) {
            attr.requestData = pending->body.data();
            attr.requestDataSize = pending->body.size();
        }
        attr.userData = pending;
        attr.onsuccess = [](emscripten_fetch_t* f) { Finish(f, true); };
        attr.onerror = [](emscripten_fetch_t* f) { Finish(f, f->status != 0); };
        emscripten_fetch(&attr, request.url.c_str());
    }
};

} // namespace

std::unique_ptr<HttpClient> MakePlatformHttpClient() { return std::make_unique<FetchHttpClient>(); }

} // namespace engine::sdk
