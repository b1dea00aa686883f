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
    if (batch.clearAll) stored_.clear();
    for (const auto& [key, value] : batch.changes) {
        if (value)
            stored_.insert_or_assign(key, *value);
        else
            stored_.erase(key);
    }
    ++applyCount_;
    return true;
}

} // namespace engine
