#pragma once
// Entity decoding of the texts of the iTunes library file, which writes "&" as "&#38;" and the
// like. One shared replacer with its XML-entity table serves every call.

#include "platform/ElfData.h"

#include <string>
#include <string_view>

namespace DecodeHTMLEntities {

/// A new byte text with the five named XML entities and numeric ones ("&#38;", "&#x26;")
/// replaced by their characters; the argument is not changed. Text without "&" is passed
/// through without a copy.
platform::ElfData DecodeHTMLEntities(const platform::ElfData& text);
/// The same for plain bytes, answered as text (the form the library reader stores).
std::string DecodeHTMLEntities(std::string_view text);

} // namespace DecodeHTMLEntities
