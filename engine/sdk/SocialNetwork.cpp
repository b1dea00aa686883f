/*
 * Runs a login panel over the game and the web requests behind it. Submit checks the fields and
 * posts through PostFromPanel; the answer either puts a message on the open panel or goes to
 * ClosePanel, which hands the result to the caller's callback. A successful login writes the token
 * to Settings, and CurrentAccessToken, API and LogOut work from that stored copy. The panel is
 * drawn from member state, so code that changes the state calls RefreshPanel afterwards. Raising
 * generation_ makes answers still on their way be ignored.
 */
#include "engine/sdk/SocialNetwork.h"

#include <algorithm>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/Http.h"
#include "engine/storage/Settings.h"
#include "engine/ui/UI.h"

// The game's id with the social network, one per store build (-DGRAINFALL_SOCIAL_APP_ID=...).
#ifndef GRAINFALL_SOCIAL_APP_ID
#define GRAINFALL_SOCIAL_APP_ID "io.grainfall.Grainfall"
#endif

namespace engine::sdk {

// Read from the settings on each call, so a changed address applies from the next request. An
// empty setting counts as unset.
std::string ServerUrl() {
    std::string url = Settings::GetString(PREFS_SERVER_URL);
    return url.empty() ? kDefaultServerUrl : url;
}

namespace {

// Positions and sizes in BuildPanel are in units of this canvas. The dialog, 640 wide and 1080
// tall, leaves 40 at each side and runs from 90 to 1170 below the top.
const Vector2 kReference{720, 1280};
const Color kPanel{0.20f, 0.14f, 0.11f, 0.98f};
const Color kFieldColor{0.97f, 0.93f, 0.86f, 1};
const Color kFocusColor{1.0f, 0.85f, 0.45f, 1};
const Color kButtonColor{0.93f, 0.80f, 0.58f, 1};
const Color kDark{0.25f, 0.16f, 0.10f, 1};
const Color kLight{0.97f, 0.88f, 0.70f, 1};

// Indexes into fields_. Name and password must stay first, because the short login form shows just
// the first two boxes.
constexpr int kNameField = 0, kPasswordField = 1, kFirstField = 2, kLastField = 3, kEmailField = 4;

// Anchor and pivot sit at the top centre, so x counts from the parent's middle and a negative y
// goes down from its top edge.
GameObject* Rect(Transform* parent, const std::string& name, Vector2 position, Vector2 size) {
    GameObject* go = ui::CreateObject(name, parent);
    RectTransform* rect = ui::RectOf(go);
    rect->SetAnchors(Vector2(0.5f, 1), Vector2(0.5f, 1));
    rect->pivot(Vector2(0.5f, 1));
    rect->anchoredPosition(position);
    rect->sizeDelta(size);
    return go;
}

// The text takes no touches itself, so a click on a caption reaches the button under it. Long
// translations shrink to as little as half the given size, a 48 title to 24.
Text* Caption(Transform* parent, const std::string& words, float fontSize, const Color& color,
              TextAnchor anchor = TextAnchor::MiddleCenter) {
    GameObject* go = ui::CreateObject("Text", parent);
    ui::RectOf(go)->Stretch(16, 0, 16, 0);
    auto* text = go->AddComponent<Text>();
    text->text = words;
    text->fontSize = fontSize;
    text->alignment = anchor;
    text->color = color;
    text->bestFit = true;
    text->bestFitMinSize = fontSize * 0.5f;
    text->raycastTarget = false;
    return text;
}

Button* MakeButton(Transform* parent, const std::string& name, Vector2 position, Vector2 size, const Color& color,
                   std::function<void()> onClick) {
    GameObject* go = Rect(parent, name, position, size);
    auto* image = go->AddComponent<Image>();
    image->sprite = Sprites::RoundedRect(20);
    image->type = Image::Type::Sliced;
    image->color = color;
    auto* button = go->AddComponent<Button>();
    button->onClick.Subscribe(std::move(onClick));
    return button;
}

// Window pixels from the top left of a rect's centre, as input scripts aim.
nlohmann::json Pixel(GameObject* go) {
    // A missing object is reported as JSON null, so the report keeps its key.
    if (!go) return nullptr;
    RectTransform* r = ui::RectOf(go);
    r->ForceUpdate();
    const engine::Rect s = r->screenRect();
    // The screen rect counts y from the bottom, so it is flipped here: on a screen 1280 high, a
    // rect with y 100 and height 50 gives 1280 - 125 = 1155.
    return {s.x + s.width / 2, static_cast<float>(Screen::height()) - (s.y + s.height / 2)};
}

// Drops bytes from the end until one is not a UTF-8 continuation byte (10xxxxxx). For "é", bytes
// C3 A9, A9 is a continuation so the loop goes on, and C3 ends it. An empty string is left as it
// is.
void PopLastCodePoint(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// Parsing is told not to throw, so a body that is not JSON ends in the fallback, for example
// "status 503".
std::string ServerError(const HttpResponse& r) {
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
    return "status " + std::to_string(r.status);
}

// Reads both the login answer and the copy kept in the settings, so the two must share these
// member names. Without both strings there is no token; missing permissions just leave the list
// empty, and entries that are not strings are skipped.
std::optional<AccessToken> ParseToken(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("user_id") || !j["user_id"].is_string() || !j.contains("access_token") ||
        !j["access_token"].is_string())
        return std::nullopt;
    AccessToken t;
    t.userId = j["user_id"];
    t.tokenString = j["access_token"];
    if (j.contains("permissions") && j["permissions"].is_array()) {
        for (const auto& p : j["permissions"])
            if (p.is_string()) t.permissions.push_back(p);
    }
    return t;
}

} // namespace

// The values are key, English label, text, secret, optional.
HttpSocialNetwork::HttpSocialNetwork() {
    fields_[kNameField] = {"login-name", "Name", "", false, false};
    fields_[kPasswordField] = {"login-password", "Password", "", true, false};
    fields_[kFirstField] = {"login-first-name", "First name", "", false, false};
    fields_[kLastField] = {"login-last-name", "Last name", "", false, false};
    fields_[kEmailField] = {"login-email", "E-mail (optional)", "", false, true};
}

// The panel's button handlers hold this object, so the panel must not outlive it.
HttpSocialNetwork::~HttpSocialNetwork() {
    Application::RemoveSystem(this);
    if (GameObject* p = panel_.Get()) DestroyImmediate(p);
}

// An empty translation counts as a missing one and gives the English words.
std::string HttpSocialNetwork::T(const std::string& key, const std::string& english) const {
    if (!textLookup) return english;
    std::string text = textLookup(key, english);
    return text.empty() ? english : text;
}

void HttpSocialNetwork::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) {
    Application::AddSystem(this);
    onHideUnity_ = std::move(onHideUnity);
    initialized_ = true;
    // The start answers from the frame loop, as an outside SDK's would.
    if (onInitComplete) {
        // Started and Push go as a pair, here and in API. The empty response only fits the
        // handler's signature.
        HttpCompletions::Instance().Started();
        HttpCompletions::Instance().Push([cb = std::move(onInitComplete)](const HttpResponse&) { cb(); }, {});
    }
}

std::string HttpSocialNetwork::AppId() const { return GRAINFALL_SOCIAL_APP_ID; }

void HttpSocialNetwork::ActivateApp() {
    // Nothing to send: the launch's one "fb_mobile_activate_app" is the game's own launch report;
    // the network and the leaderboard both activate the app, and a second event per launch would
    // count it twice.
}

// Nothing is cached: a login or logout shows in the next call. Stored text that does not parse
// counts as logged out.
std::optional<AccessToken> HttpSocialNetwork::CurrentAccessToken() const {
    const std::string stored = Settings::GetString(PREFS_ACCESS_TOKEN);
    if (stored.empty()) return std::nullopt;
    return ParseToken(stored);
}

void HttpSocialNetwork::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                 std::function<void(const LoginResult&)> callback) {
    // Registered here as well as in Init, so the panel gets its OnUpdate even when Init has not
    // run.
    Application::AddSystem(this);
    if (panel_) {
        // A second login while the panel shows: the first ends cancelled.
        LoginResult cancelled;
        cancelled.cancelled = true;
        if (loginCallback_) loginCallback_(cancelled);
    }
    loginCallback_ = std::move(callback);
    requested_ = permissions;
    message_.clear();
    busy_ = false;
    // Texts, message and focus start afresh, but creating_ is kept, so the panel opens in the form
    // that was last in use.
    for (Field& f : fields_) f.text.clear();
    focused_ = kNameField;
    // An open panel is reused, so the game is told it is covered once per panel and not once per
    // login call.
    if (!panel_) {
        BuildPanel();
        if (onHideUnity_) onHideUnity_(false);
    }
    RefreshPanel();
}

void HttpSocialNetwork::LogOut() {
    // The token has to be read before the key is deleted below, since the request carries it. The
    // answer's handler captures nothing of this object and only logs a refusal.
    if (auto token = CurrentAccessToken()) {
        HttpRequest request;
        request.method = "POST";
        request.url = JoinUrl(ServerUrl(), "/v1/logout");
        request.headers.push_back({"Authorization", "Bearer " + token->tokenString});
        // Logged out here at once; the service revokes the token when it hears of it.
        Http::Get().Send(std::move(request), [](const HttpResponse& r) {
            if (!r.Ok()) Log::Warning("Social network: logout not confirmed by the server: " +
                                      (r.error.empty() ? ServerError(r) : r.error));
        });
    }
    // Runs whatever becomes of the request, and also when the stored text was no usable token.
    Settings::DeleteKey(PREFS_ACCESS_TOKEN);
}

// Sends the query with the stored token and turns the answer into a GraphResult: a texture for
// picture queries, a JSON object for the others. Failures come through the same callback with
// error set, so callers have one path to handle.
void HttpSocialNetwork::API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) {
    auto token = CurrentAccessToken();
    if (!token) {
        GraphResult result;
        result.error = "not logged in";
        HttpCompletions::Instance().Started();
        // The refusal goes through the completion queue as a web answer would, so the callback
        // does not run inside this call.
        HttpCompletions::Instance().Push([callback, result](const HttpResponse&) { if (callback) callback(result); }, {});
        return;
    }
    HttpRequest request;
    request.method = method == HttpMethod::POST ? "POST" : "GET";
    request.url = JoinUrl(ServerUrl(), "/graph" + query);
    request.headers.push_back({"Authorization", "Bearer " + token->tokenString});
    // The query alone decides how the answer is read: "/42/picture?type=small" is decoded as an
    // image, "/42?fields=name" as JSON.
    const bool picture = query.find("/picture") != std::string::npos;
    Http::Get().Send(std::move(request), [callback, picture](const HttpResponse& r) {
        GraphResult result;
        // A transport error comes first, since then there is no server answer to take a reason
        // from.
        if (!r.error.empty()) {
            result.error = r.error;
        } else if (!r.Ok()) {
            result.error = ServerError(r);
        } else if (picture) {
            int w = 0, h = 0, n = 0;
            // The last argument asks for four channels whatever the file holds, which the copy
            // below counts on: a 64 by 64 picture is 64 * 64 * 4 = 16384 bytes.
            unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(r.body.data()),
                                                          static_cast<int>(r.body.size()), &w, &h, &n, 4);
            // Pictures over 1024 on either side are refused too, with the same error.
            if (!pixels || w <= 0 || h <= 0 || w > 1024 || h > 1024) {
                result.error = "the picture is not a PNG image";
            } else {
                result.texture = Texture::Create("profile picture", w, h);
                std::copy(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4, result.texture->pixels.begin());
            }
            // Reached with decoded pixels and with null alike; freeing null does nothing.
            stbi_image_free(pixels);
        } else {
            result.rawResult = r.body;
            result.resultDictionary = nlohmann::json::parse(r.body, nullptr, false);
            if (!result.resultDictionary.is_object()) {
                // Callers get an empty object to look members up in, while rawResult keeps the
                // text as received. Valid JSON that is not an object, such as an array, ends here
                // as well.
                result.resultDictionary = nlohmann::json::object();
                result.error = "the answer is not JSON";
            }
        }
        if (callback) callback(result);
    });
}

// The pointers lead into the fixed fields_ array and keep its order, so position i here is also
// index i in fields_, fieldBoxes_ and fieldTexts_.
std::vector<HttpSocialNetwork::Field*> HttpSocialNetwork::VisibleFields() {
    std::vector<Field*> out = {&fields_[kNameField], &fields_[kPasswordField]};
    if (creating_) {
        out.push_back(&fields_[kFirstField]);
        out.push_back(&fields_[kLastField]);
        out.push_back(&fields_[kEmailField]);
    }
    return out;
}

// What was typed stays when the form changes. Focus returns to the name when its field disappears:
// from the e-mail, index 4, to a form of two fields gives 0.
void HttpSocialNetwork::SetCreatingAccount(bool creating) {
    creating_ = creating;
    message_.clear();
    if (focused_ >= static_cast<int>(VisibleFields().size())) focused_ = 0;
    RefreshPanel();
}

// An index outside the visible fields leaves the focus where it was.
void HttpSocialNetwork::FocusField(int index) {
    if (index >= 0 && index < static_cast<int>(VisibleFields().size())) focused_ = index;
    RefreshPanel();
}

// Hidden fields can be set too, and the character filter and length limit of OnUpdate do not apply
// here.
void HttpSocialNetwork::SetField(int index, const std::string& text) {
    if (index >= 0 && index < 5) fields_[index].text = text;
    RefreshPanel();
}

// Creates the objects once, with all five field boxes and mostly empty captions; RefreshPanel then
// fills in the words and hides the boxes not needed. The Cancel caption is the exception: its
// words are set here and stay for the panel's life.
void HttpSocialNetwork::BuildPanel() {
    EventSystem::Ensure();
    Canvas* canvas = ui::CreateCanvas("Login Panel", overlaySortingOrder, kReference);
    GameObject* root = canvas->gameObject();
    DontDestroyOnLoad(root);
    panel_ = root;
    Input::textEntry = true; // letters and spaces type into the fields

    GameObject* dim = ui::CreateObject("Dim", root->transform());
    ui::RectOf(dim)->Stretch();
    dim->AddComponent<Image>()->color = Color(0, 0, 0, 0.75f);
    dim->AddComponent<Button>(); // keeps touches off the game under the panel

    GameObject* box = Rect(root->transform(), "Dialog", Vector2(0, -90), Vector2(640, 1080));
    auto* boxImage = box->AddComponent<Image>();
    boxImage->sprite = Sprites::RoundedRect(32);
    boxImage->type = Image::Type::Sliced;
    boxImage->color = kPanel;
    Transform* b = box->transform();

    title_ = Caption(Rect(b, "Title", Vector2(0, -24), Vector2(600, 80))->transform(), "", 48, kLight);
    fieldTexts_.clear();
    fieldBoxes_.clear();
    for (int i = 0; i < 5; ++i) {
        // Boxes are 96 high and 118 apart, leaving gaps of 22. The last starts at -120 - 472 =
        // -592 and ends at -688, just above the message at -714.
        GameObject* field = Rect(b, "Field " + std::to_string(i), Vector2(0, -120 - 118.0f * static_cast<float>(i)),
                                 Vector2(560, 96));
        auto* image = field->AddComponent<Image>();
        image->sprite = Sprites::RoundedRect(16);
        image->type = Image::Type::Sliced;
        image->color = kFieldColor;
        field->AddComponent<Button>()->onClick.Subscribe([this, i] { FocusField(i); });
        // Text and box are added in the same pass, as RefreshPanel uses one index for both lists.
        fieldTexts_.emplace_back(Caption(field->transform(), "", 34, kDark, TextAnchor::MiddleLeft));
        fieldBoxes_.emplace_back(field);
    }
    messageText_ = Caption(Rect(b, "Message", Vector2(0, -714), Vector2(600, 80))->transform(), "", 30,
                           Color(1, 0.6f, 0.5f, 1));
    Button* submit = MakeButton(b, "Submit Button", Vector2(0, -800), Vector2(560, 100), kButtonColor, [this] { Submit(); });
    submitText_ = Caption(submit->transform(), "", 40, kDark);
    Button* other = MakeButton(b, "Switch Button", Vector2(0, -912), Vector2(560, 72), Color(1, 1, 1, 0.12f),
                               [this] { SetCreatingAccount(!creating_); });
    switchText_ = Caption(other->transform(), "", 30, kLight);
    Button* cancel = MakeButton(b, "Cancel Button", Vector2(0, -996), Vector2(300, 64), Color(1, 1, 1, 0.12f),
                                [this] { CancelLogin(); });
    Caption(cancel->transform(), T("login-cancel", "Cancel"), 30, kLight);

    Ref<GameObject> rootRef = root;
    // The report runs later, so it checks its own reference to the panel each time and answers
    // null once that is empty.
    ObservableState::Register("login", [this, rootRef]() -> nlohmann::json {
        if (!rootRef) return nullptr;
        nlohmann::json j;
        j["creating"] = creating_;
        j["busy"] = busy_;
        j["message"] = message_;
        j["focused"] = focused_;
        nlohmann::json pixels;
        // Hidden boxes are listed as well, so a script should look at "creating" before aiming at
        // fields 2 to 4.
        for (size_t i = 0; i < fieldBoxes_.size(); ++i) pixels["field" + std::to_string(i)] = Pixel(fieldBoxes_[i].Get());
        Transform* dialog = rootRef->transform()->Find("Dialog");
        // Buttons are found by the object names given above; renaming one there turns its entry
        // here to null.
        auto find = [&](const char* name) -> GameObject* {
            Transform* t = dialog ? dialog->Find(name) : nullptr;
            return t ? t->gameObject() : nullptr;
        };
        pixels["submit"] = Pixel(find("Submit Button"));
        pixels["switch"] = Pixel(find("Switch Button"));
        pixels["cancel"] = Pixel(find("Cancel Button"));
        j["pixels"] = pixels;
        return j;
    });
}

// Writes the whole panel from the current state and does nothing without a panel, so the setters
// may be called at any time.
void HttpSocialNetwork::RefreshPanel() {
    if (!panel_) return;
    if (auto* t = dynamic_cast<Text*>(title_.Get())) t->text = creating_ ? T("login-create-title", "Create an account")
                                                                        : T("login-title", "Log in");
    std::vector<Field*> visible = VisibleFields();
    for (size_t i = 0; i < fieldBoxes_.size(); ++i) {
        GameObject* box = fieldBoxes_[i].Get();
        if (!box) continue;
        const bool shown = i < visible.size();
        box->SetActive(shown);
        if (!shown) continue;
        const Field& f = *visible[i];
        if (auto* img = box->GetComponent<Image>()) img->color = static_cast<int>(i) == focused_ ? kFocusColor : kFieldColor;
        if (auto* t = dynamic_cast<Text*>(fieldTexts_[i].Get())) {
            if (f.text.empty()) {
                // An empty field shows its label in faded ink, without a cursor even when focused;
                // the focus then shows by the box colour alone.
                t->text = T(f.key, f.english);
                t->color = Color(kDark.r, kDark.g, kDark.b, 0.45f);
            } else {
                std::string shownText = f.secret ? std::string(f.text.size(), '*') : f.text;
                t->text = shownText + (static_cast<int>(i) == focused_ ? "|" : "");
                t->color = kDark;
            }
        }
    }
    // The waiting words only cover message_ while a request runs; the message itself is not
    // changed.
    if (auto* t = dynamic_cast<Text*>(messageText_.Get())) t->text = busy_ ? T("login-wait", "One moment...") : message_;
    if (auto* t = dynamic_cast<Text*>(submitText_.Get()))
        t->text = creating_ ? T("login-create", "Create account") : T("login-submit", "Log in");
    if (auto* t = dynamic_cast<Text*>(switchText_.Get()))
        t->text = creating_ ? T("login-have-account", "I have an account") : T("login-new-player", "New player? Create an account");
}

void HttpSocialNetwork::OnUpdate() {
    if (!panel_) return;
    std::vector<Field*> visible = VisibleFields();
    // Must come before the field is looked up, as focused_ indexes the visible list directly.
    if (focused_ >= static_cast<int>(visible.size())) focused_ = 0;
    bool changed = false;
    const std::string& typed = Input::inputString();
    if (!typed.empty() && !busy_) {
        std::string& text = visible[static_cast<size_t>(focused_)]->text;
        for (unsigned char c : typed) {
            // Control characters are dropped, while the bytes of UTF-8 letters, all 0x80 or
            // higher, pass because c is unsigned. The limit of 128 counts bytes.
            if (c >= 0x20 && text.size() < 128) text += static_cast<char>(c);
        }
        changed = true;
    }
    if (Input::GetKeyDown(KeyCode::Backspace) && !busy_) {
        PopLastCodePoint(visible[static_cast<size_t>(focused_)]->text);
        changed = true;
    }
    if (Input::GetKeyDown(KeyCode::Tab)) {
        // Goes round: 0, 1, 0 when logging in, and from 4 back to 0 when creating an account.
        focused_ = (focused_ + 1) % static_cast<int>(visible.size());
        changed = true;
    }
    if (changed) RefreshPanel();
    // Handled after the typing, so letters that arrive in the same frame as Return are sent too.
    // Submit ignores the key while busy, but Escape still cancels.
    if (Input::GetKeyDown(KeyCode::Return)) Submit();
    else if (Input::GetKeyDown(KeyCode::Escape)) CancelLogin();
}

void HttpSocialNetwork::CancelLogin() {
    if (!panel_) return;
    LoginResult result;
    result.cancelled = true;
    ClosePanel(result);
}

// The one way a login ends with a result from the open panel. The callback runs last, when the
// panel, text entry and fields are already put back, so it may start another login itself.
void HttpSocialNetwork::ClosePanel(const LoginResult& result) {
    // Requests still under way carry the old number and are dropped when they answer.
    ++generation_;
    busy_ = false;
    if (GameObject* p = panel_.Get()) Destroy(p);
    panel_ = nullptr;
    Input::textEntry = false;
    ObservableState::Unregister("login");
    for (Field& f : fields_) f.text.clear(); // the password leaves memory with the panel
    if (onHideUnity_) onHideUnity_(true);
    // Taken out and cleared before the call: if the callback starts a new login, the callback
    // stored for that one must not be overwritten afterwards.
    auto callback = std::move(loginCallback_);
    loginCallback_ = nullptr;
    if (callback) callback(result);
}

void HttpSocialNetwork::Submit() {
    // The busy check keeps a second press from posting the same form twice.
    if (!panel_ || busy_) return;
    // Copies, because the account request carries them along to log in with once the account
    // exists.
    const std::string name = fields_[kNameField].text, password = fields_[kPasswordField].text;
    for (Field* f : VisibleFields()) {
        // Only the visible fields count, so an empty first name does not stop a plain login.
        if (f->text.empty() && !f->optional) {
            message_ = T("login-fill-fields", "Fill in every field.");
            RefreshPanel();
            return;
        }
    }
    if (!creating_) {
        LogInWith(name, password);
        return;
    }
    nlohmann::json account = {{"name", name},
                              {"password", password},
                              {"first_name", fields_[kFirstField].text},
                              {"last_name", fields_[kLastField].text}};
    // An empty e-mail is left out of the request instead of being sent as "".
    if (!fields_[kEmailField].text.empty()) account["email"] = fields_[kEmailField].text;
    PostFromPanel("/v1/accounts", account.dump(), [this, name, password](const HttpResponse& r) {
        // A new account leads straight to a login with the same name and password. Any other
        // status keeps the panel open with its message, so the player can correct the fields and
        // try again.
        if (r.status == 201) {
            LogInWith(name, password);
        } else {
            message_ = r.status == 409   ? T("login-name-taken", "That name is taken.")
                       : r.status == 400 ? T("login-check-fields", "Check the fields: a name of 3 to 24 letters or digits, a password of 8 or more characters.")
                                         : T("login-server-error", "The server could not do it now. Try again later.");
            RefreshPanel();
        }
    });
}

void HttpSocialNetwork::PostFromPanel(const std::string& path, std::string body,
                                      std::function<void(const HttpResponse&)> onAnswer) {
    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(ServerUrl(), path);
    request.body = std::move(body);
    busy_ = true;
    RefreshPanel();
    // If the request leaves at generation 3 and the player cancels, ClosePanel makes it 4, and the
    // late answer finds 3 != 4 and stops.
    const int generation = generation_;
    Http::Get().Send(std::move(request), [this, generation, onAnswer = std::move(onAnswer)](const HttpResponse& r) {
        if (generation != generation_) return;
        // Cleared before onAnswer, because that may post again, as the login after a new account
        // does, and set it anew.
        busy_ = false;
        if (!r.error.empty()) {
            LoginResult failed;
            failed.error = r.error;
            ClosePanel(failed);
            return;
        }
        onAnswer(r);
    });
}

// Wrong credentials keep the panel open for another try; every other outcome closes it, with a
// token or an error.
void HttpSocialNetwork::LogInWith(const std::string& name, const std::string& password) {
    const std::string body = nlohmann::json{{"name", name}, {"password", password}}.dump();
    PostFromPanel("/v1/login", body, [this](const HttpResponse& r) {
        if (r.status == 401) {
            message_ = T("login-wrong", "Wrong name or password.");
            RefreshPanel();
            return;
        }
        std::optional<AccessToken> token = r.Ok() ? ParseToken(r.body) : std::nullopt;
        if (!token) {
            LoginResult failed;
            // A 503 without a JSON error gives "SERVER_ERROR: status 503".
            failed.error = r.Ok() ? "SERVER_ERROR: the login answer is not a token" : "SERVER_ERROR: " + ServerError(r);
            ClosePanel(failed);
            return;
        }
        // Only what was asked for and granted.
        std::vector<std::string> granted;
        // If "a" and "b" were requested and the token lists "b" and "c", only "b" is kept.
        for (const std::string& p : token->permissions)
            if (std::find(requested_.begin(), requested_.end(), p) != requested_.end()) granted.push_back(p);
        token->permissions = granted;
        // Stored before ClosePanel, so CurrentAccessToken already finds the token when the login
        // callback runs.
        nlohmann::json stored = {{"user_id", token->userId}, {"access_token", token->tokenString}, {"permissions", granted}};
        Settings::SetString(PREFS_ACCESS_TOKEN, stored.dump());
        Settings::Save();
        LoginResult ok;
        ok.accessToken = token;
        ClosePanel(ok);
    });
}

// Unlike ClosePanel, this calls neither the login callback nor onHideUnity: a login under way ends
// without a result. An installed textLookup stays.
void HttpSocialNetwork::Reset() {
    ++generation_;
    if (GameObject* p = panel_.Get()) DestroyImmediate(p);
    panel_ = nullptr;
    Input::textEntry = false;
    ObservableState::Unregister("login");
    initialized_ = false;
    onHideUnity_ = nullptr;
    loginCallback_ = nullptr;
    creating_ = false;
    busy_ = false;
    message_.clear();
    for (Field& f : fields_) f.text.clear();
    Application::RemoveSystem(this);
}

namespace {
// Not owned: whoever provides a network keeps it alive while it is in use.
SocialNetwork* providedNetwork = nullptr;
}

// Created on first use and never deleted, so web answers and frame updates that hold its address
// stay valid until the program ends.
HttpSocialNetwork& SocialNetworks::Embedded() {
    static HttpSocialNetwork* network = new HttpSocialNetwork();
    return *network;
}

SocialNetwork& SocialNetworks::Get() { return providedNetwork ? *providedNetwork : Embedded(); }

// Passing null brings the built-in network back.
void SocialNetworks::Provide(SocialNetwork* network) { providedNetwork = network; }

} // namespace engine::sdk
