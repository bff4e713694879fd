// The IMA ADPCM block decoder of wave sounds: 4-bit codes into 8-bit unsigned samples.
#include <algorithm>
#include <cstdint>

#include "framework/utility.h"
#include "framework/wave_sound.h"

namespace framework {

namespace {

// Valid indexes are 0 to 88; the header read and the code loop both clamp to that range.
const int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a code: 0 to 3 move to a smaller step, 4 to 7 to a larger one.
const int8_t kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Keeps the high byte and moves the centre to 128: -32768 gives 0, 0 gives 128 and 32767 gives
// 255.
uint8_t ToUnsigned8(int32_t sample) { return static_cast<uint8_t>((sample >> 8) + 128); }

}  // namespace

// Here n counts samples per channel. The input holds a 4-byte header per channel, then 4 bytes per
// channel for each started group of eight samples: n = 17 in stereo reads 8 + 16 = 24 bytes.
void DecodeImaAdpcm(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t channels) {
    if (n == 0 || channels == 0) return;
    int32_t predictor[2] = {0, 0};
    int32_t index[2] = {0, 0};
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t word = static_cast<uint32_t>(ReadI32(in + 4 * c, false));
        predictor[c] = static_cast<int16_t>(word & 0xFFFF);
        index[c] = std::min<int32_t>((word >> 16) & 0xFF, 88);  // a damaged header stays in the table
        out[c] = ToUnsigned8(predictor[c]);
    }
    in += 4 * channels;
    // Sample 0 came from the header, so groups start at 1. A short last group still uses up a
    // whole word per channel.
    for (uint32_t first = 1; first < n; first += 8) {
        const uint32_t codes = std::min<uint32_t>(8, n - first);
        for (uint32_t c = 0; c < channels; ++c, in += 4) {
            uint32_t word = static_cast<uint32_t>(ReadI32(in, false));
            int32_t sample = predictor[c], step = index[c];
            uint8_t* o = out + static_cast<size_t>(first) * channels + c;
            for (uint32_t k = 0; k < codes; ++k, word >>= 4, o += channels) {
                const uint32_t code = word & 15;
                const int32_t s = kImaSteps[step];
                // With step 7 and code 5 the difference is 0 + 1 + 7 = 8, and the index then rises
                // by 4.
                int32_t diff = s >> 3;
                if (code & 1) diff += s >> 2;
                if (code & 2) diff += s >> 1;
                if (code & 4) diff += s;
                sample += (code & 8) ? -diff : diff;
                sample = std::clamp(sample, -32768, 32767);
                step = std::clamp(step + kImaIndexChange[code & 7], 0, 88);
                *o = ToUnsigned8(sample);
            }
            predictor[c] = sample;
            index[c] = step;
        }
    }
}

}  // namespace framework
