// Deep-sky labels: which objects get one, their texts and the proper-name table.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/engine/deep_sky.h"
#include "sky/engine/star_labels.h"

namespace sky {

// Decides which deep-sky objects are labelled and builds the label text. Each of the four modes
// (proper name, Messier number, NGC or IC number, magnitude) has a faintest magnitude code here.
// The limits are set from the zoom, then lowered or raised according to the counts of the drawing
// pass, and eligibility is tested against the current values. Proper names also need a table
// loaded from a file, which must be prepared before name labels are queued.
uint16_t DeepSkyLabelLimits[4] = {};

namespace {

constexpr uint8_t kGroup = 4, kFilterFont = 5, kStyle = 1, kColour = 68;
// A two-byte object number followed by 26 bytes of name, of which at most 24 are shown.
constexpr uint32_t kNameEntryBytes = 28;
constexpr int kShownNameCharacters = 24;
constexpr uint8_t kProperNameFlag = 0x80, kSuffixBits = 0x1F;

// State 0 means nothing loaded, 1 ready for use, and 2 set aside: either kept in memory but idle,
// or emptied after a failed load.
NameTableSet DeepSkyNames = {};

// The name of object `number` (1-based) from the table, or null when it has none.
const uint8_t* NameEntry(uint16_t number) {
    const MemBlock& t = DeepSkyNames.Index;
    if (!t.Data) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(t.Data);
    for (uint32_t i = 0, n = t.Size / kNameEntryBytes; i < n; ++i) {
        uint16_t entry;
        std::memcpy(&entry, bytes + i * kNameEntryBytes, 2);
        if (entry == number) return bytes + i * kNameEntryBytes + 2;
    }
    return nullptr;
}

bool LabelText(const DeepSkyRecord& r, uint8_t mode, char* text) {
    std::memset(text, 0, 52);
    switch (mode) {
        case 1: {
            if (DeepSkyNames.State != 1) return false;
            // Records count objects from 0, the table from 1.
            const uint8_t* name = NameEntry(static_cast<uint16_t>(r.Number + 1));
            if (!name) return false;
            // A name filling all 24 bytes has no terminator of its own; the zeroed buffer supplies
            // it.
            std::memcpy(text, name, kShownNameCharacters);
            ConvertCatalogText(text, static_cast<int16_t>(strnlen(text, kShownNameCharacters)));
            return true;
        }
        case 2: std::snprintf(text, 52, "M%-ld", static_cast<long>(r.Messier)); return true;
        case 3: {
            // The top bit chooses the catalogue and the low 15 bits are the number. A suffix of 1
            // to 26 becomes a letter A to Z: number 4565 with suffix 1 reads NGC4565A.
            int length = std::snprintf(text, 50, "%s%-ld", (r.Ngc & 0x8000) ? "IC" : "NGC",
                                       static_cast<long>(r.Ngc & 0x7FFF));
            if (r.Suffix & kSuffixBits) text[length] = static_cast<char>(64 + (r.Suffix & kSuffixBits));
            return true;
        }
        case 4: std::snprintf(text, 52, "%-4.1f", r.MagnitudeCode / 10.0); return true;
        default: return false;
    }
}

}  // namespace

void ComputeDeepSkyLabelLimits() {
    const int32_t radius = Sky->ZoomRadius > 0 ? Sky->ZoomRadius : 0;
    // The root is cut to a whole number first: radius 400 gives 9 * 20 = 180, magnitude 18.0. From
    // radius 841 on, 9 * 29 = 261 is capped at 255.
    const int32_t limit = 9 * static_cast<int32_t>(std::sqrt(static_cast<double>(radius)));
    for (uint16_t& l : DeepSkyLabelLimits) l = static_cast<uint16_t>(limit > 255 ? 255 : limit);
}

// Changes the limits in place, so each call needs freshly computed ones or the cuts add up. With a
// limit of 180, 350 drawn and 70 eligible leave 60, while 350 drawn and 55 eligible fall to the
// milder cut and leave 90.
void ThinDeepSkyLabelLimits() {
    const uint32_t drawn = FrameCounters[kDeepSkyDrawn], eligible = FrameCounters[kDeepSkyLabelEligible];
    for (uint16_t& l : DeepSkyLabelLimits) {
        if (drawn < 50 && eligible < 30) l = 255;
        else if (drawn > 300 && eligible > 60) l = static_cast<uint16_t>(l / 3);
        else if (drawn > 100 && eligible > 50) l = static_cast<uint16_t>(l / 2);
    }
}

int DeepSkyLabelEligible(const DeepSkyRecord* r) {
    const uint8_t mode = Sky->View.DeepSkyLabelMode;
    // The range check comes first because mode - 1 indexes the four limits.
    if (mode < 1 || mode > 4 || r->MagnitudeCode > DeepSkyLabelLimits[mode - 1]) return 0;
    switch (mode) {
        case 1: return (r->Suffix & kProperNameFlag) ? 1 : 0;
        case 2: return r->Messier != 0 ? 1 : 0;
        case 3: return r->Ngc != 0 ? 1 : 0;
        default: return 1;
    }
}

void QueueDeepSkyLabel(const DeepSkyRecord* r, int32_t x, int32_t y) {
    if (std::abs(x) > static_cast<int32_t>(RasterContext.Width) || std::abs(y) > static_cast<int32_t>(RasterContext.Height))
        return;
    char text[52];
    if (!LabelText(*r, Sky->View.DeepSkyLabelMode, text)) return;
    QueueLabel(kGroup, kFilterFont, kStyle, kColour, x, y, false, text);
}

// Returns 0 only when a load fails. In name mode a request other than 1 leaves the table's state
// alone.
int PrepareDeepSkyNameTables(int16_t request) {
    NameTableSet& set = DeepSkyNames;
    const uint8_t mode = Sky->View.DeepSkyLabelMode;
    int result = 1;
    if (mode != 1 || !Sky->View.ShowDeepSky) {
        // Releasable tables are simply kept: they are present whenever a later pass needs them.
        if (set.State == 1) set.State = 2;
    } else if (request == 1) {
        if (set.State == 0 || !set.Index.Data || mode != set.Mode) {
            const char* path = StrTableGet(&SkyStrings, 2103);
            const uint32_t bytes = path ? LoadWholeFile(path, &set.Index, 0, 0) : 0;
            // A damaged table gives no names, and is read again by the next label pass.
            if (bytes == 0 || bytes % kNameEntryBytes != 0) {
                FreeBlock(&set.Index);
                set.State = 2;
                result = 0;
            } else {
                // Swapped once, straight after loading; a second swap would undo the first and
                // NameEntry would find wrong numbers.
                static const SwapTemplate kNameEntryTemplate[] = {2, 2, 2, 26, 1};
                SwapRecords(kNameEntryTemplate, bytes, set.Index.Data);
                set.State = 1;
            }
        } else {
            set.State = 1;
        }
    }
    set.Mode = mode;
    return result;
}

void FreeDeepSkyNameTables() {
    FreeBlock(&DeepSkyNames.Index);
    // Back to state 0, so the next request in name mode reads the file again.
    DeepSkyNames = {};
}

}  // namespace sky
