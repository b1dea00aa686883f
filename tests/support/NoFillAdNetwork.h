#pragma once
// An ad network that is up at once and never has an ad to show; it keeps the consent it is told.
// Tests derive from it to record what the game tells the network.
#include <string>

#include "engine/sdk/AdNetwork.h"

class NoFillAdNetwork : public engine::sdk::AdNetwork {
public:
    void SetTesting(bool) override {}
    void Initialize(const std::string&, int, bool) override {}
    bool IsInitialized() const override { return true; }
    void SetRewardedVideoReceiver(engine::sdk::RewardedVideoReceiver* r) override { receiver_ = r; }
    engine::sdk::RewardedVideoReceiver* rewardedVideoReceiver() const override { return receiver_; }
    bool IsLoaded(engine::sdk::AdType) const override { return false; }
    bool CanShow(engine::sdk::AdType) const override { return false; }
    void Show(engine::sdk::AdType) override {}
    bool IsShowing() const override { return false; }
    void UpdateConsent(bool consent) override { consent_ = consent; }
    bool consent() const override { return consent_; }

private:
    engine::sdk::RewardedVideoReceiver* receiver_ = nullptr;
    bool consent_ = false;
};
