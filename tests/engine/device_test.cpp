/*
 * Exercises locale detection, URL opening, the stored device id, machine description and haptics
 * through static engine calls. Those calls read process-wide state, so the fixture clears the
 * locale variables and the device backend before a test, and restores or resets them afterwards.
 * Tests then install their own backends, stores or observers and check what reaches them, what is
 * returned and what is logged.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/platform/Haptics.h"
#include "engine/storage/MemorySettingsBackend.h"
#include "engine/storage/Settings.h"
#include "support/OpenedUrls.h"

using namespace engine;

namespace {
// Puts the locale variables and the device backend back as they were.
class DeviceTest : public ::testing::Test {
protected:
    // saved is filled in this order, so saved[i] belongs to kVars[i]. A name added here is cleared
    // and restored without further changes.
    static constexpr const char* kVars[] = {"GRAINFALL_LOCALE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* v : kVars) {
            const char* value = std::getenv(v);
            // Copied into a string before unsetenv, because the pointer from getenv may not
            // outlive a change to the environment. nullopt keeps an unset variable apart from one
            // set to empty text.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(v);
        }
        Device::SetBackend({});
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                setenv(kVars[i], saved[i]->c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
        Device::SetBackend({});
        Haptics::Reset();
    }
    std::vector<std::optional<std::string>> saved;
};
} // namespace

TEST(LocaleTest, ParsesTheCommonSpellings) {
    struct Case {
        const char* text;
        Locale expected;
    };
    // Language comes out lower case and region upper case, so "DE_at" gives de and AT. Encoding,
    // modifier and script are dropped: "zh-Hant-TW" keeps TW, not Hant. Text without a usable
    // language, such as "C" or "12_AB", falls back to en with no region.
    const Case cases[] = {
        {"pt_BR.UTF-8", {"pt", "BR"}},
        {"es-MX", {"es", "MX"}},
        {"de", {"de", ""}},
        {"DE_at", {"de", "AT"}},
        {"zh-Hant-TW", {"zh", "TW"}},
        {"sr_RS@latin", {"sr", "RS"}},
        {"es-419", {"es", "419"}},
        {"fil_PH", {"fil", "PH"}},
        {"fr.UTF-8", {"fr", ""}},
        {"", {"en", ""}},
        {"C", {"en", ""}},
        {"POSIX", {"en", ""}},
        {"C.UTF-8", {"en", ""}},
        {"12_AB", {"en", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Device::ParseLocale(c.text), c.expected) << c.text;
}

TEST_F(DeviceTest, LocaleSourcesInOrderOfPrecedence) {
    EXPECT_EQ(Device::locale(), (Locale{"en", ""})) << "nothing known: English";

    // Weaker sources stay set while stronger ones are added, so each expectation proves precedence
    // and not just that a source is read.
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(Device::locale(), (Locale{"it", "IT"}));
    setenv("LC_ALL", "fr_CA.UTF-8", 1);
    EXPECT_EQ(Device::locale(), (Locale{"fr", "CA"})) << "LC_ALL beats LANG";

    DeviceBackend backend;
    // The empty first entry must be skipped, not parsed into the English fallback; ja_JP then wins
    // over the later en_US.
    backend.preferredLocales = [] { return std::vector<std::string>{"", "ja_JP", "en_US"}; };
    Device::SetBackend(backend);
    EXPECT_EQ(Device::locale(), (Locale{"ja", "JP"})) << "the system's preference beats the environment";

    setenv("GRAINFALL_LOCALE", "es-MX", 1);
    EXPECT_EQ(Device::locale(), (Locale{"es", "MX"})) << "the override beats everything";
}

TEST_F(DeviceTest, OpenURLHeadlessLogsTheAddress) {
    LogCapture cap;
    EXPECT_TRUE(Device::OpenURL("https://example.org/privacy"));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "OpenURL: https://example.org/privacy"));
    EXPECT_FALSE(Device::OpenURL(""));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "OpenURL: empty address"));

    std::vector<std::string> opened;
    // The false is the answer the recording backend gives: the address is still recorded, but
    // OpenURL returns false.
    RecordOpenedUrls(opened, false);
    EXPECT_FALSE(Device::OpenURL("https://example.org/store")) << "the backend's answer is passed on";
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/store"});
}

TEST_F(DeviceTest, OnlyHttpAndHttpsAddressesReachTheSystem) {
    std::vector<std::string> opened;
    RecordOpenedUrls(opened);
    LogCapture cap;
    // The scheme is matched without regard to case, and the address is handed on with its spelling
    // unchanged.
    for (const char* good : {"https://example.org/privacy", "http://127.0.0.1:8080/", "HTTPS://Example.org/?a=b"})
        EXPECT_TRUE(Device::OpenURL(good)) << good;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "market://details?id=app", "https:/x",
                            "https://", "https:///etc/passwd", "ftp://example.org/", "https://example.org/a b",
                            "https://example.org/\n--flag", "data:text/html,hi", "example.org"}) {
        EXPECT_FALSE(Device::OpenURL(bad)) << bad;
        EXPECT_TRUE(cap.Contains(LogLevel::Warning,
                                 std::string("OpenURL: refused '") + bad + "': only http and https addresses are opened"))
            << bad;
    }
    // Comparing the whole list also shows that no refused address got through.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/privacy", "http://127.0.0.1:8080/",
                                                "HTTPS://Example.org/?a=b"}));
}

TEST_F(DeviceTest, UniqueIdentifierIsMadeOnceAndKept) {
    auto backend = std::make_unique<MemorySettingsBackend>();
    // Taken before the move empties the unique_ptr. It doesn't own the backend, so it is used only
    // while store is in scope.
    MemorySettingsBackend* stored = backend.get();
    {
        SettingsStore store(std::move(backend));
        // Use gets a plain pointer to a local store, so it is set back to nullptr before that
        // store goes out of scope.
        Settings::Use(&store);
        const std::string id = Device::deviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        // The cast matters because isxdigit is undefined for negative char values.
        for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << id;
        EXPECT_EQ(Device::deviceUniqueIdentifier(), id);
        // Committed before stored() is copied below, so the reopened store starts from written
        // values.
        EXPECT_TRUE(Settings::Commit());
        Settings::Use(nullptr);

        // A later run over the same stored values gets the same id.
        SettingsStore reopened(std::make_unique<MemorySettingsBackend>(stored->stored()));
        Settings::Use(&reopened);
        EXPECT_EQ(Device::deviceUniqueIdentifier(), id);
        Settings::Use(nullptr);
    }
    SettingsStore other(std::make_unique<MemorySettingsBackend>());
    Settings::Use(&other);
    EXPECT_EQ(Device::deviceUniqueIdentifier().size(), 32u);
    Settings::Use(nullptr);
}

TEST_F(DeviceTest, DescribesTheMachine) {
    EXPECT_FALSE(Device::deviceModel().empty());
    EXPECT_FALSE(Device::deviceName().empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(Device::operatingSystem().rfind("Linux ", 0), 0u) << Device::operatingSystem();
    EXPECT_EQ(Device::deviceType(), "Desktop");
}

TEST_F(DeviceTest, HapticsReachObserverAndBackendUnlessDisabled) {
    std::vector<HapticPulse> seen, driven;
    Haptics::SetObserver([&](const HapticPulse& p) { seen.push_back(p); });
    Haptics::SetBackend([&](const HapticPulse& p) { driven.push_back(p); });
    // Three different durations, so a mix-up between impact types would show in seen[0] to
    // seen[2].
    Haptics::SetImpactDurations(5, 20, 70);
    LogCapture cap;

    for (HapticType t : {HapticType::LightImpact, HapticType::MediumImpact, HapticType::HeavyImpact,
                         HapticType::Selection, HapticType::Failure})
        Haptics::Play(t);
    // Fatal on a mismatch, since the lines below index up to seen[4].
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(driven.size(), 5u);
    EXPECT_EQ(seen[0].type, HapticType::LightImpact);
    EXPECT_EQ(seen[0].milliseconds, 5);
    EXPECT_EQ(seen[1].milliseconds, 20);
    EXPECT_EQ(seen[2].milliseconds, 70);
    EXPECT_LT(seen[0].strength, seen[2].strength);
    EXPECT_EQ(seen[4].type, HapticType::Failure);
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "Haptic: LightImpact"));
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "Haptic: Selection"));

    // Switched off, Play must skip the log line as well as the observer.
    Haptics::enabled = false;
    Haptics::Play(HapticType::Success);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_FALSE(cap.Contains(LogLevel::Debug, "Haptic: Success"));

    // With SDL's controller support not started there is nothing to rumble, and nothing breaks.
    Haptics::DesktopBackend()(Haptics::PulseFor(HapticType::HeavyImpact));
}
