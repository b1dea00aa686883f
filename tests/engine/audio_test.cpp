/*
 * Checks sound from the source component down to the samples, mostly without a sound device.
 * Source tests step the engine in fixed frames and look at the voices of a null backend, which
 * keeps exact time, so play heads can be compared to the frame. Other tests install a backend
 * themselves, to cover a start without one, the real device path and a device that takes over from
 * silence after the first frames. The synthesizer and the clips are tested directly on their
 * samples, including clips made late by a worker thread. Audio and AudioListener hold global
 * state, so the fixtures put it back after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/OpenALAudioBackend.h"
#include "engine/audio/Synth.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
// Frames of 1/8 s: exact in binary, so play heads land exactly on clip ends.
constexpr double kFrame = 0.125;

// At 1000 samples a second the lengths come out whole: 0.25 s is 250 samples, or two frames of
// play.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
    return AudioClip::Create(name, std::vector<float>(static_cast<size_t>(seconds * 1000), 0.1f), 1000);
}

// Runs a function in its Update, to start sounds from inside a frame.
class Caller : public Component {
public:
    std::function<void()> onUpdate;

protected:
    void Update() override {
        // The function is dropped after its call, so it acts in one frame only.
        if (onUpdate) onUpdate();
        onUpdate = nullptr;
    }
};

// Installs a null backend for each test. Tests start sounds through Source() and read what reaches
// the backend through VoiceOf().
class AudioTest : public EngineTest {
protected:
    AudioTest() : EngineTest(kFrame) {}
    void SetUp() override {
        EngineTest::SetUp();
        // The listener's volume and pause are global, so a value left by another test would change
        // the gains and play heads here.
        AudioListener::volume(1);
        AudioListener::pause(false);
        // Ownership goes to Audio. The raw pointer is only borrowed and is good as long as Audio
        // keeps this backend.
        auto backend = std::make_unique<NullAudioBackend>(voiceLimit);
        silent = backend.get();
        Audio::Init(std::move(backend));
    }
    void TearDown() override {
        // The engine's teardown goes first, while the backend is still installed, so sources
        // stopped on the way find it there.
        EngineTest::TearDown();
        Audio::Shutdown();
        AudioListener::volume(1);
        AudioListener::pause(false);
    }
    AudioSource* Source(const char* name = "speaker") {
        return GameObject::Create(name)->AddComponent<AudioSource>();
    }
    // The list is copied into a member so that the returned pointer outlives the call. The next
    // call replaces the list, so use one result before asking for another. The answer is null when
    // no voice plays that clip; of several, the first is returned.
    const VoiceInfo* VoiceOf(const std::string& clipName) {
        voices = silent->Voices();
        for (const VoiceInfo& v : voices)
            if (v.clipName == clipName) return &v;
        return nullptr;
    }

    // SetUp reads this after all constructors have run, so a derived fixture can set it in its
    // constructor.
    int voiceLimit = 32;
    NullAudioBackend* silent = nullptr;
    std::vector<VoiceInfo> voices;
};

// Two voices are few enough that a third sound has to compete for one.
class SmallPoolAudioTest : public AudioTest {
protected:
    SmallPoolAudioTest() { voiceLimit = 2; }
};
} // namespace

// A one-second clip takes eight frames at pitch 1, four at pitch 2 and sixteen at 0.5. One frame
// before the end at pitch 2 the head stands at 3 * 0.125 * 2 = 0.75 s. At the end the head returns
// to 0 and the voice is freed.
TEST_F(AudioTest, PlayHeadRunsForClipLengthOverPitch) {
    struct Case {
        float pitch;
        int framesToEnd;
    };
    for (const Case c : {Case{1, 8}, Case{2, 4}, Case{0.5f, 16}}) {
        SCOPED_TRACE(c.pitch);
        AudioSource* s = Source();
        s->clip = Clip("one-second", 1);
        s->pitch(c.pitch);
        s->Play();
        EXPECT_TRUE(s->isPlaying());
        Frames(c.framesToEnd - 1);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_FLOAT_EQ(s->time(), static_cast<float>((c.framesToEnd - 1) * kFrame * c.pitch));
        Frames(1);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->time(), 0);
        EXPECT_TRUE(silent->Voices().empty());
    }
}

// The sound starts in Update, before the frame's audio step. Were that step to count, the head
// would already stand at 0.125 s after the first frame.
TEST_F(AudioTest, SoundStartedDuringAFrameIsNotChargedForThatFrame) {
    AudioSource* s = Source();
    s->clip = Clip("c", 1);
    auto* caller = s->gameObject()->AddComponent<Caller>();
    caller->onUpdate = [s] { s->Play(); };
    Frames(1);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0);
    Frames(1);
    EXPECT_FLOAT_EQ(s->time(), kFrame);
}

TEST_F(AudioTest, OneShotsOverlapEachOtherAndTheClip) {
    AudioSource* s = Source();
    s->clip = Clip("music", 1);
    s->Play();
    s->PlayOneShot(Clip("tick", 0.25f));
    Frames(1);
    s->PlayOneShot(Clip("tick", 0.25f));
    // The music, the first tick with one frame left, and the second tick with two.
    EXPECT_EQ(silent->Voices().size(), 3u);

    // Restarting the clip leaves the one-shots sounding.
    s->Play();
    // The count stays at three because the restart replaces the clip's own voice instead of adding
    // one.
    EXPECT_EQ(silent->Voices().size(), 3u);
    EXPECT_EQ(s->time(), 0);

    Frames(2); // both ticks are done
    EXPECT_EQ(silent->Voices().size(), 1u);
    EXPECT_FLOAT_EQ(s->time(), 2 * kFrame);

    s->PlayOneShot(Clip("tick", 0.25f));
    // Unlike a restart, Stop silences the one-shots as well as the clip.
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(silent->Voices().empty());
}

// isPlaying covers any sound of the source, while time follows only its clip, so a lone one-shot
// gives true and 0.
TEST_F(AudioTest, OneShotAloneCountsAsPlaying) {
    AudioSource* s = Source();
    s->PlayOneShot(Clip("tick", 0.25f));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0) << "time belongs to the source's own clip";
    Frames(2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopKeepsPlayingUntilLoopIsTurnedOff) {
    AudioSource* s = Source();
    s->clip = Clip("loop", 1);
    s->loop(true);
    s->Play();
    Frames(20); // 2.5 s
    EXPECT_TRUE(s->isPlaying());
    // 2.5 s into a one-second loop is two full passes and half of a third.
    EXPECT_FLOAT_EQ(s->time(), 0.5f);
    // Half a second is left of this pass, so it sounds for three more frames and ends on the
    // fourth.
    s->loop(false); // finishes the pass it is in
    Frames(3);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

// The clip's gain is 0.5 * 0.8 = 0.4, and the one-shot's own scale of 0.5 halves that to 0.2. A
// later change of any volume must reach sounds already playing, with the one-shot keeping its
// scale.
TEST_F(AudioTest, GainIsVolumeTimesScaleTimesMasterAndFollowsChanges) {
    AudioSource* s = Source();
    s->clip = Clip("clip", 1);
    s->volume(0.5f);
    AudioListener::volume(0.8f);
    s->Play();
    s->PlayOneShot(Clip("shot", 1), 0.5f);
    EXPECT_FLOAT_EQ(VoiceOf("clip")->gain, 0.4f);
    EXPECT_FLOAT_EQ(VoiceOf("shot")->gain, 0.2f);

    AudioListener::volume(0.25f);
    EXPECT_FLOAT_EQ(VoiceOf("clip")->gain, 0.125f);
    EXPECT_FLOAT_EQ(VoiceOf("shot")->gain, 0.0625f);

    s->mute(true);
    EXPECT_EQ(VoiceOf("clip")->gain, 0);
    EXPECT_EQ(VoiceOf("shot")->gain, 0);
    EXPECT_TRUE(s->isPlaying()) << "a muted source still plays on, silently";
    s->mute(false);
    s->volume(4); // clamped to 1
    // With the source at full volume only the master's 0.25 is left, and the one-shot's scale
    // makes it 0.125.
    EXPECT_FLOAT_EQ(VoiceOf("clip")->gain, 0.25f);
    EXPECT_FLOAT_EQ(VoiceOf("shot")->gain, 0.125f);

    // The master volume is held at zero from below, so a gain cannot turn negative.
    AudioListener::volume(-1);
    EXPECT_EQ(AudioListener::volume(), 0);
}

TEST_F(AudioTest, PitchChangeAppliesToPlayingSounds) {
    AudioSource* s = Source();
    s->clip = Clip("clip", 1);
    s->Play();
    s->PlayOneShot(Clip("shot", 1));
    s->pitch(2);
    EXPECT_EQ(VoiceOf("clip")->pitch, 2);
    EXPECT_EQ(VoiceOf("shot")->pitch, 2);
    // Out-of-range values are clamped, not refused.
    s->pitch(100);
    EXPECT_EQ(s->pitch(), AudioSource::kMaxPitch);
}

// The two pauses differ in what isPlaying says: a source's own Pause makes it false, the
// listener's leaves it true. Both freeze the head, and play goes on from the same spot.
TEST_F(AudioTest, PausesHoldThePlayHead) {
    AudioSource* s = Source();
    s->clip = Clip("clip", 1);
    s->Play();
    Frames(2);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Frames(4);
    EXPECT_FLOAT_EQ(s->time(), 2 * kFrame);
    s->UnPause();
    Frames(1);
    EXPECT_FLOAT_EQ(s->time(), 3 * kFrame);

    // The listener pause holds everything, sounds started meanwhile included, but the sources
    // still count as playing: nothing of theirs was stopped or paused.
    AudioListener::pause(true);
    AudioSource* late = Source("late");
    // Starting a sound during the listener's pause still gives it a voice, but its head waits at 0
    // until the pause is lifted.
    late->PlayOneShot(Clip("late", 1));
    Frames(4);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 3 * kFrame);
    EXPECT_EQ(VoiceOf("late")->time, 0);
    AudioListener::pause(false);
    Frames(1);
    EXPECT_FLOAT_EQ(s->time(), 4 * kFrame);
    EXPECT_FLOAT_EQ(VoiceOf("late")->time, kFrame);
}

// Disabling stops the sounds for good instead of pausing them, so both have to be started again
// after the object is turned back on.
TEST_F(AudioTest, DisablingOrRemovingTheSourceStopsItsSounds) {
    AudioSource* s = Source();
    s->clip = Clip("clip", 1);
    s->Play();
    s->PlayOneShot(Clip("shot", 1));
    s->gameObject()->SetActive(false);
    EXPECT_TRUE(silent->Voices().empty());

    s->gameObject()->SetActive(true);
    s->Play();
    s->PlayOneShot(Clip("shot", 1));
    Destroy(s->gameObject());
    // The check waits for a whole frame, so it does not ask Destroy to silence the source at once.
    Frames(1);
    EXPECT_TRUE(silent->Voices().empty());
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeTheSourceIsEnabled) {
    AudioSource* s;
    {
        // The source wakes when the scope closes. Without it, it would be enabled before it had a
        // clip or playOnAwake set, and nothing would start.
        ConstructionScope scope;
        s = Source();
        s->clip = Clip("clip", 1);
        s->playOnAwake = true;
    }
    EXPECT_TRUE(s->isPlaying());
    s->enabled(false);
    EXPECT_FALSE(s->isPlaying());
    s->enabled(true);
    EXPECT_TRUE(s->isPlaying());
}

// A call that cannot work must leave a message and take no voice, and a clip with an impossible
// shape must come back as null, not half made.
TEST_F(AudioTest, WhatCannotPlayIsLoggedAndSkipped) {
    LogCapture cap;
    AudioSource* s = Source();
    s->Play();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Play: the audio source has no clip"));
    s->PlayOneShot(nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "PlayOneShot: no clip given"));
    s->clip = Clip("clip", 1);
    s->enabled(false);
    s->Play();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Play: the audio source is disabled"));
    EXPECT_TRUE(silent->Voices().empty());

    EXPECT_EQ(AudioClip::Create("surround", std::vector<float>(6), 44100, 6), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "AudioClip 'surround': 6 channels; only mono and stereo play"));
    // Three samples cannot be shared out evenly between two channels.
    EXPECT_EQ(AudioClip::Create("odd", std::vector<float>(3), 44100, 2), nullptr);
    // A rate of zero would leave the clip without a length.
    EXPECT_EQ(AudioClip::Create("rate", std::vector<float>(3), 0), nullptr);
}

TEST(AudioClipTest, ShapeAndIntegerSamples) {
    // Four values in two channels make two samples per channel, which last one second at a rate of
    // 2.
    auto stereo = AudioClip::Create("st", std::vector<int16_t>{-32768, 0, 16384, 32767}, 2, 2);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->samples(), 2);
    EXPECT_EQ(stereo->channels(), 2);
    EXPECT_FLOAT_EQ(stereo->length(), 1.0f);
    // Integers are divided by 32768, so the lowest one reads exactly -1 and 16384 reads 0.5.
    EXPECT_EQ(stereo->Samples()[0], -1.0f);
    EXPECT_EQ(stereo->Samples()[2], 0.5f);
    EXPECT_NE(stereo->id(), Clip("other", 1)->id());

    // Float samples are kept as the 16-bit PCM a device plays: clamped, rounded to the nearest step.
    auto mono = AudioClip::Create("f", std::vector<float>{1.0f, -1.0f, 0.5f, 2.0f, -3.0f, 0.0f, 1e-5f}, 100);
    ASSERT_NE(mono, nullptr);
    // Floats are scaled by 32767 on the way in: 0.5 gives 16383.5 and rounds to 16384, 2 and -3
    // are clamped first, and 1e-5 gives about 0.33 and rounds to 0.
    EXPECT_EQ(mono->pcm(), (std::vector<int16_t>{32767, -32767, 16384, 32767, -32767, 0, 0}));
    EXPECT_EQ(mono->samples(), 7);
    // Writing scales by 32767 and reading by 32768, so a value may come back up to about one step
    // off.
    EXPECT_NEAR(mono->Samples()[2], 0.5f, 1.0f / 32768);
}

// A lower number means a more important sound. With 10 and 200 playing, a newcomer of 100 takes
// the voice of 200; one of 250 then finds only 10 and 100 and does not play.
TEST_F(SmallPoolAudioTest, BusyVoicesAreTakenOverByPriority) {
    AudioSource* important = Source("important");
    important->priority(10);
    important->clip = Clip("important", 1);
    AudioSource* ambient = Source("ambient");
    ambient->priority(200);
    ambient->clip = Clip("ambient", 1);
    important->Play();
    ambient->Play();

    AudioSource* effect = Source("effect");
    effect->priority(100);
    effect->clip = Clip("effect", 1);
    effect->Play();
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_FALSE(ambient->isPlaying()) << "the least important voice gives way";
    EXPECT_TRUE(important->isPlaying());

    AudioSource* trivial = Source("trivial");
    trivial->priority(250);
    trivial->clip = Clip("trivial", 1);
    trivial->Play();
    EXPECT_FALSE(trivial->isPlaying()) << "a less important sound never takes a busy voice";
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_TRUE(important->isPlaying());
}

// Each candidate is a priority and a start order, where a smaller order is older. The answer is an
// index into the list, or -1 when nothing may be taken.
TEST(AudioStealTest, ChoosesLeastImportantThenOldest) {
    struct Case {
        std::vector<StealCandidate> busy;
        int priority;
        int expected;
    };
    const Case cases[] = {
        {{{10, 0}, {200, 1}, {100, 2}}, 100, 1},
        {{{128, 5}, {128, 2}, {128, 9}}, 128, 1}, // equals: the oldest
        {{{10, 0}, {20, 1}}, 30, -1},             // all more important than the newcomer
        {{}, 0, -1},
    };
    // In the first case the newcomer has 100: the 200 at index 1 goes, although the 10 at index 0
    // is older. The empty list must give -1 too.
    for (const Case& c : cases) EXPECT_EQ(ChooseVoiceToSteal(c.busy, c.priority), c.expected);
}

namespace {
// No backend installed up front: the test chooses one itself.
class AudioInitTest : public EngineTest {
protected:
    // SetUp is not overridden to install a backend, but TearDown still shuts down whatever the
    // test brought in, so it does not reach the next one.
    AudioInitTest() : EngineTest(kFrame) {}
    void TearDown() override {
        EngineTest::TearDown();
        Audio::Shutdown();
    }
};
} // namespace

TEST_F(AudioInitTest, SilentBackendSaysSoOnceAndStillKeepsTime) {
    LogCapture cap;
    // This form asks for silence outright, so no device is tried.
    Audio::Init(true);
    EXPECT_STREQ(Audio::backend().Name(), "null");
    auto* s = GameObject::Create("speaker")->AddComponent<AudioSource>();
    s->clip = Clip("clip", 0.5f);
    s->Play();
    s->PlayOneShot(s->clip);
    // Half a second is four frames: still playing after three, over after the fourth.
    Frames(3);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    // Two sounds were played, yet the message belongs to the backend's start and comes once.
    EXPECT_EQ(cap.Count(LogLevel::Info, "No sound device: the game runs silently"), 1);
}

TEST_F(AudioInitTest, PlayingBeforeInitFallsBackToSilence) {
    // Makes sure no backend is installed, so that the calls below meet that state.
    Audio::Shutdown();
    auto* s = GameObject::Create("speaker")->AddComponent<AudioSource>();
    // Asking must work without a backend; it is Play that brings in the silent one.
    EXPECT_FALSE(s->isPlaying());
    s->clip = Clip("clip", 0.25f);
    s->Play();
    ASSERT_TRUE(Audio::initialized());
    Frames(1);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

// The real device backend. Unless the runner chose an OpenAL driver, OpenAL Soft's silent "null"
// driver is used: it mixes in real time without a sound card, so the whole path runs on CI. The
// driver list is read once per process, so this only applies if nothing opened OpenAL before.
TEST_F(AudioTest, OpenALBackendSmoke) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Two voices only, so that the third sound below has to take one over.
    auto device = OpenALAudioBackend::Open(2);
    if (!device) GTEST_SKIP() << "no OpenAL device can be opened here";
    OpenALAudioBackend* al = device.get();
    // This replaces the null backend from SetUp, so the pointer to that one must not be used from
    // here on.
    Audio::Init(std::move(device));
    ASSERT_EQ(al->sourceCount(), 2);

    auto blip = Synth::ToClip("blip", Synth::Finish(Synth::Tone(Synth::Wave::Sine, 0.05f, 880)));
    AudioSource* a = Source("a");
    a->clip = blip;
    a->volume(0.5f);
    AudioListener::volume(0.5f);
    a->Play();
    a->PlayOneShot(blip);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_EQ(al->cachedBufferCount(), 1) << "one buffer per clip, however often it plays";
    EXPECT_EQ(al->freeSourceCount(), 0);
    const auto voices = al->Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FLOAT_EQ(voices[0].gain, 0.25f);

    AudioSource* b = Source("b");
    // Zero is the most important priority, so this source may take a voice from the other, which
    // has the default.
    b->priority(0);
    b->clip = Clip("long", 1);
    b->Play();
    EXPECT_TRUE(b->isPlaying()) << "a more important sound takes a voice when all are busy";
    EXPECT_EQ(al->Voices().size(), 2u);
    // The new clip adds a second buffer, while the first stays because its clip is still alive.
    EXPECT_EQ(al->cachedBufferCount(), 2);
    b->Stop();
    EXPECT_EQ(al->freeSourceCount(), 1);

    // The remaining voice ends on the device's own clock; the update notices and frees it.
    for (int i = 0; i < 100 && a->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(a->isPlaying());
    // The sound's end shows in isPlaying at once, but its device source is handed back only by the
    // frame's update.
    Frames(1);
    EXPECT_EQ(al->freeSourceCount(), 2);

    // The source and the local variable both hold the clip, so both must let go before its buffer
    // is freed. The buffer left belongs to the other source's clip.
    a->clip.reset();
    blip.reset();
    EXPECT_EQ(al->cachedBufferCount(), 1) << "a clip that goes takes its buffer along";
}

// Raw tones only have to be finite and stay within full scale. Finished sounds must also be
// normalized close to the 0.89 that Normalize aims for, and start and end at exactly zero, so they
// begin and stop without a click. The shortest case is only about 22 samples long, where a fade
// has little room.
TEST(SynthTest, GeneratedSoundsAreCleanAndTheRightLength) {
    struct Case {
        const char* name;
        Synth::Samples samples;
        float seconds;
        bool finished; // faded and normalized
    };
    using namespace Synth;
    const Case cases[] = {
        {"sine", Tone(Wave::Sine, 0.5f, 440), 0.5f, false},
        {"saw glide", Tone(Wave::Saw, 0.3f, 200, 800, 0.5f), 0.3f, false},
        {"noise", Noise(0.2f, 3), 0.2f, false},
        {"bell", Finish(FmBell(1.0f, 660)), 1.0f, true},
        {"chime", Finish(FmBell(0.8f, 1320, 1.4f, 1.5f)), 0.8f, true},
        {"knock", Knock(0.15f, 300), 0.15f, true},
        {"clink", Clink(0.3f, 2200), 0.3f, true},
        {"click", Click(), 0.008f, true},
        {"tiny click", Click(0.0005f), 0.0005f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.samples.size(), static_cast<size_t>(SampleCount(c.seconds)));
        for (float s : c.samples) ASSERT_TRUE(std::isfinite(s));
        EXPECT_LE(Peak(c.samples), 1.0f);
        if (c.finished) {
            EXPECT_LT(Peak(c.samples), 0.9f);
            EXPECT_GT(Peak(c.samples), 0.8f);
            EXPECT_EQ(c.samples.front(), 0);
            EXPECT_EQ(c.samples.back(), 0);
        }
    }
    // The seed alone decides the noise, so a sound can be made again exactly.
    EXPECT_EQ(Noise(0.01f, 5), Noise(0.01f, 5));
    EXPECT_NE(Noise(0.01f, 5), Noise(0.01f, 6));
}

namespace {
// Counts sign changes between neighbours within [from, to). Zero counts as positive, so a wave
// that touches zero from above and turns back adds nothing.
int ZeroCrossings(const Synth::Samples& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
    return n;
}
} // namespace

TEST(SynthTest, OscillatorsHaveTheirFrequency) {
    using namespace Synth;
    for (Wave w : {Wave::Sine, Wave::Triangle, Wave::Square, Wave::Saw}) {
        SCOPED_TRACE(static_cast<int>(w));
        const Samples s = Tone(w, 1.0f, 441);
        // A wave crosses zero twice a period, so 441 Hz gives 882 crossings in one second; the
        // tolerance allows for the two ends.
        EXPECT_NEAR(ZeroCrossings(s, 0, s.size()), 882, 2);
    }
    // An exponential glide from 200 to 800 Hz: about 214 Hz at 0.05 s, about 746 Hz at 0.95 s.
    const Samples glide = Tone(Wave::Sine, 1.0f, 200, 800);
    // The first and last tenths tell an exponential glide from a linear one. A linear glide would
    // average 230 Hz in the first tenth and cross about 46 times, outside the 42.8 plus or minus 2
    // allowed.
    const size_t tenth = glide.size() / 10;
    EXPECT_NEAR(ZeroCrossings(glide, 0, tenth), 2 * 21.4, 2);
    EXPECT_NEAR(ZeroCrossings(glide, glide.size() - tenth, glide.size()), 2 * 74.6, 3);
}

TEST(SynthTest, EnvelopesShapeAndEndAtZero) {
    using namespace Synth;
    const int n = SampleCount(1.0f);
    // Shaping a signal of ones leaves the envelope itself in the samples.
    Samples adsr(static_cast<size_t>(n), 1.0f);
    // Attack 0.1 s, decay 0.1 s to a level of 0.5, release over the last 0.2 s. So the envelope
    // peaks at 0.1 s, holds 0.5 in the middle, and at 0.9 s is halfway through the release at
    // 0.25.
    ApplyAdsr(adsr, {0.1f, 0.1f, 0.5f, 0.2f});
    EXPECT_EQ(adsr.front(), 0);
    EXPECT_NEAR(adsr[static_cast<size_t>(SampleCount(0.1f))], 1.0f, 1e-3);
    EXPECT_NEAR(adsr[static_cast<size_t>(SampleCount(0.5f))], 0.5f, 1e-6);
    EXPECT_NEAR(adsr[static_cast<size_t>(SampleCount(0.9f))], 0.25f, 1e-3);
    EXPECT_EQ(adsr.back(), 0);

    // Phases longer than the sound are squeezed in, still ending at zero.
    Samples shortAdsr(100, 1.0f);
    ApplyAdsr(shortAdsr, {1, 1, 0.5f, 1});
    EXPECT_EQ(shortAdsr.back(), 0);
    EXPECT_LE(Peak(shortAdsr), 1.0f);

    Samples decay(static_cast<size_t>(n), 1.0f);
    // The second argument is the time to fall to 1/e, about 0.37. A pure exponential would not
    // reach zero, so the check on the last sample asks for a proper ending as well.
    ApplyDecay(decay, 0.1f);
    EXPECT_EQ(decay.front(), 1);
    EXPECT_EQ(decay.back(), 0);
    EXPECT_NEAR(decay[static_cast<size_t>(SampleCount(0.1f))], std::exp(-1.0f), 1e-3);
    for (size_t i = 1; i < decay.size(); ++i) ASSERT_LE(decay[i], decay[i - 1]);

    Samples faded(1000, 1.0f);
    // At 44100 samples a second the fades cover about 44 samples at the start and 88 at the end,
    // leaving the middle untouched.
    Fade(faded, 0.001f, 0.002f);
    EXPECT_EQ(faded.front(), 0);
    EXPECT_EQ(faded.back(), 0);
    EXPECT_EQ(faded[500], 1);
}

namespace {
// Loudness of the second half only, since a filter needs time to settle from silence. The divisor
// is the number of samples summed, for odd sizes too; the input must not be empty.
float Rms(const Synth::Samples& s) {
    double sum = 0;
    for (size_t i = s.size() / 2; i < s.size(); ++i) sum += double(s[i]) * s[i]; // past the settling
    return static_cast<float>(std::sqrt(sum / (s.size() - s.size() / 2)));
}
} // namespace

TEST(SynthTest, FiltersPassTheirBandAndCutTheRest) {
    using namespace Synth;
    // A full-scale sine has an RMS of about 0.707, so dividing by it turns each result into the
    // filter's gain at that frequency.
    const float sineRms = std::sqrt(0.5f);
    const Samples low = Tone(Wave::Sine, 0.2f, 100);
    const Samples mid = Tone(Wave::Sine, 0.2f, 1000);
    const Samples high = Tone(Wave::Sine, 0.2f, 10000);
    // The samples are taken by value because the filters work in place, and each tone is used
    // again for the next filter.
    auto Through = [](Samples s, auto filter) {
        filter(s);
        return s;
    };
    auto lp = [](Samples& s) { LowPass(s, 300); };
    auto hp = [](Samples& s) { HighPass(s, 3000); };
    auto bp = [](Samples& s) { BandPass(s, 500, 2000); };
    EXPECT_GT(Rms(Through(low, lp)) / sineRms, 0.9f);
    EXPECT_LT(Rms(Through(high, lp)) / sineRms, 0.05f);
    EXPECT_GT(Rms(Through(high, hp)) / sineRms, 0.9f);
    EXPECT_LT(Rms(Through(low, hp)) / sineRms, 0.05f);
    // The band's edges also weaken its middle a little, so less is asked here than of the single
    // filters.
    EXPECT_GT(Rms(Through(mid, bp)) / sineRms, 0.6f);
    EXPECT_LT(Rms(Through(low, bp)) / sineRms, 0.25f);
    EXPECT_LT(Rms(Through(high, bp)) / sineRms, 0.25f);

    // The resonator rings at its pitch and is unity at its peak.
    Samples onPitch = Through(mid, [](Samples& s) { Resonate(s, 1000, 0.01f); });
    Samples offPitch = Through(low, [](Samples& s) { Resonate(s, 1000, 0.01f); });
    EXPECT_NEAR(Rms(onPitch) / sineRms, 1.0f, 0.05f);
    // A tone far from the resonator's pitch must nearly vanish, or the check at the peak would
    // also pass for a filter that does nothing.
    EXPECT_LT(Rms(offPitch) / sineRms, 0.1f);
}

TEST(SynthTest, MixingAndNormalizing) {
    using namespace Synth;
    Samples mix(10, 0.5f);
    const Samples add(static_cast<size_t>(SampleCount(0.001f)), 1.0f); // 44 samples
    // 0.0001 s is 4.41 samples, cut to 4. The mix grows from 10 to 48 samples: the first four stay
    // at 0.5, the overlap becomes 0.5 + 0.5 * 1 = 1, and the new tail holds only the added 0.5.
    MixInto(mix, add, 0.5f, 0.0001f);                                  // from sample 4
    ASSERT_EQ(mix.size(), 4 + add.size());
    EXPECT_EQ(mix[3], 0.5f);
    EXPECT_EQ(mix[4], 1.0f);
    EXPECT_EQ(mix.back(), 0.5f);

    Normalize(mix);
    EXPECT_FLOAT_EQ(Peak(mix), 0.89f);
    Samples silence(100, 0.0f);
    // Silence has no peak to scale by, so it must stay silence and not become the result of a
    // division by zero.
    Normalize(silence);
    EXPECT_EQ(Peak(silence), 0);
}

// Deferred clips: the recipe runs once, whichever thread asks first, and a clip played before the
// background worker reached it plays in full at once.
TEST(DeferredAudioClip, RecipeRunsOnceOnFirstUseOrOnTheWorkerAndGivesTheSameSamples) {
    // The count is atomic because the recipe may run on the worker's thread as well as on this
    // one.
    std::atomic<int> runs{0};
    auto recipe = [&runs] {
        ++runs;
        return std::vector<float>(500, 0.25f);
    };
    auto played = AudioClip::CreateDeferred("played-first", recipe, 1000);
    auto waiting = AudioClip::CreateDeferred("made-by-worker", recipe, 1000);
    ASSERT_TRUE(played && waiting);
    EXPECT_FALSE(played->ready());
    EXPECT_EQ(runs, 0) << "nothing is made before it is needed";

    // Both clips go to the worker, so it may be making the first one just as the next line asks
    // for it. Whoever comes first, the recipe must run once.
    AudioClip::PrepareInBackground({played, waiting});
    EXPECT_FLOAT_EQ(played->length(), 0.5f); // the first use makes it on the spot
    // Without this wait the worker could still be busy with the second clip when it is checked.
    AudioClip::WaitForBackgroundWork();
    EXPECT_TRUE(waiting->ready());
    EXPECT_EQ(waiting->samples(), 500);
    EXPECT_EQ(played->pcm(), waiting->pcm());
    EXPECT_EQ(runs, 2) << "each recipe ran exactly once";
    EXPECT_EQ(AudioClip::CreateDeferred("no-recipe", nullptr, 1000), nullptr);
}

// Samples a device holds (or nobody will hear) go; the clip keeps its length and makes them again
// from the recipe if they are wanted once more. Samples given directly have no recipe and stay.
TEST(DeferredAudioClip, SamplesLetGoKeepTheLengthAndAreMadeAgainTheSame) {
    std::atomic<int> runs{0};
    auto recipe = [&runs] {
        ++runs;
        std::vector<float> s(300);
        for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(float(i) * 0.1f);
        return s;
    };
    auto clip = AudioClip::CreateDeferred("deferred", recipe, 1000);
    // A copy is needed: the clip's own samples are about to go.
    const std::vector<int16_t> first = clip->pcm();
    clip->LetSamplesGo();
    EXPECT_FALSE(clip->ready());
    EXPECT_EQ(clip->samples(), 300);
    EXPECT_FLOAT_EQ(clip->length(), 0.3f);
    EXPECT_EQ(runs, 1) << "the length needs no samples";
    // Asking for the samples runs the recipe a second time, which has to give the same values as
    // the first.
    EXPECT_EQ(clip->pcm(), first);
    EXPECT_EQ(runs, 2);

    auto given = AudioClip::Create("given", std::vector<float>(50, 0.5f), 1000);
    given->LetSamplesGo();
    EXPECT_TRUE(given->ready());
    EXPECT_EQ(given->pcm().size(), 50u);

    // Without a sound device the clips handed to the worker let theirs go once it has made them all.
    auto a = AudioClip::CreateDeferred("unheard-a", recipe, 1000);
    auto b = AudioClip::CreateDeferred("unheard-b", recipe, 1000);
    AudioClip::PrepareInBackground({a, b});
    // Set while the worker may still be running, so the choice must hold whether it comes before
    // or after the clips are made.
    AudioClip::KeepSamples(false);
    AudioClip::WaitForBackgroundWork();
    // Finishing the work does not drop anything by itself; the samples go in the call that
    // follows.
    EXPECT_TRUE(a->ready() && b->ready());
    AudioClip::LetUnheardSamplesGo();
    EXPECT_FALSE(a->ready() || b->ready());
    EXPECT_EQ(b->samples(), 300);
    // A clip played (and taken by a device) before the worker reached it is not made again there.
    auto early = AudioClip::CreateDeferred("played-early", recipe, 1000);
    // Only the call matters: it makes the samples here, before the worker sees the clip.
    early->pcm();
    early->LetSamplesGo();
    // Compared with the count afterwards to show that the worker left the recipe alone, though the
    // clip has no samples at that moment.
    const int before = runs;
    AudioClip::PrepareInBackground({early});
    AudioClip::WaitForBackgroundWork();
    EXPECT_EQ(runs, before);
    EXPECT_FALSE(early->ready());
    // With a device they stay.
    auto c = AudioClip::CreateDeferred("heard", recipe, 1000);
    AudioClip::PrepareInBackground({c});
    AudioClip::KeepSamples(false);
    // The later call wins, as when a device turns up after silence had been assumed.
    AudioClip::KeepSamples(true);
    AudioClip::WaitForBackgroundWork();
    AudioClip::LetUnheardSamplesGo();
    EXPECT_TRUE(c->ready());
}

TEST_F(AudioInitTest, ADeviceOpenedInTheBackgroundTakesOverOnceReadyAndAnEarlyShutdownWaitsForIt) {
    LogCapture cap;
    Audio::InitAfterFirstFrameInBackground();
    auto* s = GameObject::Create("speaker")->AddComponent<AudioSource>();
    s->clip = Clip("clip", 1.0f);
    s->Play();
    Frames(2);
    EXPECT_STREQ(Audio::backend().Name(), "null") << "the first two frames wait for no device";
    EXPECT_TRUE(s->isPlaying());
    // The device (or the finding that there is none) comes at the end of a later frame.
    auto settled = [&] {
        return std::string(Audio::backend().Name()) == "openal" ||
               cap.Contains(LogLevel::Info, "No sound device: the game runs silently");
    };
    // Up to 500 tries with a pause of 10 ms give the device about five seconds. A frame has to run
    // in each round because the switch happens at a frame's end.
    for (int i = 0; i < 500 && !settled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Frames(1);
    }
    ASSERT_TRUE(settled());
    // The one-second clip may have run out during the wait, so it is started anew on whichever
    // backend is now in place.
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    // The message must match the outcome: once if the game stayed silent, not at all if a device
    // took over.
    EXPECT_EQ(cap.Count(LogLevel::Info, "No sound device: the game runs silently"),
              std::string(Audio::backend().Name()) == "null" ? 1 : 0);

    // Shut down while the device is still being opened: waited for, never installed afterwards.
    Audio::InitAfterFirstFrameInBackground();
    // After two frames the opening may be under way, which is the moment the shutdown is meant to
    // meet.
    Frames(2);
    Audio::Shutdown();
    EXPECT_EQ(Audio::backendIfAny(), nullptr);
    // More frames give a late device its chance to be installed, which must not happen.
    Frames(2);
    EXPECT_EQ(Audio::backendIfAny(), nullptr);
}

// Here the device is opened during the second frame itself, not on another thread, so the result
// is certain after exactly two frames and needs no polling.
TEST_F(AudioInitTest, ADeviceOpenedAfterTheFirstFrameLeavesTheFirstTwoFramesSilentThenTakesOver) {
    LogCapture cap;
    Audio::InitAfterFirstFrame();
    auto* s = GameObject::Create("speaker")->AddComponent<AudioSource>();
    s->clip = Clip("clip", 0.25f);
    s->Play();
    // Either outcome counts as an attempt: the device backend is in place, or the log says that
    // none could be opened.
    auto opened = [&] {
        return std::string(Audio::backend().Name()) == "openal" ||
               cap.Contains(LogLevel::Info, "OpenAL: no output device could be opened");
    };
    Frames(1);
    EXPECT_FALSE(opened()) << "the first frame waits for no device";
    EXPECT_STREQ(Audio::backend().Name(), "null");
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_TRUE(opened()) << "opened at the end of the second frame";
    // This machine may have no sound device: either way sound goes on, through one or the other.
    Frames(3);
    // The clip lasts two frames and is over by now, so playing it again tests the backend that was
    // settled on.
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_EQ(cap.Count(LogLevel::Info, "No sound device: the game runs silently"),
              std::string(Audio::backend().Name()) == "null" ? 1 : 0);
}
