/*
 * Starts the social SDK once and passes login, profile and permission requests on to it. Awake
 * either activates the app at once or waits for InitCallback, and both paths end by setting
 * facebookDone. Login and the profile requests report through the caller's callback.
 */
#include "game/leaderboard/FacebookManager.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

using engine::sdk::SocialNetworks;

void FacebookManager::Awake() {
    auto& network = SocialNetworks::Get();
    if (!network.IsInitialized()) {
        // facebookDone is left alone here, as InitCallback sets it once the SDK answers.
        network.Init(InitCallback, OnHideUnity);
        return;
    }
    network.ActivateApp();
    facebookDone = true;
}

void FacebookManager::InitCallback() {
    auto& network = SocialNetworks::Get();
    if (network.IsInitialized()) {
        network.ActivateApp();
    } else {
        engine::Log::Error("Could not initialize facebook");
    }
    // Set after a failure too, so it means that startup has finished, not that the SDK is usable.
    facebookDone = true;
}

// A time scale of 0 halts scaled game time while the game is hidden, and showing it again sets 1,
// whatever the scale was before.
void FacebookManager::OnHideUnity(bool isGameShown) { engine::Time::timeScale(isGameShown ? 1.0f : 0.0f); }

void FacebookManager::Login(std::function<void(const engine::sdk::LoginResult&)> callback) {
    SocialNetworks::Get().LogInWithReadPermissions({"public_profile", "email"}, std::move(callback));
}

void FacebookManager::Logout() { SocialNetworks::Get().LogOut(); }

void FacebookManager::GetUserName(const std::string& user, std::function<void(const engine::sdk::GraphResult&)> callback) {
    SocialNetworks::Get().API("/" + user + "?fields=id,first_name,last_name", engine::sdk::HttpMethod::GET,
                              std::move(callback));
}

void FacebookManager::GetUserProfileImage(const std::string& user,
                                          std::function<void(const engine::sdk::GraphResult&)> callback) {
    SocialNetworks::Get().API("/" + user + "/picture?type=small", engine::sdk::HttpMethod::GET, std::move(callback));
}

// False can mean either that nobody is logged in, which is also logged as an error, or that the
// current token lacks this permission. Names must match exactly.
bool FacebookManager::HasPermission(const std::string& permission) {
    auto token = SocialNetworks::Get().CurrentAccessToken();
    if (!token) {
        engine::Log::Error("can't get permissions without a token access");
        return false;
    }
    return std::find(token->permissions.begin(), token->permissions.end(), permission) != token->permissions.end();
}
