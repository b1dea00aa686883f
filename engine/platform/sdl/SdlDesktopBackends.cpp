// The desktop answers of the device services, through SDL: addresses, languages, controller rumble.
#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/Gyroscope.h"
#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/platform/Haptics.h"

namespace engine {

namespace {
// Opened once and kept; reopened when it is unplugged.
SDL_GameController* RumbleController() {
    // The handle is static, so all pulses share one controller and the device scan is skipped
    // while it stays attached.
    static SDL_GameController* controller = nullptr;
    if (controller && SDL_GameControllerGetAttached(controller)) return controller;
    if (controller) SDL_GameControllerClose(controller);
    controller = nullptr;
    // The window starts only video and events; controllers are opened with the first haptic.
    static bool tried = false;
    // The static flag allows one start attempt: after a failure, later pulses return null below
    // without logging again, unless other code has started the subsystem by then.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !tried) {
        tried = true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            Log::Warning(std::string("Haptics: no game controllers: ") + SDL_GetError());
    }
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        // The first controller that can rumble wins. SDL counts opens per device, so closing a
        // rejected one drops only this open and leaves handles held elsewhere working.
        if (c && SDL_GameControllerHasRumble(c)) return controller = c;
        if (c) SDL_GameControllerClose(c);
    }
    return nullptr;
}
} // namespace

DeviceBackend Device::DesktopBackend() {
    DeviceBackend b;
    b.openUrl = [](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) == 0) return true;
        Log::Warning("Could not open " + url + ": " + SDL_GetError());
        return false;
    };
    b.preferredLocales = [] {
        std::vector<std::string> out;
        if (SDL_Locale* list = SDL_GetPreferredLocales()) {
            // The list ends at an entry whose language is null, and the country may be null too:
            // "en" with "US" gives "en_US", "de" alone gives "de".
            for (SDL_Locale* l = list; l->language; ++l)
                out.push_back(std::string(l->language) + (l->country ? std::string("_") + l->country : ""));
            SDL_free(list);
        }
        return out;
    };
    return b;
}

std::function<void(const HapticPulse&)> Haptics::DesktopBackend() {
    return [](const HapticPulse& pulse) {
        SDL_GameController* c = RumbleController();
        if (!c || pulse.milliseconds <= 0) return;
        // Clamping comes first because a float outside the Uint16 range has no defined conversion.
        // A strength of 0.5 gives 32767, and 3.0 counts as 1.0, giving 65535.
        const auto level = static_cast<Uint16>(std::clamp(pulse.strength, 0.0f, 1.0f) * 0xFFFF);
        // Both motors get the same level, and SDL lets a new rumble replace the one still running.
        SDL_GameControllerRumble(c, level, level, static_cast<Uint32>(pulse.milliseconds));
    };
}

Gyroscope::Source Gyroscope::DesktopSource() {
    if (!SDL_WasInit(SDL_INIT_SENSOR) && SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
        Log::Info(std::string("Gyroscope: no sensor support: ") + SDL_GetError());
        return nullptr;
    }
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_GYRO) continue;
        if (SDL_Sensor* sensor = SDL_SensorOpen(i)) {
            Log::Info(std::string("Gyroscope: ") + (SDL_SensorGetName(sensor) ? SDL_SensorGetName(sensor) : "sensor"));
            // The source captures the raw sensor pointer, so the sensor and its subsystem stay
            // open on this path; only the path that finds no gyroscope shuts the subsystem down.
            return [sensor](Vector3& rate) {
                float data[3] = {};
                SDL_SensorUpdate();
                // On a failed read the caller's rate is left untouched.
                if (SDL_SensorGetData(sensor, data, 3) != 0) return false;
                rate = Vector3(data[0], data[1], data[2]);
                return true;
            };
        }
    }
    // A desktop has none; the components that follow it switch themselves off.
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    return nullptr;
}

} // namespace engine
