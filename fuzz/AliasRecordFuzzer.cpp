// Feeds arbitrary bytes to the alias-record reader and resolves what it makes of them.
#include "platform/MacAlias.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto record = platform::ParseAliasRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    if (record)
        (void)platform::ResolveAlias(*record);
    return 0;
}
