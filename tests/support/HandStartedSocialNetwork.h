/*
 * Holds a social network's start open until the test finishes it: Init only stores its two
 * callbacks, and the test then sets initialized and calls onInit itself.
 */
#pragma once
// A social network whose start the test answers by hand, counting starts and app activations;
// its access token is whatever the test puts there.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/SocialNetwork.h"

class HandStartedSocialNetwork : public engine::sdk::SocialNetwork {
public:
    bool initialized = false;
    int inits = 0, activations = 0;
    std::function<void()> onInit;
    std::function<void(bool)> onHide;
    std::optional<engine::sdk::AccessToken> token;

    bool IsInitialized() const override { return initialized; }
    // Nothing is called back here and initialized stays as it was. A second call replaces the
    // stored callbacks and brings inits to 2.
    void Init(std::function<void()> done, std::function<void(bool)> hide) override {
        ++inits;
        onInit = std::move(done);
        onHide = std::move(hide);
    }
    void ActivateApp() override { ++activations; }
    std::string AppId() const override { return "4815162342"; }
    // The result callback is dropped, so a caller waiting on a login gets no answer.
    void LogInWithReadPermissions(const std::vector<std::string>&,
                                  std::function<void(const engine::sdk::LoginResult&)>) override {}
    void LogOut() override {}
    void API(const std::string&, engine::sdk::HttpMethod, std::function<void(const engine::sdk::GraphResult&)>) override {}
    std::optional<engine::sdk::AccessToken> CurrentAccessToken() const override { return token; }
    // Follows token alone, so LogOut does not change it.
    bool IsLoggedIn() const override { return token.has_value(); }
};
