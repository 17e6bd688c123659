/*
 * Decodes entities through one shared replacer, whose XML mode is switched on before each use.
 */
#include "frame/DecodeHTMLEntities.h"

#include "platform/MSR.h"

#include <cstring>

namespace DecodeHTMLEntities {

namespace {

platform::MSR& replacer()
{
    static platform::MSR shared;
    shared.XMLEntity = true;
    return shared;
}

} // namespace

platform::ElfData DecodeHTMLEntities(const platform::ElfData& text)
{
    return replacer().ReplaceAll(text);
}

std::string DecodeHTMLEntities(std::string_view text)
{
    // An empty view may carry a null pointer, which memchr must not receive.
    if (text.empty() || std::memchr(text.data(), '&', text.size()) == nullptr)
        return std::string(text);
    return replacer().ReplaceAll(text);
}

} // namespace DecodeHTMLEntities
