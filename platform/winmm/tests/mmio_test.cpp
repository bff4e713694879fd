/*
 * Builds small RIFF files as strings, writes them to a temporary folder and checks how the mmio
 * calls open, read, seek and walk them. U32, Chunk and List nest into a whole file, Open turns
 * those bytes into a handle, and the tests compare sizes and offsets with the layout worked out by
 * hand. The handle's file position is the state that links the calls: a descend or ascend moves it
 * and the next search starts there, so the order inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::TempFolder;

namespace {

// Low byte first, as RIFF stores its sizes: 100 becomes 64 00 00 00 in hex.
std::string U32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
std::string Chunk(const std::string& id, const std::string& data) {
    std::string out = id + U32(static_cast<uint32_t>(data.size())) + data;
    // The pad byte keeps the next chunk on an even offset but is not counted in the size field:
    // three data bytes give a size of 3 and 12 bytes in all.
    if (data.size() & 1) out += '\0';
    return out;
}
std::string List(const std::string& id, const std::string& type, const std::string& body) {
    return Chunk(id, type + body);
}

// RIFF "test": "odd " (3 bytes, padded), LIST "lst1" { "aaaa", "bbbb" }, "last".
std::string Sample() {
    return List("RIFF", "test",
                Chunk("odd ", "xyz") + List("LIST", "lst1", Chunk("aaaa", "12") + Chunk("bbbb", "3456")) +
                    Chunk("last", std::string(10000, 'L')));
}

// The destructor body closes the handle before the members go, so the file is closed by the time
// its folder is destroyed.
struct Open {
    TempFolder dir;
    HMMIO mmio = nullptr;
    explicit Open(const std::string& bytes, DWORD flags = MMIO_READ | MMIO_ALLOCBUF) {
        // Written in upper case and opened in lower case, so the open has to find the name
        // whatever its case.
        dir.Write("SCENE.PVX", bytes);
        mmio = mmioOpen(WindowsPath(dir / "scene.pvx").c_str(), nullptr, flags);
    }
    ~Open() {
        if (mmio) mmioClose(mmio, 0);
    }
};

}  // namespace

TEST(Mmio, FourCharacterCodesAreLittleEndian) {
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(mmioFOURCC('v', 'r', '_', '_'), 0x5F5F7276u);
}

TEST(Mmio, OpenFailsForMissingFilesAndForWriting) {
    TempFolder dir;
    MMIOINFO info{};
    EXPECT_EQ(mmioOpen(WindowsPath(dir / "NONE.PVX").c_str(), &info, MMIO_READ), nullptr);
    EXPECT_NE(info.wErrorRet, 0u);
    dir.Write("A.BIN", "x");
    EXPECT_EQ(mmioOpen(WindowsPath(dir / "A.BIN").c_str(), nullptr, MMIO_WRITE), nullptr);
    EXPECT_EQ(mmioRead(nullptr, nullptr, 0), -1);
    EXPECT_EQ(mmioSeek(nullptr, 0, 0), -1);
}

TEST(Mmio, WalksFormChunksAndListsAsTheSceneReaderDoes) {
    for (DWORD flags : {MMIO_READ, MMIO_READ | MMIO_ALLOCBUF}) {
        Open f(Sample(), flags);
        ASSERT_NE(f.mmio, nullptr);
        MMCKINFO form{};
        form.fccType = mmioFOURCC('t', 'e', 's', 't');
        ASSERT_EQ(mmioDescend(f.mmio, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
        // The data offset is that of the form type, right after the 8-byte header, while the
        // position has moved past the type to 12, where the first subchunk starts.
        EXPECT_EQ(form.dwDataOffset, 8u);
        EXPECT_EQ(mmioSeek(f.mmio, 0, FILE_CURRENT), 12);

        // The odd-sized chunk's pad byte is skipped by the search.
        MMCKINFO list{};
        list.fccType = mmioFOURCC('l', 's', 't', '1');
        ASSERT_EQ(mmioDescend(f.mmio, &list, &form, MMIO_FINDLIST), MMSYSERR_NOERROR);
        // The form's subchunks start at 12, "odd " takes 8 + 3 + 1 bytes, and the LIST header at
        // 24 takes 8 more, which gives 32.
        EXPECT_EQ(list.dwDataOffset, 12u + 12u + 8u);  // the list type's position
        EXPECT_EQ(list.cksize, 4u + 10u + 12u);

        MMCKINFO sub{};
        sub.ckid = mmioFOURCC('b', 'b', 'b', 'b');
        ASSERT_EQ(mmioDescend(f.mmio, &sub, &list, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
        char data[4];
        EXPECT_EQ(mmioRead(f.mmio, data, 4), 4);
        EXPECT_EQ(std::string(data, 4), "3456");
        // Ascending ends at 58, which is both the end of the list (32 + 26) and the start of the
        // "last" header, so only the parent's bounds can stop the next search.
        ASSERT_EQ(mmioAscend(f.mmio, &sub, 0), MMSYSERR_NOERROR);
        // Nothing more inside the list: the search must not run into "last".
        MMCKINFO none{};
        none.ckid = mmioFOURCC('l', 'a', 's', 't');
        EXPECT_EQ(mmioDescend(f.mmio, &none, &list, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
        ASSERT_EQ(mmioAscend(f.mmio, &list, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioDescend(f.mmio, &none, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
        EXPECT_EQ(none.cksize, 10000u);

        // A plain descend reads whatever header stands at the position.
        ASSERT_EQ(mmioSeek(f.mmio, static_cast<LONG>(list.dwDataOffset + 4), FILE_BEGIN),
                  static_cast<LONG>(list.dwDataOffset + 4));
        MMCKINFO plain{};
        ASSERT_EQ(mmioDescend(f.mmio, &plain, &list, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(plain.ckid, mmioFOURCC('a', 'a', 'a', 'a'));
        EXPECT_EQ(plain.cksize, 2u);
        // The "aaaa" header stands at 36, after the list type, so its data starts at 44.
        EXPECT_EQ(plain.dwDataOffset, list.dwDataOffset + 12);
    }
}

TEST(Mmio, ReadsAcrossTheBufferAndStopsAtTheEnd) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
    Open f(bytes);
    ASSERT_NE(f.mmio, nullptr);
    std::string got(20000, '\0');
    // The 500 bytes from 8000 on straddle 8192, the default buffer size of the Windows API, so the
    // read needs more than one buffer of that size.
    ASSERT_EQ(mmioSeek(f.mmio, 8000, FILE_BEGIN), 8000);
    EXPECT_EQ(mmioRead(f.mmio, got.data(), 500), 500);
    EXPECT_EQ(got.substr(0, 500), bytes.substr(8000, 500));
    EXPECT_EQ(mmioSeek(f.mmio, -100, FILE_END), 19900);
    // Only 100 bytes remain after 19900, so the count comes back short; at the very end it is 0,
    // not an error.
    EXPECT_EQ(mmioRead(f.mmio, got.data(), 1000), 100);
    EXPECT_EQ(got.substr(0, 100), bytes.substr(19900));
    EXPECT_EQ(mmioRead(f.mmio, got.data(), 10), 0);
    // Backwards into the buffered region again.
    ASSERT_EQ(mmioSeek(f.mmio, 3, FILE_BEGIN), 3);
    EXPECT_EQ(mmioRead(f.mmio, got.data(), 16000), 16000);
    EXPECT_EQ(got.substr(0, 16000), bytes.substr(3, 16000));
    EXPECT_EQ(mmioSeek(f.mmio, -1, FILE_BEGIN), -1);
}

TEST(Mmio, TruncatedHeadersAndMissingChunksAreNotFound) {
    // The form claims more than the file holds and its last header is cut short.
    std::string bytes = "RIFF" + U32(100) + "test" + Chunk("aaaa", "12") + "bbb";
    Open f(bytes);
    ASSERT_NE(f.mmio, nullptr);
    MMCKINFO form{};
    form.fccType = mmioFOURCC('n', 'o', 'p', 'e');
    EXPECT_EQ(mmioDescend(f.mmio, &form, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    // The failed search has moved the position, so the next one must start again from the front.
    ASSERT_EQ(mmioSeek(f.mmio, 0, FILE_BEGIN), 0);
    form.fccType = mmioFOURCC('t', 'e', 's', 't');
    ASSERT_EQ(mmioDescend(f.mmio, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    MMCKINFO sub{};
    sub.ckid = mmioFOURCC('b', 'b', 'b', 'b');
    EXPECT_EQ(mmioDescend(f.mmio, &sub, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    // A chunk size that points far beyond the file ends the search, not the program.
    Open g("RIFF" + U32(0xFFFFFFF0u) + "test" + "abcd" + U32(0x7FFFFFF0u));
    ASSERT_NE(g.mmio, nullptr);
    ASSERT_EQ(mmioDescend(g.mmio, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioDescend(g.mmio, &sub, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
}
