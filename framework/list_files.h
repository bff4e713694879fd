// List files (lines of tab-separated fields with comment lines, indexed by data line) and
// text files read whole and converted from the Macintosh character set.
#pragma once

#include <cstdint>

#include "framework/media.h"

namespace framework {

class ListFile : public Resource {
public:
    ListFile() = default;
    explicit ListFile(int32_t id) : Resource(id) {}
    ~ListFile() override;

    bool Load() override;
    void Unload() override;

    int32_t LineCount() const;
    // Field `column` of data line `line` (both from 0), at most size - 1 characters.
    void GetField(int32_t line, int32_t column, char* buffer, int32_t size);
    int32_t GetInt(int32_t line, int32_t column);

    int32_t lineCount = 0;
    HGLOBAL text = nullptr;
    HGLOBAL lineIndex = nullptr;

private:
    // Frees both blocks; `message` (with the name) when not 0.
    bool Fail(int32_t message);
};

class TextFileResource : public Resource {
public:
    TextFileResource() = default;
    explicit TextFileResource(int32_t id) : Resource(id) {}
    ~TextFileResource() override;

    bool Load() override;
    void Unload() override;

    HGLOBAL text = nullptr;  // not zero-terminated; a view handed it owns it from then on
    int32_t length = 0;
};

}  // namespace framework
