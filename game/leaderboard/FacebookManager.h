#pragma once
// The game's thin wrapper around the social network: starts it when the scene is created, logs
// the player in and out and sends the two profile requests the leaderboard needs.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/sdk/SocialNetwork.h"

class FacebookManager : public engine::Component {
public:
    static inline bool facebookDone = false;

    static void Login(std::function<void(const engine::sdk::LoginResult&)> callback);
    static void Logout();
    static void GetUserName(const std::string& user, std::function<void(const engine::sdk::GraphResult&)> callback);
    static void GetUserProfileImage(const std::string& user, std::function<void(const engine::sdk::GraphResult&)> callback);
    // False, with the error logged, without a current access token.
    static bool HasPermission(const std::string& permission);

    // The start's two callbacks, shared with the analytics component's start of the same network.
    static void InitCallback();
    static void OnHideUnity(bool isGameShown);

protected:
    void Awake() override;
};
