/*
 * Parses two tab-separated texts into languages with key/text pairs and checks the same texts for
 * faults. LoadFiles reads both files and calls Load, which builds the languages under their header
 * names and then swaps those names for codes; AddNew runs the same two steps on a fresh list and
 * merges in only the keys that are lacking. Check parses separately but follows the same rules for
 * lower case, trimming, comment lines and empty keys, so a change to those rules has to be made in
 * both places. Its errors carry the file name and line.
 */
#include "game/localization/TranslationTable.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/log/Log.h"
#include "engine/ui/Text.h"
#include "game/content/ContentFiles.h"

namespace Grainfall {

namespace {

// Every piece between separators, empty ones included, so column positions never shift.
std::vector<std::string> Split(const std::string& text, char separator) {
    // The result has at least one piece, even for an empty text, so callers may read element 0
    // unasked. "a", tab, tab, "b" gives three pieces, the middle one empty.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The file writes a line break inside a text as a backslash and an n. Copied a run at a time:
// the table is built at every start, and the browser build runs it before its first picture.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t slash = text.find('\\'); slash != std::string_view::npos; slash = text.find('\\', slash + 1)) {
        // A backslash before any other character, or at the very end, stays in the text: it is
        // copied later as part of the run that began at `start`.
        if (slash + 1 >= text.size() || text[slash + 1] != 'n') continue;
        out.append(text.substr(start, slash - start));
        out += '\n';
        start = slash + 2;
        ++slash;
    }
    out.append(text.substr(start));
    return out;
}

// The piece of `text` from `start` up to the next `separator` (or the end); `start` moves past it,
// to npos after the last piece. Empty pieces count, as in Split.
std::string_view NextPiece(std::string_view text, size_t& start, char separator) {
    // `start` must not be npos on entry, since substr would throw. After a trailing separator it
    // equals the text's size, which is still allowed and yields one last empty piece.
    const size_t end = text.find(separator, start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? std::string_view::npos : end + 1;
    return piece;
}

bool IsAscii(const std::string& text) {
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// The first byte carries the length mark and the top bits, and each later byte six more bits:
// U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Maps one code point to one code point and returns those outside the listed ranges unchanged.
uint32_t LowerCodepoint(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
    if (c <= 0xDE && c != 0xD7) return c + 0x20;
    // Latin Extended-A pairs capitals with the small letter after them, in two runs.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // In these runs the capitals are the odd numbers, so 0x139 becomes 0x13A, while 0x13A stays as
    // it is.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    // The small form of this letter lies back in Latin-1, outside the pairing.
    if (c == 0x178) return 0xFF;
    // 0x3A2 is an unassigned gap in the Greek capitals.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    // The Cyrillic capitals come in two blocks with different distances: 0x401 goes to 0x451, but
    // 0x410 to 0x430.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    return c;
}

// The range 0x09 to 0x0D includes the carriage return, so a line holding nothing else trims to an
// empty key and is skipped, and a last header name loses the one behind it.
bool IsWhite(uint32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at `i + extra`; a sequence cut off by the end of the
        // text fails here, before that byte is read.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 to 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string ToLowerText(const std::string& text) {
    std::string out;
    // Plain ASCII skips the decoding and encoding round trip; both ways give the same letters.
    if (IsAscii(text)) {
        out = text;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        return out;
    }
    out.reserve(text.size());
    for (uint32_t c : engine::DecodeUtf8(text)) AppendUtf8(out, LowerCodepoint(c));
    return out;
}

std::string TrimText(const std::string& text) {
    if (IsAscii(text)) {
        // `begin` and `end` enclose what is kept. A text of white space only moves `begin` up to
        // `end`, and the result is empty.
        size_t begin = 0, end = text.size();
        while (begin < end && IsWhite(static_cast<unsigned char>(text[begin]))) ++begin;
        while (end > begin && IsWhite(static_cast<unsigned char>(text[end - 1]))) --end;
        return text.substr(begin, end - begin);
    }
    const std::vector<uint32_t> units = engine::DecodeUtf8(text);
    size_t begin = 0, end = units.size();
    while (begin < end && IsWhite(units[begin])) ++begin;
    while (end > begin && IsWhite(units[end - 1])) --end;
    std::string out;
    for (size_t i = begin; i < end; ++i) AppendUtf8(out, units[i]);
    return out;
}

// Returns a new list and leaves `languages` alone, so AddNew can compare the two. Ids are still
// the lowercased header names at this point.
std::vector<Language> TranslationScriptableFile::LoadFromFile() const {
    std::vector<Language> languages;
    if (!translationFile) {
        engine::Log::Warning(std::string(LOG_PREFIX) + "Missing translations file");
        return languages;
    }
    // Read in place, line by line and column by column: the table is built at every start.
    const std::string_view file = *translationFile;
    size_t next = 0;
    const std::string_view headerLine = NextPiece(file, next, LINE_SEPARATOR);
    const std::vector<std::string> header = Split(std::string(headerLine), COLUMN_SEPARATOR);
    // Column 0 stands above the keys, so its header is ignored; header column c becomes language c
    // - 1.
    for (size_t c = 1; c < header.size(); ++c) languages.emplace_back(TrimText(ToLowerText(header[c])));
    // A file with N line breaks has N lines after the header, and a line adds at most one item per
    // language, so the reserved lists never have to grow.
    const size_t lineCount = static_cast<size_t>(std::count(file.begin(), file.end(), LINE_SEPARATOR));
    for (Language& language : languages) language.items.reserve(lineCount);

    while (next != std::string_view::npos) {
        const std::string_view line = NextPiece(file, next, LINE_SEPARATOR);
        // Only a '#' in the very first position makes a comment; after a leading space it is part
        // of the key.
        if (!line.empty() && line[0] == '#') continue;
        size_t column = 0;
        // Taking the key moves `column` on to the first text, or to npos when the line has no tab.
        // A line that ends early adds nothing for the remaining languages, whereas an empty column
        // adds an empty text.
        const std::string key = TrimText(ToLowerText(std::string(NextPiece(line, column, COLUMN_SEPARATOR))));
        if (key.empty()) continue;
        // Columns past the last language have nobody to belong to.
        for (size_t j = 1; column != std::string_view::npos && j <= languages.size(); ++j)
            languages[j - 1].items.push_back({key, Unescape(NextPiece(line, column, COLUMN_SEPARATOR))});
    }
    return languages;
}

std::vector<KeyValueString> TranslationScriptableFile::LoadCodes() const {
    std::vector<KeyValueString> codes;
    if (!languageCodes) return codes;
    for (const std::string& line : Split(*languageCodes, LINE_SEPARATOR)) {
        const std::vector<std::string> columns = Split(line, COLUMN_SEPARATOR);
        // The third column is the language's name and the second its code; the first is not used.
        // Shorter lines, such as the empty piece after a final line break, are skipped.
        if (columns.size() < 3) continue;
        codes.push_back({TrimText(ToLowerText(columns[2])), TrimText(ToLowerText(columns[1]))});
    }
    return codes;
}

// Meant for a freshly parsed list, whose ids are still header names. After a first pass the id is
// a code such as "en", and a second pass would look that up as a name.
void TranslationScriptableFile::SetLanguageCode(std::vector<Language>& languages,
                                                const std::vector<KeyValueString>& codes) {
    for (Language& language : languages) {
        const std::string name = ToLowerText(language.id);
        const KeyValueString* match = nullptr;
        for (const KeyValueString& code : codes) {
            if (ToLowerText(code.key) == name) {
                match = &code;
                break;
            }
        }
        // The first matching entry wins. The new id has to be built while `language` is still
        // whole, because it is replaced just below.
        Language renamed(match ? match->value : std::string(NOT_FOUND_PREFIX) + language.id);
        renamed.items = std::move(language.items);
        language = std::move(renamed);
    }
}

// Replaces the whole list, so pointers obtained earlier from Find, or to texts in it, are no
// longer valid. Without a translations text the list ends up empty.
void TranslationScriptableFile::Load() {
    languages = LoadFromFile();
    if (languageCodes) SetLanguageCode(languages, LoadCodes());
}

void TranslationScriptableFile::AddNew() {
    std::vector<Language> fresh = LoadFromFile();
    // The fresh ids must go through the same renaming as the table's own, or the comparison by id
    // below would match nothing.
    if (languageCodes) SetLanguageCode(fresh, LoadCodes());
    for (const Language& freshLanguage : fresh) {
        Language* target = nullptr;
        for (Language& language : languages) {
            if (language.id == freshLanguage.id) {
                target = &language;
                break;
            }
        }
        // A language that only the fresh build has is reported and left out; only keys are merged.
        if (!target) {
            engine::Log::Warning(std::string(LOG_PREFIX) + "Language not found in original list - " + freshLanguage.id);
            continue;
        }
        for (const KeyValueString& item : freshLanguage.items) {
            bool held = false;
            // This also walks the items appended a moment ago, so a key repeated in the fresh list
            // is added once, with its first text.
            for (const KeyValueString& existing : target->items) {
                if (existing.key == item.key) {
                    held = true;
                    break;
                }
            }
            if (!held) target->items.push_back(item);
        }
    }
}

// Compares ids exactly and returns null when there is none. The pointer leads into `languages` and
// lasts only until that list changes.
const Language* TranslationScriptableFile::Find(const std::string& languageId) const {
    for (const Language& language : languages)
        if (language.id == languageId) return &language;
    return nullptr;
}

bool TranslationScriptableFile::LoadFiles(const std::string& translationsPath, const std::string& codesPath) {
    std::string text;
    // Dropping the old texts first keeps a failed read from leaving the previous file's contents
    // in use.
    translationFile.reset();
    languageCodes.reset();
    if (ContentFiles::ReadText(translationsPath, text)) {
        translationFile = std::move(text);
    } else {
        engine::Log::Warning(std::string(LOG_PREFIX) + "Cannot read the translations file " + translationsPath);
    }
    std::string codes;
    if (ContentFiles::ReadText(codesPath, codes)) {
        languageCodes = std::move(codes);
    } else {
        engine::Log::Warning(std::string(LOG_PREFIX) + "Cannot read the language codes file " + codesPath);
    }
    if (!translationFile) {
        // The read failure was already logged, so the list is emptied here without calling Load,
        // which would warn a second time.
        languages.clear();
        return false;
    }
    Load();
    return true;
}

bool TranslationScriptableFile::Check(std::string_view translations, std::optional<std::string_view> codes,
                                      const std::string& translationsName, const std::string& codesName,
                                      std::string* error) {
    // Returns false in each case, so a check can report and leave in one statement. `line` counts
    // from 1, hence the `l + 1` at the calls inside loops.
    auto fail = [&](const std::string& name, size_t line, const std::string& what) {
        if (error) *error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    std::vector<KeyValueString> codeList;
    if (codes) {
        // Splitting before validating is sound because a line break byte cannot occur inside a
        // multi-byte UTF-8 sequence, and it gives the error its line number.
        const std::vector<std::string> codeLines = Split(std::string(*codes), LINE_SEPARATOR);
        for (size_t l = 0; l < codeLines.size(); ++l)
            if (!IsValidUtf8(codeLines[l])) return fail(codesName, l + 1, "not valid UTF-8");
        // A throwaway table lets the codes be parsed by the very method the game uses.
        TranslationScriptableFile codeTable;
        codeTable.languageCodes = std::string(*codes);
        codeList = codeTable.LoadCodes();
    }

    const std::vector<std::string> lines = Split(std::string(translations), LINE_SEPARATOR);
    for (size_t l = 0; l < lines.size(); ++l)
        if (!IsValidUtf8(lines[l])) return fail(translationsName, l + 1, "not valid UTF-8");
    // Split returns at least one line, so `lines[0]` exists even for an empty file, which then
    // fails for naming no language.
    const std::vector<std::string> header = Split(lines[0], COLUMN_SEPARATOR);
    if (header.size() < 2) return fail(translationsName, 1, "the header names no language");
    std::vector<std::string> ids;
    for (size_t c = 1; c < header.size(); ++c) {
        const std::string name = TrimText(ToLowerText(header[c]));
        if (name.empty()) return fail(translationsName, 1, "column " + std::to_string(c + 1) + " names no language");
        // Without codes only the presence of a name is checked, and `ids` stays empty.
        if (!codes) continue;
        const auto code = std::find_if(codeList.begin(), codeList.end(),
                                       [&](const KeyValueString& entry) { return ToLowerText(entry.key) == name; });
        if (code == codeList.end())
            return fail(translationsName, 1, "language \"" + TrimText(header[c]) + "\" has no code in " + codesName);
        ids.push_back(code->value);
    }
    // A locale that matches no language gets the first one: it has to be English.
    if (codes) {
        if (std::find(ids.begin(), ids.end(), "en") == ids.end())
            return fail(translationsName, 1, "there is no English (en) column");
        // `ids` cannot be empty here: the search just above found "en" in it.
        if (ids.front() != "en")
            return fail(translationsName, 1, "the first language is \"" + ids.front() +
                                                 "\"; English (en), which unmatched locales fall back to, must come first");
    }

    // The count includes the key column. With three header columns, a key followed by a single
    // text has two parts and is reported as 1 texts for 2 languages.
    const size_t columns = header.size();
    for (size_t l = 1; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        // Skips the same lines as LoadFromFile, comments and empty keys, so they may have any
        // number of columns.
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> parts = Split(line, COLUMN_SEPARATOR);
        const std::string key = TrimText(ToLowerText(parts[0]));
        if (key.empty()) continue;
        if (parts.size() < columns)
            return fail(translationsName, l + 1,
                        "\"" + key + "\" has " + std::to_string(parts.size() - 1) + " texts for " +
                            std::to_string(columns - 1) + " languages");
        if (parts.size() > columns)
            return fail(translationsName, l + 1,
                        "\"" + key + "\" has " + std::to_string(parts.size()) + " columns, the header " +
                            std::to_string(columns));
    }
    return true;
}

namespace {
// A folder without the file still names where it was looked for.
std::string ShippedPath(const char* name) {
    const std::filesystem::path found = ContentFiles::Find(std::filesystem::path("translations") / name);
    return found.empty() ? (std::filesystem::path("content") / "translations" / name).string() : found.string();
}
} // namespace

// The result is never null: when the translations cannot be read, the caller gets a table without
// languages.
std::shared_ptr<TranslationScriptableFile> LoadShippedTranslations() {
    auto table = std::make_shared<TranslationScriptableFile>();
    table->LoadFiles(ShippedPath("translations.tsv"), ShippedPath("language-codes.tsv"));
    return table;
}

bool CheckShippedTranslations(std::string& error) {
    const std::string translationsPath = ShippedPath("translations.tsv");
    const std::string codesPath = ShippedPath("language-codes.tsv");
    // The game plays without a table (every text keeps its English words) and without the code
    // file (languages keep their header names), so only files that are there are checked.
    std::error_code ec;
    // With an error code passed, exists does not throw; a path that cannot be examined counts as
    // absent.
    if (!std::filesystem::exists(translationsPath, ec)) return true;
    std::string translations, codes;
    if (!ContentFiles::ReadText(translationsPath, translations)) {
        error = translationsPath + ": cannot read the file";
        return false;
    }
    const bool haveCodes = std::filesystem::exists(codesPath, ec);
    if (haveCodes && !ContentFiles::ReadText(codesPath, codes)) {
        error = codesPath + ": cannot read the file";
        return false;
    }
    // Handing over nullopt, not an empty text, is what turns the code and English checks off; an
    // empty code file would fail each language for having no code.
    return TranslationScriptableFile::Check(translations, haveCodes ? std::optional<std::string_view>(codes) : std::nullopt,
                                            translationsPath, codesPath, &error);
}

} // namespace Grainfall
