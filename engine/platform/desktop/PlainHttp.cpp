#include "engine/platform/desktop/PlainHttp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace engine::sdk {

namespace {

using Clock = std::chrono::steady_clock;

// As the libcurl client: the services' answers are small, a runaway one is cut off.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;
constexpr std::size_t kMaxLine = 100 * 1024;

// libcurl's own texts for the same failures, so a log reads the same whichever client sent.
constexpr const char* kCouldNotResolve = "Couldn't resolve host name";
constexpr const char* kCouldNotConnect = "Couldn't connect to server";
constexpr const char* kTimedOut = "Timeout was reached";
constexpr const char* kGotNothing = "Server returned nothing (no headers, no data)";
constexpr const char* kSendFailed = "Failed sending data to the peer";
constexpr const char* kReceiveFailed = "Failure when receiving data from the peer";
constexpr const char* kTooLarge = "Failed writing received data to disk/application";
constexpr const char* kNotHttp = "Unsupported protocol";
constexpr const char* kWeirdReply = "Weird server reply";
constexpr const char* kPartial = "Transferred a partial file";

// Changes ASCII letters only, whatever the locale, which is what header names and the URL scheme
// need.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string text) {
    for (char& c : text)
        c = Lower(c);
    return text;
}

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The length of 3 takes in the literal's terminating zero, so a NUL byte is caught as well as CR
// and LF.
bool CarriesLineBreak(const std::string& text) {
    return text.find_first_of("\r\n", 0, 3) != std::string::npos;
}

// A socket closed however the exchange ends.
struct Socket {
    // -1 means no socket is held. Connect uses this to hand a descriptor over without having it
    // closed.
    int fd = -1;
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// Milliseconds left for poll (-1: no limit, as libcurl with a zero timeout).
int Left(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // A deadline already past gives 0, so poll checks once without blocking. The cap of 1 << 30
    // ms, about 12 days, keeps the value within int.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// 1 ready, 0 out of time, -1 failed.
int Wait(int fd, short events, const std::optional<Clock::time_point>& deadline) {
    // An interrupted poll starts again with the time left worked out afresh, so signals do not
    // extend the deadline. A result of 1 can also mean an error or a hang-up, which the caller's
    // next socket call reports.
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, Left(deadline));
        if (n > 0) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// kEnd is the peer's orderly close, which is an error or a normal finish depending on where in the
// answer it comes; kLate is the deadline running out.
enum Read { kData = 1, kEnd = 0, kFailed = -1, kLate = -2 };

// Buffers what the socket delivers and hands it out as lines or counted bytes. pos_ marks the
// first unread byte of buffer_, so body bytes that arrive together with the head wait there for
// the next call. The descriptor is borrowed, not closed here.
class Reader {
public:
    Reader(int fd, std::optional<Clock::time_point> deadline) : fd_(fd), deadline_(deadline) {}

    bool Empty() const { return buffer_.empty() && !seenAny_; }

    // A line without its line break (a bare "\n" is taken as one, as libcurl does).
    Read Line(std::string& line) {
        for (;;) {
            const std::size_t nl = buffer_.find('\n', pos_);
            if (nl != std::string::npos) {
                line.assign(buffer_, pos_, nl - pos_);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pos_ = nl + 1;
                Compact();
                return kData;
            }
            // Checked only when no line break is buffered, and before each further read, so a peer
            // that never ends its line cannot grow the buffer without bound.
            if (buffer_.size() - pos_ > kMaxLine) return kFailed;
            if (const Read r = More(); r != kData) return r;
        }
    }

    // Exactly `count` more bytes onto `out`; kEnd when the peer closed first.
    Read Bytes(std::size_t count, std::string& out) {
        // Nothing is put on `out` until all the bytes are there, so a failure leaves it unchanged.
        while (buffer_.size() - pos_ < count)
            if (const Read r = More(); r != kData) return r;
        out.append(buffer_, pos_, count);
        pos_ += count;
        Compact();
        return kData;
    }

    // Everything up to the peer's close, at most `limit` bytes in all on `out`.
    Read Rest(std::string& out, std::size_t limit) {
        for (;;) {
            out.append(buffer_, pos_, std::string::npos);
            buffer_.clear();
            pos_ = 0;
            // Past the limit `out` stays longer than the limit, which is how ReadAnswer tells an
            // oversized body from a failed read.
            if (out.size() > limit) return kFailed;
            const Read r = More();
            if (r == kEnd) return kData;
            if (r != kData) return r;
        }
    }

private:
    // Tries recv first and polls only when nothing is waiting, so data that has already arrived is
    // read without a poll.
    Read More() {
        char chunk[16384];
        for (;;) {
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                seenAny_ = true;
                buffer_.append(chunk, static_cast<std::size_t>(n));
                return kData;
            }
            if (n == 0) return kEnd;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return kFailed;
            const int w = Wait(fd_, POLLIN, deadline_);
            if (w == 0) return kLate;
            if (w < 0) return kFailed;
        }
    }

    // Read bytes are dropped only once 65536 have piled up; erasing after each line would shift
    // the rest of the buffer every time.
    void Compact() {
        if (pos_ < 65536) return;
        buffer_.erase(0, pos_);
        pos_ = 0;
    }

    int fd_;
    std::optional<Clock::time_point> deadline_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool seenAny_ = false;
};

HttpResponse Failure(const char* why) {
    HttpResponse response;
    response.error = std::string("CONNECTION_FAILURE: ") + why;
    return response;
}

const char* ReadFailure(Read r) {
    return r == kLate ? kTimedOut : kReceiveFailed;
}

// Connects to the first address that takes the connection; the failure's text otherwise.
const char* Connect(const PlainHttpUrl& url, const std::optional<Clock::time_point>& deadline, Socket& out) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are asked for, and the port is always a number, so no service
    // name lookup is needed.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found) != 0 || !found)
        return kCouldNotResolve;
    const char* failure = kCouldNotConnect;
    for (addrinfo* a = found; a; a = a->ai_next) {
        Socket s;
        s.fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s.fd < 0) continue;
        bool connected = connect(s.fd, a->ai_addr, a->ai_addrlen) == 0;
        // A non-blocking connect normally reports EINPROGRESS. The socket becomes writable on
        // success and on refusal alike, so SO_ERROR has to be read to know which it was.
        if (!connected && errno == EINPROGRESS) {
            const int w = Wait(s.fd, POLLOUT, deadline);
            // The deadline covers all addresses together, so once it has run out there is no point
            // in trying the next one.
            if (w == 0) {
                failure = kTimedOut;
                break;
            }
            int error = 0;
            socklen_t length = sizeof error;
            connected = w > 0 && getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (connected) {
            const int one = 1;
            setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Ownership passes to the caller's Socket; without the -1 the local one would close
            // the descriptor at the end of this pass.
            out.fd = s.fd;
            s.fd = -1;
            failure = nullptr;
            break;
        }
    }
    freeaddrinfo(found);
    return failure;
}

const char* SendAll(int fd, const std::string& bytes, const std::optional<Clock::time_point>& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error; otherwise SIGPIPE
        // could end the process. One call may take only part of the bytes, hence the loop.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int w = Wait(fd, POLLOUT, deadline);
            if (w == 0) return kTimedOut;
            if (w > 0) continue;
        }
        return kSendFailed;
    }
    return nullptr;
}

bool HasHeader(const HttpRequest& request, const char* lowerName) {
    for (const auto& [name, value] : request.headers)
        if (Lowered(name) == lowerName) return true;
    return false;
}

// Reads the answer's head and body from `in` into `response`; null or the failure's text.
const char* ReadAnswer(Reader& in, const HttpRequest& request, HttpResponse& response) {
    std::string line;
    int status = 0;
    long long contentLength = -1;
    bool chunked = false;
    // Interim answers (100 Continue and the like) come before the real one.
    do {
        const Read r = in.Line(line);
        if (r == kEnd) return in.Empty() ? kGotNothing : kReceiveFailed;
        if (r != kData) return ReadFailure(r);
        if (line.rfind("HTTP/", 0) != 0) return kNotHttp;
        const std::size_t space = line.find(' ');
        const std::string code = space == std::string::npos ? std::string() : line.substr(space + 1, 3);
        // The code must be three digits followed by a space or the end of the line. In "HTTP/1.1
        // 200 OK" the space is at 8, the code at 9 to 11 and the next space at 12; "HTTP/1.1 2000"
        // is refused.
        if (code.size() != 3 || !AllDigits(code) || (line.size() > space + 4 && line[space + 4] != ' '))
            return kWeirdReply;
        status = std::atoi(code.c_str());
        // Reset for each answer, so headers of an interim one do not affect the final one.
        contentLength = -1;
        chunked = false;
        for (;;) {
            const Read h = in.Line(line);
            if (h != kData) return h == kEnd ? kReceiveFailed : ReadFailure(h);
            if (line.empty()) break;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = Lowered(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            // For a value of blanks only, the line above already empties it, and npos + 1 wraps to
            // 0, so this erases nothing.
            value.erase(value.find_last_not_of(" \t") + 1);
            if (name == "content-length") {
                // Eighteen digits always fit in a long long, so atoll cannot overflow. A repeated
                // header is accepted if the lengths agree; differing ones would leave the end of
                // the body unclear.
                if (!AllDigits(value) || value.size() > 18) return kWeirdReply;
                const long long length = std::atoll(value.c_str());
                if (contentLength >= 0 && contentLength != length) return kWeirdReply;
                contentLength = length;
            } else if (name == "transfer-encoding" && Lowered(value).find("chunked") != std::string::npos) {
                chunked = true;
            }
        }
    } while (status >= 100 && status < 200 && status != 101);

    std::string body;
    // Interim answers were skipped by the loop, so a status from 100 to 199 here can only be 101.
    const bool noBody = request.method == "HEAD" || status == 204 || status == 304 || status < 200;
    if (noBody) {
        // Nothing follows the head, whatever it announces.
    } else if (chunked) {
        // Chunked framing is tested before Content-Length and so takes precedence when an answer
        // has both.
        for (;;) {
            const Read r = in.Line(line);
            if (r != kData) return r == kEnd ? kPartial : ReadFailure(r);
            const std::string digits = line.substr(0, line.find_first_of("; \t"));
            // A size line "1a;x=y" gives the digits "1a", a chunk of 26 bytes. At most 15 hex
            // digits means 60 bits, so neither the conversion nor the sum below can overflow.
            if (digits.empty() || digits.size() > 15 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return kReceiveFailed;
            const unsigned long long size = std::strtoull(digits.c_str(), nullptr, 16);
            if (size == 0) {
                // Trailers, if any, up to the empty line; a close right after the last chunk is fine.
                do {
                    const Read t = in.Line(line);
                    if (t == kEnd) break;
                    if (t != kData) return ReadFailure(t);
                } while (!line.empty());
                break;
            }
            // Tested on the announced size before reading, so an oversized chunk is never
            // buffered.
            if (body.size() + size > kMaxBody) return kTooLarge;
            const Read b = in.Bytes(static_cast<std::size_t>(size), body);
            if (b != kData) return b == kEnd ? kPartial : ReadFailure(b);
            // Each chunk's data ends with its own line break, so the line read here must be empty;
            // anything else means the size did not match the data.
            const Read crlf = in.Line(line);
            if (crlf != kData) return crlf == kEnd ? kPartial : ReadFailure(crlf);
            if (!line.empty()) return kReceiveFailed;
        }
    } else if (contentLength >= 0) {
        if (static_cast<unsigned long long>(contentLength) > kMaxBody) return kTooLarge;
        const Read r = in.Bytes(static_cast<std::size_t>(contentLength), body);
        if (r != kData) return r == kEnd ? kPartial : ReadFailure(r);
    } else {
        const Read r = in.Rest(body, kMaxBody);
        if (r == kFailed && body.size() > kMaxBody) return kTooLarge;
        if (r != kData) return ReadFailure(r);
    }
    // Filled in only after the whole body has arrived, so a failed read never leaves a half-filled
    // answer.
    response.status = status;
    response.body = std::move(body);
    return nullptr;
}

} // namespace

std::optional<PlainHttpUrl> ParsePlainHttpUrl(const std::string& url) {
    if (url.size() < 7 || Lowered(url.substr(0, 7)) != "http://") return std::nullopt;
    // Spaces, control characters and bytes outside ASCII are refused, since the host and target go
    // unescaped into the request head.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return std::nullopt;
    // libcurl goes through a proxy the environment names; leave those requests to it.
    if (Set("http_proxy") || Set("all_proxy") || Set("ALL_PROXY")) return std::nullopt;
    std::string rest =
        url.substr(7, url.find('#') == std::string::npos ? std::string::npos : url.find('#') - 7);
    const std::size_t end = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, end);
    std::string target = end == std::string::npos ? std::string() : rest.substr(end);
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;

    PlainHttpUrl parsed;
    std::string port;
    bool bracketed = false;
    // An IPv6 host stands in brackets because its own colons would otherwise be taken for the
    // start of the port. The brackets are removed for the lookup and put back for the Host header.
    if (authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        parsed.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') return std::nullopt;
        if (!after.empty()) port = after.substr(1);
        bracketed = true;
    } else {
        const std::size_t colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (parsed.host.empty() || parsed.host.find_first_of("[]") != std::string::npos) return std::nullopt;
    if (port.empty()) port = "80";
    // The length is checked before atoi, so the number cannot overflow.
    if (!AllDigits(port) || port.size() > 5 || std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535)
        return std::nullopt;
    // Leading zeros go, so "00080" becomes "80" and is recognised as the default port when the
    // Host header is made.
    parsed.port = std::to_string(std::atoi(port.c_str()));
    // The request line needs a path, so an empty target becomes "/" and "?q=1" becomes "/?q=1".
    parsed.target = target.empty() ? "/" : target[0] == '?' ? "/" + target : target;
    parsed.hostHeader =
        (bracketed ? "[" + parsed.host + "]" : parsed.host) + (parsed.port == "80" ? "" : ":" + parsed.port);
    return parsed;
}

HttpResponse PerformPlainHttp(const HttpRequest& request, const PlainHttpUrl& url) {
    // A zero (or negative) time-out waits for ever, as libcurl does with one.
    const long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000);
    const std::optional<Clock::time_point> deadline =
        timeoutMs > 0 ? std::optional(Clock::now() + std::chrono::milliseconds(timeoutMs)) : std::nullopt;

    // Nothing the code sends carries a line break; one that did could forge a header or a request.
    if (CarriesLineBreak(request.method) || request.method.find(' ') != std::string::npos)
        return Failure(kSendFailed);
    for (const auto& [name, value] : request.headers)
        if (CarriesLineBreak(name) || CarriesLineBreak(value)) return Failure(kSendFailed);

    // POST and PUT count as having a body even when it is empty, so they still send
    // "Content-Length: 0".
    const bool withBody = !request.body.empty() || request.method == "POST" || request.method == "PUT";
    std::string head =
        request.method + " " + url.target + " HTTP/1.1\r\nHost: " + url.hostHeader + "\r\nAccept: */*\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    if (withBody) {
        // JSON is only the default; a content type given by the caller, in any letter case,
        // suppresses it.
        if (!HasHeader(request, "content-type")) head += "Content-Type: application/json\r\n";
        head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    // Asking the server to close afterwards lets an answer without a length end at the close,
    // which Reader::Rest depends on.
    head += "Connection: close\r\n\r\n";
    if (withBody) head += request.body;

    Socket socket;
    if (const char* failure = Connect(url, deadline, socket)) return Failure(failure);
    if (const char* failure = SendAll(socket.fd, head, deadline)) return Failure(failure);
    Reader in(socket.fd, deadline);
    HttpResponse response;
    if (const char* failure = ReadAnswer(in, request, response)) return Failure(failure);
    return response;
}

} // namespace engine::sdk
