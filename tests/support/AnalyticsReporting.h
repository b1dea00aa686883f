#pragma once
// A live analytics manager for tests of the game's event sites, so their events go through
// AnalyticsManager::LogEvent / LogRichEvent as in the game. Its remote configuration never answers:
// the manager's start-up touches no network and starts no ads.
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/sdk/RemoteConfig.h"
#include "game/services/AnalyticsManager.h"

class AnalyticsReporting {
public:
    AnalyticsReporting() {
        engine::sdk::RemoteConfig::Provide(&remote_);
        owner_ = engine::GameObject::Create("Analytics Manager");
        owner_->AddComponent<AnalyticsManager>();
    }
    ~AnalyticsReporting() {
        if (engine::GameObject* owner = owner_.Get()) engine::DestroyImmediate(owner);
        AnalyticsManager::instance = nullptr;
        engine::sdk::RemoteConfig::Provide(nullptr);
    }
    AnalyticsReporting(const AnalyticsReporting&) = delete;
    AnalyticsReporting& operator=(const AnalyticsReporting&) = delete;

private:
    class Silent : public engine::sdk::RemoteConfigService {
    public:
        void SetDeveloperMode(bool on) override { developer_ = on; }
        bool DeveloperMode() const override { return developer_; }
        void SetDefaults(const std::map<std::string, nlohmann::json>&) override {}
        void CheckDependencies(std::function<void(const std::string&)>) override {}
        void Fetch(double, std::function<void(bool)>) override {}
        void Activate() override {}

    protected:
        const nlohmann::json* Find(const std::string&) const override { return nullptr; }

    private:
        bool developer_ = false;
    };
    Silent remote_;
    engine::Ref<engine::GameObject> owner_;
};
