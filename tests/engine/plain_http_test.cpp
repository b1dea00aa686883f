// The desktop's own HTTP/1.1 client for plain http:// services: answers read whatever their
// framing, failures reported with the texts libcurl gives for them, addresses it does not take
// left to libcurl, and a plain request sent through the platform client without loading libcurl.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/platform/desktop/PlainHttp.h"
#include "engine/sdk/Http.h"

using namespace engine::sdk;

namespace {

// The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname reads it
// back into port in host byte order. The caller owns the returned descriptor and must close it.
int Listener(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 4);
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
    return fd;
}

// Takes one connection on 127.0.0.1, reads the request (head and Content-Length body), answers
// with the given bytes and closes; or, stalling, keeps the connection open after them, silent,
// until the test is done. Every wait is bounded.
class ScriptedServer {
public:
    // The socket is already listening before the thread starts, so Url() has its port at once and
    // a client may connect before Serve() reaches accept: the connection waits in the backlog.
    explicit ScriptedServer(std::string reply, bool stall = false) : reply_(std::move(reply)), stall_(stall) {
        listener_ = Listener(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() { Finish(); }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // What the client sent, once the server is done.
    std::string Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        return received_;
    }

private:
    // Also true when the peer has hung up or the socket failed; the recv that follows then returns
    // 0 or less and ends the read loop.
    bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }

    // Reads the whole request before answering. Closing a socket that still holds unread bytes can
    // reset the connection, and the client could then lose the reply.
    void Serve() {
        if (!Readable(listener_, 5000)) return;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        const auto start = std::chrono::steady_clock::now();
        // The five seconds count from the accept and are shared by the reading and stalling loops.
        const auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(5); };
        char chunk[4096];
        // npos means the end of the request is not known yet, so the size test in the loop cannot
        // stop it until the blank line has been found.
        std::size_t want = std::string::npos;
        while (!late() && received_.size() < want) {
            if (!Readable(client, 50)) continue;
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            received_.append(chunk, static_cast<std::size_t>(n));
            const std::size_t head = received_.find("\r\n\r\n");
            if (head == std::string::npos || want != std::string::npos) continue;
            const std::size_t length = received_.find("Content-Length: ");
            // The 4 is the blank line's "\r\n\r\n" and the 16 is the length of "Content-Length: ";
            // stoul stops at the "\r" after the digits. A 7-byte body gives head + 11. A match
            // beyond the head, or none at all (npos), counts as no body.
            want = head + 4 + (length < head ? std::stoul(received_.substr(length + 16)) : 0);
        }
        // send may take only part of a large reply, hence the loop. The client may hang up early
        // on an oversized body, and without MSG_NOSIGNAL the resulting SIGPIPE would kill the test
        // process.
        for (std::size_t sent = 0; sent < reply_.size();) {
            const ssize_t n = send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        while (stall_ && !stop_ && !late())
            usleep(10000);
        // This close is part of the script: it ends a body that has no declared length and cuts
        // short one that promised more.
        close(client);
    }

    std::string reply_;
    bool stall_;
    // Set to -1 once closed, so that a second Finish() does not close a descriptor number since
    // given to something else.
    int listener_ = -1;
    int port_ = 0;
    // Ends a stall early; atomic because the test thread sets it while Serve() polls it.
    std::atomic<bool> stop_{false};
    // Written by the server thread without a lock, so it may be read only after the join in
    // Finish().
    std::string received_;
    std::thread thread_;
};

// A URL the parser refuses fails the test but still returns an empty response, since gtest's
// ASSERT macros cannot be used in a function that returns a value.
HttpResponse Send(const std::string& url, HttpRequest request = {}) {
    request.url = url;
    const auto parsed = ParsePlainHttpUrl(url);
    EXPECT_TRUE(parsed) << url;
    return parsed ? PerformPlainHttp(request, *parsed) : HttpResponse{};
}

TEST(PlainHttpTest, AnswersAreReadWhateverTheirFraming) {
    struct Case {
        const char* name;
        std::string reply;
        int status;
        std::string body;
    };
    // In the chunked case the sizes are hexadecimal: 5 takes "hello", A takes the ten bytes of "
    // and more!", and 0 ends the body, with the extension and trailer kept out of it. The last
    // case spells its header in lower case, as header names ignore case.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}", 200, "{\"ok\":true}"},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\nA\r\n and "
         "more!\r\n0\r\nX-T: 1\r\n\r\n",
         200, "hello and more!"},
        {"up to the close, bare line feeds", "HTTP/1.0 404 Not Found\nServer: x\n\n{\"a\":1}", 404,
         "{\"a\":1}"},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"refused for now", "HTTP/1.1 429 Too Many Requests\r\ncontent-length: 4\r\n\r\nslow", 429, "slow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.reply);
        HttpRequest request;
        request.method = "POST";
        request.body = "{\"n\":1}";
        request.headers = {{"Authorization", "Bearer t0k"}};
        const HttpResponse r = Send(server.Url("/events?install=a%20b"), request);
        // A 404 or 429 is still an answer: error stays empty and the status carries the refusal.
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        const std::string sent = server.Finish();
        EXPECT_EQ(sent.rfind("POST /events?install=a%20b HTTP/1.1\r\n", 0), 0u) << sent;
        // The leading line break ties each name to the start of a header line. Content-Type is not
        // among the headers set above, so the client has to add it itself. The Host entry stops
        // before the port, which changes with each server.
        for (const std::string line : {"\r\nHost: 127.0.0.1:", "\r\nAuthorization: Bearer t0k\r\n",
                                       "\r\nContent-Type: application/json\r\n", "\r\nContent-Length: 7\r\n"})
            EXPECT_NE(sent.find(line), std::string::npos) << line << " in " << sent;
        // Eleven bytes are the blank line (4) plus the body (7), so nothing may follow the body.
        EXPECT_EQ(sent.substr(sent.size() - 11), "\r\n\r\n{\"n\":1}") << sent;
    }
}

TEST(PlainHttpTest, FailuresReadAsLibcurlReportsThem) {
    struct Case {
        const char* name;
        std::string reply;
        bool stall;
        std::string error;
    };
    // One byte over the limit: 4 * 1024 * 1024 + 1 = 4194305, the same number the announced case
    // declares. That case sends no body, so it must fail on the header alone; otherwise it would
    // read as a partial file.
    const std::string overLong(4 * 1024 * 1024 + 1, 'x');
    const Case cases[] = {
        {"closed without a word", "", false, "Server returned nothing (no headers, no data)"},
        {"no answer in time", "", true, "Timeout was reached"},
        {"half a head in time", "HTTP/1.1 200 OK\r\nContent-", true, "Timeout was reached"},
        {"closed inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false,
         "Transferred a partial file"},
        {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", false,
         "Transferred a partial file"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, "Unsupported protocol"},
        {"a broken status", "HTTP/1.1 2x0 OK\r\n\r\n", false, "Weird server reply"},
        {"a broken length", "HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\n", false, "Weird server reply"},
        {"a broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         "Failure when receiving data from the peer"},
        {"a body over 4 MB announced", "HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n", false,
         "Failed writing received data to disk/application"},
        {"a body over 4 MB up to the close", "HTTP/1.1 200 OK\r\n\r\n" + overLong, false,
         "Failed writing received data to disk/application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.reply, c.stall);
        HttpRequest request;
        // Short enough for the stalled cases to time out well inside the two-second check below
        // and the server's own five-second bound.
        request.timeoutSeconds = 0.3f;
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse r = Send(server.Url(), request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(r.error, "CONNECTION_FAILURE: " + c.error);
        // Holds even where a 200 head and part of a body had arrived: a failed exchange hands over
        // neither the status nor the partial "abc".
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.Ok());
    }
    int port = 0;
    // Opening and closing a listener yields a port number that was free a moment ago, so
    // connecting to it is refused.
    close(Listener(port)); // nothing listens there any more
    EXPECT_EQ(Send("http://127.0.0.1:" + std::to_string(port) + "/health").error,
              "CONNECTION_FAILURE: Couldn't connect to server");
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_EQ(Send("http://no-such-host.invalid/health").error,
              "CONNECTION_FAILURE: Couldn't resolve host name");
    HttpRequest forged;
    // The line break in the value would smuggle in a second header. The port is the closed one
    // from above, so getting the sending error rather than the connection error shows that the
    // request is refused before any connection is tried.
    forged.headers = {{"X-Name", "a\r\nX-Other: b"}};
    EXPECT_EQ(Send("http://127.0.0.1:" + std::to_string(port) + "/", forged).error,
              "CONNECTION_FAILURE: Failed sending data to the peer");
}

TEST(PlainHttpTest, OnlyPlainAddressesItFullyReadsGoWithoutLibcurl) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
        const char* target;
        const char* hostHeader;
    };
    // The scheme matches in any case while the host keeps its spelling. A missing or empty port
    // becomes 80, and port 80 is left out of the Host header. IPv6 brackets are dropped from host
    // but kept in hostHeader. A fragment is never sent, and a target without a path gains "/", so
    // "?x=1#part" becomes "/?x=1".
    const Case taken[] = {
        {"http://127.0.0.1:8642/config?install=a%20b", "127.0.0.1", "8642", "/config?install=a%20b",
         "127.0.0.1:8642"},
        {"HTTP://Scores.example.org", "Scores.example.org", "80", "/", "Scores.example.org"},
        {"http://[::1]:9000?x=1#part", "::1", "9000", "/?x=1", "[::1]:9000"},
        {"http://localhost:80/a/b", "localhost", "80", "/a/b", "localhost"},
        {"http://host:/x", "host", "80", "/x", "host"},
    };
    for (const Case& c : taken) {
        SCOPED_TRACE(c.url);
        const auto u = ParsePlainHttpUrl(c.url);
        // Fatal, unlike the checks below it, because those dereference the result.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->port, c.port);
        EXPECT_EQ(u->target, c.target);
        EXPECT_EQ(u->hostHeader, c.hostHeader);
    }
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535.
    for (const char* url :
         {"https://scores.example.org/", "ftp://h/", "http://user:pw@h/", "http://h:0/", "http://h:65536/",
          "http://h:8a/", "http:///x", "http://h/a b", "http://[::1/", "http://h\xC3\xA9/", ""})
        EXPECT_FALSE(ParsePlainHttpUrl(url)) << url;
    // A proxy the environment names is libcurl's to use.
    setenv("http_proxy", "http://127.0.0.1:3128", 1);
    EXPECT_FALSE(ParsePlainHttpUrl("http://127.0.0.1:8642/health"));
    // The environment belongs to the whole process, so the variable must go before later tests
    // parse their URLs. The check after it also shows that the setting is looked up on each call,
    // not remembered.
    unsetenv("http_proxy");
    EXPECT_TRUE(ParsePlainHttpUrl("http://127.0.0.1:8642/health"));
}

// /proc/self/maps lists every file mapped into the process, including shared libraries loaded at
// run time.
bool LibcurlLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libcurl") != std::string::npos || line.find("libssl") != std::string::npos)
            return true;
    return false;
}

TEST(PlainHttpTest, ThePlatformClientSendsPlainRequestsWithoutLoadingLibcurl) {
    const bool loadedBefore = LibcurlLoaded(); // by an earlier test in this process
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"status\":\"ok\"}");
    auto client = MakePlatformHttpClient();
    HttpRequest request;
    request.url = server.Url("/health");
    std::optional<HttpResponse> answer;
    client->Send(request, [&](const HttpResponse& r) { answer = r; });
    const auto start = std::chrono::steady_clock::now();
    // The answer arrives through HttpCompletions, so the test has to keep calling Deliver() until
    // the callback has filled it in, giving up after five seconds.
    while (!answer && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        HttpCompletions::Instance().Deliver();
        usleep(2000);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "{\"status\":\"ok\"}");
    EXPECT_EQ(server.Finish().rfind("GET /health HTTP/1.1\r\n", 0), 0u);
    // If an earlier test had already brought the library in, its presence now would say nothing
    // about this request.
    if (!loadedBefore) {
        EXPECT_FALSE(LibcurlLoaded());
    }
}

} // namespace
