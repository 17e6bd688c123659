// The slope and band duplicate tests of the iTunes object against audio made by sox, ffmpeg and
// Python, and the chart window they draw into: verdicts and log lines, the slice from the middle of
// each track, the protected byte-block path, the gates, and what the chart shows.

#include "itunes/ui/AppiTunesProgram.h"
#include "itunes/ui/Window1.h"
#include "tests/itunes/FinderFixture.h"
#include "tests/support/CountingSoundExport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestAppVMK.h"

#include "platform/Exceptions.h"
#include "platform/desktop/Picture.h"
#include "platform/sound/FFmpegSoundExport.h"
#include "platform/ui/Listbox.h"

#include <QHeaderView>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace corvane::test;

namespace {

// The using declarations make the two variant tests public here, so that the member pointers below
// can be formed from outside the class.
class VariantsITunes : public ExposedITunes {
public:
    using ExposedITunes::ExposedITunes;
    using iTunesClass::FolderItemsExactTRYINGTOUSEDIFF;
    using iTunesClass::FolderItemsExactUSINGMULTIPLIEDBAND;
};

using PairTest = bool (VariantsITunes::*)(iTunesTrack&, iTunesTrack&);
// Named through VariantsITunes because access is checked there. The functions belong to its base,
// and a pointer to a base member converts implicitly to one of the derived class.
constexpr PairTest kSlope = &VariantsITunes::FolderItemsExactTRYINGTOUSEDIFF;
constexpr PairTest kBand = &VariantsITunes::FolderItemsExactUSINGMULTIPLIEDBAND;

/// The chart's colours: the series in drawing order, the grid.
constexpr QRgb kSeriesColors[] = {0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4};
// Written without alpha, as are the series colours; look() masks the alpha away before it
// compares.
constexpr QRgb kGridColor = 0xC0C0C0;

/// Audio shared by every test, made once: six seconds each, so the slices start at 3.0 s.
struct Audio {
    // Must stay above Folder, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    QTemporaryDir Dir;
    std::string Folder = Dir.path().toStdString();
    std::string path(const std::string& name) const { return Folder + "/" + name; }
};

// Hands out the one shared set of sound files, made at the first call.
Audio& audio()
{
    // The lambda runs once, and later calls return the same object. It uses EXPECT_TRUE because
    // ASSERT_TRUE returns without a value, which does not compile in a function that returns a
    // pointer.
    static Audio* made = [] {
        auto* a = new Audio();
        // One melody as WAVE and as FLAC (the same samples in two files of different kinds and
        // sizes), another melody, and a silence with a short tone at 0.2 s (silent at the middle).
        EXPECT_TRUE(MakeAudio({a->path("melody.wav"), a->path("melody.flac")}, {"--seconds", "6", "--seed", "31"}));
        EXPECT_TRUE(MakeAudio({a->path("other.wav")}, {"--seconds", "6", "--seed", "32"}));
        EXPECT_TRUE(MakeAudio({a->path("quiet.wav")}, {"--seconds", "6", "--marker", "0.2"}));
        WriteFile(a->path("text.mp3"), "this is no sound at all\n");
        return a;
    }();
    return *made;
}

/// Draws nothing but counts its series colours, grid rows and title ink in a picture.
struct ChartLook {
    // A colour that was not met has no entry. Reading it with operator[] adds one and gives 0,
    // which is why callers keep a ChartLook that is not const.
    std::map<QRgb, int> SeriesPixels;
    int GridRows = 0;
    int TitleInk = 0;
    QRgb Corner = 0;
};

// Measures a chart by counting pixels rather than comparing it with a stored image, so fonts and
// line smoothing may vary a little between machines.
ChartLook look(const QImage& image)
{
    ChartLook out;
    const int w = image.width();
    const int h = image.height();
    // Plot area: 30, 20, w - 50, h - 50.
    for (int y = 21; y < 20 + h - 50 - 1; ++y) {
        int grid = 0;
        // Both loops stay one pixel inside the plot area, which keeps its outermost pixels out of
        // the counts. For a picture of 1313 x 975, x runs from 31 to 1291 and y from 21 to 943.
        for (int x = 31; x < 30 + w - 50 - 1; ++x) {
            const QRgb rgb = image.pixel(x, y) & 0xFFFFFF;
            if (rgb == kGridColor)
                ++grid;
            for (const QRgb c : kSeriesColors) {
                if (rgb == c)
                    ++out.SeriesPixels[c];
            }
        }
        // A third of the plot width is enough, because series drawn over a grid line hide parts of
        // it. At width 1313 a row needs more than 421 grid pixels. Pixel rows are counted, so a
        // line two pixels thick counts twice.
        if (grid > (w - 50) / 3)
            ++out.GridRows;
    }
    // Only the middle half of the strip above the plot area is searched, x from 328 to 983 at
    // width 1313. Light pixels at the edges of letters fall outside the limit of 100 and are not
    // counted.
    for (int y = 0; y < 20; ++y) {
        for (int x = w / 4; x < w * 3 / 4; ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++out.TitleInk;
        }
    }
    // Three pixels in from the bottom right corner lies outside the plot area, which ends about 20
    // pixels from the right and 30 from the bottom, so this is plain background.
    out.Corner = image.pixel(w - 3, h - 3) & 0xFFFFFF;
    return out;
}

class iTunesSpectrumVariantsTest : public ::testing::Test {
protected:
    // Runs once for the suite: the sound files, the exporter and the chart window are shared by
    // the tests, while SetUp makes the rest anew.
    static void SetUpTestSuite()
    {
        audio();
        AppiTunesProgram::Install();
        platform::InstallFFmpegSoundExport();
        Window1::InstallAsChartWindow();
    }

    void SetUp() override
    {
        // Sends the comparisons' log lines to mLog, where the tests count and read them.
        mApp.Logger = mLog;
        const std::string folder = mDir.path().toStdString();
        // The object returned here is dropped. Only the library file is wanted, on which the next
        // line builds an object of the subclass.
        MakeLibrary(folder, {});
        mITunes = std::make_unique<VariantsITunes>(platform::FolderItem(folder + "/iTunes Library.xml"));
        // The chart window outlives a test's objects, so one left open would spoil the checks that
        // no window exists.
        closeWindow1();
    }

    void TearDown() override { closeWindow1(); }

    static void closeWindow1()
    {
        // Must come first, because Instance() makes a window when there is none.
        if (!Window1::Exists())
            return;
        // A QPointer turns null when its object is destroyed. Close() does not destroy the window
        // at once, so the event loop runs until that has happened; otherwise the next Instance()
        // could meet the old window.
        QPointer<Window1> old = &Window1::Instance();
        old->Close();
        ASSERT_TRUE(RunEventLoopUntil([&] { return old.isNull(); }));
    }

    static std::shared_ptr<iTunesTrack> track(const std::string& name, const std::string& file,
                                              const std::string& kind = "WAV audio file", int32_t millis = 6000)
    {
        // An empty file name stays empty instead of becoming the path of the audio folder, which
        // gives a track without a file. The "ID-" prefix and the 6000 ms turn up again in the
        // expected log lines.
        return MakeTrack({name, "ID-" + name, file.empty() ? "" : audio().path(file), kind, millis});
    }

    // The inner parentheses are needed, since a call binds more tightly than ".*".
    bool run(PairTest test, iTunesTrack& a, iTunesTrack& b) { return ((*mITunes).*test)(a, b); }

    QTemporaryDir mDir;
    TestAppVMK mApp;
    std::shared_ptr<RecordingLog> mLog = std::make_shared<RecordingLog>();
    std::unique_ptr<VariantsITunes> mITunes;
};

} // namespace

TEST_F(iTunesSpectrumVariantsTest, Window1IsOneWindowMadeFromItsTablesAndMadeAnewAfterClosing)
{
    EXPECT_FALSE(Window1::Exists());
    Window1& window = Window1::Instance();
    EXPECT_EQ(&Window1::Instance(), &window) << "the same instance while it is open";
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Title(), "Untitled");
    EXPECT_EQ(window.Width(), 1313);
    EXPECT_EQ(window.Height(), 975);
    EXPECT_EQ(window.MinWidth(), 64);
    EXPECT_EQ(window.MinHeight(), 64);
    EXPECT_EQ(window.MaxWidth(), 32000);
    EXPECT_EQ(window.MaxHeight(), 32000);
    EXPECT_TRUE(window.Resizeable());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // There is no picture until a comparison has drawn one.
    EXPECT_EQ(window.Backdrop(), nullptr);

    platform::ui::Listbox* list = window.Listbox1();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(window.Content().FindControl("Listbox1"), list);
    // The box ends at x = 412 and begins at y = 581; the chart test relies on this when it picks a
    // strip of the window that the list does not cover.
    EXPECT_EQ(list->geometry(), QRect(20, 581, 392, 374));
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->ListCount(), 0);
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(list->isVisible());

    QPointer<Window1> first = &window;
    window.Close();
    ASSERT_TRUE(RunEventLoopUntil([&] { return first.isNull(); }));
    EXPECT_FALSE(Window1::Exists());
    // Its address is not compared with the first window's, because freed memory may be handed out
    // again.
    Window1& second = Window1::Instance();
    EXPECT_FALSE(second.IsClosed());
    EXPECT_EQ(second.Width(), 1313);
    EXPECT_NE(second.Listbox1(), nullptr);
}

TEST_F(iTunesSpectrumVariantsTest, TheSameSoundMatchesAndAnotherMisses)
{
    const auto wav = track("Melody", "melody.wav");
    const auto flac = track("Melody FLAC", "melody.flac", "FLAC audio file");
    const auto other = track("Other", "other.wav");
    struct Case {
        const char* What;
        PairTest Run;
        // References, so the tracks above must outlive the table.
        iTunesTrack& A;
        iTunesTrack& B;
        bool Match;
    };
    const Case cases[] = {
        {"slope: the same samples in WAVE and FLAC", kSlope, *wav, *flac, true},
        {"band: the same samples in WAVE and FLAC", kBand, *wav, *flac, true},
        {"slope: two melodies", kSlope, *wav, *other, false},
        {"band: two melodies", kBand, *other, *flac, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so index 0 is the opening line and index 1 the verdict. The
        // export counter below is new for each case as well.
        mLog->Lines.clear();
        CountingSoundExport exports;
        EXPECT_EQ(run(c.Run, c.A, c.B), c.Match) << c.What;
        ASSERT_EQ(mLog->Lines.size(), 2u) << c.What;
        EXPECT_EQ(mLog->Lines[0], "Checking For Duplicates 6000 6000 " + c.A.PersistentID + " " + c.B.PersistentID
                                      + " | " + c.A.Name + " | " + c.B.Name)
            << c.What;
        if (c.Match)
            EXPECT_EQ(mLog->Lines[1], "Match 1") << c.What << ": identical spectra agree everywhere";
        else
            EXPECT_TRUE(mLog->Lines[1].starts_with("Miss 0")) << c.What << ": " << mLog->Lines[1];
        // Half a second from the middle (3.0 s) of each track, in each file's own time units.
        ASSERT_EQ(exports.Exports.size(), 2u) << c.What;
        // The slice lasts 0.5 s and starts at 3.0 s, so start is six times duration in whatever
        // units a file uses. With 32000 units a second that is 96000 and 16000. The ratio spares
        // the test from knowing each file's time scale.
        for (const auto& [start, duration] : exports.Exports)
            EXPECT_EQ(start, 6 * duration) << c.What;
    }
}

TEST_F(iTunesSpectrumVariantsTest, ASilentMiddleMatchesInTheSlopeTestAndMissesInTheBandTest)
{
    // The only tone lies at 0.2 s, well before the slice at 3.0 s, so the compared part is silent.
    const auto quiet = track("Quiet", "quiet.wav");
    const auto melody = track("Melody", "melody.wav");
    EXPECT_TRUE(run(kSlope, *quiet, *melody));
    EXPECT_FALSE(run(kBand, *quiet, *melody));
    // Run in both orders, because the band test must miss whichever side is silent.
    EXPECT_FALSE(run(kBand, *melody, *quiet));
    // The log is not cleared between the three runs. Each adds two lines, which puts the verdicts
    // at 1, 3 and 5.
    ASSERT_EQ(mLog->Lines.size(), 6u);
    EXPECT_EQ(mLog->Lines[1], "Match 1");
    EXPECT_EQ(mLog->Lines[3], "Miss 0");
    EXPECT_EQ(mLog->Lines[5], "Miss 0");
}

TEST_F(iTunesSpectrumVariantsTest, TheChartShowsTheSeriesTheGridAndTheTitle)
{
    const auto wav = track("Melody", "melody.wav");
    const auto other = track("Other", "other.wav");
    ASSERT_FALSE(run(kSlope, *wav, *other));
    ASSERT_TRUE(Window1::Exists()) << "the comparison opens the window";
    Window1& window = Window1::Instance();
    // Kept until the band test has run, to show that it sets another picture instead of leaving
    // this one in place.
    const auto backdrop = window.Backdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->Width(), window.Width());
    EXPECT_EQ(backdrop->Height(), window.Height());

    SaveScreenshot(window, "Window1-slope");
    ChartLook slope = look(backdrop->Image());
    // Each of the five colours must appear, so a series that was left out or wholly covered by
    // another fails here.
    for (const QRgb c : kSeriesColors)
        EXPECT_GT(slope.SeriesPixels[c], 50) << "series colour " << std::hex << c;
    EXPECT_GE(slope.GridRows, 3) << "horizontal grid lines across the plot area";
    EXPECT_GT(slope.TitleInk, 20) << "the title above the plot area";
    EXPECT_EQ(slope.Corner, 0xFFFFFFu) << "white background";

    // What the window shows is its backdrop: a strip of the plot area, right of the list box.
    const QImage shown = window.Content().grab().toImage();
    const QImage drawn = backdrop->Image();
    ASSERT_GE(shown.width(), 1000);
    // Compares row 300 from x = 500 to 1249, which is 750 pixels. The strip lies above and to the
    // right of the list box, so nothing but the backdrop should be visible there.
    int same = 0;
    for (int x = 500; x < 1250; ++x)
        same += (shown.pixel(x, 300) & 0xFFFFFF) == (drawn.pixel(x, 300) & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(same, 750);

    // The band test redraws the same window with two series, sized to the window as it is now.
    window.SetSize(700, 500);
    ASSERT_FALSE(run(kBand, *other, *wav));
    EXPECT_EQ(&Window1::Instance(), &window);
    ASSERT_NE(window.Backdrop(), backdrop);
    EXPECT_EQ(window.Backdrop()->Width(), 700);
    EXPECT_EQ(window.Backdrop()->Height(), 500);
    SaveScreenshot(window, "Window1-band");
    ChartLook band = look(window.Backdrop()->Image());
    EXPECT_GT(band.SeriesPixels[kSeriesColors[0]], 20);
    EXPECT_GT(band.SeriesPixels[kSeriesColors[1]], 20);
    // The third colour belongs to the slope chart only; a single pixel of it would mean that the
    // old drawing was still there.
    EXPECT_EQ(band.SeriesPixels[kSeriesColors[2]], 0);
    EXPECT_GE(band.GridRows, 3);
    EXPECT_GT(band.TitleInk, 20);

    // Closed by the user: the next comparison draws into a new window of the designed size.
    QPointer<Window1> closed = &window;
    window.Close();
    ASSERT_TRUE(RunEventLoopUntil([&] { return closed.isNull(); }));
    // One track serves as both sides. This comparison matches where the earlier ones missed, so it
    // also shows that a match draws a chart.
    ASSERT_TRUE(run(kSlope, *wav, *wav));
    ASSERT_TRUE(Window1::Exists());
    ASSERT_NE(Window1::Instance().Backdrop(), nullptr);
    // Not 700: the size set on the closed window is not carried over to the new one.
    EXPECT_EQ(Window1::Instance().Backdrop()->Width(), 1313);
}

TEST_F(iTunesSpectrumVariantsTest, ProtectedFilesAreComparedByOneBlockNearTheirEnds)
{
    // Random files of different lengths whose 100 bytes from 2,000 before the end agree; a third
    // that differs in one byte there only; two short files that agree in their first 100 bytes.
    const auto r = RunPythonCode("import os, sys\n"
                                 "block = os.urandom(100)\n"
                                 "def write(name, length, data=None):\n"
                                 "    b = bytearray(os.urandom(length))\n"
                                 "    b[length - 2000:length - 1900] = data or block\n"
                                 "    open(os.path.join(sys.argv[1], name), 'wb').write(bytes(b))\n"
                                 "write('p1.m4p', 5000); write('p2.m4p', 7000)\n"
                                 "write('p3.m4p', 7000, block[:99] + bytes([block[99] ^ 1]))\n"
                                 "head = os.urandom(100)\n"
                                 "open(os.path.join(sys.argv[1], 's1.m4p'), 'wb').write(head + b'x' * 50)\n"
                                 "open(os.path.join(sys.argv[1], 's2.m4p'), 'wb').write(head + b'y' * 900)\n",
                                 {mDir.path().toStdString()});
    // The shared block lies at bytes 3000 to 3099 of p1 and 5000 to 5099 of p2; p3 has one bit
    // changed at byte 5099. The rest is random, so only a block counted from the end can match. s1
    // and s2, of 150 and 1000 bytes, are too short for that and are compared from the start.
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const std::string folder = mDir.path().toStdString() + "/";
    const std::string kind = "Protected AAC audio file";
    // Gives full paths, because these files lie in the test's own folder and not in the shared
    // audio folder that track() uses.
    const auto p = [&](const std::string& name, int32_t millis) {
        return MakeTrack({name, "ID-" + name, folder + name + ".m4p", kind, millis});
    };
    // The durations differ wildly on purpose of the check: 1000 against 200000 ms still matches,
    // so duration decides nothing on this path.
    auto p1 = p("p1", 1000), p2 = p("p2", 200000), p3 = p("p3", 5), s1 = p("s1", 0), s2 = p("s2", 0);
    struct Case {
        PairTest Run;
        std::shared_ptr<iTunesTrack> A, B;
        // The two numbers are file sizes in bytes, where the sound comparison logs milliseconds.
        std::string Opening;
        bool Match;
    };
    const Case cases[] = {
        {kSlope, p1, p2, "5000 7000 ID-p1 ID-p2 | p1 | p2", true},
        {kBand, p2, p1, "7000 5000 ID-p2 ID-p1 | p2 | p1", true},
        {kSlope, p1, p3, "5000 7000 ID-p1 ID-p3 | p1 | p3", false},
        {kBand, p3, p2, "7000 7000 ID-p3 ID-p2 | p3 | p2", false},
        {kSlope, s1, s2, "150 1000 ID-s1 ID-s2 | s1 | s2", true},
    };
    for (const auto& c : cases) {
        mLog->Lines.clear();
        CountingSoundExport exports;
        EXPECT_EQ(run(c.Run, *c.A, *c.B), c.Match) << c.Opening;
        // Compares the whole log, so an extra line fails too. The verdict carries no number here,
        // unlike "Match 1" in the sound comparison.
        EXPECT_EQ(mLog->Lines, (std::vector<std::string>{"Checking For Duplicates Protected " + c.Opening,
                                                         c.Match ? "Match" : "Miss"}));
        EXPECT_TRUE(exports.Exports.empty());
    }
    EXPECT_FALSE(Window1::Exists()) << "no chart on this path";
}

TEST_F(iTunesSpectrumVariantsTest, GatesAnswerFalseWithoutALineAndFailuresReachTheCaller)
{
    const auto melody = track("Melody", "melody.wav");
    const auto missing = track("Missing", "nowhere.wav");
    const auto noFile = track("No File", "");
    // The file is a playable FLAC; only the kind text makes the track protected.
    const auto locked = track("Locked", "melody.flac", "Protected AAC audio file");
    const auto lockedToo = track("Locked Too", "other.wav", "Protected AAC audio file");
    // Only the exact kind text is protected here.
    const auto almost = track("Almost", "other.wav", "Protected MPEG-4 video file");
    for (const PairTest test : {kSlope, kBand}) {
        CountingSoundExport exports;
        EXPECT_FALSE(run(test, *melody, *missing));
        EXPECT_FALSE(run(test, *noFile, *melody));
        EXPECT_FALSE(run(test, *melody, *locked)) << "one protected track";
        EXPECT_FALSE(run(test, *lockedToo, *almost)) << "one protected track";
        // Checked without clearing, as the gates must not have logged anything in this round or
        // the one before.
        EXPECT_TRUE(mLog->Lines.empty());
        EXPECT_TRUE(exports.Exports.empty());
        EXPECT_FALSE(Window1::Exists());
    }

    // A file that is no sound cannot be exported: the error reaches the caller after the opening
    // line, and no verdict or chart is made.
    const auto text = track("Text", "text.mp3", "MPEG audio file");
    // The unreadable file is given once as the second track and once as the first, so both exports
    // are shown to pass the error on.
    EXPECT_THROW(run(kSlope, *melody, *text), platform::NilObjectException);
    EXPECT_THROW(run(kBand, *text, *melody), platform::NilObjectException);
    // One opening line from each of the two calls; a verdict would make it more.
    ASSERT_EQ(mLog->Lines.size(), 2u);
    EXPECT_TRUE(mLog->Lines[0].starts_with("Checking For Duplicates 6000 6000 ID-Melody ID-Text"));
    EXPECT_FALSE(Window1::Exists());
}
