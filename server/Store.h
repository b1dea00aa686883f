#pragma once
// What the score service keeps: accounts, tokens (hashes only), sign-in users and the players'
// score rows, with the schema migrations that create them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Db.h"

namespace grainfall::server {

struct Account {
    std::string id, name, firstName, lastName;
    std::optional<std::string> email;
    std::string passwordHash;
};

struct PlayerRow {
    std::string uid;
    std::optional<std::string> fbId;
    std::optional<std::int64_t> scoreDefault, scoreTimed;
};

enum class PlayerField { FbId, ScoreDefault, ScoreTimed };

class Store {
public:
    explicit Store(Database& db) : db_(db) {}

    // Brings the schema to the newest version; returns that version.
    int Migrate();
    int SchemaVersion();

    // False when the name is taken.
    bool CreateAccount(const Account& account);
    std::optional<Account> AccountByName(const std::string& name);
    std::optional<Account> AccountById(const std::string& id);

    // kind: "access" or "id"; parent: the access token an id token was made from.
    void AddToken(const std::string& hash, const std::string& kind, const std::string& subject, std::int64_t expiresAt,
                  const std::string& parent = {});
    // The subject of a live (unexpired, unrevoked) token of that kind.
    std::optional<std::string> TokenSubject(const std::string& hash, const std::string& kind, std::int64_t now);
    // Revokes the token and every token made from it.
    void RevokeToken(const std::string& hash);

    // The sign-in uid of an account, made on first use.
    std::string UidForAccount(const std::string& accountId);

    void SetPlayerField(const std::string& uid, PlayerField field, const std::string& text, std::int64_t number);
    std::vector<PlayerRow> PlayersByFbId(const std::string& fbId, int limit);
    // Rows that have the score, in ascending order (first) or the highest first (last).
    std::vector<PlayerRow> PlayersByScore(PlayerField field, int limit, bool highest);

    Database& db() { return db_; }

private:
    Database& db_;
};

} // namespace grainfall::server
