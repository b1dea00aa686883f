#pragma once
// The cloud sign-in service and the realtime database it guards, reached through locators:
// `engine::sdk::Cloud::Auth()`, `engine::sdk::Cloud::Database()`. The built-in ones speak to the
// game's own score service (server/): sign-in turns a social access token into a uid and an id
// token, and the database is the tree "user"/uid/... with ordered, filtered and limited queries.
// Completions come on the main thread from the frame loop, as tasks that were cancelled, faulted
// (with the exception text) or done.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::sdk {

struct AuthUser {
    std::string displayName;
    std::string userId;
};

struct AuthTask {
    bool IsCanceled = false;
    bool IsFaulted = false;
    std::string Exception; // the fault's text
    AuthUser Result;
};

class AuthService {
public:
    virtual ~AuthService() = default;
    virtual void SignInWithCredentialAsync(const std::string& accessToken, std::function<void(const AuthTask&)> done) = 0;
    virtual std::optional<AuthUser> CurrentUser() const = 0;
    virtual void SignOut() = 0;
};

struct DataSnapshot {
    std::string rawJson; // "null" when nothing matched a read of one path
    nlohmann::json value;
    std::string GetRawJsonValue() const { return rawJson; }
};

struct DbTask {
    bool IsCanceled = false;
    bool IsFaulted = false;
    std::string Exception;
    DataSnapshot Result;
};

class RealtimeDatabase;

struct DatabaseQuery {
    RealtimeDatabase* database = nullptr;
    std::string path;
    std::string orderByChild;
    std::optional<std::string> equalTo;
    int limitToFirst = 0, limitToLast = 0;

    DatabaseQuery EqualTo(const std::string& value) const;
    DatabaseQuery LimitToFirst(int n) const;
    // The last n of the ascending order: the n highest.
    DatabaseQuery LimitToLast(int n) const;
    void GetValueAsync(std::function<void(const DbTask&)> done) const;
};

struct DatabaseReference {
    RealtimeDatabase* database = nullptr;
    std::string path; // "user/uid/child"; empty for the root

    DatabaseReference Child(const std::string& name) const;
    void SetValueAsync(const nlohmann::json& value, std::function<void(const DbTask&)> done) const;
    DatabaseQuery OrderByChild(const std::string& child) const;
};

class RealtimeDatabase {
public:
    virtual ~RealtimeDatabase() = default;
    virtual void SetDatabaseUrl(const std::string& url) = 0;
    virtual DatabaseReference RootReference() { return DatabaseReference{this, ""}; }
    virtual void SetValue(const std::string& path, const nlohmann::json& value, std::function<void(const DbTask&)> done) = 0;
    virtual void Read(const DatabaseQuery& query, std::function<void(const DbTask&)> done) = 0;
};

// Both over HTTP: the database's writes carry the id token of the signed-in user.
class HttpCloud : public AuthService, public RealtimeDatabase {
public:
    float timeoutSeconds = 5.0f;

    void SignInWithCredentialAsync(const std::string& accessToken, std::function<void(const AuthTask&)> done) override;
    std::optional<AuthUser> CurrentUser() const override { return user_; }
    void SignOut() override;

    void SetDatabaseUrl(const std::string& url) override { url_ = url; }
    const std::string& DatabaseUrl() const { return url_; }
    void SetValue(const std::string& path, const nlohmann::json& value, std::function<void(const DbTask&)> done) override;
    void Read(const DatabaseQuery& query, std::function<void(const DbTask&)> done) override;

    void Reset();

private:
    std::string Base() const;
    std::string url_;
    std::optional<AuthUser> user_;
    std::string idToken_;
};

class Cloud {
public:
    static AuthService& Auth();
    static RealtimeDatabase& Database();
    // Both stay owned by the caller, who provides null before destroying them.
    static void Provide(AuthService* auth, RealtimeDatabase* database);
    static HttpCloud& Embedded();
};

} // namespace engine::sdk
