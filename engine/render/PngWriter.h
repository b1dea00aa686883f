#pragma once
// PNG files from RGBA pixels: screenshots, and the icon tool's drawings (which builds this one
// file on its own, for the machine it runs on, so it includes nothing else of the engine).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

// Writes a PNG a band of rows at a time: a screenshot is read back and compressed in slices, so
// no second full-size copy of the picture (or a filtered one) is ever held. Rows go from the top.
class PngWriter {
public:
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    // False when the file cannot be created or the size is empty.
    bool Open(const std::string& path, int width, int height);
    // `rows` rows of width * 4 bytes each; false once a write failed or past the last row.
    bool AddRows(const uint8_t* rgba, int rows);
    // True when every row was added and the file is complete; otherwise the partial file is removed.
    bool Close();

private:
    void AddRow(const uint8_t* rgba);
    void Append(const uint8_t* data, size_t n);
    void Compress(bool finish);
    void PutBits(uint32_t value, int count);
    void PutCode(uint32_t code, int length);
    void PutLiteral(int symbol);
    void PutMatch(int length, int distance);
    void FlushChunk();
    void WriteChunk(const char type[4], const uint8_t* data, size_t n);

    std::FILE* file_ = nullptr;
    std::string path_;
    int width_ = 0, height_ = 0, rowsDone_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> previous_, filtered_;
    // The compressor: a sliding window over the filtered bytes, hash chains of 3-byte prefixes.
    std::vector<uint8_t> window_;
    std::vector<uint32_t> head_, chain_;  // absolute position + 1, 0 for none
    size_t base_ = 0;                     // absolute position of window_[0]
    size_t pos_ = 0, end_ = 0;            // next byte to compress, end of the bytes held
    uint32_t adlerA_ = 1, adlerB_ = 0;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<uint8_t> out_;
};

// The whole picture at once; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba);

} // namespace engine
