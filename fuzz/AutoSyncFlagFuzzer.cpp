// Reads and writes the automatic-sync flag in arbitrary preference-file bytes, a binary property
// list first turned into XML as the program does. A write may change the flag's one byte and
// nothing else, only to "A" or "E", and what it wrote must read back as written.
#include "itunes/AutoSyncFlag.h"
#include "platform/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "AutoSyncFlagFuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (platform::PropertyList::IsBinary(bytes)) {
        auto xml = platform::PropertyList::BinaryToXML(bytes);
        if (!xml)
            return 0;
        bytes = std::move(*xml);
    }
    const AutoSyncFlag::Reading before = AutoSyncFlag::Read(bytes);
    for (const bool on : {false, true}) {
        const auto written = AutoSyncFlag::Write(bytes, on);
        if (!written)
            continue;
        if (before == AutoSyncFlag::Reading::Unreadable)
            fault("wrote a flag that cannot be read");
        if (written->size() != bytes.size())
            fault("the write changed the file's length");
        size_t changed = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if ((*written)[i] == bytes[i])
                continue;
            if (++changed > 1)
                fault("the write changed more than one byte");
            if ((*written)[i] != (on ? 'A' : 'E') || (bytes[i] != 'A' && bytes[i] != 'E'))
                fault("the write changed a byte that is not the flag");
        }
        const AutoSyncFlag::Reading after = AutoSyncFlag::Read(*written);
        if (after != (on ? AutoSyncFlag::Reading::On : AutoSyncFlag::Reading::Off))
            fault("the flag does not read back as written");
    }
    return 0;
}
