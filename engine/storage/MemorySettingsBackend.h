#pragma once
// A backend that keeps its values in the process: the default store, and tests.
#include <string>

#include "engine/storage/SettingsBackend.h"

namespace engine {

class MemorySettingsBackend final : public SettingsBackend {
public:
    MemorySettingsBackend() = default;
    explicit MemorySettingsBackend(SettingsMap initial) : stored_(std::move(initial)) {}

    bool LoadAll(SettingsMap& out, std::string* error) override;
    bool Apply(const SettingsBatch& batch, std::string* error) override;
    std::string Location() const override { return "memory"; }

    // What a store opened next would find.
    const SettingsMap& stored() const { return stored_; }
    // Batches applied successfully so far.
    int applyCount() const { return applyCount_; }
    // Every later Apply fails with this reason, the way a full disk would; empty succeeds again.
    void FailCommits(std::string reason) { failure_ = std::move(reason); }

private:
    SettingsMap stored_;
    int applyCount_ = 0;
    std::string failure_;
};

} // namespace engine
