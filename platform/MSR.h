#pragma once
// The multi-string replacer. With its XML-entity table on, ReplaceAll turns character entities
// into the characters they stand for: the five named ones (&amp; &lt; &gt; &quot; &apos;) and
// numeric ones in decimal (&#38;) or hexadecimal (&#x26;) form. An entity that names no valid
// character, or is not closed by ";", stays as written.

#include "platform/ElfData.h"

#include <string>
#include <string_view>

namespace platform {

class MSR {
public:
    /// Whether ReplaceAll replaces XML character entities.
    bool XMLEntity = false;

    /// A new byte string with the replacements made; the argument is not changed. Bytes without
    /// any "&" come back as they are, without a copy.
    ElfData ReplaceAll(const ElfData& data) const;
    /// The same on plain bytes.
    std::string ReplaceAll(std::string_view bytes) const;
};

} // namespace platform
