/*
 * Turns object addresses into small integer keys and back through one table that lives as long as
 * the process. ForgetCommandArgument has to run before an object is destroyed, or its key would go
 * on yielding the old address.
 */
#include "station/command_arguments.h"

#include <cstddef>
#include <vector>

namespace station {
namespace {
// Slot i holds the object of key i + 1; forgotten slots are reused.
std::vector<const void*>& Table() {
    static std::vector<const void*> table;
    return table;
}
constexpr size_t kMaxKeys = 1u << 20;
}  // namespace

int32_t CommandArgument(const void* object) {
    if (!object) return 0;
    auto& table = Table();
    // The table's size stands for "no hole found". The scan goes on past the first hole because
    // the object may sit in a later slot.
    size_t empty = table.size();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == object) return static_cast<int32_t>(i + 1);
        if (!table[i] && empty == table.size()) empty = i;
    }
    if (empty == table.size()) {
        if (table.size() >= kMaxKeys) return 0;
        table.push_back(nullptr);
    }
    table[empty] = object;
    return static_cast<int32_t>(empty + 1);
}

void* CommandObject(int32_t key) {
    auto& table = Table();
    if (key <= 0 || static_cast<size_t>(key) > table.size()) return nullptr;
    return const_cast<void*>(table[key - 1]);
}

void ForgetCommandArgument(const void* object) {
    if (!object) return;
    for (auto& slot : Table())
        if (slot == object) slot = nullptr;
}

}  // namespace station
