/*
 * Draws a small square picture with two initials and encodes it as PNG by hand, without an image
 * library. AvatarPng takes its background colour from a checksum of the id, looks up one glyph for
 * the first character of each name and paints both into an RGB buffer. It then wraps that buffer
 * in a zlib stream and in PNG chunks. The output depends on the three arguments alone, so equal
 * input gives equal bytes.
 */
#include "server/Avatar.h"

#include <array>
#include <cstdint>
#include <vector>

namespace grainfall::server {

namespace {

// Side in pixels. The whole image must fit in one stored deflate block of at most 65535 bytes: 50
// rows of 1 + 150 bytes make 7550, and 147 is the largest side that still fits.
constexpr int kSize = 50;
// Screen pixels for each glyph dot. Two 15 pixel glyphs and a 3 pixel gap take 33 of the 50
// columns.
constexpr int kScale = 3;

// 5x7 capitals and digits, one row a byte, most significant of the five bits on the left: the
// Latin letters, then the Cyrillic ones that do not look like a Latin one.
struct Glyph {
    char32_t c;
    std::array<std::uint8_t, 7> rows;
};
// The '?' entry must stay last, because GlyphFor falls back to the last entry. A row such as 14 is
// 01110 in binary and lights the three middle dots.
constexpr Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {U'Б', {31, 16, 16, 30, 17, 17, 30}}, {U'Г', {31, 16, 16, 16, 16, 16, 16}}, {U'Д', {6, 10, 10, 10, 10, 31, 17}},
    {U'Ж', {21, 21, 14, 4, 14, 21, 21}},  {U'З', {14, 17, 1, 6, 1, 17, 14}},    {U'И', {17, 17, 19, 21, 25, 17, 17}},
    {U'Й', {10, 4, 17, 19, 21, 25, 17}},  {U'Л', {15, 9, 9, 9, 9, 9, 17}},      {U'П', {31, 17, 17, 17, 17, 17, 17}},
    {U'У', {17, 17, 17, 15, 1, 17, 14}},  {U'Ф', {4, 14, 21, 21, 21, 14, 4}},   {U'Ц', {18, 18, 18, 18, 18, 31, 1}},
    {U'Ч', {17, 17, 17, 15, 1, 1, 1}},    {U'Ш', {21, 21, 21, 21, 21, 21, 31}}, {U'Щ', {21, 21, 21, 21, 21, 31, 1}},
    {U'Ъ', {24, 8, 8, 14, 9, 9, 14}},     {U'Ы', {17, 17, 17, 29, 19, 19, 29}}, {U'Ь', {16, 16, 16, 30, 17, 17, 30}},
    {U'Э', {14, 17, 1, 7, 1, 17, 14}},    {U'Ю', {18, 21, 21, 29, 21, 21, 18}}, {U'Я', {15, 17, 17, 15, 5, 9, 17}},
    {'?', {14, 17, 1, 2, 4, 0, 4}},
};

// The first character of a UTF-8 text (0 for none; a broken sequence as 0xFFFD).
char32_t FirstCodePoint(const std::string& text) {
    if (text.empty()) return 0;
    // Reading past the end gives 0, which is not a continuation byte, so a truncated sequence
    // fails the checks below instead of reading out of bounds.
    const auto b = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = b(0);
    const auto more = [&b](std::size_t i) { return (b(i) & 0xC0u) == 0x80u; };
    if (lead < 0x80) return lead;
    // É is the bytes C3 89: 3 shifted left by 6, or 9, gives 0xC9.
    if ((lead & 0xE0) == 0xC0 && more(1)) return ((lead & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    if ((lead & 0xF0) == 0xE0 && more(1) && more(2))
        return ((lead & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    // Four-byte sequences such as emoji also end here. They have no glyph, so they would be drawn
    // as '?' in any case.
    return 0xFFFD;
}

// The capital an initial is drawn as: lower case raised, the accented Latin letters of the
// game's languages as their plain letter (É as E, Ñ as N, ß as S), and the Cyrillic capitals that
// look like Latin ones (А, В, Е, Ё, К, М, Н, О, Р, С, Т, Х) as those.
char32_t Capital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    // 0xF7 is the division sign and not a letter, so it is left out. The others sit 0x20 above
    // their capital: é 0xE9 becomes 0xC9.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20; // Latin-1 lower case
    if (c == 0xFF) return 'Y';
    if (c >= 0x430 && c <= 0x44F) c -= 0x20; // Cyrillic lower case
    if (c == 0x451) c = 0x401;               // ё
    if (c >= 0xC0 && c <= 0xDF) {
        static constexpr char kPlain[] = "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYTS";
        // One plain letter for each code from 0xC0 to 0xDF. É is 0xC9, index 9, which is 'E'; ß is
        // 0xDF, the last index, which is 'S'.
        return static_cast<unsigned char>(kPlain[c - 0xC0]);
    }
    if (c == 0x152 || c == 0x153) return 'O'; // Œ
    switch (c) {
    case U'А': return 'A';
    case U'В': return 'B';
    case U'Е': case U'Ё': return 'E';
    case U'К': return 'K';
    case U'М': return 'M';
    case U'Н': return 'H';
    case U'О': return 'O';
    case U'Р': return 'P';
    case U'С': return 'C';
    case U'Т': return 'T';
    case U'Х': return 'X';
    default: return c;
    }
}

// Returns a reference into the static table, so AvatarPng can keep its address. An empty name
// gives code 0, which matches no entry and ends as '?'.
const Glyph& GlyphFor(const std::string& word) {
    const char32_t c = Capital(FirstCodePoint(word));
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return g;
    }
    return kGlyphs[sizeof kGlyphs / sizeof kGlyphs[0] - 1];
}

// CRC-32 with the reflected polynomial, one table lookup a byte. The table is built on the first
// call. Inverting on entry and on exit lets an earlier result be passed as crc to continue over
// more data; empty data returns crc unchanged.
std::uint32_t Crc(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, the order PNG uses for lengths and checksums: 50 is written as 00
// 00 00 32.
void Put32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}

// The type must have four characters. The length counts the data alone, while the checksum covers
// the type and the data, which is why both are joined first.
void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, Crc(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

} // namespace

std::string AvatarPng(const std::string& id, const std::string& firstName, const std::string& lastName) {
    std::uint32_t h = Crc(reinterpret_cast<const std::uint8_t*>(id.data()), id.size());
    // Seven bits of the hash for each channel give 60 to 187, so the background is never near
    // white and the white letters stay visible.
    const std::uint8_t bg[3] = {static_cast<std::uint8_t>(60 + (h & 0x7f)), static_cast<std::uint8_t>(60 + ((h >> 8) & 0x7f)),
                                static_cast<std::uint8_t>(60 + ((h >> 16) & 0x7f))};
    std::vector<std::uint8_t> pixels(kSize * kSize * 3);
    for (int i = 0; i < kSize * kSize; ++i) {
        for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = bg[c];
    }
    const Glyph* glyphs[2] = {&GlyphFor(firstName), &GlyphFor(lastName)};
    const int glyphW = 5 * kScale, glyphH = 7 * kScale, gap = kScale;
    // With the sizes above left is 8 and top is 14, so the glyphs cover columns 8 to 22 and 26 to
    // 40.
    const int left = (kSize - (2 * glyphW + gap)) / 2, top = (kSize - glyphH) / 2;
    for (int g = 0; g < 2; ++g) {
        for (int y = 0; y < glyphH; ++y) {
            for (int x = 0; x < glyphW; ++x) {
                // Dividing by kScale maps a screen pixel back to its glyph dot. Bit 4 is the
                // leftmost dot, so x from 0 to 2 tests bit 4 and x from 12 to 14 tests bit 0.
                if (!((glyphs[g]->rows[y / kScale] >> (4 - x / kScale)) & 1)) continue;
                int px = left + g * (glyphW + gap) + x, py = top + y;
                for (int c = 0; c < 3; ++c) pixels[(py * kSize + px) * 3 + c] = 255;
            }
        }
    }
    // Scanlines with filter byte 0, in one stored (uncompressed) deflate block.
    std::string raw;
    for (int y = 0; y < kSize; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&pixels[y * kSize * 3]), kSize * 3);
    }
    std::string z = "\x78\x01";
    const auto len = static_cast<std::uint16_t>(raw.size());
    // Marks the block as the final one and as stored. Its length follows with the low byte first,
    // then the complement of the length, which decoders compare: 7550 is 0x1D7E, written 7E 1D 81
    // E2.
    z += '\x01';
    z += static_cast<char>(len & 0xff);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xff);
    z += static_cast<char>((~len >> 8) & 0xff);
    z += raw;
    // Adler-32 of the uncompressed bytes, filter bytes included, which closes the zlib stream.
    // Unlike the block length it is written with the high byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, kSize);
    Put32(header, kSize);
    // The explicit length keeps the zero bytes; without it the string would end at the first of
    // them.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

} // namespace grainfall::server
