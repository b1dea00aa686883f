#pragma once
// The page's persistent storage (localStorage), one text under a key. Access can throw in the
// browser (SecurityError when storage is off, QuotaExceededError when full or in private mode);
// these calls report that as text instead.
#include <string>

namespace engine::web {

enum class StorageRead { Found, Missing, Failed };

// Found: `text` is the stored text. Failed: `text` is the reason.
StorageRead ReadStorage(const std::string& key, std::string& text);
// Empty when written, else the reason.
std::string WriteStorage(const std::string& key, const std::string& text);

} // namespace engine::web
