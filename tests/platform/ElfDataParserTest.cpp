/*
 * Checks how ElfDataParser picks a handler by the key bytes at a one-based position and returns
 * that handler's result, or 0 when none runs. A small subclass registers its member functions in
 * its constructor and logs their calls, so the tests can tell an unhandled key from a handler that
 * returned 0.
 */
#include "platform/ElfDataParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ElfData;

namespace {

class Recorder : public platform::ElfDataParser {
public:
    Recorder()
    {
        TokenHandler("Name", &Recorder::Name);
        TokenHandler("Track ID", &Recorder::TrackID);
    }
    std::vector<std::string> Calls;

    using platform::ElfDataParser::TokenHandler;

private:
    // Its 7 differs from the 0 of an unhandled key, and the logged next shows that this argument
    // arrives unchanged.
    int32_t Name(const ElfData& data, int32_t start, int32_t length, int32_t next)
    {
        Calls.push_back("Name " + data.ToString(start, length) + " " + std::to_string(next));
        return 7;
    }
    int32_t TrackID(const ElfData&, int32_t, int32_t, int32_t)
    {
        Calls.push_back("TrackID");
        return 0;
    }
};

} // namespace

TEST(ElfDataParser, RunsTheHandlerOfExactlyTheKeyBytes)
{
    Recorder r;
    const ElfData d("<key>Name</key><key>Names</key><key>name</key><key>Track ID</key>");
    // The opening tag takes bytes 1 to 5, so the key starts at 6; 16 is the first byte after the
    // closing tag, 6 + 4 + 6.
    EXPECT_EQ(r.ProcessToken(d, 6, 4, 16), 7);
    EXPECT_EQ(r.ProcessToken(d, 21, 5, 0), 0) << "a longer key is another key";
    EXPECT_EQ(r.ProcessToken(d, 21, 4, 0), 7) << "the handler sees only the length given";
    EXPECT_EQ(r.ProcessToken(d, 37, 4, 0), 0) << "keys are case-sensitive";
    r.ProcessToken(d, 52, 8, 0);
    EXPECT_EQ(r.Calls, (std::vector<std::string> { "Name Name 16", "Name Name 0", "TrackID" }));
}

TEST(ElfDataParser, IgnoresPositionsOutsideTheData)
{
    Recorder r;
    // Four bytes give valid positions 1 to 4, so start 2 with length 4 would need byte 5.
    const ElfData d("Name");
    for (auto [start, length] :
        { std::pair { 0, 4 }, { -3, 4 }, { 1, 0 }, { 1, -1 }, { 2, 4 }, { 5, 1 }, { 1, 2147483647 } })
        EXPECT_EQ(r.ProcessToken(d, start, length, 0), 0) << start << " " << length;
    EXPECT_TRUE(r.Calls.empty());
    EXPECT_EQ(r.ProcessToken(d, 1, 4, 0), 7);
}

TEST(ElfDataParser, ALaterRegistrationReplacesTheHandler)
{
    Recorder r;
    int calls = 0;
    r.TokenHandler("Name", [&calls](const ElfData&, int32_t, int32_t, int32_t) { return ++calls; });
    r.TokenHandler(std::string(100, 'k'), [](const ElfData&, int32_t, int32_t, int32_t) { return 99; });
    EXPECT_EQ(r.ProcessToken(ElfData("Name"), 1, 4, 0), 1);
    EXPECT_TRUE(r.Calls.empty());
    EXPECT_EQ(r.ProcessToken(ElfData(std::string(100, 'k')), 1, 100, 0), 99) << "long keys work too";
}
