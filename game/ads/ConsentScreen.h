#pragma once
// The ad-personalisation question: the stored answer, the Accept and Refuse buttons' handlers and
// the two legal pages. The answer lives in the settings store, so later launches never ask again.
#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"

namespace Lumora::UI {

class ConsentScreen : public engine::Component {
public:
    // 1: consent given, 0: refused; absent until the player answers.
    static constexpr const char* CONSENT_PREF_KEY = "ads-consent";
    static constexpr const char* DEFAULT_TERMS_LINK = "https://grainfall.game/terms";
    static constexpr const char* DEFAULT_PRIVACY_LINK = "https://grainfall.game/privacy";
    // Settings that move the two pages without a new build.
    static constexpr const char* PREFS_TERMS_LINK = "terms-of-service-url";
    static constexpr const char* PREFS_PRIVACY_LINK = "privacy-policy-url";
    // Countries whose players are always asked (lower-case English names).
    static const std::array<const char*, 27> EU_REGIONS;

    std::string TermsAndServiceLink = DEFAULT_TERMS_LINK;
    std::string PrivacyPolicyLink = DEFAULT_PRIVACY_LINK;
    // Told the answer, true for consent.
    engine::Event<bool> OnGivenConsent;

    static bool AskedForConsent();
    static bool HasConsent();
    static void HasConsent(bool value);
    // Forgets the answer, so the next launch asks again.
    static void ResetConsent();

    // The device's country as an English name ("germany" reads "Germany"); the region code itself
    // for countries outside the table, empty when the device does not say.
    static std::string Region();
    // Outside the listed countries consent is taken as given without asking.
    static void GiveConsentForNonEUCountries();

    void OnClick_Accept();
    void OnClick_Reject();
    void OnClick_TermsAndService();
    void OnClick_PrivacyPolicy();
};

} // namespace Lumora::UI
