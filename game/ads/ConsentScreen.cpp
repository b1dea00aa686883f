/*
 * The player's answer lives under one settings key, and the questions about it are read from that
 * key: its presence means the matter is settled, and the value 1 means consent. The two answer
 * buttons write the key before raising the event, so a listener that reads the store already finds
 * the new answer. Separately, the device's region code is turned into an English name and compared
 * with the listed countries, which can settle the question without showing it.
 */
#include "game/ads/ConsentScreen.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/storage/Settings.h"

namespace Lumora::UI {

// Compared with the lowered result of Region(), so an entry must be lower case and otherwise
// spelled as in kCountries.
const std::array<const char*, 27> ConsentScreen::EU_REGIONS = {
    "austria",    "italy",    "belgium", "latvia",  "bulgaria",    "lithuania", "croatia",
    "luxembourg", "cyprus",   "malta",   "czechia", "netherlands", "denmark",   "poland",
    "estonia",    "portugal", "finland", "romania", "france",      "slovakia",  "germany",
    "slovenia",   "greece",   "spain",   "hungary", "sweden",      "ireland",
};

namespace {

// The locale gives ISO country codes; the region list is compared by English name.
struct CountryName {
    std::string_view code;
    std::string_view name;
};
// A country in EU_REGIONS needs a row here too. Without one Region() returns the bare code, which
// matches no listed name, and the country would be handled as unlisted.
constexpr CountryName kCountries[] = {
    {"AT", "Austria"},       {"IT", "Italy"},     {"BE", "Belgium"}, {"LV", "Latvia"},
    {"BG", "Bulgaria"},      {"LT", "Lithuania"}, {"HR", "Croatia"}, {"LU", "Luxembourg"},
    {"CY", "Cyprus"},        {"MT", "Malta"},     {"CZ", "Czechia"}, {"NL", "Netherlands"},
    {"DK", "Denmark"},       {"PL", "Poland"},    {"EE", "Estonia"}, {"PT", "Portugal"},
    {"FI", "Finland"},       {"RO", "Romania"},   {"FR", "France"},  {"SK", "Slovakia"},
    {"DE", "Germany"},       {"SI", "Slovenia"},  {"GR", "Greece"},  {"ES", "Spain"},
    {"HU", "Hungary"},       {"SE", "Sweden"},    {"IE", "Ireland"}, {"GB", "United Kingdom"},
    {"US", "United States"}, {"CA", "Canada"},    {"BR", "Brazil"},  {"MX", "Mexico"},
    {"CH", "Switzerland"},   {"NO", "Norway"},
};

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void OpenPage(const std::string& url, const char* what) {
    if (url.empty()) {
        engine::Log::Warning(std::string("Consent: no address for the ") + what);
        return;
    }
    if (!engine::Device::OpenURL(url)) engine::Log::Warning("Consent: the browser did not open " + url);
}

} // namespace

bool ConsentScreen::AskedForConsent() { return engine::Settings::HasKey(CONSENT_PREF_KEY); }

bool ConsentScreen::HasConsent() {
    // The key is checked first so that an unanswered question reads as no consent, whatever GetInt
    // gives for a missing key.
    return AskedForConsent() && engine::Settings::GetInt(CONSENT_PREF_KEY) == 1;
}

void ConsentScreen::HasConsent(bool value) { engine::Settings::SetInt(CONSENT_PREF_KEY, value ? 1 : 0); }

void ConsentScreen::ResetConsent() { engine::Settings::DeleteKey(CONSENT_PREF_KEY); }

std::string ConsentScreen::Region() {
    const std::string code = engine::Device::locale().region;
    for (const CountryName& c : kCountries)
        if (c.code == code) return std::string(c.name);
    return code;
}

void ConsentScreen::GiveConsentForNonEUCountries() {
    const std::string region = Region();
    const std::string lower = Lower(region);
    const bool listed = std::any_of(EU_REGIONS.begin(), EU_REGIONS.end(),
                                    [&](const char* name) { return lower == name; });
    // "DE" becomes "Germany" and then "germany", which is listed, so nothing is stored and the
    // question stays open. "US" becomes "united states", which is not, so 1 is stored and
    // AskedForConsent() turns true.
    if (!listed) HasConsent(true);
    engine::Log::Info("My Region : " + region);
}

void ConsentScreen::OnClick_Accept() {
    HasConsent(true);
    OnGivenConsent.Invoke(true);
}

void ConsentScreen::OnClick_Reject() {
    // A refusal is stored as 0 rather than by removing the key, so it still counts as having been
    // asked.
    HasConsent(false);
    OnGivenConsent.Invoke(false);
}

void ConsentScreen::OnClick_TermsAndService() { OpenPage(TermsAndServiceLink, "terms of service"); }

void ConsentScreen::OnClick_PrivacyPolicy() { OpenPage(PrivacyPolicyLink, "privacy policy"); }

} // namespace Lumora::UI
