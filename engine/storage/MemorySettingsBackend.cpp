/*
 * Copies the whole stored map out on load and applies batches straight to it; a refused batch
 * changes neither map nor count.
 */
#include "engine/storage/MemorySettingsBackend.h"

namespace engine {

bool MemorySettingsBackend::LoadAll(SettingsMap& out, std::string*) {
    out = stored_;
    return true;
}

bool MemorySettingsBackend::Apply(const SettingsBatch& batch, std::string* error) {
    if (!failure_.empty()) {
        if (error) *error = failure_;
        return false;
    }
    batch.ApplyTo(stored_);
    ++applyCount_;
    return true;
}

} // namespace engine
