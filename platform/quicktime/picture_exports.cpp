// The picture exports of the movie library.
#include <vector>

#include "platform/export.h"
#include "platform/quicktime/pictures.h"
#include "platform/win32/kernel.h"

using qtim::Picture;
using qtim::PictureFile;

namespace {

// Far beyond any picture of the media; keeps a stray file from being read whole.
constexpr win32::LONG kMaxFileBytes = win32::LONG{1} << 28;

}  // namespace

using qtim::Picture;
using qtim::PictureFile;

extern "C" {

// Reads and decodes the whole picture; a file that is missing, unreadable or not a sound
// picture does not open.
KV_API int16_t OpenPictureFile(const char* path, PictureFile** out, int32_t access) {
    if (!out) return qtim::kFailed;
    *out = nullptr;
    if (!path) return qtim::kFailed;
    win32::HFILE file = win32::_lopen(path, access);
    if (file <= 0) return qtim::kFailed;
    win32::LONG size = win32::_llseek(file, 0, win32::FILE_END);
    std::vector<uint8_t> bytes;
    bool read = size >= 0 && size <= kMaxFileBytes && win32::_llseek(file, 0, win32::FILE_BEGIN) == 0;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        read = win32::_hread(file, bytes.data(), size) == size;
    }
    win32::_lclose(file);
    auto* picture = new PictureFile;
    if (!read || !qtim::DecodePictureFile(bytes.data(), bytes.size(), picture->picture.image)) {
        delete picture;
        return qtim::kFailed;
    }
    *out = picture;
    return 0;
}

KV_API void ClosePictureFile(PictureFile* file) { delete file; }

KV_API int16_t GetPictureInfo(Picture* picture, int16_t* width, int16_t* height) {
    if (!picture || !width || !height) return qtim::kFailed;
    *width = static_cast<int16_t>(picture->image.width);
    *height = static_cast<int16_t>(picture->image.height);
    return 0;
}

KV_API int16_t GetPictureFileInfo(PictureFile* file, int16_t* width, int16_t* height) {
    return file ? GetPictureInfo(&file->picture, width, height) : qtim::kFailed;
}

KV_API int16_t DrawPicture(win32::HDC dc, Picture* picture, const win32::RECT* destination) {
    if (!picture || !destination) return qtim::kFailed;
    return qtim::DrawPictureInto(dc, *picture, *destination);
}

KV_API int16_t DrawPictureFile(win32::HDC dc, PictureFile* file, const win32::RECT* destination) {
    return file ? DrawPicture(dc, &file->picture, destination) : qtim::kFailed;
}

KV_API Picture* GetPictureFromFile(PictureFile* file) {
    if (!file) return nullptr;
    auto* picture = new Picture;
    picture->image = file->picture.image;
    return picture;
}

KV_API void DisposePicture(Picture* picture) { delete picture; }

// The pictures of movie frames are released as the pictures of files are disposed.
KV_API void ReleasePicture(Picture* picture) { delete picture; }

}  // extern "C"
