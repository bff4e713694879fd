/*
 * Builds WAVE sounds and 8-bit BMP pictures in memory and returns them as strings. Numbers are
 * written byte by byte, low byte first, so the host's byte order does not matter. WriteWave fills
 * the format, optional fact and data bodies separately and then nests them with Chunk, since each
 * size must be known before its body is written. Compressed sound goes through EncodeBlock one
 * block at a time.
 */
#include <algorithm>
#include <cstdlib>

#include "tools/media/image.h"

namespace media {
namespace {

void Le16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}
void Le32(std::string& s, uint32_t v) {
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}
// `id` must have four characters. The size leaves out the padding byte: a 3-byte body is recorded
// as 3 but adds 12 bytes in all.
void Chunk(std::string& s, const char* id, const std::string& body) {
    s.append(id, 4);
    Le32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() % 2) s.push_back('\0');
}

// The IMA ADPCM step sizes (Interactive Multimedia Association, Recommended Practices for
// Enhancing Digital Audio Compatibility, 1992).
const int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kBlockAlign = 256;
constexpr int kPerBlock = (kBlockAlign - 4) * 2 + 1;  // 505 samples a mono block

// One mono block: header (first sample, step index), then 4-bit codes, low nibble first.
void EncodeBlock(const int16_t* in, int count, int& index, std::string& out) {
    // Follows the value a decoder will reach, not the input, so that rounding errors are corrected
    // by later codes instead of adding up.
    int predictor = in[0];
    Le16(out, static_cast<uint16_t>(predictor));
    out.push_back(static_cast<char>(index));
    out.push_back('\0');
    uint8_t byte = 0;
    for (int k = 1; k < kPerBlock; ++k) {
        // A short last block is filled by aiming at the level already reached, so every block has
        // full size.
        int target = k < count ? in[k] : predictor;
        int step = kSteps[index], diff = target - predictor, code = 0;
        if (diff < 0) code = 8, diff = -diff;
        int delta = step >> 3;
        // The bits stand for a step, a half and a quarter. With step 16 and a difference of 21,
        // the code is 5 and delta is 2 + 16 + 4 = 22; the index then rises by 4.
        if (diff >= step) code |= 4, diff -= step, delta += step;
        if (diff >= step >> 1) code |= 2, diff -= step >> 1, delta += step >> 1;
        if (diff >= step >> 2) code |= 1, delta += step >> 2;
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + kIndexChange[code & 7], 0, 88);
        // Odd samples wait in `byte` for the next one; kPerBlock is odd, so the last code always
        // completes a byte.
        if (k % 2) byte = static_cast<uint8_t>(code);
        else out.push_back(static_cast<char>(byte | code << 4));
    }
}

}  // namespace

std::string WriteWave(const std::vector<int16_t>& samples, int rate, WaveFormat format) {
    std::string fmt, data, fact;
    const uint32_t n = static_cast<uint32_t>(samples.size());
    if (format == WaveFormat::kImaAdpcm) {
        Le16(fmt, 0x11), Le16(fmt, 1), Le32(fmt, rate);
        Le32(fmt, static_cast<uint32_t>(uint64_t(rate) * kBlockAlign / kPerBlock));
        Le16(fmt, kBlockAlign), Le16(fmt, 4), Le16(fmt, 2), Le16(fmt, kPerBlock);
        // The first step size fits the first change, so that a loud start is followed at once.
        int index = 0;
        while (n > 1 && index < 88 && kSteps[index] < std::abs(samples[1] - samples[0])) ++index;
        // `index` carries over from block to block, so the step size need not adapt afresh.
        for (uint32_t at = 0; at < n; at += kPerBlock)
            EncodeBlock(samples.data() + at, static_cast<int>(std::min<uint32_t>(kPerBlock, n - at)), index, data);
        // The true sample count, as the last block may decode to more.
        Le32(fact, n);
    } else {
        const int bytes = format == WaveFormat::kPcm8 ? 1 : 2;
        Le16(fmt, 1), Le16(fmt, 1), Le32(fmt, rate), Le32(fmt, rate * bytes), Le16(fmt, bytes), Le16(fmt, 8 * bytes);
        for (int16_t s : samples) {
            if (bytes == 1) data.push_back(static_cast<char>((s >> 8) + 128));
            else Le16(data, static_cast<uint16_t>(s));
        }
    }
    std::string body = "WAVE";
    Chunk(body, "fmt ", fmt);
    if (!fact.empty()) Chunk(body, "fact", fact);
    Chunk(body, "data", data);
    std::string file;
    Chunk(file, "RIFF", body);
    return file;
}

// Takes one byte a pixel, top row first, width * height in all. Rows are padded to a multiple of 4
// bytes: width 5 takes 8.
std::string WriteRegionBmp(int width, int height, const std::vector<uint8_t>& indices) {
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4, image = stride * static_cast<uint32_t>(height);
    std::string s = "BM";
    Le32(s, offset + image), Le32(s, 0), Le32(s, offset);
    Le32(s, 40), Le32(s, width), Le32(s, height), Le16(s, 1), Le16(s, 8), Le32(s, 0), Le32(s, image);
    Le32(s, 2835), Le32(s, 2835), Le32(s, 256), Le32(s, 0);
    for (int i = 0; i < 256; ++i) {
        // Spreads low indices apart to the eye: 1 is grey 16, 15 is 240, and 16 upwards are white.
        char grey = static_cast<char>(std::min(255, i * 16));
        s += {grey, grey, grey, '\0'};
    }
    // A positive height in the header means that the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        s.append(reinterpret_cast<const char*>(indices.data()) + size_t(y) * width, size_t(width));
        s.append(stride - width, '\0');
    }
    return s;
}

}  // namespace media
