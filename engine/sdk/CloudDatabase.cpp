/*
 * Turns sign-ins, writes and queries into HTTP requests and their answers into tasks for the
 * caller's callback. References and queries are plain values that carry a database pointer and a
 * path, and they reach the network only when their async call hands them to that database. A
 * successful sign-in stores the user and the id token together, and later writes send that token
 * while reads go without it. The locator falls back to one shared HTTP instance for whichever
 * service has not been provided.
 */
#include "engine/sdk/CloudDatabase.h"

#include "engine/sdk/Http.h"
#include "engine/sdk/SocialNetwork.h"

namespace engine::sdk {

namespace {

// An error from the transport wins over the body. Otherwise the status is joined with the body's
// "error" string: status 403 with {"error":"denied"} gives "HTTP 403: denied".
std::string Fault(const HttpResponse& r) {
    if (!r.error.empty()) return r.error;
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    std::string reason = body.is_object() && body.contains("error") && body["error"].is_string()
                             ? body["error"].get<std::string>()
                             : std::string("no reason given");
    return "HTTP " + std::to_string(r.status) + ": " + reason;
}

// Each path part percent-encoded, so a child name cannot leave its place in the path.
std::string EncodePath(const std::string& path) {
    std::string out;
    size_t start = 0;
    // Empty parts are skipped, so "user//42/" becomes "/user/42" and an empty path stays empty,
    // which addresses the root.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) out += "/" + UrlEncode(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

} // namespace

// Each refinement returns a changed copy, so a base query can be kept and refined in several ways.
DatabaseQuery DatabaseQuery::EqualTo(const std::string& value) const {
    DatabaseQuery q = *this;
    q.equalTo = value;
    return q;
}
DatabaseQuery DatabaseQuery::LimitToFirst(int n) const {
    DatabaseQuery q = *this;
    q.limitToFirst = n;
    // The two limits exclude each other: the later call clears the earlier one.
    q.limitToLast = 0;
    return q;
}
DatabaseQuery DatabaseQuery::LimitToLast(int n) const {
    DatabaseQuery q = *this;
    q.limitToLast = n;
    q.limitToFirst = 0;
    return q;
}
// Without a database nothing is sent and the callback is not called.
void DatabaseQuery::GetValueAsync(std::function<void(const DbTask&)> done) const {
    if (database) database->Read(*this, std::move(done));
}

DatabaseReference DatabaseReference::Child(const std::string& name) const {
    // A child of the root gets no leading slash: "user" first, then "user/42".
    return DatabaseReference{database, path.empty() ? name : path + "/" + name};
}
void DatabaseReference::SetValueAsync(const nlohmann::json& value, std::function<void(const DbTask&)> done) const {
    if (database) database->SetValue(path, value, std::move(done));
}
DatabaseQuery DatabaseReference::OrderByChild(const std::string& child) const {
    DatabaseQuery q;
    q.database = database;
    q.path = path;
    q.orderByChild = child;
    return q;
}

// Asked anew for each request, so a changed URL applies from the next request on.
std::string HttpCloud::Base() const { return url_.empty() ? ServerUrl() : url_; }

void HttpCloud::SignInWithCredentialAsync(const std::string& accessToken, std::function<void(const AuthTask&)> done) {
    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(Base(), "/v1/signin");
    request.body = nlohmann::json{{"access_token", accessToken}}.dump();
    request.timeoutSeconds = timeoutSeconds;
    Http::Get().Send(std::move(request), [this, done](const HttpResponse& r) {
        AuthTask task;
        // Parsing with exceptions off yields a discarded value for bad text, which then fails the
        // is_object test below instead of throwing inside the callback.
        nlohmann::json body = r.Ok() ? nlohmann::json::parse(r.body, nullptr, false) : nlohmann::json();
        if (!r.Ok()) {
            task.IsFaulted = true;
            task.Exception = Fault(r);
        } else if (!body.is_object() || !body.value("uid", nlohmann::json()).is_string() ||
                   !body.value("id_token", nlohmann::json()).is_string()) {
            task.IsFaulted = true;
            task.Exception = "the sign-in answer is not JSON with a uid and an id token";
        } else {
            task.Result.userId = body["uid"];
            task.Result.displayName = body.value("display_name", "");
            // Set only on success, so a failed sign-in leaves an earlier user and token in place.
            // Both are updated before the callback runs, so it can write to the database straight
            // away.
            user_ = task.Result;
            idToken_ = body["id_token"];
        }
        if (done) done(task);
    });
}

void HttpCloud::SignOut() {
    user_.reset();
    idToken_.clear();
}

void HttpCloud::SetValue(const std::string& path, const nlohmann::json& value, std::function<void(const DbTask&)> done) {
    HttpRequest request;
    request.method = "PUT";
    request.url = JoinUrl(Base(), "/db" + EncodePath(path));
    request.body = value.dump();
    request.timeoutSeconds = timeoutSeconds;
    // The token is copied when the request is built, so a later sign-out does not change a write
    // already under way.
    if (!idToken_.empty()) request.headers.push_back({"Authorization", "Bearer " + idToken_});
    // The value is captured because a successful write reports what was sent, not what the server
    // answered.
    Http::Get().Send(std::move(request), [done, value](const HttpResponse& r) {
        DbTask task;
        if (!r.Ok()) {
            task.IsFaulted = true;
            task.Exception = Fault(r);
        } else {
            task.Result.rawJson = value.dump();
            task.Result.value = value;
        }
        if (done) done(task);
    });
}

void HttpCloud::Read(const DatabaseQuery& query, std::function<void(const DbTask&)> done) {
    std::string q;
    auto add = [&q](const std::string& key, const std::string& value) {
        // The first parameter opens the query string and the others extend it: ordering by "score"
        // with the last 10 gives, before encoding, ?orderBy="score"&limitToLast=10.
        q += (q.empty() ? "?" : "&") + key + "=" + UrlEncode(value);
    };
    // Dumping as JSON puts the quotes around the string and escapes what is inside it.
    if (!query.orderByChild.empty()) add("orderBy", nlohmann::json(query.orderByChild).dump());
    if (query.equalTo) add("equalTo", nlohmann::json(*query.equalTo).dump());
    // Zero or a negative number means no limit and is left out.
    if (query.limitToFirst > 0) add("limitToFirst", std::to_string(query.limitToFirst));
    if (query.limitToLast > 0) add("limitToLast", std::to_string(query.limitToLast));
    HttpRequest request;
    request.url = JoinUrl(Base(), "/db" + EncodePath(query.path) + q);
    request.timeoutSeconds = timeoutSeconds;
    Http::Get().Send(std::move(request), [done](const HttpResponse& r) {
        DbTask task;
        if (!r.Ok()) {
            task.IsFaulted = true;
            task.Exception = Fault(r);
        } else {
            task.Result.value = nlohmann::json::parse(r.body, nullptr, false);
            if (task.Result.value.is_discarded()) {
                task.IsFaulted = true;
                task.Exception = "the answer is not JSON";
                // The discarded value is replaced by null so the callback receives an ordinary
                // JSON value; rawJson stays empty.
                task.Result.value = nullptr;
            } else {
                task.Result.rawJson = r.body;
            }
        }
        if (done) done(task);
    });
}

// Forgets the user, the token and the URL, so requests go to ServerUrl() again; the timeout is
// kept.
void HttpCloud::Reset() {
    SignOut();
    url_.clear();
}

namespace {
AuthService* providedAuth = nullptr;
RealtimeDatabase* providedDatabase = nullptr;
} // namespace

HttpCloud& Cloud::Embedded() {
    // Never deleted, so callbacks that captured this instance do not outlive it, even while the
    // program exits.
    static HttpCloud* cloud = new HttpCloud();
    return *cloud;
}
// Each service falls back on its own, so one can be provided while the other stays built in.
AuthService& Cloud::Auth() { return providedAuth ? *providedAuth : Embedded(); }
RealtimeDatabase& Cloud::Database() { return providedDatabase ? *providedDatabase : Embedded(); }
void Cloud::Provide(AuthService* auth, RealtimeDatabase* database) {
    providedAuth = auth;
    providedDatabase = database;
}

} // namespace engine::sdk
