#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

// A TrueType face read from the system at run time, with its glyphs rasterized on demand into one
// shared atlas texture per pixel-size bucket. Metrics are in font units; ScaleFor turns them into
// canvas units for a font size (the em size).
class Font {
public:
    enum class Style { Regular, Bold };

    // Loads on first use; null (logged once per file) when the file is missing or unreadable.
    static Font* Get(Style style);
    // Where the faces are read from; the defaults are the DejaVu Sans files. Drops loaded faces.
    static void SetFiles(std::string regularPath, std::string boldPath);
    static void ResetFiles();
    // Drops the loaded faces and their atlases (they load again on next use).
    static void Unload();
    // Sizes glyphs are rasterized at; a text picks the smallest at least as big as it is drawn.
    static int BucketFor(float pixelSize);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    float ScaleFor(float size) const { return size * emScale_; }
    float ascent() const { return ascent_; }
    float descent() const { return descent_; } // negative
    float lineGap() const { return lineGap_; }
    float Advance(uint32_t codepoint);
    float Kern(uint32_t left, uint32_t right);

    struct AtlasGlyph {
        bool drawable = false; // false for blanks and glyphs that did not fit
        // Box relative to the pen on the baseline, bucket pixels, y down (padding included).
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Pixel rectangle in the atlas (padding included).
        int ax = 0, ay = 0, aw = 0, ah = 0;
    };
    const AtlasGlyph& Glyph(uint32_t codepoint, int bucket);
    // The atlas of a bucket (grows taller when full; its version is bumped on every edit).
    std::shared_ptr<Texture> Atlas(int bucket);

    const std::string& path() const { return path_; }

private:
    struct Impl;
    struct AtlasData;
    Font() = default;
    static std::unique_ptr<Font> Load(const std::string& path, Style style);
    int GlyphIndex(uint32_t codepoint);
    AtlasData& AtlasFor(int bucket);

    std::string path_;
    std::unique_ptr<Impl> impl_;
    float emScale_ = 0;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    float asciiAdvance_[128] = {};
    bool asciiAdvanceKnown_[128] = {};
    std::unordered_map<uint32_t, int> glyphIndex_;
    std::unordered_map<uint32_t, float> advance_;
    std::unordered_map<uint64_t, float> kern_;
    std::vector<std::unique_ptr<AtlasData>> atlases_;
};

} // namespace engine
