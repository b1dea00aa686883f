/*
 * Turns a label's string into positioned glyphs and then into textured quads. Compute does the
 * work: it parses tags into styled characters, measures them, breaks lines and places glyphs in
 * the rect. LayoutFor keeps one result, keyed on the inputs that affect placement, and searches
 * for a smaller size when best fit is on. Populate passes in the real screen scale; the query
 * methods reuse the scale remembered from the last layout. Colour is left out of the key, so the
 * label's current colour is applied when glyphs are drawn or queried.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// hasColor false means the characters follow the label's colour, which can change after layout.
struct Style {
    bool bold = false;
    float size = 0;
    bool hasColor = false;
    Color color;
};
// style is an index into the style list that Parse fills, so it means nothing without that list.
struct Char {
    uint32_t cp;
    int style;
};

// Ignores case. An unknown name returns nothing, and Parse then leaves the tag visible as text.
std::optional<Color> NamedColor(std::string_view name) {
    std::string n(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        const char* name;
        Color color;
    };
    static const Entry kNames[] = {
        {"white", Color::white()}, {"black", Color::black()}, {"red", Color::red()},
        {"green", Color(0, 0.5f, 0)}, {"lime", Color::green()}, {"blue", Color::blue()},
        {"yellow", Color::yellow()}, {"cyan", Color::cyan()}, {"aqua", Color::cyan()},
        {"magenta", Color::magenta()}, {"fuchsia", Color::magenta()}, {"grey", Color::gray()},
        {"gray", Color::gray()}, {"orange", Color(1, 0.647f, 0)}, {"purple", Color(0.5f, 0, 0.5f)},
        {"brown", Color(0.647f, 0.165f, 0.165f)}, {"navy", Color(0, 0, 0.5f)}, {"teal", Color(0, 0.5f, 0.5f)},
        {"maroon", Color(0.5f, 0, 0)}, {"olive", Color(0.5f, 0.5f, 0)}, {"silver", Color(0.75f, 0.75f, 0.75f)},
        {"lightblue", Color(0.678f, 0.847f, 0.902f)}, {"darkblue", Color(0, 0, 0.545f)},
        {"clear", Color::clear()},
    };
    for (const Entry& e : kNames)
        if (n == e.name) return e.color;
    return std::nullopt;
}

std::string_view Unquote(std::string_view v) {
    // The length check keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// Splits rich text into characters with styles; styles[0] is the label's own.
void Parse(const std::vector<uint32_t>& cps, bool rich, const Style& base, std::vector<Char>& chars,
           std::vector<Style>& styles) {
    styles.assign(1, base);
    chars.clear();
    chars.reserve(cps.size());
    if (!rich) {
        for (uint32_t cp : cps) chars.push_back({cp, 0});
        return;
    }
    // Bold is counted, while colours and sizes are stacked, so closing an inner tag brings back
    // the value of the one around it.
    int boldDepth = 0;
    std::vector<Color> colors;
    std::vector<float> sizes;
    int current = 0;
    // Builds a fresh style from the base and whatever is open now, and appends it. Earlier entries
    // stay untouched because characters already emitted refer to them by index. The text a, bold
    // c, end of bold gives three styles: base, bold and base again.
    auto restyle = [&] {
        Style s = base;
        s.bold = base.bold || boldDepth > 0;
        if (!colors.empty()) {
            s.hasColor = true;
            s.color = colors.back();
        }
        if (!sizes.empty()) s.size = sizes.back();
        styles.push_back(s);
        current = static_cast<int>(styles.size()) - 1;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '<') {
            // The search for the closing bracket gives up at another opening bracket or after 47
            // characters of content, so a stray bracket costs little and is shown as typed.
            size_t j = i + 1;
            while (j < cps.size() && cps[j] != '>' && cps[j] != '<' && j - i < 48) ++j;
            if (j < cps.size() && cps[j] == '>') {
                std::string tag;
                bool ascii = true;
                for (size_t k = i + 1; k < j; ++k) {
                    // A code point above 127 would be cut down by the cast and might look like a
                    // tag letter, so such a tag is refused.
                    if (cps[k] >= 128) ascii = false;
                    tag.push_back(static_cast<char>(cps[k]));
                }
                bool handled = false;
                if (ascii) {
                    std::string_view t(tag);
                    if (t == "b") {
                        ++boldDepth;
                        handled = true;
                    } else if (t == "/b") {
                        // An unmatched closing tag changes nothing but is still swallowed, as are
                        // the colour and size ones.
                        boldDepth = std::max(0, boldDepth - 1);
                        handled = true;
                    } else if (t.substr(0, 6) == "color=") {
                        const std::string_view v = Unquote(t.substr(6));
                        std::optional<Color> c = (!v.empty() && v[0] == '#') ? Color::FromHex(v) : NamedColor(v);
                        if (c) {
                            colors.push_back(*c);
                            handled = true;
                        }
                    } else if (t == "/color") {
                        if (!colors.empty()) colors.pop_back();
                        handled = true;
                    } else if (t.substr(0, 5) == "size=") {
                        const std::string v(Unquote(t.substr(5)));
                        char* end = nullptr;
                        const float n = std::strtof(v.c_str(), &end);
                        // The whole value must be a positive number: 12px stops at the p and is
                        // refused, so the tag appears as text.
                        if (end && *end == '\0' && !v.empty() && n > 0) {
                            sizes.push_back(n);
                            handled = true;
                        }
                    } else if (t == "/size") {
                        if (!sizes.empty()) sizes.pop_back();
                        handled = true;
                    }
                }
                if (handled) {
                    restyle();
                    // Leaves i on the closing bracket; the loop's increment then steps past it.
                    i = j;
                    continue;
                }
            }
        }
        chars.push_back({cps[i], current});
    }
}

// Places where a line may wrap; 0x3000 is the ideographic space. A no-break space is not listed,
// so it holds its neighbours together.
bool IsBreakSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }
} // namespace

Text::Key Text::MakeKey(const Rect& rect, float pixelScale) const {
    // Rounds the scale to eighths of a doubling, so small zoom changes keep the layout: 1.04 gives
    // step 0, 1.05 gives 1 and 2 gives 8. Zero or less has no logarithm and uses step 0.
    const int scaleStep = pixelScale > 0 ? static_cast<int>(std::lround(std::log2(pixelScale) * 8)) : 0;
    return Key{text, fontSize, lineSpacing, bestFitMinSize, rect.width, rect.height, rect.x, rect.y,
               bold, wrap, richText, bestFit, alignment, scaleStep};
}

namespace {
// Half a canvas unit of slack: glyph advances are summed in floats.
constexpr float kFitSlack = 0.5f;
// A layout that had to split a word counts as not fitting even when its size is within the rect.
bool LayoutFits(const Text::Layout& l, const Rect& rect) {
    return l.height <= rect.height + kFitSlack && l.width <= rect.width + kFitSlack && !l.brokeWord;
}
} // namespace

// Returns a reference to the one stored layout, so its contents change at the next call with a
// different key.
const Text::Layout& Text::LayoutFor(const Rect& rect, float pixelScale) {
    Key k = MakeKey(rect, pixelScale);
    if (hasLayout_ && k == key_) return layout_;
    key_ = std::move(k);
    hasLayout_ = true;
    lastPixelScale_ = pixelScale;
    // A plain label breaks a word too long for its line; a best-fit one shrinks first.
    layout_ = Compute(rect, fontSize, wrap, pixelScale, !bestFit);
    if (bestFit && !LayoutFits(layout_, rect)) {
        // Largest whole size that fits with words whole, by bisection.
        float lo = std::min(bestFitMinSize, fontSize), hi = fontSize;
        Layout best = Compute(rect, lo, wrap, pixelScale, false);
        const bool smallestFits = LayoutFits(best, rect);
        // lo is a size that fits and hi one that does not, since the full size has already failed.
        // From 10 to 40 with 23 the largest that fits: 25 fails, 17, 21 and 23 fit, 24 fails, and
        // the search ends at 23.
        while (smallestFits && hi - lo > 1) {
            const float mid = std::floor((lo + hi) * 0.5f);
            Layout l = Compute(rect, mid, wrap, pixelScale, false);
            if (LayoutFits(l, rect)) {
                lo = mid;
                best = std::move(l);
            } else {
                hi = mid;
            }
        }
        // Nothing fits whole: the smallest size, breaking what must be broken.
        if (!smallestFits && wrap) best = Compute(rect, lo, wrap, pixelScale, true);
        layout_ = std::move(best);
    }
    return layout_;
}

bool Text::FitsItsRect() {
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect();
    // Checks the layout after any best-fit shrinking, so false means that even the smallest
    // allowed size was not enough.
    return LayoutFits(LayoutFor(r, lastPixelScale_), r);
}

const Text::Layout& Text::CurrentLayout() {
    RectTransform* rt = rectTransform();
    // The returned reference is not needed: the call brings layout_ up to date, and the loop below
    // edits it in place.
    LayoutFor(rt ? rt->rect() : Rect(), lastPixelScale_);
    // Colour changes (fades) do not lay the text out again; refresh the plain glyphs here.
    for (PlacedGlyph& g : layout_.glyphs)
        if (!g.ownColor) g.color = color;
    return layout_;
}

float Text::preferredWidth() {
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect();
    // Measures with wrapping off, so lines end only at newlines. It uses the full font size even
    // with best fit on, and lays the text out anew on every call.
    return Compute(r, fontSize, false, lastPixelScale_, false).width;
}

float Text::preferredHeight() {
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect();
    // Wraps at the rect's present width, so the width must be settled before the height is asked
    // for.
    return Compute(r, fontSize, wrap, lastPixelScale_, !bestFit).height;
}

// Lays the text out at one given size without touching the stored layout, which lets the best-fit
// search try sizes freely. brokeWord in the result tells the caller that a word was split.
Text::Layout Text::Compute(const Rect& rect, float size, bool wrapLines, float pixelScale, bool breakWords) const {
    Layout out;
    out.fontSize = size;
    Font* regular = Font::Get(Font::Style::Regular);
    Font* boldFont = Font::Get(Font::Style::Bold);
    if (!regular || !boldFont || text.empty()) return out;

    Style base;
    base.bold = bold;
    base.size = size;
    // <size> tags are absolute; when best fit shrinks the label they shrink with it.
    const float sizeRatio = fontSize > 0 ? size / fontSize : 1;
    std::vector<Char> chars;
    std::vector<Style> styles;
    Parse(DecodeUtf8(text), richText, base, chars, styles);
    for (size_t i = 1; i < styles.size(); ++i)
        if (styles[i].size != size) styles[i].size *= sizeRatio;

    // Advances and kerning in canvas units.
    const size_t n = chars.size();
    // kern[i] is the adjustment between character i - 1 and i. It is skipped for the first
    // character of a line, which has no neighbour there.
    std::vector<float> adv(n), kern(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Style& st = styles[static_cast<size_t>(chars[i].style)];
        Font* f = st.bold ? boldFont : regular;
        adv[i] = chars[i].cp == '\n' ? 0 : f->Advance(chars[i].cp) * f->ScaleFor(st.size);
        if (i > 0 && chars[i - 1].cp != '\n') {
            const Style& ps = styles[static_cast<size_t>(chars[i - 1].style)];
            // Kerning needs both characters in the same face and size; across a style change it
            // stays 0.
            if (ps.bold == st.bold && ps.size == st.size) kern[i] = f->Kern(chars[i - 1].cp, chars[i].cp) * f->ScaleFor(st.size);
        }
    }

    // Covers characters from begin up to but not including end. Newlines and the blank a line
    // wrapped at belong to no line.
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && IsBreakSpace(chars[e - 1].cp)) --e; // trailing blanks take no room
        float w = 0;
        for (size_t i = b; i < e; ++i) w += adv[i] + (i > b ? kern[i] : 0);
        return w;
    };
    const float maxWidth = rect.width;
    size_t start = 0;
    float x = 0;
    // SIZE_MAX means no blank has been seen on the current line yet.
    size_t lastSpace = SIZE_MAX;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = chars[i].cp;
        if (cp == '\n') {
            lines.push_back({start, i, widthOf(start, i)});
            start = i + 1;
            x = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        float step = adv[i] + (i > start ? kern[i] : 0);
        // Loops because the piece carried over may still be too wide after a break at a blank.
        // Requiring i > start leaves at least one character on a line, however narrow the rect.
        // Blanks do not trigger a wrap. At width 50 with advances of 10, abc defgh breaks when e
        // would reach 60; the new line then holds d, and x restarts at 10.
        while (wrapLines && !IsBreakSpace(cp) && i > start && x + step > maxWidth + 0.01f) {
            if (lastSpace != SIZE_MAX && lastSpace >= start) {
                lines.push_back({start, lastSpace, widthOf(start, lastSpace)});
                start = lastSpace + 1;
                lastSpace = SIZE_MAX;
            } else if (breakWords) {
                lines.push_back({start, i, widthOf(start, i)});
                start = i;
                out.brokeWord = true;
            } else {
                break; // the word runs on past the edge; the caller shrinks it
            }
            x = 0;
            // The characters since the new start were measured as part of the old line, so x is
            // summed again without kerning on the first.
            for (size_t k = start; k < i; ++k) x += adv[k] + (k > start ? kern[k] : 0);
            step = adv[i] + (i > start ? kern[i] : 0);
        }
        if (IsBreakSpace(cp)) lastSpace = i;
        x += step;
    }
    // Adds the last line even when it is empty, so text ending in a newline gets a blank line
    // after it.
    lines.push_back({start, n, widthOf(start, n)});

    // Vertical metrics per line from the biggest size on it (regular face metrics for all).
    const float natural = regular->ascent() - regular->descent() + regular->lineGap();
    // An empty line has no characters to take a size from and keeps the label's own, so blank
    // lines still take up height.
    std::vector<float> lineSize(lines.size(), size);
    float total = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        float s = 0;
        for (size_t i = lines[l].begin; i < lines[l].end; ++i) s = std::max(s, styles[static_cast<size_t>(chars[i].style)].size);
        if (s > 0) lineSize[l] = s;
        total += natural * regular->ScaleFor(lineSize[l]) * lineSpacing;
        out.width = std::max(out.width, lines[l].width);
    }
    out.height = total;
    out.lineCount = static_cast<int>(lines.size());

    // Alignment counts across three columns, then down three rows: 5 gives column 2 and row 1, the
    // right edge at middle height.
    const int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    float top = row == 0 ? rect.yMax() : row == 1 ? rect.center().y + total * 0.5f : rect.yMin() + total;
    out.glyphs.reserve(n);
    for (size_t l = 0; l < lines.size(); ++l) {
        const float scale = regular->ScaleFor(lineSize[l]);
        const float lineHeight = natural * scale * lineSpacing;
        // Line spacing beyond the natural height is split evenly above and below. A natural height
        // of 20 with spacing 1.5 gives 30, so the text starts 5 below the line's top.
        const float baseline = top - (lineHeight - natural * scale) * 0.5f - regular->ascent() * scale;
        float pen = col == 0 ? rect.xMin() : col == 1 ? rect.center().x - lines[l].width * 0.5f : rect.xMax() - lines[l].width;
        for (size_t i = lines[l].begin; i < lines[l].end; ++i) {
            const Style& st = styles[static_cast<size_t>(chars[i].style)];
            if (i > lines[l].begin) pen += kern[i];
            PlacedGlyph g;
            g.codepoint = chars[i].cp;
            g.penX = pen;
            g.advance = adv[i];
            g.baseline = baseline;
            g.color = st.hasColor ? st.color : color;
            g.ownColor = st.hasColor;
            g.size = st.size;
            g.bold = st.bold;
            g.line = static_cast<int>(l);
            // Blanks are still recorded with their pen position and advance, but have no image to
            // look up, so drawable is not set for them.
            if (!IsBreakSpace(chars[i].cp)) {
                Font* f = st.bold ? boldFont : regular;
                // The atlas size is picked from the size on screen, not in canvas units, so
                // enlarged text uses a larger glyph image. k then scales that image back to canvas
                // units: size 20 from bucket 40 gives 0.5.
                const int bucket = Font::BucketFor(st.size * pixelScale);
                const Font::AtlasGlyph& ag = f->Glyph(chars[i].cp, bucket);
                if (ag.drawable) {
                    const float k = st.size / static_cast<float>(bucket);
                    // Glyph offsets run downwards from the baseline while the canvas has y up, so
                    // y1 gives the bottom edge.
                    g.rect = Rect::MinMaxRect(pen + ag.x0 * k, baseline - ag.y1 * k, pen + ag.x1 * k, baseline - ag.y0 * k);
                    g.drawable = true;
                    g.ax = ag.ax;
                    g.ay = ag.ay;
                    g.aw = ag.aw;
                    g.ah = ag.ah;
                    g.atlas = f->Atlas(bucket);
                }
            }
            out.glyphs.push_back(std::move(g));
            pen += adv[i];
        }
        top -= lineHeight;
    }
    return out;
}

void Text::Populate(UIMesh& mesh, const Rect& rect) {
    // The mesh's scale reaches the layout here, and a recomputed layout remembers it for the query
    // methods.
    const Layout& layout = LayoutFor(rect, mesh.toScreen.Scale());
    for (const PlacedGlyph& g : layout.glyphs) {
        if (!g.drawable) continue;
        const float iw = 1.0f / static_cast<float>(g.atlas->width), ih = 1.0f / static_cast<float>(g.atlas->height);
        const float u0 = static_cast<float>(g.ax) * iw, u1 = static_cast<float>(g.ax + g.aw) * iw;
        const float v0 = static_cast<float>(g.ay) * ih, v1 = static_cast<float>(g.ay + g.ah) * ih;
        const Vector2 p[4] = {{g.rect.xMin(), g.rect.yMin()}, {g.rect.xMax(), g.rect.yMin()},
                              {g.rect.xMax(), g.rect.yMax()}, {g.rect.xMin(), g.rect.yMax()}};
        // Corners go counter-clockwise from the bottom left. The bottom pair takes v1 because the
        // atlas rows run downwards.
        const Vector2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        // Reads the label's colour now, as the stored one may date from before a fade.
        mesh.AddQuad(g.atlas, p, uv, g.ownColor ? g.color : color);
    }
}

} // namespace engine
