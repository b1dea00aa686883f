/*
 * Drives the panel through its login, loading and leaderboard screens and rebuilds both score
 * lists. A successful login or enabling the panel while logged in leads to ShowLeaderBoard, whose
 * update runs in strict order: own name, rankings with their players' names, rows, pictures and
 * scores, then sorting. Network answers arrive in callbacks that fill members or finish Request
 * objects, while the coroutines poll these. Rows are found by social id in two maps, which receive
 * the same ids.
 */
#include "game/leaderboard/LeaderboardManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/leaderboard/FacebookManager.h"
#include "game/leaderboard/FirebaseDB.h"
#include "game/localization/TranslationManager.h"

namespace Log = engine::Log;
using engine::Ref;
using engine::Routine;

void LeaderboardManager::Awake() {
    self_ = this;
    if (logginButton) logginButton->onClick.Subscribe([this] { Login(); });
    if (loggoutButton) loggoutButton->onClick.Subscribe([this] { LogOut(); });
    if (loggoutButtonTimed) loggoutButtonTimed->onClick.Subscribe([this] { LogOut(); });
}

// A player who is already logged in gets a full reload each time the panel is enabled, without
// passing through SignIn again.
void LeaderboardManager::OnEnable() {
    if (engine::sdk::SocialNetworks::Get().IsLoggedIn()) {
        StartCoroutine(ShowLeaderBoard(true));
    } else {
        Show(loginScreen);
    }
}

void LeaderboardManager::Show(const Ref<engine::Transform>& screen) {
    if (groupTransition && screen) groupTransition->ShowScreen(screen->gameObject()->name);
}

// Works from the transition's target, so during a change it names the screen being moved to.
std::string LeaderboardManager::ScreenShown() const {
    engine::CanvasGroup* target = groupTransition ? groupTransition->Target() : nullptr;
    if (!target) return "";
    if (loginScreen && target->transform() == loginScreen.Get()) return "login";
    if (loadingScreen && target->transform() == loadingScreen.Get()) return "loading";
    if (leaderboardScreen && target->transform() == leaderboardScreen.Get()) return "leaderboard";
    return "";
}

void LeaderboardManager::Login() {
    // The answer can come after this component is gone, so the callback holds a Ref and checks it
    // instead of capturing this.
    Ref<LeaderboardManager> self = this;
    FacebookManager::Login([self](const engine::sdk::LoginResult& result) {
        if (LeaderboardManager* m = self.Get()) m->LoginCallback(result);
    });
    Show(loadingScreen);
}

void LeaderboardManager::LoginCallback(const engine::sdk::LoginResult& result) {
    // Cancelling is tested before the error text, so a cancelled login returns to the login screen
    // with a warning and no pop-up.
    if (result.cancelled) {
        Log::Warning("Facebook login canceled");
        Show(loginScreen);
        return;
    }
    if (!result.error.empty()) {
        Show(loginScreen);
        Log::Error("Facebook login error: " + result.error);
        // Matches only at the start of the text: "CONNECTION_FAILURE: timeout" opens the pop-up,
        // while the same word further on does not. Other errors are just logged.
        if (result.error.rfind("CONNECTION_FAILURE", 0) == 0 && failedToConnectPopUpBallon)
            failedToConnectPopUpBallon->Show(Grainfall::TranslationManager::TextOr("no-internet", "No internet connection."), true);
        return;
    }
    if (engine::sdk::SocialNetworks::Get().CurrentAccessToken()) {
        // If the panel was hidden in the meantime, no coroutine is started here; OnEnable loads
        // the list when a player who is still logged in opens it again.
        if (gameObject()->activeInHierarchy()) StartCoroutine(LoginSuccess());
        return;
    }
    Log::Error("facebook: access token is null");
}

Routine LeaderboardManager::LoginSuccess() {
    auto token = engine::sdk::SocialNetworks::Get().CurrentAccessToken();
    std::vector<std::shared_ptr<Request>> requests;
    if (token) requests = FirebaseDB::SignIn(token->tokenString, token->userId);
    // Waits for the steps to end, not to succeed, so the leaderboard opens even when the database
    // sign-in failed. Without a token the list is empty, which counts as completed. Waiting
    // matters because the player's merged scores should be stored before they are read back for
    // the rows.
    co_await engine::WaitUntil([&requests] { return Request::IsAllCompleted(requests); });
    co_await ShowLeaderBoard(true);
}

// With update false, only the screen changes and the rows stay as they were last built.
Routine LeaderboardManager::ShowLeaderBoard(bool update) {
    if (update) {
        Show(loadingScreen);
        co_await UpdateLeaderBoard();
    }
    Show(leaderboardScreen);
}

Routine LeaderboardManager::UpdateLeaderBoard() {
    // Cleared before the request goes out; a true left from an earlier update would end the wait
    // below at once.
    userNameReady = false;
    Ref<LeaderboardManager> self = this;
    FacebookManager::GetUserName("me", [self](const engine::sdk::GraphResult& r) {
        LeaderboardManager* m = self.Get();
        if (!m) return;
        if (!r.error.empty()) {
            Log::Error("Error getting user name: " + r.error);
        } else {
            m->userName = r.resultDictionary.value("first_name", "") + " " + r.resultDictionary.value("last_name", "");
        }
        // Set after an error too, so the update goes on. The own row then gets whatever userName
        // held before.
        m->userNameReady = true;
    });
    co_await engine::WaitUntil([this] { return userNameReady; });

    co_await LoadTopRankedPlayers();

    std::vector<std::string> standardIds, timedIds;
    AddUsersToLeaderboard(standardIds, timedIds);
    // AddUsersToLeaderboard puts the same ids in both vectors, so the standard one serves to prune
    // both lists.
    RemoveUnusedListItens(standardIds, leaderboardListItems);
    RemoveUnusedListItens(standardIds, leaderboardListItemsTimed);
    co_await engine::NextFrame();

    // Pictures are requested but not waited for; each appears when it arrives. Scores are waited
    // for, since the sorting below needs them.
    LoadUsersProfileImage();
    co_await LoadScores();

    // The maps iterate by social id, which says nothing about the order on screen. Rows are
    // therefore first put in their current sibling order, then sorted by score with a stable sort.
    // Scores 300, 500, 300 become 500, the first 300, the second 300.
    for (ItemMap* list : {&leaderboardListItems, &leaderboardListItemsTimed}) {
        std::vector<LeaderboardListItem*> rows;
        for (auto& [id, row] : *list)
            if (row) rows.push_back(row.Get());
        // Highest first; equal scores keep the order the list had.
        std::sort(rows.begin(), rows.end(), [](LeaderboardListItem* a, LeaderboardListItem* b) {
            return a->transform()->GetSiblingIndex() < b->transform()->GetSiblingIndex();
        });
        std::stable_sort(rows.begin(), rows.end(),
                         [](LeaderboardListItem* a, LeaderboardListItem* b) { return a->score > b->score; });
        // Indices are assigned from the top down, so moving a row never disturbs those already
        // placed above it.
        for (size_t i = 0; i < rows.size(); ++i) rows[i]->transform()->SetSiblingIndex(static_cast<int>(i));
    }
}

// The ranked players after the own row: the best of each mode, from the ranking queries, with the
// names their profiles give.
Routine LeaderboardManager::LoadTopRankedPlayers() {
    auto normal = std::make_shared<Request>(), timed = std::make_shared<Request>();
    // Shared by both ranking callbacks, which is how the two modes merge into one list of ids.
    auto ids = std::make_shared<std::vector<std::string>>();
    // Builds the handler for one ranking. The request is finished on either path, so the wait
    // below ends even if a query fails.
    auto collect = [ids](const std::shared_ptr<Request>& request, const char* label) {
        return [ids, request, label](const engine::sdk::DbTask& t) {
            if (t.IsCanceled || t.IsFaulted) {
                request->Finish(false, std::string("firebase - ") + label + " ranking: failed with exception: " + t.Exception);
                return;
            }
            request->Finish(true, {});
            // A ranking without players still counts as a success; it just adds no ids.
            if (!t.Result.value.is_object()) return;
            for (const auto& [uid, node] : t.Result.value.items()) {
                // A node without a text social id is skipped, because names, pictures and scores
                // are all looked up by that id.
                if (!node.is_object() || !node.contains(FirebaseDB::USER_FB_ID) || !node[FirebaseDB::USER_FB_ID].is_string())
                    continue;
                std::string id = node[FirebaseDB::USER_FB_ID];
                // A player ranked in both modes is added once. With 50 players per mode, the list
                // holds between 50 and 100 ids. Their order here is not the ranking; the final
                // sort sets that.
                if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
            }
        };
    };
    FirebaseDB::GetTopPlayerOnNormalMode(collect(normal, "standard"));
    FirebaseDB::GetTopPlayerOnTimedMode(collect(timed, "timed"));
    std::vector<std::shared_ptr<Request>> rankings = {normal, timed};
    // Every local is declared before the first suspension: the coroutine frame then never holds
    // one that an early return skipped.
    std::vector<std::shared_ptr<Request>> names;
    auto entries = std::make_shared<std::vector<Entry>>();
    co_await engine::WaitUntil([&rankings] { return Request::IsAllCompleted(rankings); });
    // Both rankings failing keeps the players loaded before.
    if (normal->succeeded || timed->succeeded) {
        auto token = engine::sdk::SocialNetworks::Get().CurrentAccessToken();
        const std::string own = token ? token->userId : "";
        for (const std::string& id : *ids) {
            // The own player gets a row from AddUsersToLeaderboard at the top; listing them here
            // as well would move that row down.
            if (id == own) continue;
            // The entry starts with an empty name and keeps it if the profile request fails, so
            // the player still gets a row.
            entries->push_back({{"id", id}, {"name", ""}});
            auto request = std::make_shared<Request>();
            names.push_back(request);
            // The callback keeps an index, not a pointer, because later push_backs may move the
            // entries in memory.
            const size_t index = entries->size() - 1;
            FacebookManager::GetUserName(id, [entries, index, request](const engine::sdk::GraphResult& r) {
                if (!r.error.empty()) {
                    request->Finish(false, "Error getting user name: " + r.error);
                    return;
                }
                (*entries)[index]["name"] =
                    r.resultDictionary.value("first_name", "") + " " + r.resultDictionary.value("last_name", "");
                request->Finish(true, {});
            });
        }
        co_await engine::WaitUntil([&names] { return Request::IsAllCompleted(names); });
        // Replaced only once every name request has ended, so the member never holds a half-filled
        // list. Despite its name, it holds the players of both modes.
        topRankedPlayersOnNormalMode = *entries;
    }
}

// Gives every player a row in both lists, even if they rank in only one mode; LoadScores later
// fills in each mode's score. The ids collected here tell RemoveUnusedListItens which rows to
// keep.
void LeaderboardManager::AddUsersToLeaderboard(std::vector<std::string>& standardIds, std::vector<std::string>& timedIds) {
    auto token = engine::sdk::SocialNetworks::Get().CurrentAccessToken();
    if (token) {
        LeaderboardListItem* own = AddOrUpdateLeaderboardListItem(leaderboardListItems, leaderboardContainer.Get(),
                                                                  token->userId, userName, nullptr);
        LeaderboardListItem* ownTimed = AddOrUpdateLeaderboardListItem(
            leaderboardListItemsTimed, leaderboardTimedContainer.Get(), token->userId, userName, nullptr);
        standardIds.push_back(token->userId);
        timedIds.push_back(token->userId);
        // The own row starts at index 0 and the others follow from 1. The stable sort keeps this
        // order among equal scores, so the player stands above others with the same score.
        if (own) own->transform()->SetSiblingIndex(0);
        if (ownTimed) ownTimed->transform()->SetSiblingIndex(0);
    }
    if (!topRankedPlayersOnNormalMode) return;
    int p = 1;
    for (const Entry& entry : *topRankedPlayersOnNormalMode) {
        auto id = entry.find("id"), name = entry.find("name");
        if (id == entry.end()) continue;
        std::optional<std::string> shownName;
        // An entry without a name passes no value, which leaves the row's present text alone; an
        // empty name would overwrite it.
        if (name != entry.end()) shownName = name->second;
        LeaderboardListItem* a = AddOrUpdateLeaderboardListItem(leaderboardListItems, leaderboardContainer.Get(),
                                                                id->second, shownName, nullptr);
        LeaderboardListItem* b = AddOrUpdateLeaderboardListItem(leaderboardListItemsTimed,
                                                                leaderboardTimedContainer.Get(), id->second, shownName,
                                                                nullptr);
        standardIds.push_back(id->second);
        timedIds.push_back(id->second);
        if (a) a->transform()->SetSiblingIndex(p);
        if (b) b->transform()->SetSiblingIndex(p);
        ++p;
    }
}

// Reuses the player's row if there is one, so its picture and score stay visible while new ones
// load. Returns null only when a new row can't be created, and nothing is stored in the map then.
// An absent name or null picture leaves that part unchanged.
LeaderboardListItem* LeaderboardManager::AddOrUpdateLeaderboardListItem(ItemMap& list, engine::Transform* container,
                                                                        const std::string& user,
                                                                        const std::optional<std::string>& name,
                                                                        std::shared_ptr<engine::Sprite> picture) {
    LeaderboardListItem* row = nullptr;
    auto it = list.find(user);
    if (it != list.end()) row = it->second.Get();
    // Also covers a map entry whose row no longer exists: a new row takes its place under the same
    // id.
    if (!row) {
        row = leaderboardItem.Instantiate(container);
        if (!row) return nullptr;
        row->transform()->localPosition(engine::Vector3(0, 0, 0));
        row->gameObject()->SetActive(true);
        list[user] = row;
    }
    if (name) row->ProfileName(*name);
    if (picture) row->ProfileImage(std::move(picture));
    return row;
}

void LeaderboardManager::RemoveUnusedListItens(const std::vector<std::string>& ids, ItemMap& list) {
    // The keys are copied first because erasing from the map while iterating over it would
    // invalidate the loop's iterator.
    std::vector<std::string> keys;
    for (const auto& [key, row] : list) keys.push_back(key);
    for (const std::string& key : keys) {
        if (std::find(ids.begin(), ids.end(), key) != ids.end()) continue;
        if (LeaderboardListItem* row = list[key].Get()) engine::Destroy(row->gameObject());
        list.erase(key);
    }
}

void LeaderboardManager::LoadUsersProfileImage() {
    Ref<LeaderboardManager> self = this;
    for (const auto& [id, row] : leaderboardListItems) {
        // Copied for the callback, since the map entry may be erased before the picture arrives.
        const std::string user = id;
        FacebookManager::GetUserProfileImage(user, [self, user](const engine::sdk::GraphResult& r) {
            LeaderboardManager* m = self.Get();
            if (!m) return;
            if (!r.error.empty() || !r.texture) {
                Log::Error("Error getting user profile image: " + (r.error.empty() ? std::string("no picture") : r.error));
                return;
            }
            auto sprite = engine::Sprite::Create(r.texture, engine::Rect(0, 0, static_cast<float>(r.texture->width),
                                                                         static_cast<float>(r.texture->height)));
            // The row is looked up again by id on arrival. If it was removed meanwhile, the
            // picture is dropped; otherwise both lists share the one sprite.
            auto a = m->leaderboardListItems.find(user);
            if (a != m->leaderboardListItems.end() && a->second) a->second->ProfileImage(sprite);
            auto b = m->leaderboardListItemsTimed.find(user);
            if (b != m->leaderboardListItemsTimed.end() && b->second) b->second->ProfileImage(sprite);
        });
    }
}

// Both scores come from one node, so walking the standard list is enough to fill both. One query
// is sent per player, all at once, and the coroutine resumes when the last has ended.
Routine LeaderboardManager::LoadScores() {
    std::vector<std::shared_ptr<Request>> requests;
    Ref<LeaderboardManager> self = this;
    for (const auto& [id, row] : leaderboardListItems) {
        auto request = std::make_shared<Request>();
        requests.push_back(request);
        const std::string user = id;
        Log::Info("firebase - getting info about: " + user);
        FirebaseDB::GetUserData(user, [self, user, request](const engine::sdk::DbTask& t) {
            Log::Info("firebase - RECEIVED result: " + user);
            // These stay 0 if the read fails or finds no node, and the row then shows 0 and sorts
            // with the other zeros.
            int standard = 0, timed = 0;
            if (t.IsCanceled) {
                request->Finish(false, "firebase - Get user data result: canceled: " + t.Exception);
            } else if (t.IsFaulted) {
                request->Finish(false, "firebase - Get user data result: failed with exception: " + t.Exception);
            } else {
                // The request is finished before the manager is checked, so its outcome is
                // recorded whether or not the panel still exists.
                request->Finish(true, {});
                Log::Info(t.Result.GetRawJsonValue());
                FirebaseDB::ReadScores(t.Result.value, standard, timed);
            }
            LeaderboardManager* m = self.Get();
            if (!m) return;
            auto a = m->leaderboardListItems.find(user);
            if (a != m->leaderboardListItems.end() && a->second) a->second->ScoreText(standard);
            auto b = m->leaderboardListItemsTimed.find(user);
            if (b != m->leaderboardListItemsTimed.end() && b->second) b->second->ScoreText(timed);
        });
    }
    co_await engine::WaitUntil([&requests] { return Request::IsAllCompleted(requests); });
}

void LeaderboardManager::LogOut() {
    FacebookManager::Logout();
    Show(loginScreen);
    // Clearing the maps also disarms answers still under way: their callbacks look rows up by id
    // and find none.
    for (ItemMap* list : {&leaderboardListItems, &leaderboardListItemsTimed}) {
        for (auto& [id, row] : *list)
            if (row) engine::Destroy(row->gameObject());
        list->clear();
    }
    userName = std::string();
    // Without this, the next player would see the previous session's ranking if both ranking
    // queries failed.
    topRankedPlayersOnNormalMode.reset();
}
