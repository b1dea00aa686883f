/*
 * Turns rows of RGBA pixels into a PNG file while holding only two rows, a window of filtered
 * bytes and one chunk of output. Open writes the signature and header, AddRows filters each row
 * and passes it to Append, and Close finishes the stream. Append updates the checksum and fills
 * the window, Compress turns window bytes into literals and matches, and the bit writers pack
 * those into a buffer that leaves as IDAT chunks. A failure sets a flag that stops further chunk
 * writes and makes Close delete the file.
 */
#include "engine/render/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

// A zlib stream of one deflate block with the fixed Huffman codes, matches found through hash
// chains over a 32 KB window: about what general-purpose image writers get on flat interface
// pictures, in a few hundred kilobytes of state whatever the picture's size.
namespace engine {

namespace {

constexpr size_t kWindow = 32768;
// Works as a mask because the window is a power of two; positions 32768 apart share a slot in the
// chain table.
constexpr size_t kWindowMask = kWindow - 1;
constexpr size_t kHeld = 3 * kWindow;  // the window behind the cursor, and what is still to come
constexpr int kHashBits = 15;
constexpr int kMinMatch = 3, kMaxMatch = 258;
constexpr int kMaxChain = 48;
constexpr size_t kChunk = 65536;  // compressed bytes per IDAT chunk

// Index l stands for length symbol 257 + l. Each entry gives the shortest length of its symbol,
// and the table below gives how many extra bits select a length above it.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The complement on entry and exit cancels between calls, so passing an earlier result as crc
// continues it over more bytes, starting from 0. WriteChunk uses this to cover the type and the
// data in two calls.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBe32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// Reads three bytes, so the caller must have kMinMatch of them. The product's top 15 bits index
// the head table; different prefixes may collide, which costs time only, since Compress compares
// the bytes themselves.
uint32_t Hash(const uint8_t* p) {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Picks whichever of left, above and upper left lies nearest a + b - c, with ties in that order,
// which a decoder must repeat exactly. For 10, 20 and 15 the estimate is 15, the distances are 5,
// 5 and 0, and c is taken.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace

// An open file here means Close was not reached, so the incomplete picture is deleted.
PngWriter::~PngWriter() {
    if (file_) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

bool PngWriter::Open(const std::string& path, int width, int height) {
    if (file_ || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) return false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    path_ = path;
    width_ = width;
    height_ = height;
    rowsDone_ = 0;
    failed_ = false;
    const size_t row = size_t(width) * 4;
    // The row above the first one counts as zeros, as the PNG filters expect.
    previous_.assign(row, 0);
    filtered_.assign(row + 1, 0);
    window_.assign(kHeld, 0);
    head_.assign(size_t(1) << kHashBits, 0);
    chain_.assign(kWindow, 0);
    // Positions, checksum and bit state all start over, so a writer can be opened again after
    // Close.
    base_ = pos_ = end_ = 0;
    adlerA_ = 1;
    adlerB_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    out_.clear();
    out_.reserve(kChunk + 64);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    failed_ = std::fwrite(signature, 1, 8, file_) != 8;
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    uint8_t header[13] = {};
    PutBe32(header, uint32_t(width));
    PutBe32(header + 4, uint32_t(height));
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    WriteChunk("IHDR", header, sizeof header);
    // The two bytes read as one big-endian number, 0x7801 = 30721, must divide by 31, and do (31 *
    // 991). Changing one means changing the other.
    out_.push_back(0x78);  // deflate, 32 KB window
    out_.push_back(0x01);
    PutBits(1, 1);  // the only block is the last
    PutBits(1, 2);  // fixed codes
    return !failed_;
}

bool PngWriter::AddRows(const uint8_t* rgba, int rows) {
    // A refused call also marks the picture as failed, so Close will not keep a file that lacks
    // those rows. Zero rows are accepted and do nothing.
    if (!file_ || failed_ || !rgba || rows < 0 || rows > height_ - rowsDone_) {
        failed_ = true;
        return false;
    }
    for (int r = 0; r < rows; ++r) AddRow(rgba + size_t(r) * width_ * 4);
    return !failed_;
}

void PngWriter::AddRow(const uint8_t* cur) {
    // Each row takes the filter whose output is smallest as signed bytes, the usual estimate of
    // what compresses best.
    const size_t n = size_t(width_) * 4;
    const uint8_t* prev = previous_.data();
    long cost[5] = {};
    for (size_t i = 0; i < n; ++i) {
        // Four bytes back is the same channel of the pixel to the left; at the left edge the
        // missing neighbours count as 0.
        const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0, x = cur[i];
        // Differences wrap around 256, so a byte of 250 is really -6 and costs 6.
        cost[0] += std::abs(int(int8_t(uint8_t(x))));
        cost[1] += std::abs(int(int8_t(uint8_t(x - a))));
        cost[2] += std::abs(int(int8_t(uint8_t(x - b))));
        cost[3] += std::abs(int(int8_t(uint8_t(x - (a + b) / 2))));
        cost[4] += std::abs(int(int8_t(uint8_t(x - Paeth(a, b, c)))));
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (cost[f] < cost[best]) best = f;
    // The filter number goes in front of the row, because the decoder needs it to undo that row.
    uint8_t* out = filtered_.data() + 1;
    filtered_[0] = uint8_t(best);
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
        const int pred = best == 0 ? 0 : best == 1 ? a : best == 2 ? b : best == 3 ? (a + b) / 2 : Paeth(a, b, c);
        // Wraps modulo 256; the decoder adds the same prediction back and wraps the same way.
        out[i] = uint8_t(cur[i] - pred);
    }
    // Keeps the unfiltered row, since predictions use real pixel values. It must follow the loop
    // above, which still reads the old row through prev.
    std::memcpy(previous_.data(), cur, n);
    Append(filtered_.data(), n + 1);
    ++rowsDone_;
}

void PngWriter::Append(const uint8_t* data, size_t n) {
    // Adler-32 of the uncompressed stream; 5552 bytes is the most that cannot overflow the sums.
    for (size_t done = 0; done < n;) {
        const size_t k = std::min<size_t>(n - done, 5552);
        for (size_t i = 0; i < k; ++i) {
            adlerA_ += data[done + i];
            adlerB_ += adlerA_;
        }
        adlerA_ %= 65521;
        adlerB_ %= 65521;
        done += k;
    }
    while (n > 0) {
        // By now Compress has left at most 258 bytes unread, so a slide keeps no more than 32768 +
        // 258 bytes of the 98304 and always makes room.
        if (end_ - base_ == kHeld) {
            // Slide: keep the last window behind the cursor (what a match may still reach).
            const size_t keepFrom = pos_ > kWindow ? pos_ - kWindow : 0;
            std::memmove(window_.data(), window_.data() + (keepFrom - base_), end_ - keepFrom);
            base_ = keepFrom;
        }
        const size_t k = std::min(n, kHeld - (end_ - base_));
        std::memcpy(window_.data() + (end_ - base_), data, k);
        end_ += k;
        data += k;
        n -= k;
        Compress(false);
    }
}

// Greedy matching: at each position it walks earlier places with the same hash, takes the longest
// match found, or else writes one literal. pos_ may pass the limit when a match runs over it, but
// not end_.
void PngWriter::Compress(bool finish) {
    // Without `finish` the last bytes wait: a match starting there could run into rows to come.
    const size_t limit = finish ? end_ : (end_ > size_t(kMaxMatch) ? end_ - kMaxMatch : 0);
    const uint8_t* w = window_.data();
    auto insert = [&](size_t p) {
        if (p + kMinMatch > end_) return;
        const uint32_t h = Hash(w + (p - base_));
        // The old head has to be linked before it is replaced, or the rest of the chain would be
        // lost.
        chain_[p & kWindowMask] = head_[h];
        head_[h] = uint32_t(p + 1);
    };
    while (pos_ < limit) {
        const size_t p = pos_;
        const size_t avail = std::min<size_t>(end_ - p, kMaxMatch);
        int bestLength = 0;
        size_t bestDistance = 0;
        if (avail >= size_t(kMinMatch)) {
            const uint8_t* here = w + (p - base_);
            uint32_t candidate = head_[Hash(here)];
            for (int tries = kMaxChain; candidate != 0 && tries > 0; --tries) {
                const size_t c = candidate - 1;
                const size_t distance = p - c;
                // Chains run from newer to older positions, so once one is too far back the rest
                // are too.
                if (distance > kWindow) break;
                const uint8_t* there = w + (c - base_);
                // A match may run on into the bytes being coded. In ten equal bytes at the start
                // of the stream, the first is a literal and the other nine are one match at
                // distance 1.
                size_t length = 0;
                while (length < avail && there[length] == here[length]) ++length;
                // Only a longer match replaces the best one, so equal lengths keep the nearest,
                // whose distance needs no more extra bits.
                if (int(length) > bestLength) {
                    bestLength = int(length);
                    bestDistance = distance;
                    if (length == avail) break;
                }
                candidate = chain_[c & kWindowMask];
            }
        }
        // Comes after the search: inserted earlier, the position would find itself at distance 0
        // and overwrite the link of the one exactly 32768 back.
        insert(p);
        if (bestLength >= kMinMatch) {
            PutMatch(bestLength, int(bestDistance));
            // Positions inside the match are recorded too, so later matches can start at them.
            for (int i = 1; i < bestLength; ++i) insert(p + i);
            pos_ += bestLength;
        } else {
            PutLiteral(w[p - base_]);
            ++pos_;
        }
        if (out_.size() >= kChunk) FlushChunk();
    }
}

// Expects value to fit in count bits, as stray higher bits would mix with whatever comes next.
// Fewer than 8 bits stay behind after a call, and a count of 0 adds nothing.
void PngWriter::PutBits(uint32_t value, int count) {
    bits_ |= uint64_t(value) << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
        out_.push_back(uint8_t(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

void PngWriter::PutCode(uint32_t code, int length) {
    // Huffman codes go most significant bit first into a stream packed from the low bit.
    uint32_t reversed = 0;
    // The 5-bit code 00001, for instance, is sent as 10000, which is 16.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    PutBits(reversed, length);
}

// Takes the whole symbol alphabet: bytes 0 to 255, 256 for the end of the block, and length
// symbols from 257. A byte of 200 becomes 400 + 56 = 456 in 9 bits.
void PngWriter::PutLiteral(int symbol) {
    if (symbol < 144) PutCode(0x30 + symbol, 8);
    else if (symbol < 256) PutCode(0x190 + (symbol - 144), 9);
    else if (symbol < 280) PutCode(symbol - 256, 7);
    else PutCode(0xC0 + (symbol - 280), 8);
}

// Needs a length of at least 3 and a distance of at least 1, or the table searches would run below
// index 0. Length 20 at distance 100 gives symbol 269 with extra value 1 in 2 bits, then distance
// code 13 with extra value 3 in 5 bits.
void PngWriter::PutMatch(int length, int distance) {
    int l = int(kLengthBase.size()) - 1;
    while (kLengthBase[l] > length) --l;
    PutLiteral(257 + l);
    PutBits(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
    int d = int(kDistanceBase.size()) - 1;
    while (kDistanceBase[d] > distance) --d;
    PutCode(uint32_t(d), 5);
    PutBits(uint32_t(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// The stream may be cut at any byte, since readers join the IDAT chunks; bits short of a whole
// byte wait in bits_.
void PngWriter::FlushChunk() {
    if (!out_.empty()) WriteChunk("IDAT", out_.data(), out_.size());
    out_.clear();
}

void PngWriter::WriteChunk(const char type[4], const uint8_t* data, size_t n) {
    if (failed_) return;
    uint8_t head[8];
    PutBe32(head, uint32_t(n));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    // The checksum covers the type and the data but not the length.
    PutBe32(tail, Crc32(Crc32(0, head + 4, 4), data, n));
    failed_ = std::fwrite(head, 1, 8, file_) != 8 || (n > 0 && std::fwrite(data, 1, n, file_) != n) ||
              std::fwrite(tail, 1, 4, file_) != 4;
}

bool PngWriter::Close() {
    if (!file_) return false;
    bool ok = !failed_ && rowsDone_ == height_;
    if (ok) {
        // Codes the tail that earlier calls held back.
        Compress(true);
        PutLiteral(256);  // end of block
        // The checksum that follows must start on a byte boundary, so the last byte is filled up
        // with zero bits.
        if (bitCount_ > 0) PutBits(0, 8 - bitCount_);
        uint8_t adler[4];
        PutBe32(adler, adlerB_ << 16 | adlerA_);
        out_.insert(out_.end(), adler, adler + 4);
        FlushChunk();
        WriteChunk("IEND", nullptr, 0);
        ok = !failed_;
    }
    // fclose stands first so the file is closed even after a failure, and its own result counts
    // because buffered bytes may only be written then.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) std::remove(path_.c_str());
    // The compressor's state goes with the file.
    std::vector<uint8_t>().swap(window_);
    std::vector<uint8_t>().swap(previous_);
    std::vector<uint8_t>().swap(filtered_);
    std::vector<uint8_t>().swap(out_);
    std::vector<uint32_t>().swap(head_);
    std::vector<uint32_t>().swap(chain_);
    return ok;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (!rgba) return false;
    PngWriter png;
    // If a step fails, the later ones are skipped, and the writer's destructor removes a file
    // still open.
    return png.Open(path, width, height) && png.AddRows(rgba, height) && png.Close();
}

} // namespace engine
