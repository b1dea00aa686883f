#include "game/content/ContentFiles.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "engine/log/Log.h"

namespace fs = std::filesystem;

namespace Grainfall::ContentFiles {

fs::path Find(const fs::path& relative) {
    if (const char* env = std::getenv("GRAINFALL_CONTENT_DIR"); env != nullptr && *env != '\0')
        return fs::path(env) / relative;
    std::error_code ec;
    auto holds = [&](const fs::path& root) { return fs::is_regular_file(root / "content" / relative, ec); };
    if (const fs::path cwd = fs::current_path(ec); !ec && holds(cwd)) return cwd / "content" / relative;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (holds(dir)) return dir / "content" / relative;
            if (dir == dir.root_path()) break;
        }
#ifdef GRAINFALL_INSTALLED_CONTENT_FROM_BIN
    // An installed game: the content beside the prefix its program lives in (a package may be
    // unpacked under another prefix than the one it was built for), else the configured prefix.
    if (!exe.empty())
        if (const fs::path installed = exe.parent_path() / GRAINFALL_INSTALLED_CONTENT_FROM_BIN / relative;
            fs::is_regular_file(installed, ec))
            return installed.lexically_normal();
    if (const fs::path installed = fs::path(GRAINFALL_INSTALLED_CONTENT_DIR) / relative; fs::is_regular_file(installed, ec))
        return installed;
#endif
#ifdef GRAINFALL_SOURCE_CONTENT_DIR
    // A build kept outside the source tree still finds the tree it was built from; an installed
    // copy never does, so a file missing from an installation shows as missing.
    const bool inBuildTree = !exe.empty() && std::string_view(exe.native()).starts_with(GRAINFALL_BUILD_DIR "/");
    if (const fs::path built = fs::path(GRAINFALL_SOURCE_CONTENT_DIR) / relative;
        inBuildTree && fs::is_regular_file(built, ec))
        return built;
#endif
    return {};
}

bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // In blocks: copied a character at a time through the stream buffer, the browser build took
    // milliseconds per file. A path that opens but does not read (a folder) gives no text.
    std::string read;
    char block[16384];
    do {
        in.read(block, sizeof block);
        read.append(block, static_cast<size_t>(in.gcount()));
    } while (in.gcount() == static_cast<std::streamsize>(sizeof block));
    text = std::move(read);
    return true;
}

bool Fail(std::string_view what, std::string message, std::string* error) {
    message = std::string(what) + " content: " + message;
    engine::Log::Error(message);
    if (error) *error = std::move(message);
    return false;
}

} // namespace Grainfall::ContentFiles
