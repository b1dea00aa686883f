/*
 * Sets the switch here and on the platform together; a haptic requested while it is off is neither
 * counted nor played.
 */
#include "game/audio/Haptics.h"

#include <string>

void Haptics::Active(bool value) {
    active_ = value;
    engine::Haptics::enabled = value;
    engine::Log::Info(std::string("---------------------------------- **************** Haptics on: ") +
                      (value ? "True" : "False"));
}

void Haptics::Vibrate(engine::HapticType type) {
    if (!active_) return;
    const int kind = static_cast<int>(type);
    // A kind outside the seven counters is still played, just not counted.
    if (kind >= 0 && kind < 7) ++played_[kind];
    engine::Haptics::Play(type);
}
