#include "game/notifications/NotificationsRewardsManager.h"

#include "engine/core/GameObject.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/localization/TranslationManager.h"
#include "game/powerups/PowerupButton.h"

NotificationsRewardsManager* NotificationsRewardsManager::instance = nullptr;

std::vector<std::shared_ptr<NotificationsRewardsManager::PowerUpReward>>& NotificationsRewardsManager::powerUpRewards() {
    static std::vector<std::shared_ptr<PowerUpReward>> rewards;
    return rewards;
}

void NotificationsRewardsManager::AddPowerUpReward(PowerUp powerUp, int amount) {
    auto reward = std::make_shared<PowerUpReward>();
    reward->powerUp = powerUp;
    reward->amount = amount;
    powerUpRewards().push_back(std::move(reward));
    // A running showing reaches this gift by itself: it walks the queue until the end.
    if (instance && !instance->IsDestroyed() && !instance->Showing()) instance->StartShowing();
}

std::shared_ptr<engine::Sprite> NotificationsRewardsManager::GetPowerUpSprite(PowerUp powerUp) const {
    switch (powerUp) {
    case PowerUp::Rotate: return rotateSprite;
    case PowerUp::Destroy: return destroySprite;
    case PowerUp::Swap: return swapSprite;
    case PowerUp::Undo: return undoSprite;
    default: return nullptr;
    }
}

void NotificationsRewardsManager::Awake() {
    if (instance && instance != this && !instance->IsDestroyed()) {
        inert_ = true;
        engine::Destroy(gameObject());
        return;
    }
    instance = this;
}

void NotificationsRewardsManager::Start() {
    if (inert_) return;
    if (!Showing()) StartShowing();
}

void NotificationsRewardsManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void NotificationsRewardsManager::StartShowing() {
    if (!gameObject()->activeInHierarchy()) return;
    showRewardsRoutine = StartCoroutine(ShowRewards());
}

engine::Routine NotificationsRewardsManager::ShowRewards() {
    co_await engine::NextFrame();
    auto& rewards = powerUpRewards();
    if (rewards.empty()) co_return;
    GameStats& stats = GameStats::Instance();
    const GameState before = stats.gameState;
    stats.gameState = GameState::Paused;
    const std::string title = Grainfall::TranslationManager::TextOr("reward-received", "You received a gift!");
    // By index over the live queue: gifts added while a screen is open are shown after it, once.
    for (size_t k = 0; k < rewards.size(); ++k) {
        const std::shared_ptr<PowerUpReward> gift = rewards[k];
        shownGift_ = static_cast<int>(k);
        auto closed = std::make_shared<bool>(false);
        PowerUpPurchaseConfirmationScreen* screen = confirmationScreen.Get();
        if (screen) {
            screen->Show();
            // The power-up by the name the rest of the game shows it under, in the player's language.
            const std::string name = Grainfall::UI::PowerUpName(gift->powerUp);
            screen->Set(GetPowerUpSprite(gift->powerUp), name + " " + std::to_string(gift->amount),
                        [closed] { *closed = true; }, title);
        } else {
            *closed = true;  // nothing to show it on; the gift still counts
        }
        // The stock change saves the record: it must carry the real state, not the showing's pause,
        // or a kill now would lose the game in progress.
        stats.gameState = before;
        if (GameManager::instance) GameManager::instance->AddPowerUp(gift->powerUp, gift->amount);
        stats.gameState = GameState::Paused;
        // The wait's predicate holds a plain pointer (the flag lives on in `closed`): GCC 12
        // destroys the temporaries of a co_await expression twice, which would drop a captured
        // shared_ptr's count one time too many and free the flag under the screen's callback.
        const bool* isClosed = closed.get();
        co_await engine::WaitUntil([isClosed] { return *isClosed; });
        co_await engine::WaitForSeconds(0.25);
    }
    shownGift_ = -1;
    rewards.clear();
    stats.gameState = before;
}
