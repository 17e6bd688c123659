#include "itunes/iTunesLibraryFormat.h"

#include "frame/DecodeHTMLEntities.h"
#include "frame/GlobalCR.h"

namespace iTunesLibraryFormat {

using platform::ElfData;

const std::string& TracksMarker()
{
    static const std::string marker = "<key>Tracks</key>" + GlobalCR::cr() + "\t<dict>";
    return marker;
}

const std::string& PlaylistsMarker()
{
    const std::string& lf = GlobalCR::cr();
    static const std::string marker = "</dict>" + lf + "\t</dict>" + lf + "\t<key>Playlists</key>" + lf + "\t<array>";
    return marker;
}

const std::string& EndMarker()
{
    const std::string& lf = GlobalCR::cr();
    static const std::string marker = "</array>" + lf + "</dict>" + lf + "</plist>";
    return marker;
}

const std::string& TrackSeparator()
{
    static const std::string separator = "</dict>" + GlobalCR::cr() + "\t";
    return separator;
}

ValueText ElementText(const ElfData& data, int32_t next) noexcept
{
    const int32_t a = data.InByte(next, ElfData::kEnd, '>');
    if (a == 0)
        return {};
    const int32_t c = data.InByte(a + 1, ElfData::kEnd, '<');
    if (c == 0)
        return {};
    return { a + 1, c - a - 1 };
}

std::string GrabString(const ElfData& data, int32_t next)
{
    const ValueText v = ElementText(data, next);
    return data.ToString(v.Start, v.Length);
}

std::string GrabDecodedString(const ElfData& data, int32_t next)
{
    const ValueText v = ElementText(data, next);
    if (v.Length <= 0)
        return {};
    return DecodeHTMLEntities::DecodeHTMLEntities(
        data.View().substr(static_cast<size_t>(v.Start - 1), static_cast<size_t>(v.Length)));
}

int32_t GrabInteger(const ElfData& data, int32_t next) noexcept
{
    const ValueText v = ElementText(data, next);
    return v.Length > 0 ? data.TextInteger(v.Start, v.Start + v.Length - 1) : 0;
}

bool GrabBoolean(const ElfData& data, int32_t next)
{
    const int32_t a = data.InByte(next, ElfData::kEnd, '<');
    const int32_t g = a == 0 ? 0 : data.InByte(a + 1, ElfData::kEnd, '/');
    if (g - a - 1 != 5)
        return true;
    std::string name = data.ToString(a + 1, 5);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name != "false";
}

} // namespace iTunesLibraryFormat
