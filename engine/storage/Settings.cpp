/*
 * Holds the pointer to the installed store and, while it is null, serves one in-memory store built
 * on first use.
 */
#include "engine/storage/Settings.h"

#include <memory>

#include "engine/storage/MemorySettingsBackend.h"

namespace engine {

namespace {
SettingsStore* g_current = nullptr;

SettingsStore& Fallback() {
    static SettingsStore store(std::make_unique<MemorySettingsBackend>());
    return store;
}
} // namespace

void Settings::Use(SettingsStore* store) { g_current = store; }

SettingsStore& Settings::Current() { return g_current ? *g_current : Fallback(); }

} // namespace engine
