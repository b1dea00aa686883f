#pragma once
// The game's client of the score database and of the sign-in service that guards it: one node per
// signed-in player ("user"/uid with "fb-id", "score-default", "score-timed"), the best-score merge
// at sign-in, and the leaderboard's queries. All static.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/sdk/CloudDatabase.h"
#include "game/leaderboard/Request.h"

class FirebaseDB {
public:
    static constexpr const char* USER_CHILD = "user";
    static constexpr const char* USER_FB_ID = "fb-id";
    static constexpr const char* USER_SCORE_DEFAULT = "score-default";
    static constexpr const char* USER_SCORE_TIMED = "score-timed";
    static constexpr int TOP_PLAYERS_COUNT = 50;
    // The database address: the setting "server-url" (the score service), read by Init.
    static std::string URL();

    static inline engine::sdk::RealtimeDatabase* databaseReference = nullptr;
    static inline engine::sdk::AuthService* auth = nullptr;

    using DbCallback = std::function<void(const engine::sdk::DbTask&)>;

    static void Init();
    // login, update-info, get-user-data, update-default-score, update-timed-score.
    static std::vector<std::shared_ptr<Request>> SignIn(const std::string& accessToken, const std::string& fbId);
    static void UpdateUserInfo(const std::string& userInfo, const nlohmann::json& value, DbCallback resultCallback);
    static void GetUserData(const std::string& userId, DbCallback resultCallback);
    // The TOP_PLAYERS_COUNT highest scores of the mode.
    static void GetTopPlayerOnNormalMode(DbCallback callback);
    static void GetTopPlayerOnTimedMode(DbCallback callback);

    // The first node of a query answer: its "score-default" and "score-timed" (0 when missing).
    static void ReadScores(const nlohmann::json& snapshot, int& standard, int& timed);
};
