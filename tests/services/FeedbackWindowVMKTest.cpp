// The feedback window against the Python stand-in for the maker's server: its layout with and
// without the picture and with a long headline, Submit following the comment, a submission that
// the server answers, failures that leave the window waiting, and answers that come too late.
#include "services/ui/FeedbackWindowVMK.h"

#include "frame/Pictures.h"
#include "frame/VMKPrefs.h"
#include "frame/ui/PushButtonCrossPlatform.h"
#include "frame/ui/StaticTextHeight.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ProgressWheel.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TextArea.h"
#include "platform/ui/TextField.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StubTools.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestAppVMK.h"
#include "tests/support/XMLRPCPeer.h"

#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace corvane::test;
using platform::ui::Bounds;
using Strings = std::vector<std::string>;

namespace {

// Puts the feedback window through typing, pressing and closing, and judges it by its widgets, by
// what a local server recorded and by the preferences file. serve() starts the server and sets the
// application's address, which must happen before Submit is pressed. show() opens a window and
// remembers it for TearDown, typeComment() enables Submit, and logMessages() reads back what a
// press sent. Preferences are shared by the whole process, so the fixture resets them before and
// after a test.
const char* const kUrl = "http://www.quorvin.example";
const char* const kErrorMessage = "An unexpected error has occurred.  Please enter your email address and a "
                                  "description of what exactly happened before this error occurred.";

class FeedbackWindow : public ::testing::Test {
protected:
    FeedbackWindow()
    {
        VMKPrefs::ResetForTesting();
        stubs.Add("sw_vers", "echo 10.6.8");
        app.CompanyName = "Quorvin Software";
        app.CompanyUrl = kUrl;
        app.ProgramIcon = Corvane_128x128();
        app.FeedbackPicture = app.ProgramIcon;
        app.FeedbackPictureUrl = kUrl;
        app.ProgramID = "KORAM10.2.0.1";
        app.VersionNumber = "10.2 Release 1";
    }

    void TearDown() override
    {
        // The list holds weak pointers: a window already deleted reads as null and one already
        // closed is passed over. What remains is closed, and the deletions are then sent by hand
        // because no event loop runs here.
        for (auto& window : windows) {
            if (window && !window->IsClosed())
                window->Close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VMKPrefs::ResetForTesting();
    }

    FeedbackWindowVMK* show(const std::string& message = "")
    {
        auto* window = new FeedbackWindowVMK();
        // Set before Show(), because the headline and the window's height depend on it; an empty
        // message brings the default headline.
        window->Message = message;
        window->Show();
        windows.emplace_back(window);
        return window;
    }

    /// The stand-in server, started by the tests that talk to it; the application's address points
    /// at its `path`.
    XMLRPCPeer& serve(const std::string& path)
    {
        // The server is started once per test. Later calls only change the path in the
        // application's address, so the same peer goes on counting requests from one path to the
        // next.
        if (!mPeer)
            mPeer.emplace();
        app.ServerUrl = mPeer->Url(path);
        return *mPeer;
    }

    /// Whether "Feedback" is in the preferences file (not only in this run's memory).
    static bool feedbackStored()
    {
        // With the values in memory dropped, the next read has to come from the file. The reset
        // acts on the shared preferences themselves, not on a copy.
        VMKPrefs::ResetForTesting();
        return VMKPrefs::IsFeedbackSubmitted();
    }

    // Key events take the same road as a user's typing, so Submit is switched on by them. The
    // field is not cleared first, and a second call adds to the text: "first" and ", then more"
    // become "first, then more".
    static void typeComment(FeedbackWindowVMK& window, const QString& text)
    {
        window.txtComment->setFocus();
        QTest::keyClicks(window.txtComment, text);
    }

    // Members are destroyed in reverse order, so the application goes before the server, the stub
    // tools and the temporary home.
    TempHome home;
    StubTools stubs;
    std::optional<XMLRPCPeer> mPeer;
    TestAppVMK app{true};
    std::vector<QPointer<FeedbackWindowVMK>> windows;
};

/// Keeps the objects it filters in memory by eating their deferred deletion.
class HoldDeletion : public QObject {
protected:
    // Returning true stops the event for good rather than delaying it, so the deletion must be
    // requested again once the filter is off. Other events pass.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::DeferredDelete; }
};

/// Types text key by key, letters beyond ASCII included.
void typeText(QWidget& widget, const QString& text)
{
    // One UTF-16 unit goes out per key event, with the key itself unknown and the letter carried
    // as text. "ü" and "ß" fit in one unit; a character that needs two would arrive in halves.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

/// The LogMessage calls that the peer has read, each as its six parameter texts.
std::vector<Strings> logMessages(XMLRPCPeer& peer)
{
    std::vector<Strings> found;
    for (const auto& call : peer.Calls()) {
        // Other methods, such as CreateComputerInformation, are skipped. A wrong parameter type
        // fails the test without stopping it. By index, 3 holds the program's ID and 5 the
        // address, a line end and the comment.
        if (call.value(QStringLiteral("method")).toString() == QStringLiteral("LogMessage")) {
            EXPECT_EQ(ParamTypes(call), Strings(6, "string"));
            found.push_back(ParamTexts(call));
        }
    }
    return found;
}

} // namespace

TEST_F(FeedbackWindow, LayoutWithAndWithoutThePictureAndWithALongHeadline)
{
    struct Case {
        const char* name;
        bool picture;
        std::string message;
    };
    const Case cases[] = {
        {"feedback-window", true, ""},
        {"feedback-window-no-picture", false, ""},
        {"feedback-window-error-message", true, kErrorMessage},
        {"feedback-window-error-message-no-picture", false, kErrorMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.FeedbackPicture = c.picture ? app.ProgramIcon : nullptr;
        FeedbackWindowVMK& w = *show(c.message);

        EXPECT_EQ(w.Title(), "Corvane Feedback");
        EXPECT_EQ(w.txtMessage->Text(), c.message.empty() ? "Please Give Us Your Feedback!" : c.message);
        EXPECT_TRUE(w.txtMessage->Bold());
        EXPECT_EQ(w.txtMessage->TextAlign(), platform::ui::kAlignCenter);
        EXPECT_EQ(w.Width(), 429);

        // The headline takes exactly the height its text needs; only a headline taller than the
        // designed 20 pixels grows the window, and then by its whole height.
        const int needed = StaticTextHeight::ReturnStaticTextHeight(*w.txtMessage);
        EXPECT_EQ(w.txtMessage->Height(), needed);
        if (c.message.empty())
            EXPECT_LE(needed, 20) << "the default headline fits on one line";
        else
            EXPECT_GT(needed, 40) << "the error message wraps onto several lines";
        // With a picture and a headline that needs 60 pixels, dy is 128 + 60 = 188 and the window
        // is 548 high. A headline of 17 adds nothing, because the designed height already has room
        // for 20. The needed height is measured on the control itself, so these values follow the
        // fonts in use.
        const int grow = needed > 20 ? needed : 0;
        const int dy = (c.picture ? 128 : 0) + grow;
        EXPECT_EQ(w.Height(), 360 + dy);

        if (c.picture) {
            EXPECT_EQ(w.canPicture->GetBounds(), (Bounds{150, 10, 128, 128}));
            ASSERT_NE(w.canPicture->Backdrop(), nullptr);
            EXPECT_EQ(w.canPicture->Backdrop().get(), app.FeedbackPicture.get());
            // 148 is the picture's top of 10, its height of 128 and another gap of 10; without a
            // picture the headline moves up to 10.
            EXPECT_EQ(w.txtMessage->GetBounds(), (Bounds{20, 148, 389, needed}));
        } else {
            // 479 lies 50 beyond the window's width of 429, so the unused picture is out of sight
            // though it keeps its size.
            EXPECT_EQ(w.canPicture->GetBounds(), (Bounds{479, 10, 128, 128})) << "outside the window";
            EXPECT_EQ(w.canPicture->Backdrop(), nullptr);
            EXPECT_EQ(w.txtMessage->GetBounds(), (Bounds{20, 10, 389, needed}));
        }
        // Everything below the headline keeps its distance to the bottom edge; both buttons are
        // 20 high with their designed bottom edge.
        EXPECT_EQ(w.StaticText1->GetBounds(), (Bounds{20, 59 + dy, 173, 20}));
        EXPECT_EQ(w.txtEmail->GetBounds(), (Bounds{20, 91 + dy, 389, 24}));
        EXPECT_EQ(w.StaticText2->GetBounds(), (Bounds{20, 127 + dy, 389, 20}));
        EXPECT_EQ(w.txtComment->GetBounds(), (Bounds{20, 159 + dy, 389, 145}));
        EXPECT_EQ(w.btnLater->GetBounds(), (Bounds{237, 324 + dy, 80, 20}));
        EXPECT_EQ(w.btnSubmit->GetBounds(), (Bounds{329, 324 + dy, 80, 20}));
        // Wheel, Ask Later and Submit stand 12 apart: 209 + 16 + 12 = 237 and 237 + 80 + 12 = 329.
        // Submit ends at 409, in line with the fields above.
        EXPECT_EQ(w.ProgressWheel1->GetBounds(), (Bounds{209, 323 + dy, 16, 16}));
        EXPECT_EQ(w.StaticText1->Text(), "Email Address:");
        EXPECT_EQ(w.StaticText2->Text(), "Comment:");
        EXPECT_EQ(w.btnSubmit->Caption(), "Submit");
        EXPECT_EQ(w.btnLater->Caption(), "Ask Later");
        EXPECT_FALSE(w.btnSubmit->isEnabled());
        EXPECT_TRUE(w.btnLater->isEnabled());
        EXPECT_FALSE(w.ProgressWheel1->isVisible());
        EXPECT_EQ(w.txtComment->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        SaveScreenshot(w, c.name);
        w.Close();
    }
}

TEST_F(FeedbackWindow, SubmitFollowsTheComment)
{
    FeedbackWindowVMK& w = *show();
    EXPECT_FALSE(w.btnSubmit->isEnabled());
    w.txtEmail->setFocus();
    QTest::keyClicks(w.txtEmail, QStringLiteral("someone@quorvin.example"));
    EXPECT_FALSE(w.btnSubmit->isEnabled()) << "the address alone is not enough";

    typeComment(w, QStringLiteral("  "));
    EXPECT_TRUE(w.btnSubmit->isEnabled()) << "blanks count";
    QTest::keyClick(w.txtComment, Qt::Key_Backspace);
    QTest::keyClick(w.txtComment, Qt::Key_Backspace);
    EXPECT_FALSE(w.btnSubmit->isEnabled()) << "an empty comment again";
    QTest::keyClick(w.txtComment, Qt::Key_Return);
    EXPECT_TRUE(w.btnSubmit->isEnabled()) << "a line end counts";
    // Text set by the program must update the button just as typing does.
    w.txtComment->SetText("");
    EXPECT_FALSE(w.btnSubmit->isEnabled());
}

TEST_F(FeedbackWindow, AnsweredFeedbackIsStoredAndClosesTheModalWindow)
{
    XMLRPCPeer& peer = serve("/rpc");
    ASSERT_FALSE(VMKPrefs::IsFeedbackSubmitted());
    // Built by hand because show() would open it without blocking, while this test needs
    // ShowModal(). It is listed at once, so TearDown closes it even if a check fails early.
    QPointer<FeedbackWindowVMK> window = new FeedbackWindowVMK();
    windows.push_back(window);
    window->Message = "";

    bool wheelTurned = false;
    std::string title;
    // The user's part, once the modal window is up.
    QTimer::singleShot(0, [&] {
        // The zero timer can fire only once ShowModal() runs its event loop. A failed assertion
        // leaves just this lambda, and the giveUp timer then closes the window.
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_TRUE(window->isModal());
        title = window->Title();
        window->txtEmail->setFocus();
        QTest::keyClicks(window->txtEmail, QStringLiteral("someone@quorvin.example"));
        typeComment(*window, QStringLiteral("It works."));
        QTest::keyClick(window->txtComment, Qt::Key_Return);
        typeText(*window->txtComment, QStringLiteral("Grüße & <b>thanks</b>"));
        QTest::mouseClick(window->btnSubmit, Qt::LeftButton);
        // Read before control returns to the modal loop; once the answer is handled the wheel is
        // hidden again.
        wheelTurned = window->ProgressWheel1->isVisible() && window->ProgressWheel1->IsTurning();
    });
    // A window that never closes would hang the test: leave after a while. The timer goes with
    // the test, so it never fires into a later one.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (window && !window->IsClosed())
            window->Close();
    });
    giveUp.start(kHangLimitMs);
    window->ShowModal();

    EXPECT_EQ(title, "Corvane Feedback");
    EXPECT_TRUE(wheelTurned);
    ASSERT_TRUE(window) << "deleted only once control is back in the event loop";
    EXPECT_TRUE(window->IsClosed());
    EXPECT_FALSE(window->ProgressWheel1->isVisible());

    // The first entry of the run waits for the computer description.
    EXPECT_EQ(peer.Methods(), (Strings{"CreateComputerInformation", "LogMessage"}));
    const auto entries = logMessages(peer);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][3], "KORAM10.2.0.1");
    EXPECT_EQ(entries[0][4], "FeedbackVMK");
    EXPECT_EQ(entries[0][5], "someone@quorvin.example\nIt works.\nGrüße & <b>thanks</b>");
    EXPECT_TRUE(feedbackStored());

    // The closed window is still waiting for its deferred deletion; once that is sent, the weak
    // pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(FeedbackWindow, FailuresLeaveTheWindowWaitingWithoutAWord)
{
    struct Case {
        const char* path;
        bool described;
        size_t requests;
    };
    const Case cases[] = {
        {"/status/500", true, 1}, // an HTTP error
        {"/close", true, 1},      // the server hangs up
        {"/rpc?cc=fault", false, 1}, // the description is refused, so the entry is lost
    };
    ScriptedDialogs dialogs;
    XMLRPCPeer& peer = serve("/rpc");
    // One server sees all cases, so the expected number of requests runs on: 1, 2, 3.
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VMKPrefs::ResetForTesting();
        // Assigned after the reset, so this value is in force when Submit is pressed. With false,
        // the computer description has to be sent first, and in the third case that refused call
        // is the single request.
        VMKPrefs::IsComputerInformationCreated = c.described;
        serve(c.path);
        QPointer<FeedbackWindowVMK> w = show();
        typeComment(*w, QStringLiteral("Broken?"));
        w->btnSubmit->Press();
        seen += c.requests;
        ASSERT_TRUE(peer.WaitForRequests(seen));
        // An arrived request says nothing about its failure yet. The extra time lets the failure
        // reach the window, which is then expected to stay as it is.
        RunEventLoopFor(500);

        ASSERT_TRUE(w);
        EXPECT_FALSE(w->IsClosed());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->ProgressWheel1->isVisible()) << "the wheel keeps turning";
        if (&c == &cases[0])
            SaveScreenshot(*w, "feedback-window-waiting");
        EXPECT_TRUE(w->btnSubmit->isEnabled());
        EXPECT_TRUE(dialogs.All().empty()) << "nothing is shown";
        EXPECT_FALSE(feedbackStored());

        w->btnLater->Press();
        EXPECT_TRUE(w->IsClosed());
        EXPECT_FALSE(feedbackStored());
    }
    EXPECT_EQ(peer.Requests().size(), seen) << "no retries";
}

TEST_F(FeedbackWindow, AnAnswerAfterTheWindowClosedTouchesNothing)
{
    VMKPrefs::IsComputerInformationCreated = true;
    XMLRPCPeer& peer = serve("/rpc?logdelay=1");
    // A closed window goes once control is back in the event loop; the answer may come before
    // that or after. Holding its deletion back covers the first case.
    for (const bool keptInMemory : {true, false}) {
        SCOPED_TRACE(keptInMemory ? "closed, still in memory" : "closed and deleted");
        QPointer<FeedbackWindowVMK> w = show();
        // Made in both rounds but installed only in the first. Without it the closed window is
        // deleted once the event loop runs.
        HoldDeletion hold;
        if (keptInMemory)
            w->installEventFilter(&hold);
        typeComment(*w, QStringLiteral("Bye"));
        w->btnSubmit->Press();
        const size_t before = peer.Calls().size();
        ASSERT_TRUE(peer.WaitForCalls(before + 1));
        // The user leaves by the close box before the server has answered.
        w->Close();
        ASSERT_TRUE(w->IsClosed());

        // Longer than the server takes to answer.
        RunEventLoopFor(1800);
        // Confirms that the round really tested its situation: the object is alive in the first
        // and gone in the second.
        EXPECT_EQ(bool(w), keptInMemory);
        EXPECT_FALSE(feedbackStored());
        const auto entries = logMessages(peer);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back()[5], "\nBye") << "an empty address is sent as it is";
        if (w) {
            // The filter has to go first, or it would swallow this deletion too; the window's
            // earlier request was eaten and does not come back.
            w->removeEventFilter(&hold);
            w->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(w);
    }
}

TEST_F(FeedbackWindow, ASecondSubmitSendsAgainAndOnlyItsAnswerCounts)
{
    VMKPrefs::IsComputerInformationCreated = true;
    XMLRPCPeer& peer = serve("/rpc?logdelay=1");
    QPointer<FeedbackWindowVMK> w = show();
    typeComment(*w, QStringLiteral("first"));
    w->btnSubmit->Press();
    // Waiting until the server has read the first request fixes the order of the two entries
    // checked below.
    ASSERT_TRUE(peer.WaitForCalls(1));
    typeComment(*w, QStringLiteral(", then more"));
    w->btnSubmit->Press();
    ASSERT_TRUE(peer.WaitForCalls(2));
    EXPECT_FALSE(w->IsClosed());

    // The closed window may already be deleted by the time the condition is tested, so a null
    // pointer counts as closed.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !w || w->IsClosed(); }));
    EXPECT_TRUE(feedbackStored());
    const auto entries = logMessages(peer);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0][5], "\nfirst");
    EXPECT_EQ(entries[1][5], "\nfirst, then more");
}

TEST_F(FeedbackWindow, ThePictureLinksToTheWebOnlyWhileItHasAnAddress)
{
    const std::string record = home.Sub("opened.txt");
    stubs.Add("xdg-open", "printf '%s\\n' \"$1\" >> '" + record + "'");
    FeedbackWindowVMK& w = *show();
    platform::ui::Canvas& picture = *w.canPicture;
    const auto enter = [&] {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&picture, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&picture, &event);
    };

    app.FeedbackPictureUrl = "";
    enter();
    EXPECT_FALSE(picture.testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(64, 64));
    leave();

    // & and $(id) mean something to a shell, so they show whether the address travels as one
    // untouched argument.
    app.FeedbackPictureUrl = "http://www.quorvin.example/feedback?a=1&b=$(id)";
    enter();
    EXPECT_EQ(picture.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(64, 64));
    leave();
    EXPECT_FALSE(picture.testAttribute(Qt::WA_SetCursor));

    // The opener runs as a process of its own, so its line has to be waited for; 300 ms more would
    // reveal a second call.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !ReadFile(record).empty(); }));
    RunEventLoopFor(300);
    EXPECT_EQ(ReadFile(record), app.FeedbackPictureUrl + "\n");
    EXPECT_FALSE(w.IsClosed()) << "a click on the picture only opens the address";
}
