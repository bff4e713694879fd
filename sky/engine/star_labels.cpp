// Star labels.
#include "sky/engine/star_labels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/engine/deep_sky.h"
#include "sky/engine/guarded_maths.h"

namespace sky {

// Decides how faint a star may be and still get a label, builds the label's text for the current
// label mode and queues it. Modes 1, 2 and 4 take their text from files: an index gives each star
// its entry numbers, and a second table holds the entries of one mode at a time. PrepareNameTables
// must therefore have loaded the tables for the current mode before QueueStarLabel is called, or
// those stars go unlabelled. The other modes need only the star record and the string table. The
// counters are filled while stars are drawn and then steer the limits of the label pass.
uint32_t FrameCounters[15] = {};
// Faintest magnitude code that gets a label, indexed by label mode less one. StarLabelEligible
// compares only the low byte, so a limit must stay below 256.
uint16_t StarLabelLimits[8] = {};
NameTableSet StarNameTables = {};

namespace {

constexpr uint8_t kStarGroup = 4, kStarFilterFont = 4, kStarStyle = 1, kStarColour = 26;
constexpr uint8_t kNoGreekLetter = 255;
constexpr int kProperNameBytes = 26, kConstellationRecordBytes = 72, kConstellations = 88;

bool NeedsTable(uint8_t mode) { return mode == 1 || mode == 2 || mode == 4; }

#pragma pack(push, 1)
// Entry numbers into the per-mode table, one for each mode that needs it; a negative number means
// the star has no entry. The layout is that of the file, six bytes to a star.
struct StarNameIndexEntry {
    int16_t ProperName, Bayer, Fk5;
};
#pragma pack(pop)
static_assert(sizeof(StarNameIndexEntry) == 6);

// The index entry of a star's name-index number, or false when the number lies outside the table.
bool IndexEntry(const StarRecord& star, StarNameIndexEntry* out) {
    const MemBlock& index = StarNameTables.Index;
    const int n = star.Yale;
    // Numbers start at 1, so star 1 is at offset 0. Dividing the size leaves an incomplete entry
    // at the end of the file out of reach.
    if (!index.Data || n < 1 || static_cast<uint32_t>(n) > index.Size / sizeof(StarNameIndexEntry)) return false;
    std::memcpy(out, static_cast<const uint8_t*>(index.Data) + (n - 1) * sizeof(StarNameIndexEntry), sizeof *out);
    return true;
}

// Entry `entry` of `size` bytes of the per-mode table, or null when the table does not hold it.
const uint8_t* PerModeEntry(int entry, uint32_t size) {
    const MemBlock& table = StarNameTables.PerMode;
    // The size must belong to the mode now loaded (26, 4 or 2 bytes), since the block does not
    // record it. Entry 2 of 4 bytes needs a table of at least 12.
    if (!table.Data || entry < 0 || (static_cast<uint32_t>(entry) + 1) * size > table.Size) return nullptr;
    return static_cast<const uint8_t*>(table.Data) + static_cast<uint32_t>(entry) * size;
}

// The text of a star's label in the current mode into `text` (52 bytes); false when there is none.
bool LabelText(const StarRecord& star, uint8_t mode, char* text, bool* rich) {
    *rich = false;
    // Clearing all 52 bytes ends a name that fills its 26 bytes, and leaves no stale bytes for
    // QueueLabel, which copies the whole buffer.
    std::memset(text, 0, 52);
    StarNameIndexEntry entry{};
    switch (mode) {
        case 1: {
            const uint8_t* name = IndexEntry(star, &entry) ? PerModeEntry(entry.ProperName, kProperNameBytes) : nullptr;
            if (!name) return false;
            std::memcpy(text, name, kProperNameBytes);
            ConvertCatalogText(text, static_cast<int16_t>(strnlen(text, kProperNameBytes)));
            return true;
        }
        case 2: {
            // The four bytes are the Greek letter's index, a number that follows the letter, a
            // number used when there is no letter, and the constellation's index.
            const uint8_t* b = IndexEntry(star, &entry) ? PerModeEntry(entry.Bayer, 4) : nullptr;
            if (!b || b[3] >= kConstellations || !ConstellationInfo.Data ||
                (b[3] + 1u) * kConstellationRecordBytes > ConstellationInfo.Size)
                return false;
            const char* abbreviation = static_cast<const char*>(ConstellationInfo.Data) + b[3] * kConstellationRecordBytes;
            uint16_t length = 0;
            if (b[0] == kNoGreekLetter) {
                if (b[2] == 0) return false;
                // A star with no letter but the number 61 gets "61" followed by the
                // constellation's abbreviation, as plain text.
                length = static_cast<uint16_t>(std::snprintf(text, 48, "%-d", b[2]));
            } else {
                const char* letters = StrTableGet(&SkyStrings, 10000);
                // The letter is picked by position in string 10000, so the index has to lie within
                // that string.
                if (!letters || b[0] >= std::strlen(letters)) return false;
                AppendLabelControl(text, 3, 5, 60, &length);
                text[length++] = letters[b[0]];
                text[length++] = 8;
                if (b[1] != 0) length = static_cast<uint16_t>(length + std::snprintf(text + length, 8, "%-d", b[1]));
                *rich = true;
            }
            // The record begins with the abbreviation. Four bytes are copied whatever they hold,
            // so the end is set explicitly.
            std::memcpy(text + length, abbreviation, 4);
            text[length + 4] = 0;
            return true;
        }
        case 3: std::snprintf(text, 52, "SAO %-ld", static_cast<long>(star.Sao)); return true;
        case 4: {
            const uint8_t* number = IndexEntry(star, &entry) ? PerModeEntry(entry.Fk5, 2) : nullptr;
            if (!number) return false;
            std::snprintf(text, 52, "FK%-d", static_cast<int16_t>(number[0] | number[1] << 8));
            return true;
        }
        case 5: std::snprintf(text, 52, "BSC%-ld", static_cast<long>(star.Yale)); return true;
        case 6: std::snprintf(text, 52, "%-4.1f", (star.MagnitudeCode - 20) / 10.0 + 0.05); return true;
        case 7: {
            // Codes 0 and 1 carry no class. From 2 on, the tens give the letter and the units the
            // subclass: code 44 is 42 here, so letter 4, G, and digit 2.
            const int s = star.Spectral - 2;
            if (s < 0 || s / 10 >= 7) return false;
            uint16_t length = 0;
            text[length++] = "OBAFGKM"[s / 10];
            AppendLabelControl(text, 1, 2, 0, &length);
            text[length++] = static_cast<char>('0' + s % 10);
            *rich = true;
            return true;
        }
        case 8: {
            // The upper six bits of the flags are a signed number. Values 1 to 9 select strings
            // 5020 to 5028; others have no text, although StarLabelEligible accepts any that is
            // not 0.
            const int l = static_cast<int8_t>(star.Flags) >> 2;
            const char* name = l >= 1 && l <= 9 ? StrTableGet(&SkyStrings, static_cast<uint16_t>(5019 + l)) : nullptr;
            if (!name) return false;
            std::strncpy(text, name, 51);
            return true;
        }
        default: return false;
    }
}

uint32_t LoadTable(uint16_t key, MemBlock* block) {
    const char* path = StrTableGet(&SkyStrings, key);
    return path ? LoadWholeFile(path, block, 0, 0) : 0;
}

// Loads the index and the per-mode table of `mode`; false when a needed file could not be read.
bool LoadStarTables(uint8_t mode) {
    NameTableSet& set = StarNameTables;
    // The mode compared here is that of the previous call, as PrepareNameTables stores the new one
    // only after loading. An index that is kept was already swapped, so SwapRecords runs only on
    // fresh data.
    if (set.State == 0 || !set.Index.Data || mode != set.Mode) {
        uint32_t bytes = LoadTable(2003, &set.Index);
        if (!bytes) return false;
        SwapRecords(kStarNameIndexTemplate, bytes - bytes % sizeof(StarNameIndexEntry), set.Index.Data);
    }
    const uint16_t key = mode == 1 ? 2004 : mode == 2 ? 2005 : 2006;
    const uint32_t bytes = LoadTable(key, &set.PerMode);
    if (!bytes) return false;
    // Only this table holds 16-bit numbers; the names are text and the Bayer entries are single
    // bytes, so neither is swapped.
    if (mode == 4) {
        static const SwapTemplate kFk5Template[] = {1, 2, 2};
        SwapRecords(kFk5Template, bytes & ~1u, set.PerMode.Data);
    }
    return true;
}

}  // namespace

// The counts only grow during drawing. Without a reset between frames they would stay at 50 or
// more, and the limits would no longer widen for a sparse view.
void ResetFrameCounters() { std::memset(FrameCounters, 0, sizeof FrameCounters); }

void ComputeStarLabelLimits(int16_t pass) {
    // A zoom radius of 1800 gives k = 30, so limits of 120, 90 and 60 for the multiples 4, 3 and
    // 2. If the drawing pass found fewer than 50 eligible stars, k becomes 45 and the label pass
    // reaches fainter ones.
    auto k = static_cast<int16_t>(GuardedSqrt(Sky->ZoomRadius >> 1));
    if (pass == 1 && FrameCounters[kStarsLabelEligible] < 50) k = static_cast<int16_t>(1.5 * k);
    static const int kMultiple[8] = {4, 3, 2, 3, 3, 2, 2, 2};
    for (int mode = 0; mode < 8; ++mode) {
        const int32_t limit = kMultiple[mode] * k;
        StarLabelLimits[mode] = static_cast<uint16_t>(limit > 146 ? 146 : limit);
    }
    // The proper names reach further than the others: their cap follows the 3 k of the others.
    StarLabelLimits[0] = static_cast<uint16_t>(3 * k <= 146 ? 4 * k : 146);
}

void QueueStarLabel(const StarRecord* star, int32_t x, int32_t y) {
    const uint8_t mode = Sky->View.StarLabelMode;
    // In any state but 1 the tables may be absent or belong to another mode.
    if (NeedsTable(mode) && StarNameTables.State != 1) return;
    if (std::abs(x) > static_cast<int32_t>(RasterContext.Width) || std::abs(y) > static_cast<int32_t>(RasterContext.Height))
        return;
    char text[52];
    bool rich = false;
    if (!LabelText(*star, mode, text, &rich)) return;
    QueueLabel(kStarGroup, kStarFilterFont, kStarStyle, kStarColour, x, y, rich, text);
}

// CurrentLabel is shared by every caller and LabelsAdd takes it from there, so all its fields are
// set afresh. The text must be a full 52-byte buffer, not just a terminated string.
void QueueLabel(uint8_t group, uint8_t filterFont, uint8_t style, uint8_t colour, int32_t x, int32_t y, bool rich,
                const char text[52]) {
    CurrentLabel.Group = group;
    CurrentLabel.Class = filterFont;
    CurrentLabel.X = static_cast<int16_t>(x);
    CurrentLabel.Y = static_cast<int16_t>(y);
    CurrentLabel.Font = style;
    CurrentLabel.Colour = colour;
    CurrentLabel.Rich = rich ? 1 : 0;
    std::memcpy(CurrentLabel.Text, text, sizeof CurrentLabel.Text);
    LabelsAdd();
}

// Request 1 loads what the current mode needs; any other request loads nothing. The result is 0
// only when loading fails, and a kind other than 1 or 2 succeeds without work.
int PrepareNameTables(int16_t request, int16_t kind) {
    if (kind == 2) return PrepareDeepSkyNameTables(request);
    if (kind != 1) return 1;
    NameTableSet& set = StarNameTables;
    const uint8_t mode = Sky->View.StarLabelMode;
    const bool needed = NeedsTable(mode) && Sky->View.ShowStars;
    int result = 1;
    if (!needed) {
        // Releasable tables are simply kept: they are present whenever a later pass needs them.
        if (set.State == 1) set.State = 2;
    } else if (mode != set.Mode || set.State != 1) {
        if (request == 1) {
            if (LoadStarTables(mode)) {
                set.State = 1;
            } else {
                // State 2 makes QueueStarLabel skip these stars and lets the next request 1 try
                // the load again, even if the mode is unchanged.
                FreeBlock(&set.PerMode);
                set.State = 2;
                result = 0;
            }
        }
    }
    set.Mode = mode;
    return result;
}

// The blocks are released before the set is cleared, since clearing it drops the only pointers to
// them. State 0 then forces a full load on next use.
void FreeNameTables() {
    FreeBlock(&StarNameTables.Index);
    FreeBlock(&StarNameTables.PerMode);
    StarNameTables = {};
    FreeDeepSkyNameTables();
}

}  // namespace sky
