#pragma once
// A fresh, empty directory of its own under the system's temporary folder (mkdtemp, so parallel
// runs never share one), removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "grainfall") : TempDir(prefix, std::filesystem::temp_directory_path()) {}
    // Under `base` instead (a benchmark that must write to a real disk, not a memory filesystem).
    TempDir(std::string_view prefix, const std::filesystem::path& base) {
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        if (path_.empty() || keep_) return;
        std::error_code ec;
        // A test may have taken its own rights away to make writes fail.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // False when no directory could be made (the path is then empty).
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Writes `text` to the file `name` in the directory; returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file) << text;
        return file;
    }
    // Leaves the directory behind for a look after the run.
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};
