#pragma once
// Where the design-time content lives and how its files are read.
#include <filesystem>
#include <string>
#include <string_view>

namespace Grainfall::ContentFiles {

// The content file at `relative` (for example "pieces/sets.json"): under $GRAINFALL_CONTENT_DIR
// when that is set (whether or not the file is there, so a missing file is reported where it was
// looked for); otherwise under content/ in the working folder or in the nearest folder above the
// executable that has it, else in the installed share/grainfall/content (beside the executable's
// prefix, then the configured one), else, for a program still in its build tree, in the source
// tree it was built from. Empty when no such folder holds the file.
std::filesystem::path Find(const std::filesystem::path& relative);

// The whole file; false when it cannot be read.
bool ReadText(const std::filesystem::path& path, std::string& text);

// A fault in a content file, as every content reader reports it: logged as an error after `what`
// ("Piece content: ..."), handed to `error` when given, and false for the reader to return.
bool Fail(std::string_view what, std::string message, std::string* error);

} // namespace Grainfall::ContentFiles
