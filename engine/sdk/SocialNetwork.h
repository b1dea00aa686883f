#pragma once
// The social network (login, profile requests, app events), reached through a locator:
// `engine::sdk::SocialNetworks::Get().LogInWithReadPermissions(...)`. The built-in network speaks
// to the game's own score service (server/, setting "server-url"); its login interface is a panel
// of its own over the game, with fields for a name and password or a new account.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Texture.h"

namespace engine::sdk {

struct HttpResponse;

// The score service the built-in online services talk to: the setting "server-url", else this.
inline constexpr const char* kDefaultServerUrl = "http://127.0.0.1:8642";
inline constexpr const char* PREFS_SERVER_URL = "server-url";
std::string ServerUrl();

struct AccessToken {
    std::string userId;
    std::string tokenString;
    std::vector<std::string> permissions;
};

struct LoginResult {
    bool cancelled = false;
    std::string error; // empty on success
    std::optional<AccessToken> accessToken;
};

struct GraphResult {
    std::string error;                  // empty on success
    nlohmann::json resultDictionary;    // the answer's members (profile requests)
    std::shared_ptr<Texture> texture;   // the picture (picture requests)
    std::string rawResult;
};

enum class HttpMethod { GET, POST };

class SocialNetwork {
public:
    virtual ~SocialNetwork() = default;
    virtual bool IsInitialized() const = 0;
    // onInitComplete: once the start has answered. onHideUnity(false) when the network's own
    // interface covers the game, (true) when the game shows again.
    virtual void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideUnity) = 0;
    virtual void ActivateApp() = 0;
    // The game's id with the network, a setting of the build.
    virtual std::string AppId() const = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const LoginResult&)> callback) = 0;
    virtual void LogOut() = 0;
    // query: a profile path, "/" + id + "?fields=..." or "/" + id + "/picture?type=small".
    virtual void API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) = 0;
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
    virtual bool IsLoggedIn() const = 0;
};

// The built-in network. The access token is kept in the settings store ("social-access-token"),
// so a restart stays logged in until the player logs out.
class HttpSocialNetwork : public SocialNetwork, public FrameSystem {
public:
    static constexpr const char* PREFS_ACCESS_TOKEN = "social-access-token";
    int overlaySortingOrder = 29000;
    // The panel's texts: key and English words in, the player's language out (the game installs
    // its translations; without them the English words show).
    std::function<std::string(const std::string& key, const std::string& english)> textLookup;

    HttpSocialNetwork();
    ~HttpSocialNetwork() override;

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) override;
    void ActivateApp() override;
    std::string AppId() const override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> callback) override;
    void LogOut() override;
    void API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) override;
    std::optional<AccessToken> CurrentAccessToken() const override;
    bool IsLoggedIn() const override { return CurrentAccessToken().has_value(); }

    // The login panel, for the player (its buttons call these) and for tests.
    bool PanelShown() const { return panel_.Get() != nullptr; }
    bool CreatingAccount() const { return creating_; }
    void SetCreatingAccount(bool creating);
    void FocusField(int index);
    // Fields in order: name, password, then first name, last name, e-mail while creating.
    void SetField(int index, const std::string& text);
    void Submit();
    void CancelLogin();
    const std::string& PanelMessage() const { return message_; }
    bool Busy() const { return busy_; }

    void OnUpdate() override;
    // Forgets everything but the stored token: uninitialised, panel closed.
    void Reset();

private:
    struct Field {
        std::string key, english, text;
        bool secret = false;
        bool optional = false;
    };
    std::string T(const std::string& key, const std::string& english) const;
    void BuildPanel();
    void RefreshPanel();
    void ClosePanel(const LoginResult& result);
    void LogInWith(const std::string& name, const std::string& password);
    // A POST to the service for the open panel: the panel is busy until the answer, an answer for
    // a panel closed since is dropped, and a transport error closes the panel with that error.
    void PostFromPanel(const std::string& path, std::string body, std::function<void(const HttpResponse&)> onAnswer);
    std::vector<Field*> VisibleFields();

    bool initialized_ = false;
    std::function<void(bool)> onHideUnity_;
    std::function<void(const LoginResult&)> loginCallback_;
    std::vector<std::string> requested_;
    Field fields_[5];
    int focused_ = 0;
    bool creating_ = false;
    bool busy_ = false;
    std::string message_;
    int generation_ = 0; // answers for a closed panel are dropped
    Ref<GameObject> panel_;
    std::vector<Ref<Component>> fieldTexts_; // engine::Text of each field
    std::vector<Ref<GameObject>> fieldBoxes_;
    Ref<Component> title_, messageText_, submitText_, switchText_;
};

class SocialNetworks {
public:
    static SocialNetwork& Get();
    static void Provide(SocialNetwork* network);
    static HttpSocialNetwork& Embedded();
};

} // namespace engine::sdk
