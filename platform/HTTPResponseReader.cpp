/*
 * Splits an HTTP answer, fed in pieces of any size, into head and body. Feed gathers bytes until a
 * blank line ends the head, has the head parsed once, and passes that piece's remainder and all
 * later pieces to appendBody, which enforces the body limit. Close must follow the last piece,
 * since it parses a head that the connection's end left without its blank line.
 */
#include "platform/HTTPResponseReader.h"

#include "platform/Numbers.h"

#include <algorithm>

namespace platform {

namespace {

std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The carriage return goes only at the end, so lines ending in CRLF and in a bare LF parse
    // alike.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

std::string HTTPResponseReader::Feed(std::string_view data)
{
    if (mHeadDone)
        return appendBody(data);
    // Steps back three bytes, since the four-byte terminator may straddle two pieces: "\r\n\r" may
    // end one and "\n" begin the next.
    const size_t searchFrom = mHead.size() > 3 ? mHead.size() - 3 : 0;
    mHead.append(data);
    size_t end = std::string::npos, skip = 0;
    for (size_t i = searchFrom; i < mHead.size(); ++i) {
        if (mHead.compare(i, 4, "\r\n\r\n") == 0) {
            end = i, skip = 4;
            break;
        }
        if (mHead.compare(i, 2, "\n\n") == 0) {
            end = i, skip = 2;
            break;
        }
    }
    if (end == std::string::npos) {
        if (mHead.size() > MaximumHeadBytes)
            mTooLarge = true;
        return {};
    }
    std::string rest = mHead.substr(end + skip);
    mHead.resize(end);
    parseHead();
    mHeadDone = true;
    return appendBody(rest);
}

void HTTPResponseReader::Close()
{
    if (!mHeadDone && !mHead.empty()) {
        parseHead();
        mHeadDone = true;
    }
}

int64_t HTTPResponseReader::Announced() const
{
    int64_t n = 0;
    return ParseInt64(trim(mHeaders.Value("Content-length")), n) && n > 0 ? n : 0;
}

bool HTTPResponseReader::LengthAnnounced() const
{
    int64_t n = 0;
    // Unlike Announced, this tells an announced length of 0 from a missing or unreadable one.
    return ParseInt64(trim(mHeaders.Value("Content-length")), n) && n >= 0;
}

std::string HTTPResponseReader::appendBody(std::string_view data)
{
    // With a limit of 10 and 8 bytes counted, a piece of 5 yields 2 and sets mTooLarge; a body of
    // exactly 10 does not.
    const auto room = static_cast<uint64_t>(std::max<int64_t>(0, mLimit - mBodyBytes));
    if (data.size() > room) {
        mTooLarge = true;
        data = data.substr(0, static_cast<size_t>(room));
    }
    if (mKeepBody)
        mBody.append(data);
    mBodyBytes += static_cast<int64_t>(data.size());
    return std::string(data);
}

void HTTPResponseReader::parseHead()
{
    size_t pos = 0;
    bool first = true;
    while (pos <= mHead.size()) {
        size_t nl = mHead.find('\n', pos);
        if (nl == std::string::npos)
            nl = mHead.size();
        std::string line = trim(std::string_view(mHead).substr(pos, nl - pos));
        pos = nl + 1;
        if (first) {
            first = false;
            // "HTTP/1.x 200 OK"
            if (line.rfind("HTTP/", 0) == 0) {
                const size_t sp = line.find(' ');
                int64_t status = 0;
                // In "HTTP/1.0 200 OK" sp is 8, so index 12 must be a space or the line's end;
                // "HTTP/1.0 2000" leaves the status 0.
                const bool threeDigits
                    = sp != std::string::npos && line.size() >= sp + 4 && (line.size() == sp + 4 || line[sp + 4] == ' ');
                if (threeDigits && ParseInt64(line.substr(sp + 1, 3), status) && status >= 100)
                    mStatus = static_cast<int32_t>(status);
            }
            continue;
        }
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        mHeaders.AppendHeader(line.substr(0, colon), trim(std::string_view(line).substr(colon + 1)));
    }
}

} // namespace platform
