/*
 * Builds movie files in memory as strings of nested atoms and checks the time scale and duration
 * that the header reader finds in them. A table of whole files covers where the header may lie and
 * which sizes are refused, and one small file is then cut at every length. The last test reads
 * files from disk that FFmpeg wrote and compares their duration with ffprobe's.
 */
#include "platform/quicktime/movie_header.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/movie_files.h"
#include "testing/temp_folder.h"

using qtim::MovieHeader;

namespace {

// Keeps only the low `bytes` bytes of v, the highest first: Be(600, 4) gives 00 00 02 58. Higher
// bits are dropped silently, so a duration of 1 << 33 needs the 8-byte field of version 1.
std::string Be(uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// The size counts its own eight header bytes, so an atom with an empty body has size 8.
std::string Atom(const std::string& type, const std::string& body) { return Be(8 + body.size(), 4) + type + body; }

// Version 0: 32-bit times and duration; version 1: 64-bit.
std::string Mvhd(int version, uint32_t scale, uint64_t duration) {
    // One version byte and three bytes of flags.
    std::string body = Be(version, 1) + Be(0, 3);
    if (version == 1) body += Be(0, 8) + Be(0, 8) + Be(scale, 4) + Be(duration, 8);
    else body += Be(0, 4) + Be(0, 4) + Be(scale, 4) + Be(duration, 4);
    // The 80 zero bytes stand for the fields after the duration, giving a body of 100 bytes in
    // version 0 and 112 in version 1.
    return Atom("mvhd", body + std::string(80, '\0'));
}

bool Read(const std::string& bytes, MovieHeader& out) {
    return qtim::ReadMovieHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

}  // namespace

TEST(MovieHeader, FoundInsideTheMovieAtomWhateverComesFirst) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        uint32_t scale;
        uint64_t duration;
    };
    const std::string mdat = Atom("mdat", std::string(300, 'x'));
    // A size field of 1 puts the real size in the eight bytes after the type: 4 + 4 + 8 + 8 bytes
    // of body make 24.
    const std::string wide = Be(1, 4) + "wide" + Be(24, 8) + std::string(8, 'w');  // a 64-bit size
    // The refused files expect 0 for both values, so a failed read must not leave half a header
    // behind. The last case has 23 bytes of body: enough for the duration of version 0, which ends
    // at byte 20, but not for that of version 1, which ends at 32.
    const Case cases[] = {
        {"version 0 after the data", Atom("ftyp", "qt  ") + mdat + Atom("moov", Mvhd(0, 600, 1200)), true, 600, 1200},
        {"version 1, 64-bit duration", Atom("moov", Atom("trak", "") + Mvhd(1, 1000, 1ull << 33)), true, 1000,
         1ull << 33},
        {"after an atom of 64-bit size", wide + Atom("moov", Mvhd(0, 30, 90)), true, 30, 90},
        {"a last atom of size 0 runs to the end", mdat + Be(0, 4) + "moov" + Mvhd(0, 600, 60), true, 600, 60},
        {"no movie atom", mdat, false, 0, 0},
        {"a movie atom without a header", Atom("moov", Atom("trak", "")), false, 0, 0},
        {"a header inside another atom only", Atom("moov", Atom("trak", Mvhd(0, 600, 1))), false, 0, 0},
        {"an atom longer than its parent", Be(4000, 4) + "moov" + Mvhd(0, 600, 1), false, 0, 0},
        {"an atom shorter than its header", Be(4, 4) + "moov" + Mvhd(0, 600, 1), false, 0, 0},
        {"a header too short for its version", Atom("moov", Atom("mvhd", Be(1, 1) + std::string(22, '\0'))), false, 0,
         0},
    };
    for (const Case& c : cases) {
        MovieHeader h;
        EXPECT_EQ(Read(c.bytes, h), c.ok) << c.what;
        EXPECT_EQ(h.timeScale, c.scale) << c.what;
        EXPECT_EQ(h.duration, c.duration) << c.what;
    }
}

// Cut anywhere, the header is read only when all of it is there.
TEST(MovieHeader, ACutFileReadsNothingPastItsEnd) {
    const std::string file = Atom("ftyp", "qt  ") + Atom("moov", Mvhd(0, 600, 1200) + Atom("trak", "abc"));
    // The trak atom after the header matters here: a cut inside it leaves the header whole, yet
    // the read must still fail.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        std::string part = file.substr(0, cut);
        MovieHeader h;
        // A cut inside the movie atom leaves it longer than the file.
        EXPECT_FALSE(qtim::ReadMovieHeader(reinterpret_cast<const uint8_t*>(part.data()), part.size(), h)) << cut;
    }
    MovieHeader h;
    EXPECT_TRUE(Read(file, h));
    EXPECT_EQ(h.timeScale, 600u);
}

// FFmpeg's own movies: the time scale asked for, and ffprobe's duration.
TEST(MovieHeader, MoviesFfmpegWrites) {
    testing_support::TempFolder folder;
    for (const char* scale : {"600", "1000"}) {
        testing_support::MovieSpec spec{std::string("m") + scale + ".mov", {"-c:v", "qtrle"}, {}, 64, 48, 2,
                                        {"-movie_timescale", scale}};
        ASSERT_TRUE(testing_support::WriteMovie(folder.path(), spec));
        std::string path = folder / spec.file;
        MovieHeader h;
        ASSERT_TRUE(qtim::ReadMovieHeaderFile(path.c_str(), h));
        EXPECT_EQ(h.timeScale, static_cast<uint32_t>(std::stoi(scale)));
        // Units to milliseconds: 1200 units at a scale of 600 are 2000 ms. The division drops any
        // fraction.
        EXPECT_EQ(static_cast<int64_t>(h.duration * 1000 / h.timeScale), testing_support::ProbeDurationMs(path));
    }
    MovieHeader h;
    EXPECT_FALSE(qtim::ReadMovieHeaderFile((folder / "none.mov").c_str(), h));
    EXPECT_FALSE(qtim::ReadMovieHeaderFile(nullptr, h));
}
