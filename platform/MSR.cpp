#include "platform/MSR.h"

#include "platform/ByteString.h"

#include <cstring>

namespace platform {

namespace {

// The code point of "#38" or "#x26" (the text between "&" and ";"); 0 when it is none.
uint32_t numericEntity(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#')
        return 0;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits already exceed the largest code point; longer runs only waste time.
    if (digits.empty() || digits.size() > 8)
        return 0;
    uint32_t value = 0;
    for (char ch : digits) {
        uint32_t d = 0;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (hex && ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (hex && ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            return 0;
        value = value * (hex ? 16 : 10) + d;
    }
    // Only characters that XML may hold: no NUL or other C0 controls, no surrogates.
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
        || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    return allowed ? value : 0;
}

// Longest entity text that is tried ("&#x0010FFFF;" and the named ones are shorter).
constexpr size_t kMaxEntity = 12;

} // namespace

std::string MSR::ReplaceAll(std::string_view bytes) const
{
    if (!XMLEntity)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const void* amp = std::memchr(bytes.data() + pos, '&', bytes.size() - pos);
        if (!amp) {
            out.append(bytes.substr(pos));
            break;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(amp) - bytes.data());
        out.append(bytes.substr(pos, at - pos));
        const size_t semi = bytes.substr(at, kMaxEntity).find(';');
        if (semi == std::string_view::npos) {
            out += '&';
            pos = at + 1;
            continue;
        }
        const std::string_view body = bytes.substr(at + 1, semi - 1);
        if (body == "amp")
            out += '&';
        else if (body == "lt")
            out += '<';
        else if (body == "gt")
            out += '>';
        else if (body == "quot")
            out += '"';
        else if (body == "apos")
            out += '\'';
        else if (const uint32_t c = numericEntity(body))
            AppendUTF8(out, c);
        else {
            out += '&';
            pos = at + 1;
            continue;
        }
        pos = at + semi + 1;
    }
    return out;
}

ElfData MSR::ReplaceAll(const ElfData& data) const
{
    if (!XMLEntity || data.Length() == 0 || std::memchr(data.View().data(), '&', data.View().size()) == nullptr)
        return data;
    return ElfData(ReplaceAll(data.View()));
}

} // namespace platform
