/*
 * Loads the regular and bold faces on demand, answers metric queries in font units and rasterizes
 * glyphs into one growing atlas per size bucket. A caller gets a face, picks a bucket for the
 * drawn size, then asks for each glyph's box and the bucket's texture. Metrics, glyph indices and
 * glyph boxes are cached on first request, so repeated text costs only lookups. The faces live in
 * one static record and die when their file changes or Unload runs, taking their atlases with
 * them.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

#include "engine/log/Log.h"
#include "engine/platform/MappedFile.h"

// Static linkage keeps this copy of the rasterizer private to the interface kit.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace engine {

namespace {
const char* const kDefaultRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDefaultBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Must stay in ascending order, because BucketFor takes the first one that fits.
constexpr int kBuckets[] = {16, 24, 32, 48, 64, 96, 128, 192};
constexpr int kAtlasWidth = 1024;
// An atlas starts with room for about two rows of its size and doubles as glyphs come: most
// buckets hold a few dozen glyphs, and every atlas texel is kept twice (here and on the device).
constexpr int kAtlasMinHeight = 32;
constexpr int kAtlasStartHeightCap = 256;
constexpr int kAtlasMaxHeight = 4096;
// Blank texels on each side of a glyph, so filtering at its edge does not pick up a neighbour.
constexpr int kPad = 1;

// Index 0 is regular and 1 is bold. The tried flag tells a face not asked for yet from one that
// failed to load.
struct Faces {
    std::string paths[2] = {kDefaultRegular, kDefaultBold};
    std::unique_ptr<Font> fonts[2];
    bool tried[2] = {false, false};
    std::set<std::string> reported; // files already logged as missing
};
Faces& F() {
    static Faces f;
    return f;
}
} // namespace

// The font info keeps pointers into the mapped bytes, so the mapping must live as long as the info
// does.
struct Font::Impl {
    // Mapped rather than read: a face reads only the tables and glyphs it draws.
    std::unique_ptr<MappedFile> file;
    stbtt_fontinfo info{};
};

// Glyphs are packed left to right in rows: the cursor is the next free corner, and rowHeight is
// the tallest glyph of the current row, which sets where the next row starts.
struct Font::AtlasData {
    int bucket = 0;
    float scale = 0; // font units to bucket pixels
    std::shared_ptr<Texture> texture;
    int cursorX = 0, cursorY = 0, rowHeight = 0;
    bool fullReported = false;
    std::unordered_map<uint32_t, AtlasGlyph> glyphs;
};

Font::~Font() = default;

Font* Font::Get(Style style) {
    Faces& f = F();
    const int i = style == Style::Bold ? 1 : 0;
    if (!f.tried[i]) {
        // Set before loading, so a missing file is not opened again on every call.
        f.tried[i] = true;
        f.fonts[i] = Load(f.paths[i], style);
    }
    return f.fonts[i].get();
}

void Font::SetFiles(std::string regularPath, std::string boldPath) {
    Faces& f = F();
    f.paths[0] = std::move(regularPath);
    f.paths[1] = std::move(boldPath);
    // Faces already loaded from the same file are kept (their atlases too).
    for (int i = 0; i < 2; ++i) {
        if (f.fonts[i] && f.fonts[i]->path() == f.paths[i]) continue;
        // Pointers handed out by Get for this face dangle from here on; callers should ask again
        // and not keep them.
        f.fonts[i].reset();
        f.tried[i] = false;
    }
    // A file that is still missing is logged once more after the files are set.
    f.reported.clear();
}

void Font::Unload() {
    Faces& f = F();
    for (int i = 0; i < 2; ++i) {
        f.fonts[i].reset();
        f.tried[i] = false;
    }
}

void Font::ResetFiles() { SetFiles(kDefaultRegular, kDefaultBold); }

int Font::BucketFor(float pixelSize) {
    // Five percent of enlargement is accepted before moving to the next bucket: size 25 needs
    // 23.75 and gets 24, while size 26 needs 24.7 and gets 32. Sizes beyond the last bucket use it
    // and are scaled up.
    for (int b : kBuckets)
        if (static_cast<float>(b) >= pixelSize * 0.95f) return b;
    return kBuckets[std::size(kBuckets) - 1];
}

std::unique_ptr<Font> Font::Load(const std::string& path, Style /*style*/) {
    auto impl = std::make_unique<Impl>();
    impl->file = MappedFile::Open(path);
    const unsigned char* data = impl->file ? impl->file->data() : nullptr;
    // Index 0 is the first face when the file is a collection. The -1 for a file that did not open
    // leads to the same failure path as bad data.
    const int offset = data ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    const bool ok = offset >= 0 && stbtt_InitFont(&impl->info, data, offset) != 0;
    if (!ok) {
        if (F().reported.insert(path).second) Log::Error("Cannot load font file " + path + "; text is not drawn");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<Font> font(new Font());
    font->path_ = path;
    font->impl_ = std::move(impl);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&font->impl_->info, &asc, &desc, &gap);
    font->ascent_ = static_cast<float>(asc);
    font->descent_ = static_cast<float>(desc);
    font->lineGap_ = static_cast<float>(gap);
    // The scale for an em of one pixel; it is linear in the size, so ScaleFor only has to
    // multiply.
    font->emScale_ = stbtt_ScaleForMappingEmToPixels(&font->impl_->info, 1.0f);
    return font;
}

int Font::GlyphIndex(uint32_t cp) {
    auto it = glyphIndex_.find(cp);
    if (it != glyphIndex_.end()) return it->second;
    // A character the face lacks gives index 0, the face's missing-glyph shape, and that answer is
    // cached too.
    const int g = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    glyphIndex_.emplace(cp, g);
    return g;
}

float Font::Advance(uint32_t cp) {
    // ASCII advances sit in a flat array that avoids hashing for the commonest text; other
    // characters go through the map.
    if (cp < 128 && asciiAdvanceKnown_[cp]) return asciiAdvance_[cp];
    if (cp >= 128)
        if (auto it = advance_.find(cp); it != advance_.end()) return it->second;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, GlyphIndex(cp), &adv, &lsb);
    const float a = static_cast<float>(adv);
    if (cp < 128) {
        asciiAdvance_[cp] = a;
        asciiAdvanceKnown_[cp] = true;
    } else {
        advance_.emplace(cp, a);
    }
    return a;
}

float Font::Kern(uint32_t left, uint32_t right) {
    // Both code points fit in one key, the left one in the high 32 bits, so the pair (A, V) and
    // the pair (V, A) stay distinct. Pairs without kerning are cached as 0.
    const uint64_t key = (static_cast<uint64_t>(left) << 32) | right;
    if (auto it = kern_.find(key); it != kern_.end()) return it->second;
    const float k = static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, GlyphIndex(left), GlyphIndex(right)));
    kern_.emplace(key, k);
    return k;
}

Font::AtlasData& Font::AtlasFor(int bucket) {
    for (auto& a : atlases_)
        if (a->bucket == bucket) return *a;
    auto a = std::make_unique<AtlasData>();
    a->bucket = bucket;
    a->scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(bucket));
    // Bucket 16 starts at 32, bucket 48 at 128, and bucket 192 would want 384 but stops at the cap
    // of 256.
    int height = kAtlasMinHeight;
    while (height < 2 * bucket && height < kAtlasStartHeightCap) height *= 2;
    // Coverage only: drawn white, so blank texels have no coverage and filtering never darkens
    // glyph edges.
    a->texture = Texture::Create("FontAtlas " + path_ + " " + std::to_string(bucket), kAtlasWidth, height,
                                 TextureFormat::Alpha8);
    // The vector holds pointers, so references to an atlas stay valid when another bucket is
    // added.
    atlases_.push_back(std::move(a));
    return *atlases_.back();
}

std::shared_ptr<Texture> Font::Atlas(int bucket) { return AtlasFor(bucket).texture; }

const Font::AtlasGlyph& Font::Glyph(uint32_t cp, int bucket) {
    AtlasData& a = AtlasFor(bucket);
    if (auto it = a.glyphs.find(cp); it != a.glyphs.end()) return it->second;
    AtlasGlyph g;
    const int index = GlyphIndex(cp);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, index, a.scale, a.scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box: it takes no room in the atlas and is cached as not drawable.
    if (w > 0 && h > 0) {
        const int sw = w + 2 * kPad, sh = h + 2 * kPad;
        if (a.cursorX + sw > kAtlasWidth) {
            a.cursorX = 0;
            a.cursorY += a.rowHeight;
            a.rowHeight = 0;
        }
        Texture& tex = *a.texture;
        while (a.cursorY + sh > tex.height && tex.height < kAtlasMaxHeight) {
            // Taller, same width: existing rows keep their pixel positions.
            tex.pixels.resize(static_cast<size_t>(tex.width) * static_cast<size_t>(tex.height) * 2, 0);
            // The height may change only after the resize, which computes the new size from the
            // old height. Glyph rectangles are kept in pixels and remain right, but texture
            // coordinates worked out from the earlier height do not.
            tex.height *= 2;
            ++tex.version;
        }
        if (a.cursorY + sh <= tex.height && sw <= kAtlasWidth) {
            std::vector<unsigned char> bitmap(static_cast<size_t>(w) * static_cast<size_t>(h));
            stbtt_MakeGlyphBitmap(&impl_->info, bitmap.data(), w, h, w, a.scale, a.scale, index);
            const int ox = a.cursorX + kPad, oy = a.cursorY + kPad;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    tex.pixels[static_cast<size_t>(oy + y) * static_cast<size_t>(tex.width) + static_cast<size_t>(ox + x)] =
                        bitmap[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            ++tex.version;
            g.drawable = true;
            // The box grows by the same padding as the atlas rectangle, so one texel still maps to
            // one bucket pixel.
            g.x0 = static_cast<float>(x0 - kPad);
            g.y0 = static_cast<float>(y0 - kPad);
            g.x1 = static_cast<float>(x1 + kPad);
            g.y1 = static_cast<float>(y1 + kPad);
            g.ax = a.cursorX;
            g.ay = a.cursorY;
            g.aw = sw;
            g.ah = sh;
            a.cursorX += sw;
            a.rowHeight = std::max(a.rowHeight, sh);
        } else if (!a.fullReported) {
            // Warned about once per atlas. The glyph is cached below as not drawable, so it is not
            // rasterized again later.
            a.fullReported = true;
            Log::Warning("Glyph atlas " + tex.name + " is full; some characters are not drawn");
        }
    }
    // References into an unordered_map survive later insertions, so the result stays valid as long
    // as the face does.
    return a.glyphs.emplace(cp, g).first->second;
}

} // namespace engine
