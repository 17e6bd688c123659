// Feeds arbitrary bytes, as a binary property list, to the conversion to XML.
#include "platform/PropertyList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = "bplist00";
    bytes.append(reinterpret_cast<const char*>(data), size);
    (void)platform::PropertyList::BinaryToXML(bytes);
    return 0;
}
