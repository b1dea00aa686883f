#pragma once
// Runs the start-up: loads the game scene in the background, waits a minimum time, for the consent
// answer and for every start-up process marked important, picks the theme on the very first
// launch, and then lets the game scene take over.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/ads/ConsentManager.h"
#include "game/core/GameEnums.h"
#include "game/core/LoadSceneAsync.h"

class InitializationScreen : public engine::Component {
public:
    static constexpr const char* LOG_ID = "InitializationScreen: ";
    // Written by the analytics start-up after the first launch has been reported.
    static constexpr const char* PREFS_FIRST_TIME_OPEN = "open";
    // The theme a first launch starts with, from the remote configuration.
    static constexpr const char* PREFS_DEFAULT_THEME = "default_theme";

    // Start-up work registered by other components; only an important one holds the switch back.
    class LoadingProcess {
    public:
        bool important = false;
        bool finished() const { return finished_; }
        void SetFinished() { finished_ = true; }

    private:
        bool finished_ = false;
    };
    using ProcessPtr = std::shared_ptr<LoadingProcess>;

    static InitializationScreen* instance;

    // Minimum seconds from the start of the background load to the switch (below 0 counts as 0).
    float timeAlloted = 5;
    engine::Ref<ConsentManager> consentManager;
    engine::Ref<LoadSceneAsync> loadScene;
    std::vector<ProcessPtr> processes;
    bool firstOpen = false;

    // An empty list, and empty entries, are ignored.
    void SubscribeProcess(const std::vector<ProcessPtr>& process);
    // True when no registered process is both important and unfinished.
    bool WaitForImportantProcesses() const;

    // A theme name in any case ("neon") or the decimal value of one ("8"), spaces around allowed.
    static std::optional<Grainfall::Themes::Theme> ParseTheme(std::string_view text);
    // On the very first launch: the remotely configured theme, LightWood when there is none.
    // Sets the progress record's theme without saving it.
    static void ChooseFirstLaunchTheme();

    // Frame time at which the background load began; negative before.
    double loadStartedAt() const { return loadStartedAt_; }
    // True once the switch to the game scene was allowed.
    bool activationAllowed() const { return activationAllowed_; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Sequence();
    bool ConsentSettled() const;
    double loadStartedAt_ = -1;
    bool activationAllowed_ = false;
};
