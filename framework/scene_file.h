// Scene files: RIFF form "vr__" with the stored views ("entr"), the chunks of every model in
// the LIST "mlst" and the model index ("midx"). One model at a time is selected; its chunks
// are read on request. The file stays open, because the model renderer reads textures
// through it.
#pragma once

#include <cstdint>

#include "framework/media.h"
#include "platform/winmm/mmio.h"

namespace framework {

using win32::FOURCC;
using win32::HMMIO;
using win32::MMCKINFO;

class RiffFile : public Resource {
public:
    RiffFile() = default;
    explicit RiffFile(int32_t id) : Resource(id) {}
    ~RiffFile() override;

    bool Load() override;
    void Unload() override;
    virtual bool SelectModel(int32_t n);

    int32_t ModelCount() const { return file ? modelCount : 0; }
    int32_t GetModelIndex() const { return file ? currentModel : -1; }
    HGLOBAL GetEntryBlock() const { return entryBlock; }
    uint32_t GetEntryBlockSize() const { return entryBlock ? entryChunk.cksize : 0; }
    HMMIO GetFileHandle() const { return file; }
    // A new block (the caller's) with the data of the current model's chunk, or none.
    HGLOBAL ReadChunk(FOURCC id);
    // The absolute file offset of that chunk's data; 0 when it is absent or does not check out.
    uint32_t ChunkDataOffset(FOURCC id);
    HGLOBAL ReadModelBlock();
    HGLOBAL ReadHotspotMap();
    uint32_t GetTextureOffset();

    int32_t currentModel = 0;
    int32_t modelCount = 0;
    int32_t indexEntryCount = 0;
    int32_t currentModelEntry = 0;  // the index position of its "modl" entry
    HGLOBAL indexBlock = nullptr;
    HGLOBAL entryBlock = nullptr;
    HMMIO file = nullptr;
    MMCKINFO listChunk{};  // its data offset is the base of every index offset
    MMCKINFO entryChunk{};

private:
    // Steps 1-4 of a chunk read: the file stands at the chunk's data and `found` describes it.
    bool FindChunk(FOURCC id, MMCKINFO& found);
    void Close();
};

}  // namespace framework
