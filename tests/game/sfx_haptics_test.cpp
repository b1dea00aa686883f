/*
 * Vibrations are caught by an observer on the engine's haptics layer, while the game's own Haptics
 * switch decides whether they get that far. The tests flip that switch, then vibrate directly or
 * through the button and toggle components, and compare the recorded pulses. Both layers hold
 * static state, so the fixture puts it back around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "game/audio/Haptics.h"
#include "support/EngineFixture.h"

using engine::HapticType;

namespace {

class SfxHapticsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Haptics::Reset();
        // The observer captures this fixture, so it must not be called after the fixture is gone.
        engine::Haptics::SetObserver([this](const engine::HapticPulse& p) { played.push_back(p.type); });
        ::Haptics::Active(true);
    }
    // The switch is turned on again because a test may end with it off, and the next one would
    // inherit that.
    void TearDown() override {
        ::Haptics::Active(true);
        engine::Haptics::Reset();
        EngineTest::TearDown();
    }
    std::vector<HapticType> played;
};

TEST_F(SfxHapticsTest, SwitchLogsAndGatesVibrations) {
    engine::LogCapture cap;
    ::Haptics::Active(false);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "---------------------------------- **************** Haptics on: False"));
    EXPECT_FALSE(::Haptics::Active());
    ::Haptics::Vibrate(HapticType::Success);
    engine::Haptics::Play(HapticType::Warning);
    EXPECT_TRUE(played.empty()) << "off silences the platform facade as well";

    ::Haptics::Active(true);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "---------------------------------- **************** Haptics on: True"));
    ::Haptics::Vibrate(HapticType::HeavyImpact);
    // The full list is compared, so a pulse held back while the switch was off and delivered now
    // would fail here.
    EXPECT_EQ(played, std::vector<HapticType>{HapticType::HeavyImpact});
}

TEST_F(SfxHapticsTest, VibrationComponentsTapOnEveryUse) {
    auto* buttonObject = engine::GameObject::Create("Button");
    auto* button = buttonObject->AddComponent<engine::Button>();
    buttonObject->AddComponent<VibrationButton>();
    auto* toggleObject = engine::GameObject::Create("Toggle");
    auto* toggle = toggleObject->AddComponent<engine::Toggle>();
    toggleObject->AddComponent<VibrationToggle>();

    engine::PointerEventData click;
    button->OnPointerClick(click);
    toggle->isOn(true);
    toggle->isOn(false);
    // One click plus a toggle on and a toggle off make three taps: switching off vibrates as well.
    EXPECT_EQ(played, std::vector<HapticType>(3, HapticType::LightImpact));

    ::Haptics::Active(false);
    // The toggle was left off, so setting it on is a real change; the count stays at 3 because of
    // the switch alone.
    button->OnPointerClick(click);
    toggle->isOn(true);
    EXPECT_EQ(played.size(), 3u);

    ::Haptics::Active(true);
    // The component goes immediately, without waiting for a frame, while the button itself stays
    // and can still be clicked.
    engine::DestroyImmediate(buttonObject->GetComponent<VibrationButton>());
    button->OnPointerClick(click);
    EXPECT_EQ(played.size(), 3u) << "a removed component no longer listens";
}

} // namespace
