// Movies that FFmpeg's command line writes at test time, and what its command line reads
// back from them: single frames as 24-bit colour, durations, sound as 16-bit samples.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace testing_support {

struct MovieSpec {
    std::string file;                 // name with its extension: .mov or .avi
    std::vector<std::string> video;   // encoder options, e.g. {"-c:v", "rpza", "-pix_fmt", "rgb555be"}
    std::vector<std::string> audio;   // empty: no sound track
    int width = 64, height = 48;
    double seconds = 2;
    std::vector<std::string> extra = {};  // container options, e.g. {"-movie_timescale", "1000"}
};

// testsrc2 at 10 frames a second with a keyframe every 5, and a 440 Hz sine at 22,050 Hz.
inline bool WriteMovie(const std::string& folder, const MovieSpec& spec) {
    std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    std::string length = std::to_string(spec.seconds);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=10:duration=" + length};
    if (!spec.audio.empty()) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" + length});
    }
    argv.insert(argv.end(), spec.video.begin(), spec.video.end());
    argv.insert(argv.end(), {"-g", "5", "-r", "10"});
    if (spec.audio.empty()) {
        argv.push_back("-an");
    } else {
        argv.insert(argv.end(), spec.audio.begin(), spec.audio.end());
        argv.insert(argv.end(), {"-ac", "1"});
    }
    argv.insert(argv.end(), spec.extra.begin(), spec.extra.end());
    argv.push_back(folder + "/" + spec.file);
    return RunProgram(argv, {}).exitCode == 0;
}

// Frame `n` in decode order as FFmpeg's command line extracts it, 0x00RRGGBB.
inline std::vector<uint32_t> ReferenceFrame(const std::string& path, int n, int width, int height) {
    ProgramRun run = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                                 "select=eq(n\\," + std::to_string(n) + ")", "-vsync", "0", "-frames:v", "1", "-f",
                                 "rawvideo", "-pix_fmt", "rgb24", "-"},
                                {});
    std::vector<uint32_t> out;
    if (run.exitCode != 0 || run.output.size() != static_cast<size_t>(width) * height * 3) return out;
    auto* b = reinterpret_cast<const uint8_t*>(run.output.data());
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        out.push_back(uint32_t{b[3 * i]} << 16 | uint32_t{b[3 * i + 1]} << 8 | b[3 * i + 2]);
    return out;
}

// The container's duration as ffprobe reads it, in milliseconds; -1 when it reads none.
inline int64_t ProbeDurationMs(const std::string& path) {
    ProgramRun run = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path}, {});
    if (run.exitCode != 0 || run.output.empty()) return -1;
    return static_cast<int64_t>(std::strtod(run.output.c_str(), nullptr) * 1000 + 0.5);
}

// The sound track as FFmpeg's command line decodes it: mono 16-bit samples.
inline std::vector<int16_t> ReferenceSound(const std::string& path) {
    ProgramRun run = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vn", "-ac", "1", "-f", "s16le", "-"}, {});
    std::vector<int16_t> out(run.output.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(run.output[2 * i]) | static_cast<uint8_t>(run.output[2 * i + 1]) << 8);
    return out;
}

// 5-6-5 truncation of a 0x00RRGGBB colour, as the 16-bit display keeps it.
inline uint32_t To565(uint32_t c) {
    return (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
}

}  // namespace testing_support
