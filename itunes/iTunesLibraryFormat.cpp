/*
 * Builds the marker texts on first use and reads the value that follows a key. Text and integer
 * grabbers share one path: ElementText finds the bounds, elementBytes turns them into a view, and
 * the grabber copies, decodes or converts it. GrabBoolean reads the tag name instead, because a
 * property list writes booleans as empty elements.
 */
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

// The grabbers search the bytes of the piece directly: they run for most keys of a library.

ValueText ElementText(const ElfData& data, int32_t next) noexcept
{
    const std::string_view bytes = data.View();
    const size_t from = next < 1 ? 0 : static_cast<size_t>(next) - 1;
    if (from >= bytes.size())
        return {};
    const size_t a = platform::FindByte(bytes.substr(from), '>');
    if (a == std::string_view::npos)
        return {};
    const size_t text = from + a + 1;
    const size_t c = platform::FindByte(bytes.substr(text), '<');
    if (c == std::string_view::npos)
        return {};
    // FindByte counts from the start of each substring, hence the added offsets. For
    // "<integer>42</integer>" with next 1, a is 8, text is 9 and c is 2, giving Start 10 and
    // Length 2.
    return { static_cast<int32_t>(text) + 1, static_cast<int32_t>(c) };
}

namespace {

std::string_view elementBytes(const ElfData& data, int32_t next) noexcept
{
    const ValueText v = ElementText(data, next);
    // Length decides, not Start: an empty element has a Start above 0 but no bytes. The view
    // points into the piece and must not outlive it.
    return v.Length > 0 ? data.View().substr(static_cast<size_t>(v.Start) - 1, static_cast<size_t>(v.Length))
                        : std::string_view();
}

} // namespace

std::string GrabString(const ElfData& data, int32_t next) { return std::string(elementBytes(data, next)); }

std::string GrabDecodedString(const ElfData& data, int32_t next)
{
    return DecodeHTMLEntities::DecodeHTMLEntities(elementBytes(data, next));
}

int32_t GrabInteger(const ElfData& data, int32_t next) noexcept
{
    return platform::TextInteger(elementBytes(data, next));
}

bool GrabBoolean(const ElfData& data, int32_t next)
{
    const int32_t a = data.InByte(next, ElfData::kEnd, '<');
    const int32_t g = a == 0 ? 0 : data.InByte(a + 1, ElfData::kEnd, '/');
    // For "<false/>" at position 1, a is 1 and g is 7, leaving 5 name bytes; "<true/>" leaves 4. A
    // missing "<" or "/" makes the difference negative, which also yields true.
    if (g - a - 1 != 5)
        return true;
    std::string name = data.ToString(a + 1, 5);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name != "false";
}

} // namespace iTunesLibraryFormat
