/*
 * Writes pictures through PngWriter into a temporary directory and judges the files by their bytes
 * on disk. The first test builds RGBA pixels, hands them over in bands of rows, then checks the
 * result twice: ExpectWellFormed walks the chunks and inflates the data with zlib, and stb_image
 * decodes the file for comparison with the source. The second test covers pictures that are cut
 * short, overfilled, dropped or impossible to open. A picture succeeds by going through Open,
 * AddRows and Close with exactly the rows declared in Open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image.h>  // the decoder is compiled once, in the themes test
#include <zlib.h>

#include "engine/render/PngWriter.h"
#include "support/TempDir.h"

using engine::PngWriter;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The casts come before the shifts because a uint8_t promotes to int, where a top byte of 128 or
// more would not fit after a shift by 24.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Checks the file as a strict reader would: every chunk's CRC, one zlib stream across the IDAT
// chunks whose checksum holds and which inflates to exactly one filter byte and RGBA per row.
void ExpectWellFormed(const std::vector<uint8_t>& file, int w, int h) {
    // Smallest possible file: 8 signature bytes, a 25-byte IHDR chunk (12 of framing plus 13 of
    // data) and 12 bytes of framing for an empty IEND, 45 in all.
    ASSERT_GE(file.size(), 8u + 25 + 12);
    ASSERT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::vector<uint8_t> stream;
    std::vector<std::string> types;
    for (size_t at = 8; at < file.size();) {
        ASSERT_LE(at + 12, file.size());
        const uint32_t n = Be32(&file[at]);
        ASSERT_LE(at + 12 + n, file.size());
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The CRC covers the type and the data but not the length field, hence n + 4 bytes
        // starting at the type.
        EXPECT_EQ(Be32(&file[at + 8 + n]), crc32(0, &file[at + 4], n + 4)) << type << " chunk's CRC";
        if (type == "IDAT") stream.insert(stream.end(), &file[at + 8], &file[at + 8 + n]);
        types.push_back(type);
        at += 12 + n;
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    // The spare byte exposes a stream that is one byte too long: a 1x1 picture needs 1 * (1 + 4) =
    // 5 bytes, gets room for 6, and must report 5. A larger surplus makes uncompress fail.
    std::vector<uint8_t> raw(size_t(h) * (1 + size_t(w) * 4) + 1);
    uLongf length = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &length, stream.data(), stream.size()), Z_OK) << "zlib stream and its checksum";
    EXPECT_EQ(length, raw.size() - 1);
}

} // namespace

TEST(PngWriterTest, PicturesComeBackPixelForPixel) {
    // Flat interface colours (long matches), noise (literals, the window sliding, many IDAT chunks)
    // and sizes whose rows fall across the compressor's buffers; rows handed over in uneven bands.
    struct Case {
        const char* name;
        int w, h;
        int kind;  // 0 flat with stripes, 1 noise, 2 gradient
    };
    const Case cases[] = {{"one pixel", 1, 1, 1},  {"flat window", 720, 64, 0}, {"noise", 301, 203, 1},
                          {"gradient", 97, 250, 2}, {"tall thin", 1, 900, 2},   {"wide short", 5000, 2, 0}};
    TempDir dir;
    std::mt19937 rng(18);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba(size_t(c.w) * c.h * 4);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = &rgba[(size_t(y) * c.w + x) * 4];
                if (c.kind == 0) {
                    const bool stripe = (y / 7 + x / 90) % 3 == 0;
                    p[0] = stripe ? 250 : 30, p[1] = 40, p[2] = stripe ? 10 : 200, p[3] = x % 2 ? 255 : 128;
                } else if (c.kind == 1) {
                    const uint32_t v = rng();
                    std::memcpy(p, &v, 4);
                } else {
                    p[0] = uint8_t(x * 3 + y), p[1] = uint8_t(y * 5), p[2] = uint8_t(x ^ y), p[3] = 255;
                }
            }
        const std::string path = (dir.path() / (std::string(c.name) + ".png")).string();
        PngWriter png;
        ASSERT_TRUE(png.Open(path, c.w, c.h));
        // band grows 1, 3, 7, 15, 31 and is clamped to the rows left, so 64 rows arrive as 1 + 3 +
        // 7 + 15 + 31 + 7.
        for (int y = 0, band = 1; y < c.h; y += band, band = band * 2 + 1) {
            band = std::min(band, c.h - y);
            ASSERT_TRUE(png.AddRows(&rgba[size_t(y) * c.w * 4], band));
        }
        ASSERT_TRUE(png.Close());

        const std::vector<uint8_t> file = ReadFile(path);
        ExpectWellFormed(file, c.w, c.h);
        int w = 0, h = 0, channels = 0;
        // The last argument asks for four channels whatever the file holds; channels still reports
        // the file's own count, so the check for 4 proves that alpha was stored.
        uint8_t* back = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
        ASSERT_NE(back, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(channels, 4);
        EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), back));
        stbi_image_free(back);
        if (c.kind == 0) {
            EXPECT_LT(file.size(), rgba.size() / 20) << "flat pictures compress";
        }
    }
}

TEST(PngWriterTest, AnUnfinishedOrUnwritablePictureLeavesNoFile) {
    TempDir dir;
    const std::string path = (dir.path() / "short.png").string();
    const std::vector<uint8_t> row(4 * 4 * 3, 200);  // three rows of four pixels
    {
        PngWriter png;
        ASSERT_TRUE(png.Open(path, 4, 3));
        EXPECT_TRUE(png.AddRows(row.data(), 1));
        EXPECT_FALSE(png.Close()) << "two rows missing";
    }
    EXPECT_FALSE(std::ifstream(path).good());
    {
        PngWriter png;
        ASSERT_TRUE(png.Open(path, 4, 1));
        EXPECT_TRUE(png.AddRows(row.data(), 1));
        // The refused row also spoils the picture: Close fails although the one declared row was
        // accepted.
        EXPECT_FALSE(png.AddRows(row.data(), 1)) << "past the last row";
        EXPECT_FALSE(png.Close());
    }
    EXPECT_FALSE(std::ifstream(path).good());
    {
        PngWriter png;
        ASSERT_TRUE(png.Open(path, 4, 3));
        // No Close here, so removing the partial file falls to the destructor.
        png.AddRows(row.data(), 2);
    }  // dropped unfinished
    EXPECT_FALSE(std::ifstream(path).good());

    PngWriter png;
    EXPECT_FALSE(png.Open((dir.path() / "no-such-dir" / "x.png").string(), 4, 4));
    EXPECT_FALSE(png.Open(path, 0, 4));
    EXPECT_FALSE(engine::WritePng(path, 4, 4, nullptr));
}
