#pragma once
// Reads an HTTP/1.0 answer as the connection delivers it: the status line and the headers, then
// the body up to a limit. The socket feeds it every piece it receives; it holds at most
// MaximumHeadBytes of status line and headers (past that it reports TooLarge) and never keeps more
// body than the limit. A status line that cannot be read gives the status 0. The body runs until
// the connection ends; one that ends before its announced length is cut short.

#include "platform/InternetHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class HTTPResponseReader {
public:
    static constexpr size_t MaximumHeadBytes = 64 * 1024;

    /// A reader that does not keep the body only counts it (its caller stores the pieces elsewhere).
    explicit HTTPResponseReader(int64_t limit, bool keepBody = true)
        : mLimit(limit)
        , mKeepBody(keepBody)
    {
    }

    /// Takes the next bytes of the connection; returns the part of them that belongs to the body.
    std::string Feed(std::string_view data);
    /// The connection has ended: a status line without the blank line after the headers still counts.
    void Close();

    bool HeadDone() const { return mHeadDone; }
    /// The head or the body went past its limit; the body holds what fitted.
    bool TooLarge() const { return mTooLarge; }
    bool ReceivedNothing() const { return mHead.empty() && !mHeadDone; }
    int32_t Status() const { return mStatus; }
    const InternetHeaders& Headers() const { return mHeaders; }
    const std::string& Body() const { return mBody; }
    int64_t BodyBytes() const { return mBodyBytes; }
    /// The length that "Content-length" announces; 0 without one.
    int64_t Announced() const;
    /// Fewer body bytes have come than "Content-length" announces.
    bool CutShort() const { return mBodyBytes < Announced(); }
    /// The answer says how long its body is ("Content-length"), so that its end is known without
    /// the connection's end.
    bool LengthAnnounced() const;

private:
    std::string appendBody(std::string_view data);
    void parseHead();

    int64_t mLimit;
    bool mKeepBody;
    std::string mHead;
    bool mHeadDone = false;
    bool mTooLarge = false;
    int32_t mStatus = 0;
    InternetHeaders mHeaders;
    std::string mBody;
    int64_t mBodyBytes = 0;
};

} // namespace platform
