// Feeds arbitrary text to the saves.ini reader: it keeps no slot below 0, and
// what it takes comes back the same once written and read again.
#include "persist/saves_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using ampleform::SlotStages;

bool same(const SlotStages& a, const SlotStages& b) {
    for (const ampleform::Character character : ampleform::kCharacters) {
        if (a[character].size() != b[character].size())
            return false;
        for (auto x = a[character].begin(), y = b[character].begin(); x != a[character].end();
             ++x, ++y) {
            if (x->first != y->first || x->second.vanilla != y->second.vanilla ||
                x->second.extra != y->second.extra)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SlotStages taken =
        ampleform::read_saves_text({reinterpret_cast<const char*>(data), size});
    for (const auto& slots : taken) {
        if (!slots.empty() && slots.begin()->first < 0)
            std::abort();
    }
    const std::string text = ampleform::saves_file_text(taken);
    const SlotStages back = ampleform::read_saves_text(text);
    if (!same(back, taken) || ampleform::saves_file_text(back) != text)
        std::abort();
    return 0;
}
