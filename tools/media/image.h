// The generator's pictures in memory, and the writers of the picture, region-map and wave files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// A PICT file of version 2: 512 header bytes, then the picture. Pictures of at most 256 colours
// are stored as 8-bit indexed rows (PackBitsRect), others as 32-bit direct pixels packed per
// component (DirectBitsRect, pack type 4).
std::string WritePict(const Image& image);

// An 8-bit bottom-up Windows bitmap whose pixel values are `indices` (top row first); its
// colour table steps grey by 16 a value so that a viewer tells the regions apart.
std::string WriteRegionBmp(int width, int height, const std::vector<uint8_t>& indices);

enum class WaveFormat { kPcm8, kPcm16, kImaAdpcm };
// A RIFF WAVE file of mono samples.
std::string WriteWave(const std::vector<int16_t>& samples, int rate, WaveFormat format);

}  // namespace media
