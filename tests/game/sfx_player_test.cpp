/*
 * Named sounds are played through the scene's SFX player, and the outcome is read from two places:
 * the voices in the silent backend and the AudioSource components on the player's object. A sound
 * at normal pitch can share one lasting source, while one with its own pitch, or a caller that
 * declines sharing, gets a separate source that is removed after the clip. Static calls go through
 * SFX::instance, so a test that adds or destroys a player changes where later calls land.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/audio/SFX.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Frames of 1/8 s are exact in binary, so clip ends and removal times fall between known frames.
constexpr double kFrame = 0.125;

// The sample count is the length in seconds times the rate of 1000, so 0.2 s gives 200 samples.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
    return AudioClip::Create(name, std::vector<float>(static_cast<size_t>(seconds * 1000), 0.1f), 1000);
}

class SfxPlayerTest : public EngineTest {
protected:
    SfxPlayerTest() : EngineTest(kFrame) {}

    void SetUp() override {
        EngineTest::SetUp();
        Audio::Init(std::make_unique<NullAudioBackend>());
        // Listener volume is global and scales the output; at 1, a voice's gain equals the volume
        // of its item.
        AudioListener::volume(1);
        auto list = std::make_shared<SFXList>();
        // The list covers the awkward cases too: "silent" has no clip, and "plain" appears twice,
        // so a lookup that took the last match would play shadowed-clip.
        list->sfxList = {
            {"plain", Clip("plain-clip", 0.2f), {0.5f, 1, false, false}},
            {"low", Clip("low-clip", 0.2f), {0.7f, 0.8f, false, false}},
            {"tick", Clip("tick-clip", 0.2f), {0.4f, 1, true, false}},
            {"silent", nullptr, {}},
            {"plain", Clip("shadowed-clip", 0.2f), {}},
        };
        player = GameObject::Create("Sounds")->AddComponent<SFX>();
        player->sfxList = list;
    }
    void TearDown() override {
        EngineTest::TearDown();
        Audio::Shutdown();
    }

    std::vector<VoiceInfo> VoicesOf(const std::string& clip) {
        std::vector<VoiceInfo> out;
        for (const VoiceInfo& v : Audio::backend().Voices())
            if (v.clipName == clip) out.push_back(v);
        return out;
    }
    // Counts the shared source together with any separate ones. It reads the player's object, so
    // it must not be called after a test has destroyed that object.
    size_t SourceCount() { return player->gameObject()->GetComponents<AudioSource>().size(); }

    SFX* player = nullptr;
};

TEST_F(SfxPlayerTest, OnePlayerPerSceneAndWarningsWithoutOne) {
    LogCapture cap;
    SFX* second = GameObject::Create("More Sounds")->AddComponent<SFX>();
    second->sfxList = player->sfxList;
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Multiple SFX instances in the scene"));
    EXPECT_EQ(SFX::instance.Get(), player);
    // The list is valid and the call goes straight to the second player, so its silence comes from
    // not being the registered instance.
    second->PlaySFX("plain");
    EXPECT_TRUE(VoicesOf("plain-clip").empty()) << "the extra player stays silent";

    DestroyImmediate(player->gameObject());
    // The second player is still in the scene but is not promoted when the first goes; a player
    // created afterwards does take the place.
    SFX::Play("plain");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "No SFX instance in the scene"));
    EXPECT_TRUE(VoicesOf("plain-clip").empty());

    SFX* next = GameObject::Create("Next Scene Sounds")->AddComponent<SFX>();
    EXPECT_EQ(SFX::instance.Get(), next) << "a removed player no longer holds the place";
}

TEST_F(SfxPlayerTest, UnknownNamesAndEmptyClipsWarnAndPlayNothing) {
    LogCapture cap;
    SFX::Play("nope");
    SFX::Play("silent");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Clip nope not found"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Clip silent not found"));
    // A missing list is handled like a missing name or an empty clip: the same warning and no
    // sound.
    player->sfxList = nullptr;
    SFX::Play("plain");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Clip plain not found"));
    EXPECT_TRUE(Audio::backend().Voices().empty());
    // The lookup fails before a source is needed, so not even the shared one has been created.
    EXPECT_EQ(SourceCount(), 0u);
}

TEST_F(SfxPlayerTest, PlainSoundsOverlapOnTheSharedSourceIgnoringThePitchArgument) {
    SFX::Play("plain");
    SFX::Play("plain", true, 2.0f);
    ASSERT_EQ(SourceCount(), 1u);
    const AudioSource* shared = player->defaultSource.Get();
    ASSERT_NE(shared, nullptr);
    // The item's volume of 0.5 is applied to each sound and not to the shared source, which stays
    // at 1. This lets items of different volume overlap on it.
    EXPECT_FLOAT_EQ(shared->volume(), 1);
    EXPECT_FLOAT_EQ(shared->pitch(), 1);
    EXPECT_FALSE(shared->loop());

    const auto voices = VoicesOf("plain-clip");
    ASSERT_EQ(voices.size(), 2u) << "the first item of a name wins, and both sounds play";
    for (const VoiceInfo& v : voices) {
        EXPECT_FLOAT_EQ(v.pitch, 1);
        EXPECT_FLOAT_EQ(v.gain, 0.5f);
    }
    // Eight frames are 1 s, well past the 0.2 s clip, so a source due for removal would be gone.
    Frames(8);
    EXPECT_EQ(SourceCount(), 1u) << "the shared source is kept";
}

TEST_F(SfxPlayerTest, OwnSourceTakesTheItemSettingsAndGoesAfterTheClip) {
    struct Case {
        const char* name;
        bool useDefaultSource;
        // A pitch argument of -1 stands for none given, and the item's own pitch is used.
        float pitchArgument;
        float expectedPitch;
        float expectedGain;
    };
    const Case cases[] = {
        {"low", true, -1, 0.8f, 0.7f},   // its own pitch keeps it off the shared source
        {"low", true, 1.5f, 1.5f, 0.7f}, // the argument overrides the item's pitch
        {"plain", false, -1, 1.0f, 0.5f},
        {"plain", false, 1.3f, 1.3f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " pitch " + std::to_string(c.pitchArgument));
        const std::string clip = std::string(c.name) + "-clip";
        SFX::Play(c.name, c.useDefaultSource, c.pitchArgument);
        // Every case ends with the separate source removed and the shared one kept, so the count
        // is 2 after each Play.
        ASSERT_EQ(SourceCount(), 2u) << "the shared source is made on first use, plus the sound's own";
        const auto voices = VoicesOf(clip);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_FLOAT_EQ(voices[0].pitch, c.expectedPitch);
        EXPECT_FLOAT_EQ(voices[0].gain, c.expectedGain);
        EXPECT_EQ(voices[0].priority, 0);
        EXPECT_FALSE(voices[0].loop);

        Frames(2); // 0.25 s: the 0.2 s clip has ended, its source lingers
        EXPECT_TRUE(VoicesOf(clip).empty());
        EXPECT_EQ(SourceCount(), 2u);
        Frames(1); // 0.375 s: past the clip's length plus 0.1 s
        EXPECT_EQ(SourceCount(), 1u);
    }
}

TEST_F(SfxPlayerTest, LoopingSoundKeepsItsSourceUntilStopped) {
    SFX::Play("tick", false);
    // Sixteen frames are 2 s, ten times the clip's length, yet the looping voice and its source
    // are still there.
    Frames(16);
    ASSERT_EQ(SourceCount(), 2u);
    const auto voices = VoicesOf("tick-clip");
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].loop);
}

TEST_F(SfxPlayerTest, PlayAndAddAudioSourceHandsTheSourceToTheCaller) {
    // The returned reference does not keep the source alive: it turns false once the source is
    // destroyed, so a caller has to test it before use.
    Ref<AudioSource> tick = player->PlayAndAddAudioSource("tick");
    ASSERT_TRUE(tick);
    EXPECT_NE(tick.Get(), player->defaultSource.Get());
    EXPECT_EQ(tick->priority(), 0);
    Frames(10);
    EXPECT_TRUE(tick->isPlaying());
    // A looping source is the caller's to stop, and its voice disappears at once, without a frame.
    tick->Stop();
    EXPECT_TRUE(VoicesOf("tick-clip").empty());

    Ref<AudioSource> low = player->PlayAndAddAudioSource("low");
    ASSERT_TRUE(low);
    EXPECT_FLOAT_EQ(low->pitch(), 0.8f);
    // Three frames are 0.375 s, past the clip's 0.2 s plus the 0.1 s its source lingers.
    Frames(3);
    EXPECT_FALSE(low) << "a non-looping source goes after its clip";

    LogCapture cap;
    // A failed lookup gives back an empty reference along with the warning.
    EXPECT_FALSE(player->PlayAndAddAudioSource("nope"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Clip nope not found"));
}

TEST_F(SfxPlayerTest, HelpersPlayThroughTheSharedSource) {
    auto* helpers = GameObject::Create("Button");
    helpers->AddComponent<SFXPlayerHelper>()->Play("plain");
    auto* toggle = helpers->AddComponent<SFXPlayerHelperToggle>();
    toggle->on = "plain";
    toggle->off = "low";
    toggle->Play(true);
    // One voice comes from the plain helper and one from the toggle's on sound; no frame has run,
    // so both are still there.
    EXPECT_EQ(VoicesOf("plain-clip").size(), 2u);
    // The count is taken before "low" plays, since that item's pitch of 0.8 gives it a source of
    // its own.
    EXPECT_EQ(SourceCount(), 1u);
    toggle->Play(false);
    EXPECT_EQ(VoicesOf("low-clip").size(), 1u);
}

TEST_F(SfxPlayerTest, PrintNamesListsEveryItemWithItsClip) {
    LogCapture cap;
    player->sfxList->PrintNames();
    // The whole list is one log message in list order, shadowed duplicates included, so the search
    // text spans several lines.
    EXPECT_TRUE(cap.Contains(LogLevel::Info,
                             "Songs list log\nplain (plain-clip.wav)\nlow (low-clip.wav)\ntick (tick-clip.wav)"
                             "\nsilent (no audio file assigned)\nplain (shadowed-clip.wav)"));
    // Get returns an item without a clip for an unknown name, which looks the same as a listed
    // item with no audio, so callers test the clip.
    EXPECT_EQ(player->sfxList->Get("nope").clip, nullptr);
    EXPECT_EQ(player->sfxList->Get("plain").clip->name(), "plain-clip");
}

} // namespace
