#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Decodes UTF-8; malformed bytes become U+FFFD, one per bad byte.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

// A label. Rich text understands <b>..</b>, <color=#RRGGBB[AA]>..</color> (or a colour name such as
// "white"), <size=N>..</size>; anything else that looks like a tag is shown as written.
class Text : public Graphic {
public:
    std::string text;
    float fontSize = 32;
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true; // wrap lines at the rect's width; off: lines run on
    float lineSpacing = 1;
    bool richText = true;
    // Shrinks the size (down to bestFitMinSize) until the text fits the rect with every word whole;
    // only a word too wide even at the smallest size is broken between letters.
    bool bestFit = false;
    float bestFitMinSize = 10;

    Text() { raycastTarget = false; }

    // Width of the widest line without wrapping, height with wrapping at the current width.
    float preferredWidth();
    float preferredHeight();

    // One placed glyph, in local space (relative to the pivot).
    struct PlacedGlyph {
        uint32_t codepoint = 0;
        Rect rect;     // the glyph's box as drawn
        float penX = 0; // where its advance starts, on the baseline
        float advance = 0;
        float baseline = 0;
        Color color;   // before group alpha and tints
        bool ownColor = false; // from a <color> tag; otherwise the label's colour applies
        float size = 0;
        bool bold = false;
        int line = 0;
        // Atlas source (bucket pixels); drawable false for blanks.
        bool drawable = false;
        int ax = 0, ay = 0, aw = 0, ah = 0;
        std::shared_ptr<Texture> atlas;
    };
    struct Layout {
        std::vector<PlacedGlyph> glyphs; // visible characters (spaces included, drawable false)
        int lineCount = 0;
        float width = 0;  // widest line
        float height = 0; // all lines
        float fontSize = 0; // after best fit
        bool brokeWord = false; // some line break fell inside a word
    };
    // The text lies inside its rect at the size it is drawn, with no word broken across lines.
    bool FitsItsRect();
    // Lays out for the current rect (cached until something changes).
    const Layout& CurrentLayout();

    void Populate(UIMesh& mesh, const Rect& rect) override;

private:
    struct Key {
        std::string text;
        float fontSize, lineSpacing, bestFitMinSize, width, height, x, y;
        bool bold, wrap, richText, bestFit;
        TextAnchor alignment;
        int scaleStep;
        bool operator==(const Key&) const = default;
    };
    Key MakeKey(const Rect& rect, float pixelScale) const;
    const Layout& LayoutFor(const Rect& rect, float pixelScale);
    Layout Compute(const Rect& rect, float size, bool wrapLines, float pixelScale, bool breakWords) const;

    Key key_{};
    bool hasLayout_ = false;
    Layout layout_;
    float lastPixelScale_ = 1;
};

} // namespace engine
