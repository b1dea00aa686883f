/*
 * Serves the game's HTTP API: checks requests, calls the stores or the remote configuration, and
 * answers mostly in JSON. Open() must succeed before Bind(), which uses the store; Bind()
 * registers the routes and takes the port, and Run() serves until Stop(), on the caller's thread
 * or on the one Start() makes. A request passes the pre-routing hook (CORS, address limit), then a
 * handler wrapped by route, which turns thrown refusals into error answers. Login yields an access
 * token, sign-in trades it for an id token, and writing player data needs the id token.
 */
#include "server/Service.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "server/Avatar.h"
#include "server/Crypto.h"

namespace grainfall::server {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

// Stays below 2147483647, so an accepted score also fits a signed 32-bit integer.
constexpr std::int64_t kMaxScore = 2000000000;
// Both the highest limit a query may ask for and the one used when it names none.
constexpr int kMaxLimit = 100;

void Log(const std::string& line) {
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    std::fprintf(stderr, "%s grainfall-server: %s\n", stamp, line.c_str());
}

// A refusal that ends the request with a status and a JSON error.
struct Refusal {
    int status;
    std::string error;
};

// Refusal does not derive from std::exception, so it needs its own catch clause in route. Call
// this only from code that runs inside a wrapped handler.
[[noreturn]] void Refuse(int status, std::string error) { throw Refusal{status, std::move(error)}; }

void SendJson(httplib::Response& res, int status, const ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& error) {
    SendJson(res, status, ordered_json{{"error", error}});
}

// Gives a text to errors that httplib raises itself, such as an unmatched path, which arrive
// without a body.
const char* StatusName(int status) {
    switch (status) {
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 409: return "conflict";
    case 413: return "body too large";
    case 414: return "address too long";
    case 429: return "too many requests";
    case 503: return "unavailable";
    default: return status >= 500 ? "internal error" : "refused";
    }
}

// The lead byte tells how many continuation bytes must follow. 0xC3 0xA9 passes: 0xC3 >> 5 is 6,
// so one byte follows, and 0xA9 >> 6 is 2. An empty text passes.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return false; // no control characters
        } else if ((c >> 5) == 6) {
            extra = 1;
        } else if ((c >> 4) == 14) {
            extra = 2;
        } else if ((c >> 3) == 30) {
            extra = 3;
        } else {
            return false;
        }
        // For a single byte the bound is size() + 1 and is not reached; for longer sequences the
        // last byte must lie inside the text. A lone 0xC3 gives 0 + 1 >= 1 and is refused before
        // s[i + k] could read past the end.
        if (i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += extra + 1;
    }
    return true;
}

json ParseBody(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) Refuse(400, "body is not JSON");
    if (!body.is_object()) Refuse(400, "body is not a JSON object");
    return body;
}

// Lengths count bytes, not characters: "é" uses two. With optional set, a missing or null field
// gives an empty text, but a value that is there still has to meet the limits.
std::string TextField(const json& body, const char* name, std::size_t minLength, std::size_t maxLength,
                      bool optional = false) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        if (optional) return {};
        Refuse(400, std::string("missing ") + name);
    }
    if (!it->is_string()) Refuse(400, std::string(name) + " must be text");
    std::string text = it->get<std::string>();
    if (text.size() < minLength || text.size() > maxLength || !ValidUtf8(text)) {
        Refuse(400, std::string(name) + " must be " + std::to_string(minLength) + " to " + std::to_string(maxLength) +
                        " bytes of printable text");
    }
    return text;
}

bool ValidLoginName(const std::string& name) {
    if (name.size() < 3 || name.size() > 24) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

bool ValidEmail(const std::string& email) {
    auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= email.size() || email.find('@', at + 1) != std::string::npos)
        return false;
    for (char c : email) {
        if (static_cast<unsigned char>(c) <= ' ') return false;
    }
    return email.find('.', at) != std::string::npos;
}

// Query values come quoted as JSON ("score-default") or bare.
std::string Unquote(const std::string& v) {
    // Parsed as JSON rather than cut at the quotes, so escapes are decoded and a stray quote
    // inside is refused. The length test keeps a single '"' from counting as both the opening and
    // the closing quote.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        json parsed = json::parse(v, nullptr, false);
        if (parsed.is_string()) return parsed.get<std::string>();
        Refuse(400, "bad quoted value");
    }
    return v;
}

// Only digits, and at most four of them, reach std::stoi, so it can't throw. "0100" gives 100; "0"
// and "101" are refused.
int ParseLimit(const std::string& text) {
    if (text.empty() || text.size() > 4) Refuse(400, "limit must be 1 to 100");
    for (char c : text) {
        if (c < '0' || c > '9') Refuse(400, "limit must be 1 to 100");
    }
    int n = std::stoi(text);
    if (n < 1 || n > kMaxLimit) Refuse(400, "limit must be 1 to 100");
    return n;
}

ordered_json NodeJson(const PlayerRow& p) {
    ordered_json node = ordered_json::object();
    if (p.fbId) node["fb-id"] = *p.fbId;
    if (p.scoreDefault) node["score-default"] = *p.scoreDefault;
    if (p.scoreTimed) node["score-timed"] = *p.scoreTimed;
    return node;
}

// A token bucket per key: a request costs one token, and tokens return at rate_ per second up to
// burst_. With rate 2 and burst 10 a new key may send 10 requests at once and then one each half
// second. A rate of 0 or less turns the limit off; otherwise burst must be at least 1, or nothing
// is let through.
class RateLimiter {
public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

    bool Allow(const std::string& key) {
        if (rate_ <= 0) return true;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::lock_guard lock(mutex_);
        // Done before the lookup, so the erase can't remove the bucket in use. It scans the whole
        // map under the lock, which is why it waits for more than 100000 keys.
        if (buckets_.size() > 100000) Prune(now);
        auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
        Bucket& b = it->second;
        if (!added) {
            b.tokens = std::min(burst_, b.tokens + (now - b.last) * rate_);
            b.last = now;
        }
        // A refused request takes nothing, so a client that keeps asking still regains tokens.
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    }

private:
    struct Bucket {
        double tokens;
        double last;
    };
    // Full buckets hold nothing worth keeping.
    void Prune(double now) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            // Dropping a bucket that has refilled changes no outcome: its key gets a full one
            // again when it returns.
            if (it->second.tokens + (now - it->second.last) * rate_ >= burst_) {
                it = buckets_.erase(it);
            } else {
                ++it;
            }
        }
    }
    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace

struct Service::Impl {
    explicit Impl(const Config& c) : addressLimit(c.addressRate, c.addressBurst), tokenLimit(c.tokenRate, c.tokenBurst) {}
    RateLimiter addressLimit, tokenLimit;
    std::string dummyHash; // verified against when the name is unknown, so both cost the same
};

// Members are initialised in the order the class declares them, and impl_ is built from config_,
// so config_ has to be declared first.
Service::Service(Config config) : config_(std::move(config)), impl_(std::make_unique<Impl>(config_)) {
    // Counts whole seconds; token lifetimes in seconds are added to it, so a replacement clock
    // must use the same unit.
    if (!config_.clock) config_.clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

Service::~Service() { Stop(); }

// The remote configuration comes first, so a bad file stops the start before a database is opened
// or migrated. On false the reason goes to error, if one was given, and Bind() must not be called.
bool Service::Open(std::string* error) {
    // Without a file remoteConfig_ stays null: /config then answers 404 and the dashboard is
    // handed a null pointer.
    if (!config_.remoteConfigFile.empty()) {
        remoteConfig_ = std::make_unique<RemoteConfigFile>(config_.remoteConfigFile);
        std::string why;
        if (!remoteConfig_->Load(&why)) {
            if (error) *error = "bad remote configuration: " + why;
            return false;
        }
    }
    if (!Crypto::Init()) {
        if (error) *error = "libsodium failed to start";
        return false;
    }
    try {
        db_ = Database::Open(config_.database.empty() ? config_.dataDir + "/server.db" : config_.database);
        store_ = std::make_unique<Store>(*db_);
        store_->Migrate();
        events_ = std::make_unique<EventStore>(*db_);
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot open the database: ") + e.what();
        return false;
    }
    impl_->dummyHash = Crypto::HashPassword(Crypto::RandomToken());
    return true;
}

// Returns the port taken, or -1 when the server can't be set up or the port can't be bound. The
// handlers registered here hold references to config_, *impl_ and *store_, or this, so those must
// stay in place while the server runs.
int Service::Bind() {
    if (!config_.certFile.empty() && !config_.keyFile.empty()) {
        http_ = std::make_unique<httplib::SSLServer>(config_.certFile.c_str(), config_.keyFile.c_str());
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    httplib::Server& http = *http_;
    if (!http.is_valid()) return -1;
    const Config& cfg = config_;
    Impl& impl = *impl_;
    Store& store = *store_;
    const int threads = cfg.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_payload_max_length(cfg.maxBodyBytes);
    // These times are in seconds. A connection holds a pool thread while it is served, so the
    // timeouts free that thread from slow or idle clients.
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(5);

    http.set_pre_routing_handler([&cfg, &impl](const httplib::Request& req, httplib::Response& res) {
        // The CORS headers go on first, so a page from an allowed origin can also read a 429 sent
        // from this hook.
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty()) {
            for (const std::string& allowed : cfg.corsOrigins) {
                if (allowed == "*" || allowed == origin) {
                    // The header can name one origin only, so the list can't be sent and the
                    // matching origin is echoed. Vary tells caches that the answer depends on the
                    // asking page.
                    res.set_header("Access-Control-Allow-Origin", allowed == "*" ? "*" : origin);
                    res.set_header("Vary", "Origin");
                    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
                    res.set_header("Access-Control-Max-Age", "600");
                    break;
                }
            }
        }
        // A preflight is answered before the limiter, so it costs the address no token.
        if (req.method == "OPTIONS") {
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!impl.addressLimit.Allow(req.remote_addr)) {
            SendError(res, 429, "too many requests from this address");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            // httplib calls this for errors set by handlers too; a body that is already there is
            // the JSON from SendError() and is kept.
            if (res.body.empty()) SendError(res, res.status, StatusName(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    if (cfg.accessLog) {
        http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // The path only: tokens travel in headers and bodies, which are never written.
            Log(req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }

    // Every handler runs through this: refusals become JSON errors; database faults a 500 with the
    // reason in the server's log only.
    auto route = [](auto handler) {
        // The handler is copied into the returned lambda, which outlives this call. DbError gives
        // a 503 and other standard exceptions a 500, each with a fixed text, while e.what() goes
        // to the log alone.
        return [handler](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (const Refusal& r) {
                SendError(res, r.status, r.error);
            } catch (const DbError& e) {
                Log(std::string("database error on ") + req.method + " " + req.path + ": " + e.what());
                SendError(res, 503, "database unavailable");
            } catch (const std::exception& e) {
                Log(std::string("error on ") + req.method + " " + req.path + ": " + e.what());
                SendError(res, 500, "internal error");
            }
        };
    };

    // Checks the Authorization header and returns the token's subject with the token's hash. kind
    // keeps the two sorts of token apart: the subject of "access" is an account id, that of "id" a
    // uid. The cheap format test comes before hashing, and the token limit before the lookup in
    // the store.
    auto bearer = [&cfg, &impl, &store](const httplib::Request& req, const char* kind) {
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.rfind(prefix, 0) != 0) Refuse(401, "missing bearer token");
        std::string token = header.substr(prefix.size());
        if (!Crypto::LooksLikeToken(token)) Refuse(401, "invalid token");
        std::string hash = Crypto::TokenHash(token);
        if (!impl.tokenLimit.Allow(hash)) Refuse(429, "too many requests with this token");
        auto subject = store.TokenSubject(hash, kind, cfg.clock());
        if (!subject) Refuse(401, "invalid or expired token");
        return std::make_pair(*subject, hash);
    };

    http.Get("/health", route([&store, this](const httplib::Request&, httplib::Response& res) {
        int version = store.SchemaVersion();
        SendJson(res, 200,
                 ordered_json{{"status", "ok"},
                              {"backend", db_->backend() == Backend::Postgres ? "postgresql" : "sqlite"},
                              {"schema", version}});
    }));

    // The A/B values of an install's group.
    http.Get("/config", route([this](const httplib::Request& req, httplib::Response& res) {
        if (!remoteConfig_) Refuse(404, "no remote configuration on this server");
        const std::string install = req.get_param_value("install");
        if (install.empty() || install.size() > 128 || !ValidUtf8(install)) Refuse(400, "install must be 1 to 128 bytes");
        // Keep this pointer for the whole handler: group refers into it, and a reload by another
        // request may meanwhile drop the configuration's own copy.
        auto groups = remoteConfig_->Current();
        const RemoteGroup& group = groups->GroupFor(install);
        SendJson(res, 200, ordered_json{{"group", group.name}, {"values", group.values}});
    }));

    // A device's batch of analytics events; acknowledged once stored (again: stored once).
    http.Post("/events", route([this, &cfg](const httplib::Request& req, httplib::Response& res) {
        std::string install;
        std::vector<StoredEvent> batch;
        const std::string bad = EventStore::Parse(req.body, install, batch);
        if (!bad.empty()) Refuse(400, bad);
        // "accepted" counts what was sent, "new" what was not stored before: three events sent
        // twice give 3 and 3, then 3 and 0.
        const int added = events_->Add(install, batch, cfg.clock());
        SendJson(res, 200, ordered_json{{"accepted", batch.size()}, {"new", added}});
    }));

    // The operator's page of plots from the stored events.
    http.Get("/dashboard", route([this](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(events_->Dashboard(remoteConfig_.get()), "text/html; charset=utf-8");
    }));

    http.Post("/v1/accounts", route([&store](const httplib::Request& req, httplib::Response& res) {
        json body = ParseBody(req);
        Account a;
        a.name = TextField(body, "name", 3, 24);
        if (!ValidLoginName(a.name)) Refuse(400, "name must be 3 to 24 letters, digits, '.', '-' or '_'");
        a.firstName = TextField(body, "first_name", 1, 40);
        a.lastName = TextField(body, "last_name", 1, 40);
        std::string email = TextField(body, "email", 0, 254, true);
        if (!email.empty()) {
            if (!ValidEmail(email)) Refuse(400, "email is not an address");
            a.email = email;
        }
        std::string password = TextField(body, "password", 8, 128);
        // Password hashing is slow on purpose, so it waits until the fields have passed their
        // checks.
        a.passwordHash = Crypto::HashPassword(password);
        if (a.passwordHash.empty()) Refuse(503, "cannot hash the password now");
        // A failed insert is either a taken name, which ends in a 409, or a clash of the random
        // id, which gets a new one. attempt runs from 0 to 3, so a fourth failure ends in a 409 as
        // well.
        for (int attempt = 0;; ++attempt) {
            a.id = Crypto::RandomNumericId();
            if (store.CreateAccount(a)) break;
            if (store.AccountByName(a.name) || attempt >= 3) Refuse(409, "name is taken");
        }
        SendJson(res, 201, ordered_json{{"id", a.id}, {"name", a.name}});
    }));

    http.Post("/v1/login", route([&cfg, &impl, &store](const httplib::Request& req, httplib::Response& res) {
        json body = ParseBody(req);
        std::string name = TextField(body, "name", 1, 254);
        std::string password = TextField(body, "password", 1, 128);
        auto account = store.AccountByName(name);
        // The password is verified even when there is no account, and one answer covers both an
        // unknown name and a wrong password.
        bool ok = Crypto::VerifyPassword(account ? account->passwordHash : impl.dummyHash, password);
        if (!account || !ok) Refuse(401, "wrong name or password");
        std::string token = Crypto::RandomToken();
        store.AddToken(Crypto::TokenHash(token), "access", account->id, cfg.clock() + cfg.accessTokenSeconds);
        ordered_json permissions = {"public_profile"};
        if (account->email) permissions.push_back("email");
        SendJson(res, 200,
                 ordered_json{{"access_token", token},
                              {"user_id", account->id},
                              {"permissions", permissions},
                              {"expires_in", cfg.accessTokenSeconds}});
    }));

    http.Post("/v1/logout", route([bearer, &store](const httplib::Request& req, httplib::Response& res) {
        auto [subject, hash] = bearer(req, "access");
        store.RevokeToken(hash);
        SendJson(res, 200, ordered_json{{"ok", true}});
    }));

    // The profile paths: /graph/<id>?fields=... and /graph/<id>/picture?type=small; "me" is the
    // token's own user.
    auto profileOf = [bearer, &store](const httplib::Request& req) {
        // The token is checked before the lookup, so the 404 for an unknown id goes only to a
        // caller with a valid access token.
        auto [subject, hash] = bearer(req, "access");
        std::string id = req.matches[1];
        if (id == "me") id = subject;
        auto account = store.AccountById(id);
        if (!account) Refuse(404, "no such user");
        return *account;
    };
    http.Get(R"(/graph/([0-9]{1,20}|me))", route([profileOf](const httplib::Request& req, httplib::Response& res) {
        Account a = profileOf(req);
        std::string fields = req.has_param("fields") ? req.get_param_value("fields") : "id,first_name,last_name";
        ordered_json out = ordered_json::object();
        std::size_t start = 0;
        // The <= lets a comma at the end count as an empty field, which is refused. "id,name"
        // first gives "id" and moves start to 3; no further comma is found, so "name" is taken and
        // the loop ends. "id," also moves start to 3, now equal to the size, and the empty rest is
        // an unknown field.
        while (start <= fields.size()) {
            std::size_t comma = fields.find(',', start);
            std::string f = fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (f == "id") out["id"] = a.id;
            else if (f == "first_name") out["first_name"] = a.firstName;
            else if (f == "last_name") out["last_name"] = a.lastName;
            else if (f == "name") out["name"] = a.firstName + " " + a.lastName;
            else Refuse(400, "unknown field");
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        SendJson(res, 200, out);
    }));
    http.Get(R"(/graph/([0-9]{1,20}|me)/picture)", route([profileOf](const httplib::Request& req, httplib::Response& res) {
        Account a = profileOf(req);
        std::string type = req.has_param("type") ? req.get_param_value("type") : "small";
        if (type != "small") Refuse(400, "only type=small is drawn");
        res.set_content(AvatarPng(a.id, a.firstName, a.lastName), "image/png");
    }));

    http.Post("/v1/signin", route([&cfg, &store](const httplib::Request& req, httplib::Response& res) {
        json body = ParseBody(req);
        std::string token = TextField(body, "access_token", 1, 128);
        if (!Crypto::LooksLikeToken(token)) Refuse(401, "invalid token");
        std::string accessHash = Crypto::TokenHash(token);
        auto accountId = store.TokenSubject(accessHash, "access", cfg.clock());
        if (!accountId) Refuse(401, "invalid or expired token");
        auto account = store.AccountById(*accountId);
        if (!account) Refuse(401, "invalid or expired token");
        std::string uid = store.UidForAccount(account->id);
        std::string idToken = Crypto::RandomToken();
        // The subject is the uid here, not the account id: it is what the route for player data
        // compares with its path.
        store.AddToken(Crypto::TokenHash(idToken), "id", uid, cfg.clock() + cfg.idTokenSeconds, accessHash);
        SendJson(res, 200,
                 ordered_json{{"uid", uid},
                              {"id_token", idToken},
                              {"display_name", account->firstName + " " + account->lastName},
                              {"expires_in", cfg.idTokenSeconds}});
    }));

    http.Put(R"(/db/user/([A-Za-z0-9]{1,64})/([a-z-]{1,32}))",
             route([bearer, &store](const httplib::Request& req, httplib::Response& res) {
                 const std::string uid = req.matches[1], child = req.matches[2];
                 PlayerField field;
                 if (child == "fb-id") field = PlayerField::FbId;
                 else if (child == "score-default") field = PlayerField::ScoreDefault;
                 else if (child == "score-timed") field = PlayerField::ScoreTimed;
                 else Refuse(404, "no such child");
                 auto [tokenUid, hash] = bearer(req, "id");
                 // A valid id token is not enough: it must belong to the uid in the path.
                 // Comparing in constant time keeps the duration from telling how much of the two
                 // matches.
                 if (!Crypto::ConstantTimeEquals(tokenUid, uid)) Refuse(403, "the token is not this user's");
                 json value = json::parse(req.body, nullptr, false);
                 if (value.is_discarded()) Refuse(400, "body is not JSON");
                 if (field == PlayerField::FbId) {
                     if (!value.is_string()) Refuse(400, "fb-id must be text");
                     // The id must be the social id of the account this uid belongs to.
                     auto rows = store.db().Acquire()->Exec("SELECT account_id FROM auth_users WHERE uid = $1", {uid});
                     if (rows.empty() || *rows[0][0] != value.get<std::string>()) Refuse(403, "fb-id is not this user's");
                     store.SetPlayerField(uid, field, value.get<std::string>(), 0);
                 } else {
                     // 1200 passes; 1200.0 and 1.2e3 are parsed as floating point and refused.
                     if (!value.is_number_integer()) Refuse(400, "a score must be an integer");
                     std::int64_t score = 0;
                     // Parsed non-negative numbers take this branch and are compared while still
                     // unsigned: 18446744073709551615 turned into a signed 64-bit value would
                     // become -1. Negative ones take the other branch and fail the range test
                     // after it.
                     if (value.is_number_unsigned()) {
                         auto u = value.get<std::uint64_t>();
                         if (u > static_cast<std::uint64_t>(kMaxScore)) Refuse(400, "a score must be 0 to 2000000000");
                         score = static_cast<std::int64_t>(u);
                     } else {
                         score = value.get<std::int64_t>();
                     }
                     if (score < 0 || score > kMaxScore) Refuse(400, "a score must be 0 to 2000000000");
                     store.SetPlayerField(uid, field, {}, score);
                 }
                 SendJson(res, 200, ordered_json(value));
             }));

    http.Get("/db/user", route([&store](const httplib::Request& req, httplib::Response& res) {
        for (const auto& [key, value] : req.params) {
            if (key != "orderBy" && key != "equalTo" && key != "limitToFirst" && key != "limitToLast")
                Refuse(400, "unknown query parameter");
        }
        if (!req.has_param("orderBy")) Refuse(400, "orderBy is required");
        std::string orderBy = Unquote(req.get_param_value("orderBy"));
        PlayerField field;
        if (orderBy == "fb-id") field = PlayerField::FbId;
        else if (orderBy == "score-default") field = PlayerField::ScoreDefault;
        else if (orderBy == "score-timed") field = PlayerField::ScoreTimed;
        else Refuse(400, "orderBy must be fb-id, score-default or score-timed");
        if (req.has_param("limitToFirst") && req.has_param("limitToLast")) Refuse(400, "one limit only");
        bool last = req.has_param("limitToLast");
        // Without either parameter the query runs like limitToFirst with 100 rows.
        int limit = req.has_param("limitToFirst") ? ParseLimit(req.get_param_value("limitToFirst"))
                    : last                         ? ParseLimit(req.get_param_value("limitToLast"))
                                                   : kMaxLimit;
        std::vector<PlayerRow> rows;
        if (req.has_param("equalTo")) {
            if (field != PlayerField::FbId) Refuse(400, "equalTo works with orderBy fb-id only");
            std::string id = Unquote(req.get_param_value("equalTo"));
            if (id.empty() || id.size() > 64) Refuse(400, "equalTo must be 1 to 64 bytes");
            rows = store.PlayersByFbId(id, limit);
        } else {
            rows = store.PlayersByScore(field, limit, last);
        }
        // Members in the query's order: ascending for limitToFirst, the highest first for limitToLast.
        ordered_json out = ordered_json::object();
        // ordered_json keeps this order; plain json would sort the members by uid and lose the
        // ranking.
        for (const PlayerRow& p : rows) out[p.uid] = NodeJson(p);
        SendJson(res, 200, out);
    }));

    // Port 0 lets the system choose a free one. The socket is bound here, after the routes are
    // registered, but no request is served until Run().
    int port = config_.port == 0 ? http.bind_to_any_port(config_.host) : (http.bind_to_port(config_.host, config_.port) ? config_.port : -1);
    return port;
}

void Service::Run() {
    if (http_) http_->listen_after_bind();
}

// stop() has to come before join(), because the thread stays in Run() until the server stops. A
// second call finds no thread left to join. Don't call this from thread_ itself, which can't join
// itself.
void Service::Stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

// When Bind() fails, its negative result is passed on and no thread is started.
int Service::Start() {
    int port = Bind();
    if (port < 0) return port;
    thread_ = std::thread([this] { Run(); });
    // Waits up to 500 times 2 ms, one second, so a caller that connects or calls Stop() at once
    // normally finds the server running. After that the port is returned anyway.
    for (int i = 0; i < 500 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return port;
}

} // namespace grainfall::server
