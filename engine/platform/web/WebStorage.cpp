/*
 * Reads and writes localStorage, turning script exceptions into text. Each snippet returns either
 * null or a string allocated on the C heap, and TakeText copies and frees it, so callers handle
 * only std::string.
 */
#include "engine/platform/web/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>

// status: 0 found, 1 no such key, 2 failed (the returned text is then the reason).
EM_JS(char*, grainfall_storage_read, (const char* key, int* status), {
    var text = null;
    var code = 0;
    try {
        text = window.localStorage.getItem(UTF8ToString(key));
        // An absent key gives null, whereas a stored empty string stays at code 0 and counts as
        // found.
        if (text === null) code = 1;
    } catch (e) {
        code = 2;
        text = String((e && e.name) || e) + ((e && e.message) ? ": " + e.message : "");
    }
    HEAP32[status >> 2] = code;
    if (text === null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// Null when written, else the reason.
EM_JS(char*, grainfall_storage_write, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 0;
    } catch (e) {
        var why = String((e && e.name) || e) + ((e && e.message) ? ": " + e.message : "");
        // The length leaves out the terminating zero, so "abc" needs 4 bytes.
        var size = lengthBytesUTF8(why) + 1;
        var out = _malloc(size);
        stringToUTF8(why, out, size);
        return out;
    }
});

namespace engine::web {

namespace {
// Takes ownership of the buffer. Null becomes an empty string, and freeing null does nothing.
std::string TakeText(char* text) {
    std::string s = text ? text : "";
    std::free(text);
    return s;
}
} // namespace

// Overwrites the caller's text in every case; a missing key leaves it empty, so only the result
// tells that from an empty value.
StorageRead ReadStorage(const std::string& key, std::string& text) {
    int status = 0;
    text = TakeText(grainfall_storage_read(key.c_str(), &status));
    if (status == 2) return StorageRead::Failed;
    return status == 1 ? StorageRead::Missing : StorageRead::Found;
}

std::string WriteStorage(const std::string& key, const std::string& text) {
    return TakeText(grainfall_storage_write(key.c_str(), text.c_str()));
}

} // namespace engine::web
