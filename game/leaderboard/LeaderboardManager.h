#pragma once
// The leaderboard panel: a login screen, a loading screen and the leaderboard with one list per
// scored mode (Standard, Timed), each row a player's picture, name and best score. Rows are keyed
// by social id and reused across rebuilds.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Template.h"
#include "engine/routines/Routine.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/ui/Selectable.h"
#include "game/leaderboard/LeaderboardListItem.h"
#include "game/leaderboard/Request.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/PopUpBallon.h"

class LeaderboardManager : public engine::Component {
public:
    using Entry = std::map<std::string, std::string>; // "id", "name"
    using ItemMap = std::map<std::string, engine::Ref<LeaderboardListItem>>;

    engine::Ref<CanvasGroupTransition> groupTransition;
    engine::Ref<engine::Transform> loginScreen, leaderboardScreen, loadingScreen;
    engine::Ref<engine::Button> logginButton, loggoutButton, loggoutButtonTimed;
    engine::Ref<engine::Transform> leaderboardContainer, leaderboardTimedContainer;
    engine::Template<LeaderboardListItem> leaderboardItem;
    engine::Ref<PopUpBallon> failedToConnectPopUpBallon;

    std::optional<std::string> userName;
    std::optional<std::vector<Entry>> topRankedPlayersOnNormalMode;
    ItemMap leaderboardListItems, leaderboardListItemsTimed;
    bool userNameReady = false;

    void Login();
    void LoginCallback(const engine::sdk::LoginResult& result);
    void LogOut();
    engine::Routine ShowLeaderBoard(bool update);

    // The screen shown: "login", "loading", "leaderboard" (or "" before any).
    std::string ScreenShown() const;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    engine::Routine LoginSuccess();
    engine::Routine UpdateLeaderBoard();
    engine::Routine LoadTopRankedPlayers();
    engine::Routine LoadScores();
    void AddUsersToLeaderboard(std::vector<std::string>& standardIds, std::vector<std::string>& timedIds);
    LeaderboardListItem* AddOrUpdateLeaderboardListItem(ItemMap& list, engine::Transform* container, const std::string& user,
                                                        const std::optional<std::string>& name,
                                                        std::shared_ptr<engine::Sprite> picture);
    void RemoveUnusedListItens(const std::vector<std::string>& ids, ItemMap& list);
    void LoadUsersProfileImage();
    void Show(const engine::Ref<engine::Transform>& screen);
    engine::Ref<LeaderboardManager> self_;
};
