#pragma once
// The device's address opener replaced by one that keeps every address it is given in `opened`
// and answers `answer`, as the system would for one it opened (true) or refused (false).
#include <string>
#include <vector>

#include "engine/platform/Device.h"

inline void RecordOpenedUrls(std::vector<std::string>& opened, bool answer = true) {
    engine::DeviceBackend backend;
    backend.openUrl = [&opened, answer](const std::string& url) {
        opened.push_back(url);
        return answer;
    };
    engine::Device::SetBackend(backend);
}
