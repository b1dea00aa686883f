#include "game/audio/Haptics.h"

#include <string>

void Haptics::Active(bool value) {
    active_ = value;
    engine::Haptics::enabled = value;
    engine::Log::Info(std::string("---------------------------------- **************** Haptics on: ") +
                      (value ? "True" : "False"));
}

void Haptics::Vibrate(engine::HapticType type) {
    if (active_) engine::Haptics::Play(type);
}
