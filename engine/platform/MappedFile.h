#pragma once
// Files read without holding a copy of them in memory.
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

// A file's bytes, read-only. On the desktop the file is mapped, so only the pages read are in
// memory and the system may drop them again; the browser's file system has no mapping, so there
// the bytes are read in.
class MappedFile {
public:
    // Null when the file cannot be opened or is empty.
    static std::unique_ptr<MappedFile> Open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    MappedFile() = default;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

} // namespace engine
