#pragma once
// Power-up gifts carried by tapped reminders: kept in a process-wide queue and, while a manager
// lives in the scene, shown one at a time on the reward confirmation with the game paused, each
// added to the stock as its screen opens. Gifts arriving during a showing join it.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "game/core/GameEnums.h"
#include "game/powerups/PurchaseConfirmationScreen.h"

class NotificationsRewardsManager : public engine::Component {
public:
    struct PowerUpReward {
        PowerUp powerUp = PowerUp::None;
        int amount = 0;
    };

    // In the order added; emptied after each showing.
    static std::vector<std::shared_ptr<PowerUpReward>>& powerUpRewards();
    static NotificationsRewardsManager* instance;

    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmationScreen;
    std::shared_ptr<engine::Sprite> undoSprite;
    std::shared_ptr<engine::Sprite> destroySprite;
    std::shared_ptr<engine::Sprite> rotateSprite;
    std::shared_ptr<engine::Sprite> swapSprite;

    static void AddPowerUpReward(PowerUp powerUp, int amount);
    std::shared_ptr<engine::Sprite> GetPowerUpSprite(PowerUp powerUp) const;

    bool Showing() const { return engine::Routines::IsRunning(showRewardsRoutine); }
    // The gift whose screen is open (index into powerUpRewards), -1 when none.
    int shownGift() const { return shownGift_; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine ShowRewards();
    void StartShowing();

    engine::RoutineHandle showRewardsRoutine;
    int shownGift_ = -1;
    bool inert_ = false;
};
