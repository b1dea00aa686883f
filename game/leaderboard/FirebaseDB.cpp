/*
 * Reads and writes player scores in the cloud database and runs the chain of steps that signs a
 * player in. SignIn returns its five requests at once. Callbacks then run the steps in order:
 * credential sign-in, writing the social id, reading the stored scores, merging them into
 * GameStats, and writing both best scores back. Init must run first, because writes and sign-in
 * report failure while the static pointers are null. The queries fall back to the default database
 * instead.
 */
#include "game/leaderboard/FirebaseDB.h"

#include "engine/log/Log.h"
#include "engine/sdk/SocialNetwork.h"
#include "game/core/GameStats.h"

namespace Log = engine::Log;
using engine::sdk::DbTask;

std::string FirebaseDB::URL() { return engine::sdk::ServerUrl(); }

// The address is set before databaseReference is stored, so whoever finds the pointer non-null
// gets a database that already has its URL.
void FirebaseDB::Init() {
    engine::sdk::Cloud::Database().SetDatabaseUrl(URL());
    databaseReference = &engine::sdk::Cloud::Database();
    Log::Info("Firebase default instance setted");
    auth = &engine::sdk::Cloud::Auth();
}

namespace {

// Anything but a whole number in range gives 0: a missing child, the text "12", 12.5 or -3. The
// value is read as long long so that the range is checked before narrowing; the upper limit still
// fits an int.
int ChildAsInt(const nlohmann::json& node, const char* child) {
    if (!node.is_object()) return 0;
    auto it = node.find(child);
    if (it == node.end() || !it->is_number_integer()) return 0;
    const auto v = it->get<long long>();
    // The service keeps scores within 0..2,000,000,000; anything else reads as nothing.
    return v < 0 || v > 2000000000 ? 0 : static_cast<int>(v);
}

} // namespace

// The answer maps each uid to its node, so the scores sit one level down. GetUserData asks for at
// most one node, so on its answers the loop runs at most once. An answer with no match leaves both
// scores at 0.
void FirebaseDB::ReadScores(const nlohmann::json& snapshot, int& standard, int& timed) {
    standard = 0;
    timed = 0;
    if (!snapshot.is_object()) return;
    for (const auto& [uid, node] : snapshot.items()) {
        standard = ChildAsInt(node, USER_SCORE_DEFAULT);
        timed = ChildAsInt(node, USER_SCORE_TIMED);
    }
}

// Writes a single child of the signed-in player's own node and leaves its other children alone. A
// missing database or user is reported through the same callback as a faulted task, before this
// method returns, so callers need only one error path.
void FirebaseDB::UpdateUserInfo(const std::string& userInfo, const nlohmann::json& value, DbCallback resultCallback) {
    if (!databaseReference || !auth) {
        DbTask failed;
        failed.IsFaulted = true;
        failed.Exception = "the database is not initialised";
        if (resultCallback) resultCallback(failed);
        return;
    }
    auto user = auth->CurrentUser();
    if (!user) {
        DbTask failed;
        failed.IsFaulted = true;
        failed.Exception = "no signed-in user";
        if (resultCallback) resultCallback(failed);
        return;
    }
    databaseReference->RootReference().Child(USER_CHILD).Child(user->userId).Child(userInfo).SetValueAsync(
        value, std::move(resultCallback));
}

// Nodes are keyed by uid while callers know only the social id, so the node is found by its
// "fb-id" child and not by path. That works only for players whose id SignIn has already written.
void FirebaseDB::GetUserData(const std::string& userId, DbCallback resultCallback) {
    engine::sdk::RealtimeDatabase& db = databaseReference ? *databaseReference : engine::sdk::Cloud::Database();
    db.RootReference().Child(USER_CHILD).OrderByChild(USER_FB_ID).EqualTo(userId).LimitToFirst(1).GetValueAsync(
        std::move(resultCallback));
}

// The ranking takes the last of the ascending order: the highest scores.
void FirebaseDB::GetTopPlayerOnNormalMode(DbCallback callback) {
    engine::sdk::RealtimeDatabase& db = databaseReference ? *databaseReference : engine::sdk::Cloud::Database();
    db.RootReference().Child(USER_CHILD).OrderByChild(USER_SCORE_DEFAULT).LimitToLast(TOP_PLAYERS_COUNT).GetValueAsync(
        std::move(callback));
}

void FirebaseDB::GetTopPlayerOnTimedMode(DbCallback callback) {
    engine::sdk::RealtimeDatabase& db = databaseReference ? *databaseReference : engine::sdk::Cloud::Database();
    db.RootReference().Child(USER_CHILD).OrderByChild(USER_SCORE_TIMED).LimitToLast(TOP_PLAYERS_COUNT).GetValueAsync(
        std::move(callback));
}

// The returned order is fixed: login, update-info, get-user-data, update-default, update-timed.
// Callers poll these requests; the callbacks keep them alive through shared pointers.
std::vector<std::shared_ptr<Request>> FirebaseDB::SignIn(const std::string& accessToken, const std::string& fbId) {
    auto login = std::make_shared<Request>();
    auto updateInfo = std::make_shared<Request>();
    auto getUserData = std::make_shared<Request>();
    auto updateDefault = std::make_shared<Request>();
    auto updateTimed = std::make_shared<Request>();
    // Each step lists all the later steps that need it. If login fails, updateTimed is finished
    // four times, once directly and three times through updateInfo and getUserData. The repeats
    // carry no message, so only the login error is logged.
    login->AddDependent(updateInfo, getUserData, updateDefault, updateTimed);
    updateInfo->AddDependent(getUserData, updateDefault, updateTimed);
    getUserData->AddDependent(updateDefault, updateTimed);
    std::vector<std::shared_ptr<Request>> requests = {login, updateInfo, getUserData, updateDefault, updateTimed};

    // Failing login ends the other four through its dependents, so a caller waiting on the list
    // doesn't hang.
    if (!auth) {
        login->Finish(false, "SignInWithCredentialAsync encountered an error: the sign-in service is not initialised");
        return requests;
    }

    // The steps are defined last to first because each lambda captures a copy of the one it
    // starts. The two score writes run side by side, and neither is a dependent of the other, so
    // one may fail while the other succeeds.
    auto step4and5 = [updateDefault, updateTimed] {
        GameStats& stats = GameStats::Instance();
        UpdateUserInfo(USER_SCORE_DEFAULT, stats.bestScoreStandard, [updateDefault](const DbTask& t) {
            if (t.IsCanceled) updateDefault->Finish(false, "firebase - update score default: canceled: " + t.Exception);
            else if (t.IsFaulted) updateDefault->Finish(false, "firebase - update score default: failed with exception: " + t.Exception);
            else updateDefault->Finish(true, {});
        });
        UpdateUserInfo(USER_SCORE_TIMED, stats.bestScoreTimed, [updateTimed](const DbTask& t) {
            if (t.IsCanceled) updateTimed->Finish(false, "firebase - update score timed: canceled: " + t.Exception);
            else if (t.IsFaulted) updateTimed->Finish(false, "firebase - update score timed: failed with exception: " + t.Exception);
            else updateTimed->Finish(true, {});
        });
    };
    auto step3 = [getUserData, step4and5](const std::string& id) {
        GetUserData(id, [getUserData, step4and5](const DbTask& t) {
            if (t.IsCanceled) {
                getUserData->Finish(false, "firebase - Get user data result: canceled: " + t.Exception);
                return;
            }
            if (t.IsFaulted) {
                getUserData->Finish(false, "firebase - Get user data result: failed with exception: " + t.Exception);
                return;
            }
            getUserData->Finish(true, {});
            Log::Debug(t.Result.GetRawJsonValue());
            int remoteStandard = 0, remoteTimed = 0;
            ReadScores(t.Result.value, remoteStandard, remoteTimed);
            GameStats& stats = GameStats::Instance();
            // The higher score wins on both sides. With 120 here and 300 stored, the local best
            // becomes 300; with 500 here and 300 stored, 500 stays and the next step uploads it. A
            // missing remote score reads as 0 and lowers nothing.
            if (stats.bestScoreStandard < remoteStandard) stats.bestScoreStandard = remoteStandard;
            if (stats.bestScoreTimed < remoteTimed) stats.bestScoreTimed = remoteTimed;
            // The writes start only after the merge. Started earlier, they could replace a higher
            // stored score with a lower local one.
            step4and5();
        });
    };
    auto step2 = [updateInfo, step3, fbId] {
        UpdateUserInfo(USER_FB_ID, fbId, [updateInfo, step3, fbId](const DbTask& t) {
            if (t.IsCanceled) {
                updateInfo->Finish(false, "Set facebook user result: canceled");
                return;
            }
            if (t.IsFaulted) {
                updateInfo->Finish(false, "Set facebook user result: failed with exception: " + t.Exception);
                return;
            }
            updateInfo->Finish(true, {});
            // The social id of the access token the chain started with.
            step3(fbId);
        });
    };
    auth->SignInWithCredentialAsync(accessToken, [login, step2](const engine::sdk::AuthTask& t) {
        if (t.IsCanceled) {
            login->Finish(false, "SignInWithCredentialAsync was canceled.");
            return;
        }
        if (t.IsFaulted) {
            login->Finish(false, "SignInWithCredentialAsync encountered an error: " + t.Exception);
            return;
        }
        login->Finish(true, {});
        Log::Info("User signed in successfully: " + t.Result.displayName + " (" + t.Result.userId + ")");
        step2();
    });
    return requests;
}
