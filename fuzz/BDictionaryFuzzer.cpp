// Feeds arbitrary bytes to the preferences record reader. Whatever it reads must encode again and
// decode to the same bytes; anything else (a crash, a read outside the data, a hang) is a bug.

#include "frame/BDictionary.h"

#include "platform/Exceptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto block = std::make_shared<platform::MemoryBlock>(std::string_view(reinterpret_cast<const char*>(data), size));

    // A single record of any kind either reads or is refused with the bounds error.
    try {
        (void)BDictionary::ToVariant(block);
    } catch (const platform::OutOfBoundsException&) {
    }

    auto dict = BDictionary::Convert(block);
    if (!dict)
        return 0;
    const BDictionary::Block once = BDictionary::Convert(dict);
    auto again = BDictionary::Convert(once);
    if (!again || !(*BDictionary::Convert(again) == *once))
        std::abort();
    return 0;
}
