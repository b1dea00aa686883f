#pragma once
// A small HTTP/1.1 client over a socket, for the services reached by plain http:// (the score
// service on this machine, by default). It answers as the libcurl client does, with the same
// "CONNECTION_FAILURE: ..." texts, so callers cannot tell them apart; what it does not take is left
// to libcurl. Going without libcurl where no TLS is used keeps its thirty-odd libraries (two TLS
// stacks among them) out of the process.
#include <optional>
#include <string>

#include "engine/sdk/Http.h"

namespace engine::sdk {

struct PlainHttpUrl {
    std::string host;   // without the brackets of an IPv6 address
    std::string port;   // digits
    std::string target; // path and query, at least "/"
    std::string hostHeader;
};

// The parts of an http:// address this client sends to, or nothing when it is left to libcurl:
// another scheme, a user name in it, an odd port, bytes a request line cannot carry, or a proxy
// named by the environment (libcurl honours it).
std::optional<PlainHttpUrl> ParsePlainHttpUrl(const std::string& url);

// Sends the request and waits for the whole answer, within request.timeoutSeconds from the start.
// Blocking: run it on a worker thread.
HttpResponse PerformPlainHttp(const HttpRequest& request, const PlainHttpUrl& url);

} // namespace engine::sdk
