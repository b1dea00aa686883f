/*
 * Offers a file's whole contents as a read-only block that lives as long as its MappedFile. The
 * destructor releases the block the way Open obtained it, by munmap or delete[].
 */
#include "engine/platform/MappedFile.h"

#include <cstdio>
#include <new>

#if !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {

std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path) {
    std::unique_ptr<MappedFile> file(new MappedFile());
#if !defined(__EMSCRIPTEN__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    // mmap refuses a length of zero, and only a regular file has a size to rely on; otherwise map
    // stays MAP_FAILED.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping keeps the file
    if (map == MAP_FAILED) return nullptr;
    file->data_ = static_cast<const unsigned char*>(map);
    file->size_ = static_cast<size_t>(st.st_size);
    file->mapped_ = true;
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    unsigned char* bytes = nullptr;
    long size = 0;
    // The order matters: ftell gives the size only after the seek to the end. An error (-1) and an
    // empty file (0) both fail the test.
    if (std::fseek(f, 0, SEEK_END) == 0 && (size = std::ftell(f)) > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        bytes = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        if (bytes && std::fread(bytes, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            delete[] bytes;
            bytes = nullptr;
        }
    }
    std::fclose(f);
    if (!bytes) return nullptr;
    file->data_ = bytes;
    file->size_ = static_cast<size_t>(size);
#endif
    return file;
}

MappedFile::~MappedFile() {
#if !defined(__EMSCRIPTEN__)
    // A failed Open destroys its object with mapped_ still false, so nothing is unmapped.
    if (mapped_) ::munmap(const_cast<unsigned char*>(data_), size_);
#else
    delete[] data_;
#endif
}

} // namespace engine
