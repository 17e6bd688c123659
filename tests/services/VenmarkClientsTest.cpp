// The maker-server clients against the Python peer: the common leading parameters, the computer
// description before the first call of a run, the update information and the remote log.
#include "services/VenmarkAutomaticUpdate.h"
#include "services/VenmarkLogger.h"
#include "services/VenmarkXMLRPCMessage.h"

#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"
#include "platform/Numbers.h"
#include "platform/SystemInfo.h"
#include "tests/support/EventLoop.h"
#include "tests/support/StubTools.h"
#include "tests/support/XMLRPCPeer.h"

#include <QElapsedTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>

using corvane::test::kHangLimitMs;
using corvane::test::ParamTexts;
using corvane::test::ParamTypes;
using corvane::test::XMLRPCPeer;
using Strings = std::vector<std::string>;

namespace {

// The fixture puts this key and the program identifier into the application object; the clients
// send them as the second and fourth parameters of a log or update call.
const char* const kKey = "TEST-COMPANY-KEY";
const char* const kProgramID = "KORAM10.2.0.1";

// One error event of a client, its fields in the order of the handler's arguments.
struct ErrorSeen {
    std::string method;
    int32_t code;
    std::string text;
};

// The fields stand in the order of the event's ten arguments, because the handler in Updater fills
// them by position. Two strings in the wrong order would still compile, so both places must change
// together.
struct UpdateSeen {
    bool isFree, isPaid;
    std::string freeVersion, freeDescription, freeUrl;
    bool freeForce;
    std::string paidVersion, paidDescription, paidUrl;
    bool paidForce;
};

/// Records the events of a maker-server client.
template <typename T> struct Recorded : T {
    // The handler captures this object's address, so an instance must stay where it was built: a
    // copy would go on recording into the original.
    Recorded()
    {
        // The base class depends on the template parameter, so the member is found only when it is
        // reached through this.
        this->OnError = [this](const std::string& m, int32_t code, const std::string& text) {
            errors.push_back({m, code, text});
        };
    }
    std::vector<ErrorSeen> errors;
};

struct Logger : Recorded<VenmarkLogger> {
    Logger()
    {
        OnLogMessage = [this] { ++answered; };
    }
    // Counts the answers to asynchronous log calls; the blocking form returns without raising the
    // event.
    int answered = 0;
};

struct Updater : Recorded<VenmarkAutomaticUpdate> {
    Updater()
    {
        OnReturnUpdateInformation = [this](bool f, bool p, const std::string& fv, const std::string& fd,
                                           const std::string& fu, bool ff, const std::string& pv, const std::string& pd,
                                           const std::string& pu, bool pf) {
            updates.push_back({f, p, fv, fd, fu, ff, pv, pd, pu, pf});
        };
    }
    std::vector<UpdateSeen> updates;
};

class VenmarkClientsTest : public ::testing::Test {
protected:
    VenmarkClientsTest()
    {
        // Replaces the system tool, so the version in the computer description does not depend on
        // the machine: 10.6.8 printed here is sent as "10.6".
        stubs.Add("sw_vers", "echo 10.6.8");
        // The flag is static and outlives a test. Unless it is lowered here, the order of the
        // tests would decide whether a description is sent.
        VMKPrefs::IsComputerInformationCreated = false;
        app.CompanyKey = kKey;
        app.ProgramID = kProgramID;
        app.ServerUrl = peer.Url("/rpc");
        // Answers come at once; the blocking limit only ends a hang.
        Settings s;
        s.BlockingStallSeconds = 30;
        Settings::Install(s);
    }
    /// The leading parameters every call must start with.
    Strings leading() const { return {"", kKey, VenmarkMachineID()}; }

    // Declared before the application, so the replaced tool is in place for the application's
    // whole life.
    corvane::test::StubTools stubs;
    AppVMK app;
    XMLRPCPeer peer;
};

// Drops the first `from` entries, which must not exceed the size. From a log call with six
// parameters, 4 leaves the category and the text, and 3 leaves the program identifier as well.
Strings tail(Strings all, size_t from) { return Strings(all.begin() + static_cast<long>(from), all.end()); }

} // namespace

TEST_F(VenmarkClientsTest, TheFirstCallOfARunDescribesTheComputerFirst)
{
    Logger logger;
    // One call by the owner makes two requests: the entry is held back until the description has
    // been answered, and is then sent.
    logger.LogMessage(RemoteLogCategory::IncompatibleiTunesVersion, "Current Version: 10.5 Expected Version: 10.3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.answered == 1; }, kHangLimitMs));
    EXPECT_TRUE(VMKPrefs::IsComputerInformationCreated);
    EXPECT_TRUE(logger.errors.empty());

    const auto calls = peer.Calls();
    // Fixes the number of calls as well as their order, so the indexing of both calls that follows
    // stays in range.
    ASSERT_EQ(peer.Methods(), (Strings{"CreateComputerInformation", "LogMessage"}));
    const auto& cc = calls[0];
    EXPECT_EQ(ParamTypes(cc), (Strings{"string", "string", "string", "string", "string", "string", "int", "double"}));
    const Strings ccTexts = ParamTexts(cc);
    EXPECT_EQ(Strings(ccTexts.begin(), ccTexts.begin() + 3), leading());
    EXPECT_EQ(ccTexts[3], "Mac");
    EXPECT_EQ(ccTexts[4], "10.6");
    EXPECT_EQ(ccTexts[5], platform::SystemInfo::CPUBrandString());
    EXPECT_EQ(ccTexts[6], platform::Str(int64_t{platform::SystemInfo::ProcessorCount()}));
    // The division is done in floating point: 1572864 bytes would be sent as 1.5, where
    // whole-number division would give 1.
    EXPECT_EQ(ccTexts[7], platform::Str(platform::SystemInfo::PhysicalRAM() / 1024.0 / 1024.0)) << "mebibytes, fraction kept";

    EXPECT_EQ(ParamTypes(calls[1]), Strings(6, "string"));
    EXPECT_EQ(ParamTexts(calls[1]), (Strings{"", kKey, VenmarkMachineID(), kProgramID, "IncompatibleiTunesVersion",
                                             "Current Version: 10.5 Expected Version: 10.3"}));

    // Later calls, on this or on a new instance, go straight out.
    logger.LogMessage(RemoteLogCategory::Feedback, "\nno address given");
    Logger another;
    another.LogMessage(RemoteLogCategory::UnhandledException, "");
    ASSERT_TRUE(peer.WaitForCalls(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.answered == 2 && another.answered == 1; }, kHangLimitMs));
    EXPECT_EQ(peer.Methods(), (Strings{"CreateComputerInformation", "LogMessage", "LogMessage", "LogMessage"}));
    // The two entries travel on separate connections, so they may arrive in either order.
    std::set<Strings> entries{tail(ParamTexts(peer.Calls()[2]), 4), tail(ParamTexts(peer.Calls()[3]), 4)};
    // The category text sent is not simply the enumerator's name: these two carry a suffix, while
    // IncompatibleiTunesVersion above goes out unchanged.
    EXPECT_EQ(entries, (std::set<Strings>{{"FeedbackVMK", "\nno address given"}, {"UnhandledExceptionVMK", ""}}));
    EXPECT_EQ(logger.answered, 2);
    EXPECT_EQ(another.answered, 1);
}

TEST_F(VenmarkClientsTest, AnyAnswerToTheDescriptionCounts)
{
    // The description is answered with nil here. That still raises the flag, since just a failed
    // call leaves it down.
    app.ServerUrl = peer.Url("/rpc?cc=nil");
    Logger logger;
    logger.LogMessage("Category", "text");
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.answered == 1; }, kHangLimitMs));
    EXPECT_TRUE(VMKPrefs::IsComputerInformationCreated);
}

TEST_F(VenmarkClientsTest, AFailedDescriptionWithTheDescriptionRequired)
{
    // Two ways to fail: a fault keeps the server's own code, 3, while an HTTP error becomes the
    // client's code 502.
    for (const char* how : {"fault", "404"}) {
        VMKPrefs::IsComputerInformationCreated = false;
        app.ServerUrl = peer.Url(std::string("/rpc?cc=") + how);
        // The peer keeps its record over both passes, so the calls of this pass are counted from
        // here.
        const size_t before = peer.Calls().size();
        Logger logger;
        logger.LogMessage("Category", "lost");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !logger.errors.empty(); }, kHangLimitMs)) << how;
        // Gives an entry released by mistake time to arrive before the events and calls are
        // counted.
        QTest::qWait(300);
        ASSERT_EQ(logger.errors.size(), 1u);
        EXPECT_EQ(logger.errors[0].method, "CreateComputerInformation");
        if (std::string(how) == "fault") {
            EXPECT_EQ(logger.errors[0].code, 3);
            EXPECT_EQ(logger.errors[0].text, "Computer information refused");
        } else {
            EXPECT_EQ(logger.errors[0].code, 502);
        }
        EXPECT_EQ(peer.Calls().size(), before + 1) << "the held-back entry is never sent";
        EXPECT_EQ(logger.answered, 0);
        EXPECT_FALSE(VMKPrefs::IsComputerInformationCreated);

        // The instance made its one detour; its next call goes straight out.
        logger.LogMessage("Category", "second");
        ASSERT_TRUE(QTest::qWaitFor([&] { return logger.answered == 1; }, kHangLimitMs));
        EXPECT_EQ(peer.Methods().back(), "LogMessage");
    }
}

TEST_F(VenmarkClientsTest, TheUpdateCheckReachesTheServerEvenWhenTheDescriptionFails)
{
    // Unlike the log, which drops its entry when the description fails, the update check goes on
    // with its own call and keeps the description's error from the owner.
    app.ServerUrl = peer.Url("/rpc?cc=fault&update=free");
    Updater updater;
    updater.ReturnUpdateInformation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.updates.empty(); }, kHangLimitMs));
    EXPECT_TRUE(updater.errors.empty()) << "the owner sees only the outcome of its own call";
    EXPECT_EQ(peer.Methods(), (Strings{"CreateComputerInformation", "ReturnUpdateInformation"}));
    EXPECT_EQ(ParamTypes(peer.Calls()[1]), Strings(5, "string"));
    EXPECT_EQ(ParamTexts(peer.Calls()[1]), (Strings{"", kKey, VenmarkMachineID(), kProgramID, ""}));
    EXPECT_FALSE(VMKPrefs::IsComputerInformationCreated);

    // With the flag still down, a new instance detours again.
    Logger logger;
    logger.LogMessage("Category", "x");
    ASSERT_TRUE(peer.WaitForCalls(3));
    EXPECT_EQ(peer.Methods()[2], "CreateComputerInformation");
}

TEST_F(VenmarkClientsTest, ABlockingCallNeverDetours)
{
    Logger logger;
    logger.LogMessageSynchronous(RemoteLogCategory::ProgramClose, "");
    // No wait is needed: the blocking call returns after the answer, so the peer has already
    // recorded it.
    EXPECT_EQ(peer.Methods(), Strings{"LogMessage"});
    EXPECT_EQ(tail(ParamTexts(peer.Calls()[0]), 3), (Strings{kProgramID, "ProgramCloseVMK", ""}));
    EXPECT_EQ(logger.answered, 0) << "the blocking form raises no event";
    EXPECT_FALSE(VMKPrefs::IsComputerInformationCreated);

    // Skipping the description did not use up this instance's detour: its first asynchronous call
    // still makes it.
    logger.LogMessage("Category", "then");
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.answered == 1; }, kHangLimitMs));
    EXPECT_EQ(peer.Methods(), (Strings{"LogMessage", "CreateComputerInformation", "LogMessage"}));
}

TEST_F(VenmarkClientsTest, TheBlockingLogEndsOnASilentServer)
{
    // Changes one limit on a copy of the current settings, so the fixture's other values stay in
    // force.
    Settings s = Settings::Current();
    s.BlockingStallSeconds = 2;
    Settings::Install(s);
    app.ServerUrl = peer.Url("/silence");
    Logger logger;
    QElapsedTimer clock;
    clock.start();
    logger.LogMessageSynchronous(RemoteLogCategory::ProgramClose, "");
    // The lower bound shows that the full two seconds were waited out. The upper one leaves room
    // for a slow machine but stays below the fixture's 30 seconds, so a client that ignored the
    // new limit would fail.
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 20000) << "the wait was not bounded by the stall limit";
    // A blocking call raises no answer event, but it does report its failure through the error
    // handler.
    EXPECT_EQ(logger.errors.size(), 1u);
    EXPECT_EQ(logger.errors.at(0).code, 501);
}

TEST_F(VenmarkClientsTest, LoggingSwitchedOffSendsNothing)
{
    app.ServerLoggingOnVMK = false;
    Logger logger;
    logger.LogMessage("Category", "x");
    logger.LogMessageSynchronous("Category", "y");
    // That nothing is sent can be shown just by letting time pass. Raw requests are checked, so a
    // description going out on its own would be noticed too.
    QTest::qWait(500);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_EQ(logger.answered, 0);
}

TEST_F(VenmarkClientsTest, TheLogReadsTheApplicationAtEachCall)
{
    Logger logger;
    // Blocking calls keep the order fixed and make no description call, so the peer's two calls
    // are exactly these two entries.
    logger.LogMessageSynchronous("One", "");
    app.ProgramID = "OTHER1.0";
    app.CompanyKey = "ANOTHER-KEY";
    logger.LogMessageSynchronous("Two", "");
    ASSERT_EQ(peer.Calls().size(), 2u);
    EXPECT_EQ(ParamTexts(peer.Calls()[1]), (Strings{"", "ANOTHER-KEY", VenmarkMachineID(), "OTHER1.0", "Two", ""}));
    EXPECT_EQ(ParamTexts(peer.Calls()[0])[2], ParamTexts(peer.Calls()[1])[2]) << "the machine identifier is stable";
}

TEST_F(VenmarkClientsTest, UpdateOffers)
{
    // Raised beforehand so that no description call comes in between; the update call is then the
    // first request.
    VMKPrefs::IsComputerInformationCreated = true;
    struct Case {
        const char* update;
        UpdateSeen expected;
    };
    // The first word selects the peer's answer. In the "forcedempty" row the force flag is passed
    // on although nothing is offered, the "partial" row leaves description and address empty, and
    // the "nonstruct" row ends in an event with no offer, not in an error.
    const Case cases[] = {
        {"none", {false, false, "", "", "", false, "", "", "", false}},
        {"free", {true, false, "10.3", "Fixes.", "http://dl.example/files/Setup.dmg", false, "", "", "", false}},
        {"paid", {false, true, "", "", "", false, "11.0", "New.", "http://dl.example/Paid.dmg", true}},
        {"both",
         {true, true, "10.3", "Fixes.", "http://dl.example/files/Setup.dmg", false, "11.0", "New.",
          "http://dl.example/Paid.dmg", true}},
        {"forcedempty", {false, false, "", "", "", true, "", "", "", false}},
        {"partial", {true, false, "10.2.1", "", "", false, "", "", "", false}},
        {"nonstruct", {false, false, "", "", "", false, "", "", "", false}},
    };
    for (const auto& c : cases) {
        app.ServerUrl = peer.Url(std::string("/rpc?update=") + c.update);
        Updater updater;
        updater.ReturnUpdateInformation();
        // Waits for either outcome, so an error ends the wait at once and the next assertion names
        // the row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.updates.empty() || !updater.errors.empty(); }, kHangLimitMs));
        ASSERT_EQ(updater.updates.size(), 1u) << c.update;
        const auto& u = updater.updates[0];
        const auto& e = c.expected;
        // The struct has no equality operator, so its fields are compared as tuples, the free and
        // the paid half apart to show which one differs.
        EXPECT_EQ(std::tie(u.isFree, u.isPaid, u.freeVersion, u.freeDescription, u.freeUrl, u.freeForce),
                  std::tie(e.isFree, e.isPaid, e.freeVersion, e.freeDescription, e.freeUrl, e.freeForce))
            << c.update;
        EXPECT_EQ(std::tie(u.paidVersion, u.paidDescription, u.paidUrl, u.paidForce),
                  std::tie(e.paidVersion, e.paidDescription, e.paidUrl, e.paidForce))
            << c.update;
    }
}

TEST_F(VenmarkClientsTest, UpdateErrorsReachTheOwner)
{
    // With the flag up, the failing request is the update call itself, so this error goes to the
    // owner, unlike that of a failed description.
    VMKPrefs::IsComputerInformationCreated = true;
    app.ServerUrl = peer.Url("/status/404");
    Updater updater;
    updater.ReturnUpdateInformation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.errors.empty(); }, kHangLimitMs));
    EXPECT_TRUE(updater.updates.empty());
    EXPECT_EQ(updater.errors[0].method, "ReturnUpdateInformation");
    EXPECT_EQ(updater.errors[0].code, 502);
}
