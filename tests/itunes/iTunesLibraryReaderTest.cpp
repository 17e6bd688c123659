/*
 * Checks how the XML text of an iTunes library becomes a model of header values, tracks and
 * playlists that link to one another. Library text goes into a temporary file, the iTunesClass
 * constructor reads it, and the tests compare the finished object with expected values; one test
 * calls the track and playlist parsers directly to see their error positions. Generated libraries
 * are also compared with what Python's plistlib makes of the same file. Trouble shows in two ways:
 * a broken key leaves a partial model and a text in lasterrorcode, while a file that cannot be
 * read or is no library throws iTunesLibraryMissingException.
 */
#include "itunes/iTunesClass.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesTrack.h"

#include "tests/itunes/LibraryText.h"
#include "tests/support/FailingReads.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using corvane::test::LibraryText;
using corvane::test::PlaylistLines;
using corvane::test::TrackLines;
using platform::ElfData;
using platform::FolderItem;
using Type = iTunesPlaylist::PlaylistType;

namespace {

// Takes a library from text to model in one call. An exception from the constructor passes through
// to the caller, which the tests for files that are no library depend on.
std::unique_ptr<iTunesClass> read(const std::string& text)
{
    // The directory and the file in it are removed when this function returns, so callers look at
    // a model whose file is already gone. A reader that put off part of its work until later would
    // break these tests.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("iTunes Library.xml")).toStdString();
    corvane::test::WriteFile(path, text);
    return std::make_unique<iTunesClass>(FolderItem(path));
}

// Reduces a track list to its IDs so that order, duplicates and length are compared in one go. A
// null entry becomes -1, so it shows up as a mismatch in the output instead of crashing the test.
std::vector<int32_t> trackIDs(const std::vector<std::shared_ptr<iTunesTrack>>& tracks)
{
    std::vector<int32_t> ids;
    for (const auto& t : tracks)
        ids.push_back(t ? t->TrackID : -1);
    return ids;
}

// Lists the IDs as the playlist itself names them, before they are resolved to tracks. Compare
// with trackIDs(p.Tracks), which has only the IDs that matched a track of the library.
std::vector<int32_t> itemIDs(const iTunesPlaylist& p)
{
    std::vector<int32_t> ids;
    for (const auto& item : p.PlaylistTracks)
        ids.push_back(item.TrackID);
    return ids;
}

// Tracks refer back to playlists through weak pointers while playlists hold their tracks by shared
// pointer, so the two do not keep each other alive. The library must therefore still exist when
// this is called; a playlist that has been destroyed appears as "(gone)".
std::vector<std::string> playlistNames(const iTunesTrack& t)
{
    std::vector<std::string> names;
    for (const auto& weak : t.Playlists)
        names.push_back(weak.lock() ? weak.lock()->Name : "(gone)");
    return names;
}

using Ints = std::vector<int32_t>;
using Texts = std::vector<std::string>;

} // namespace

TEST(iTunesLibraryReader, FixtureLibraryGivesTheExactModel)
{
    iTunesClass lib(FolderItem(corvane::test::FixturePath("itunes/Small Library.xml")));
    EXPECT_EQ(lib.lasterrorcode, "");
    EXPECT_EQ(lib.MajorVersion, 1);
    EXPECT_EQ(lib.MinorVersion, 1);
    EXPECT_EQ(lib.ApplicationVersion, "10.3");
    // Header texts stay as written, entities included.
    EXPECT_EQ(lib.MusicFolderText, "file://localhost/Users/mara/Music/iTunes/iTunes%20Media/R&#38;B/");
    EXPECT_EQ(lib.LibraryPersistentID, "6E4BC0B4B2B1D0C9");

    // The fatal form is needed here because the lines below index into the list; with fewer tracks
    // they would read past its end.
    ASSERT_EQ(trackIDs(lib.Tracks()), (Ints { 101, 103, 105 }));
    const iTunesTrack& a = *lib.Tracks()[0];
    EXPECT_EQ(a.Name, "Simon & Garfunkel <Live>");
    EXPECT_EQ(a.Artist, "Bj\xC3\xB6rk");
    EXPECT_EQ(a.Album, "Homogenic");
    EXPECT_EQ(a.Genre, "Electronic");
    EXPECT_EQ(a.Kind, "MPEG audio file");
    EXPECT_EQ(a.Size, 5234567);
    EXPECT_EQ(a.TotalTime, 234567);
    EXPECT_EQ(a.Rating, 80);
    EXPECT_EQ(a.BitRate, 192);
    EXPECT_EQ(a.PersistentID, "0123456789ABCDEF");
    // Entities in track texts are decoded, hence the plain &, but the percent escapes of the URL
    // stay as they are. MusicFolderText above differs: it keeps its &#38; too.
    EXPECT_EQ(a.Location,
        "file://localhost/Users/mara/Music/iTunes/iTunes%20Media/Music/Bj%C3%B6rk/Homogenic/"
        "03%20Simon%20&%20Garfunkel.mp3");
    // Keys that the reader has no handler for fill nothing, also where a field has the name.
    EXPECT_EQ(a.Composer, "");
    EXPECT_EQ(a.Year, "");
    EXPECT_EQ(a.PlayCount, "");
    EXPECT_EQ(a.TrackCount, "");

    const iTunesTrack& b = *lib.Tracks()[1];
    EXPECT_EQ(b.Name, "Quiet");
    EXPECT_EQ(b.Album, "");
    EXPECT_EQ(b.Rating, 0);
    const iTunesTrack& film = *lib.Tracks()[2];
    EXPECT_EQ(film.Genre, "") << "an empty string element";
    // The field is 32 bits wide, so a larger size ends at 2147483647 instead of wrapping round to
    // a negative or small number.
    EXPECT_EQ(film.Size, 2147483647) << "sizes beyond Int32 saturate";
    EXPECT_EQ(film.TotalTime, 7200000);

    ASSERT_EQ(lib.Playlists().size(), 5u);
    const iTunesPlaylist& master = *lib.Playlists()[0];
    EXPECT_EQ(master.Name, "Library");
    EXPECT_TRUE(master.Master);
    EXPECT_EQ(master.PlaylistID, 200);
    EXPECT_EQ(master.PlaylistPersistentID, "AAAAAAAAAAAAA200");
    EXPECT_EQ(master.Type, Type::None);
    EXPECT_EQ(master.DistinguishedKind, -1);
    EXPECT_FALSE(master.AllItems) << "never set, although the file has the key";
    EXPECT_FALSE(master.Smart);
    const iTunesPlaylist& music = *lib.Playlists()[1];
    EXPECT_FALSE(music.Master);
    EXPECT_EQ(music.Type, Type::Music);
    EXPECT_EQ(music.DistinguishedKind, 4);
    const iTunesPlaylist& rock = *lib.Playlists()[2];
    EXPECT_EQ(rock.Name, "Rock &#38; Roll") << "playlist texts stay as written";
    EXPECT_EQ(rock.ParentPersistentID, "AAAAAAAAAAAAA230");
    EXPECT_EQ(lib.Playlists()[3]->Type, Type::Folder);
    EXPECT_TRUE(lib.Playlists()[4]->Smart);

    // Links both ways, in order, once per listing.
    EXPECT_EQ(itemIDs(master), (Ints { 101, 103, 105 }));
    EXPECT_EQ(trackIDs(master.Tracks), (Ints { 101, 103, 105 }));
    EXPECT_EQ(trackIDs(rock.Tracks), (Ints { 103, 101, 103 }));
    EXPECT_TRUE(lib.Playlists()[3]->Tracks.empty());
    // Back links follow the order of the playlists, not of the tracks. Rock &#38; Roll lists 103,
    // 101, 103, so track 101 gets that name once and track 103 gets it twice.
    EXPECT_EQ(playlistNames(a), (Texts { "Library", "Music", "Rock &#38; Roll", "Top Rated" }));
    EXPECT_EQ(playlistNames(b), (Texts { "Library", "Music", "Rock &#38; Roll", "Rock &#38; Roll" }));
    EXPECT_EQ(playlistNames(film), (Texts { "Library" }));
    EXPECT_EQ(master.Tracks[0].get(), &a) << "a playlist holds the library's own track objects";
}

namespace {

// A generated library of that many tracks, read by the model and by plistlib.
void expectWhatPlistlibReads(const std::string& tracks)
{
    // Both readings are turned into the same tab-separated text, one row for each track and then
    // one for each playlist, and compared as a whole. A change to the columns on one side must be
    // made on the other in the same place. The function returns void because the ASSERT macros
    // leave it with a plain return.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("iTunes Library.xml")).toStdString();
    auto gen = corvane::test::RunPythonScript(
        corvane::test::ToolPath("make_itunes_library.py"), { path, "--tracks", tracks, "--seed", "11" });
    ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr;
    // The independent view: plistlib's reading, turned into the values the model must hold. Track
    // texts are decoded; playlist names stay as iTunes wrote them; sizes saturate at Int32.
    const auto expected = corvane::test::RunPythonCode(R"PY(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], "rb"))
out = [d["Application Version"], d["Music Folder"], d["Library Persistent ID"]]
for t in d["Tracks"].values():
    out.append("\t".join(str(x) for x in [t["Track ID"], t["Persistent ID"], t["Name"], t.get("Artist", ""),
        t.get("Album", ""), t.get("Genre", ""), t["Kind"], min(t["Size"], 2**31 - 1), t["Total Time"],
        t.get("Rating", 0), t["Location"], t["Bit Rate"]]))
kinds = ["Music", "Movies", "TV Shows", "Podcasts", "Audiobooks", "Purchased Music", "Party Shuffle", "iTunesU", "Folder"]
for p in d["Playlists"]:
    kind = max([i + 1 for i, k in enumerate(kinds) if p.get(k)] or [0])
    name = p["Name"].replace("&", "&#38;").replace("<", "&#60;").replace(">", "&#62;")
    items = [str(i["Track ID"]) for i in p.get("Playlist Items", [])]
    out.append("\t".join(str(x) for x in [name, p["Playlist ID"], p["Playlist Persistent ID"], int(p.get("Master", False)),
        kind, p.get("Distinguished Kind", -1), int("Smart Info" in p), p.get("Parent Persistent ID", ""), " ".join(items)]))
sys.stdout.write("\n".join(out) + "\n")
)PY",
        { path });
    ASSERT_EQ(expected.ExitCode, 0) << expected.Stderr;

    // The braces matter: with round brackets this line would declare a function named lib that
    // takes a FolderItem called path, and no library would be read.
    iTunesClass lib { FolderItem(path) };
    ASSERT_EQ(lib.lasterrorcode, "");
    std::ostringstream actual;
    // plistlib decodes entities in the music folder whereas the reader keeps them, and the script
    // does not encode them again as it does for playlist names. The two agree only while the
    // generated folder contains no entity.
    actual << lib.ApplicationVersion << "\n" << lib.MusicFolderText << "\n" << lib.LibraryPersistentID << "\n";
    for (const auto& t : lib.Tracks())
        actual << t->TrackID << "\t" << t->PersistentID << "\t" << t->Name << "\t" << t->Artist << "\t" << t->Album
               << "\t" << t->Genre << "\t" << t->Kind << "\t" << t->Size << "\t" << t->TotalTime << "\t" << t->Rating
               << "\t" << t->Location << "\t" << t->BitRate << "\n";
    size_t links = 0;
    for (const auto& p : lib.Playlists()) {
        std::string items;
        // Joins the IDs with single blanks and none at the ends, as the script's join does. A
        // playlist without items gives an empty last column on both sides.
        for (const auto& item : p->PlaylistTracks)
            items += (items.empty() ? "" : " ") + std::to_string(item.TrackID);
        // The cast of Type must give the script's numbering: 0 for no kind, then 1 for Music up to
        // 9 for Folder. Reordering the enum or the script's list alone makes this comparison fail.
        // The two bools are printed as 0 or 1 to match Python's int().
        actual << p->Name << "\t" << p->PlaylistID << "\t" << p->PlaylistPersistentID << "\t" << int(p->Master) << "\t"
               << static_cast<int>(p->Type) << "\t" << p->DistinguishedKind << "\t" << int(p->Smart) << "\t"
               << p->ParentPersistentID << "\t" << items << "\n";
        // The two lists can be equal only if the playlist names no unknown track, since an unknown
        // ID stays in PlaylistTracks but gets no entry in Tracks.
        EXPECT_EQ(trackIDs(p->Tracks), itemIDs(*p)) << p->Name;
        links += p->Tracks.size();
    }
    EXPECT_EQ(actual.str(), expected.Stdout);
    // Counts the links from the other end. A track listed twice in a playlist counts twice in both
    // sums, so the totals differ if a back link is lost or if repeats are merged.
    size_t backLinks = 0;
    for (const auto& t : lib.Tracks())
        backLinks += t->Playlists.size();
    EXPECT_EQ(backLinks, links);
    EXPECT_EQ(lib.Tracks().size(), static_cast<size_t>(std::stoi(tracks)));
}

} // namespace

TEST(iTunesLibraryReader, GeneratedLibraryMatchesWhatPlistlibReads)
{
    // A small library is read whole; one of more than 8 MB is read in steps as the reader goes.
    for (const char* tracks : { "400", "6000" }) {
        // Names the size in failure messages. A failed ASSERT in the helper ends only that call,
        // so the second size still runs after the first one fails.
        SCOPED_TRACE(tracks);
        expectWhatPlistlibReads(tracks);
    }
}

TEST(iTunesLibraryReader, HeaderKeysAreTrimmedAndUnknownOnesPassedOver)
{
    LibraryText lib;
    // The first key has blanks, a tab and a line break around its name and must still match.
    // "Major version" with a small v is a different, unknown key, so the 5 does not replace the 9.
    // The empty and the blank key must not stop the reading, because the keys after them are
    // checked as well. The minor version is one above the Int32 maximum and ends at 2147483647.
    lib.Header = { "<key> \tApplication Version \n</key><string>10.3</string>",
        "<key>Major Version</key><integer>9</integer>", "<key>Major version</key><integer>5</integer>",
        "<key>Unknown Key</key><string>x</string>", "<key></key><string>y</string>", "<key>   </key><string>z</string>",
        "<key>Minor Version</key><integer>2147483648</integer>", "<key>Library Persistent ID</key><string></string>",
        "<key>Music Folder</key><string>file://localhost/A%20B/&#38;/</string>" };
    const auto r = read(lib.Text());
    EXPECT_EQ(r->lasterrorcode, "");
    EXPECT_EQ(r->ApplicationVersion, "10.3");
    EXPECT_EQ(r->MajorVersion, 9) << "keys are case-sensitive";
    EXPECT_EQ(r->MinorVersion, 2147483647);
    EXPECT_EQ(r->LibraryPersistentID, "");
    EXPECT_EQ(r->MusicFolderText, "file://localhost/A%20B/&#38;/");
}

TEST(iTunesLibraryReader, TrackValuesAsTheHandlersReadThem)
{
    // Pairs one line of XML with a check of the single field it should affect; what names the case
    // in failure messages.
    struct Case {
        const char* what;
        std::string line;
        std::function<void(const iTunesTrack&)> check;
    };
    // Integers are read from the front up to the first character that does not fit, so "12x4"
    // gives 12 and "320 kbps" gives 320, whatever element they stand in. Text without a leading
    // number and empty text give 0. Values outside Int32 stop at the nearer limit. The lower limit
    // is written -2147483647 - 1 because 2147483648 does not fit in an int.
    const std::vector<Case> cases = {
        { "entities decoded", "<key>Artist</key><string>&#60;A&#62; &#38; &amp; &#x42;</string>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Artist, "<A> & & B"); } },
        { "white space kept", "<key>Album</key><string>  two  words </string>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Album, "  two  words "); } },
        { "non-ASCII bytes kept",
            "<key>Genre</key><string>Fran\xC3\xA7"
            "ais</string>",
            [](const iTunesTrack& t) {
                // The literal is split because a hex escape takes in as many hex digits as follow
                // it: in one piece, the "a" of "ais" would become part of \xA7.
                EXPECT_EQ(t.Genre,
                    "Fran\xC3\xA7"
                    "ais");
            } },
        { "negative integer", "<key>Rating</key><integer>-20</integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Rating, -20); } },
        { "integer beyond Int32", "<key>Bit Rate</key><integer>99999999999</integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.BitRate, 2147483647); } },
        { "integer below Int32", "<key>Bit Rate</key><integer>-99999999999</integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.BitRate, -2147483647 - 1); } },
        { "malformed integer", "<key>Rating</key><integer>12x4</integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Rating, 12); } },
        { "no number", "<key>Rating</key><integer>high</integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Rating, 0); } },
        { "empty integer", "<key>Rating</key><integer></integer>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Rating, 0); } },
        { "string read as integer", "<key>Bit Rate</key><string>320 kbps</string>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.BitRate, 320); } },
        { "a key repeated: the later value stays", "<key>Kind</key><string>AAC audio file</string>",
            [](const iTunesTrack& t) { EXPECT_EQ(t.Kind, "AAC audio file"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryText lib;
        auto lines = TrackLines(7, "Song", "P7");
        // Added after the standard lines, so a key that TrackLines has already written is met a
        // second time here. The case of the repeated key depends on this order.
        lines.push_back(c.line);
        lib.Tracks = { lines };
        const auto r = read(lib.Text());
        ASSERT_EQ(r->Tracks().size(), 1u);
        EXPECT_EQ(r->lasterrorcode, "");
        c.check(*r->Tracks()[0]);
    }
}

TEST(iTunesLibraryReader, ValuesMissingAfterTheKeyStayInsideThePiece)
{
    // A key as the very last thing of the file: no ">" or no "<" follows it.
    struct Case {
        // A value needs both the ">" that ends its opening tag and a "<" after the text.
        // "<string>abc" therefore gives nothing, and neither does ">12", while "<integer>12<"
        // gives 12 although its closing tag is incomplete.
        const char* tail;
        const char* musicFolder;
        int32_t majorVersion;
    } cases[] = {
        { "<key>Music Folder</key>", "", 0 },
        { "<key>Music Folder</key><string", "", 0 },
        { "<key>Music Folder</key><string>abc", "", 0 },
        { "<key>Major Version</key>>12", "", 0 },
        { "<key>Major Version</key><integer>12<", "", 12 },
    };
    for (const auto& c : cases) {
        // The version line in front makes the text count as a library; without it the constructor
        // would throw before the values could be looked at. It also shows that a cut at the end
        // does not harm keys read earlier.
        const auto r = read(std::string("<dict>\n<key>Application Version</key><string>10.3</string>\n") + c.tail);
        EXPECT_EQ(r->ApplicationVersion, "10.3") << c.tail;
        EXPECT_EQ(r->MusicFolderText, c.musicFolder) << c.tail;
        EXPECT_EQ(r->MajorVersion, c.majorVersion) << c.tail;
        EXPECT_EQ(r->lasterrorcode, "");
    }
    // A value is looked for only inside its own piece: the last key of a track finds none.
    LibraryText lib;
    // Other elements follow each Name key further on in the file, such as the ID of the next
    // track. Taking one of them as the name would leave a wrong text instead of an empty one.
    lib.Tracks = { { "<key>Track ID</key><integer>5</integer>", "<key>Name</key>" },
        { "<key>Track ID</key><integer>6</integer>", "<key>Name</key>" } };
    const auto r = read(lib.Text());
    ASSERT_EQ(r->Tracks().size(), 2u);
    EXPECT_EQ(r->Tracks()[0]->Name, "");
    EXPECT_EQ(r->Tracks()[1]->Name, "");
}

TEST(iTunesLibraryReader, PlaylistKindsBooleansAndItems)
{
    // The extra lines are added to an otherwise ordinary playlist with one track, and the three
    // results are what those lines alone should change.
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        bool master;
        Type type;
        bool smart;
    };
    // A boolean is true unless its element is false in either case, so even <integer>0</integer>
    // counts as true. Kinds are applied in file order: Music and then Folder ends as Folder,
    // whereas Podcasts and then a false Movies stays Podcasts, because a false kind does not reset
    // the type. Smart depends on the key being present, not on its value.
    const std::vector<Case> cases = {
        { "true Master", { "<key>Master</key><true/>" }, true, Type::None, false },
        { "false Master", { "<key>Master</key><false/>" }, false, Type::None, false },
        { "capital FALSE", { "<key>Master</key><FALSE/>" }, false, Type::None, false },
        { "integer counts as true", { "<key>Master</key><integer>0</integer>" }, true, Type::None, false },
        { "true Music", { "<key>Music</key><true/>" }, false, Type::Music, false },
        { "false Music", { "<key>Music</key><false/>" }, false, Type::None, false },
        { "last true kind wins", { "<key>Music</key><true/>", "<key>Folder</key><true/>" }, false, Type::Folder,
            false },
        { "a false kind changes nothing", { "<key>Podcasts</key><true/>", "<key>Movies</key><false/>" }, false,
            Type::Podcasts, false },
        { "every kind key",
            { "<key>Movies</key><true/>", "<key>TV Shows</key><true/>", "<key>Audiobooks</key><true/>",
                "<key>Purchased Music</key><true/>", "<key>Party Shuffle</key><true/>", "<key>iTunesU</key><true/>" },
            false, Type::iTunesU, false },
        { "Smart Info with any value", { "<key>Smart Info</key><string></string>" }, false, Type::None, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryText lib;
        lib.Tracks = { TrackLines(1, "One", "P1") };
        lib.Playlists = { PlaylistLines("List", 50, "PL50", { 1 }, c.extra) };
        const auto r = read(lib.Text());
        ASSERT_EQ(r->Playlists().size(), 1u);
        const iTunesPlaylist& p = *r->Playlists()[0];
        EXPECT_EQ(p.Master, c.master);
        EXPECT_EQ(p.Type, c.type);
        EXPECT_EQ(p.Smart, c.smart);
    }
}

TEST(iTunesLibraryReader, EveryTrackIdOfAPlaylistIsAnItemAndUnknownOnesAreNotLinked)
{
    LibraryText lib;
    // Only tracks 1 and 2 exist, which makes 99 in the first playlist an ID without a track.
    lib.Tracks = { TrackLines(1, "One", "P1"), TrackLines(2, "Two", "P2") };
    lib.Playlists = {
        // A stray "Track ID" outside the items counts too; 99 names no track.
        PlaylistLines("Mixed", 60, "PL60", { 2, 99, 1, 2 }, { "<key>Track ID</key><integer>1</integer>" }),
        PlaylistLines("No persistent ID", 61, "", { 1 }),
        PlaylistLines("Kept", 62, "PL62", {}),
    };
    const auto r = read(lib.Text());
    EXPECT_EQ(r->lasterrorcode, "");
    ASSERT_EQ(r->Playlists().size(), 2u) << "a playlist without persistent ID is dropped";
    const iTunesPlaylist& mixed = *r->Playlists()[0];
    // The stray ID is read first, so the items are 1 and then 2, 99, 1, 2. Linking drops 99 and
    // keeps the order and the repeats of the others, which leaves 1, 2, 1, 2.
    EXPECT_EQ(itemIDs(mixed), (Ints { 1, 2, 99, 1, 2 }));
    EXPECT_EQ(trackIDs(mixed.Tracks), (Ints { 1, 2, 1, 2 }));
    // Track 1 is named twice by "Mixed" and once by the dropped playlist. Only the first two leave
    // back links, so dropping a playlist must also keep it out of the linking.
    EXPECT_EQ(playlistNames(*r->GetTrackByID(1)), (Texts { "Mixed", "Mixed" }));
    EXPECT_EQ(r->Playlists()[1]->Name, "Kept");
    EXPECT_EQ(r->GetPlaylistsByID(61), nullptr);
}

TEST(iTunesLibraryReader, AKeyWithoutItsCloseStopsTheReadingOfItsStretch)
{
    // Third track broken: the first two are kept, no playlists, no links.
    {
        LibraryText lib;
        auto broken = TrackLines(3, "Three", "P3");
        broken.push_back("<key>Comments</key><string>x</string>");
        // Nothing closes this key before its own track ends. The next </key> belongs to track 4
        // and must not be used, or the error would be missed and the text between would be taken
        // for a key name.
        broken.push_back("<key>Rating<string>40</string>");
        lib.Tracks = { TrackLines(1, "One", "P1"), TrackLines(2, "Two", "P2"), broken, TrackLines(4, "Four", "P4") };
        lib.Playlists = { PlaylistLines("All", 70, "PL70", { 1, 2 }) };
        const auto r = read(lib.Text());
        EXPECT_EQ(r->lasterrorcode, "Tracks Parse Error");
        EXPECT_EQ(trackIDs(r->Tracks()), (Ints { 1, 2 }));
        // The playlists are well formed, but reading does not go on to them after an error in the
        // tracks. Track 4 is lost for the same reason.
        EXPECT_TRUE(r->Playlists().empty());
        EXPECT_TRUE(r->Tracks()[0]->Playlists.empty());
        EXPECT_EQ(r->ApplicationVersion, "10.3");
    }
    // In the header: both lists stay empty, the header keys before it are read.
    {
        LibraryText lib;
        // The broken key comes last so that the major version before it can show how far the
        // header was read. The version text is lost with it, and the file passes as a library
        // because of its tracks, which themselves remain unread.
        lib.Header
            = { "<key>Major Version</key><integer>1</integer>", "<key>Application Version<string>10.3</string>" };
        lib.Tracks = { TrackLines(1, "One", "P1") };
        const auto r = read(lib.Text());
        EXPECT_EQ(r->lasterrorcode, "Header Parse Error");
        EXPECT_EQ(r->MajorVersion, 1);
        EXPECT_TRUE(r->Tracks().empty());
    }
    // In the second playlist: tracks and the first playlist are kept, nothing is linked.
    {
        LibraryText lib;
        lib.Tracks = { TrackLines(1, "One", "P1") };
        auto broken = PlaylistLines("Broken", 81, "PL81", { 1 });
        broken.push_back("<key>Folder<true/>");
        // The first playlist is complete and names an existing track, yet it ends up without
        // links. Linking is a separate step after all playlists have been read, so an error in a
        // later playlist leaves the earlier ones unlinked too.
        lib.Playlists = { PlaylistLines("Good", 80, "PL80", { 1 }), broken };
        const auto r = read(lib.Text());
        EXPECT_EQ(r->lasterrorcode, "Playlist Parse Error");
        EXPECT_EQ(r->Tracks().size(), 1u);
        ASSERT_EQ(r->Playlists().size(), 1u);
        EXPECT_TRUE(r->Playlists()[0]->Tracks.empty());
        EXPECT_TRUE(r->Tracks()[0]->Playlists.empty());
    }
}

TEST(iTunesLibraryReader, ParseErrorsGiveThePositionInTheirPiece)
{
    // The parsers are called without a file here, since the error position is not visible through
    // iTunesClass in these tests. The position is that of the first character after the opening
    // <key>, where the name starts.
    const ElfData piece("\n\t\t<key>3</key>\n\t\t<dict>\n\t\t\t<key>Name</key><string>x</string>\n\t\t\t<key>Rating");
    iTunesTrack track;
    const auto error = track.Parse(piece);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message, "Missing </key>");
    EXPECT_EQ(error->Position, piece.InStr(1, ElfData::kEnd, "Rating"));
    EXPECT_EQ(track.Name, "x") << "keys before the broken one were read";

    iTunesTrackList list;
    const auto listError = list.Parse(ElfData("<key>Track ID</key><integer>1</integer></dict>\n\t"
                                              "<key>Track ID</key><integer>2</integer></dict>\n\t"
                                              "<key>Track ID"));
    ASSERT_TRUE(listError);
    // Positions start at 1 and are counted anew in each track's piece. The third piece is
    // "<key>Track ID": the tag takes characters 1 to 5, so the name starts at 6, whatever the
    // length of the tracks before it.
    EXPECT_EQ(listError->Position, 6);
    EXPECT_EQ(trackIDs(list.Tracks), (Ints { 1, 2 }));

    // A playlist piece counts with its "Name" key in front.
    iTunesPlaylistList playlists;
    const auto playlistError = playlists.Parse(ElfData("<key>Name</key><string>A</string><key>Folder"));
    ASSERT_TRUE(playlistError);
    // "<key>Name</key>" takes 15 characters, "<string>A</string>" 18 more and "<key>" 5 more, 38
    // in all, so "Folder" starts at 39. Counting from behind the Name key would give a smaller
    // number.
    EXPECT_EQ(playlistError->Position, 39);
}

TEST(iTunesLibraryReader, AKeyRightAfterAnotherKeysCloseIsNotSeen)
{
    LibraryText lib;
    // The value of Major Version is the text between the next ">" and "<", which here is "Minor
    // Version" and gives 0. That element is used up as a value and not recognised as a key, so the
    // 4 goes nowhere. The reading recovers at the next line.
    lib.Header = { "<key>Major Version</key><key>Minor Version</key><integer>4</integer>",
        "<key>Application Version</key><string>10.3</string>" };
    const auto r = read(lib.Text());
    EXPECT_EQ(r->MinorVersion, 0);
    EXPECT_EQ(r->MajorVersion, 0) << "its value is the key element, read as no number";
    EXPECT_EQ(r->ApplicationVersion, "10.3");
}

TEST(iTunesLibraryReader, MissingMarkersGiveEmptyStretchesAndKeepTheHeader)
{
    LibraryText lib;
    lib.Tracks = { TrackLines(1, "One", "P1"), TrackLines(2, "Two", "P2") };
    lib.Playlists = { PlaylistLines("All", 90, "PL90", { 1, 2 }) };
    const std::string good = lib.Text();
    // Works on a copy, so the cases do not affect one another. If the marker is not found, the
    // expectation fails and replace then throws out_of_range, so a case cannot run unnoticed on
    // unchanged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    // Puts \r\n in place of each \n. The header keys stand within single lines and are still
    // found, but the markers around tracks and playlists include a line break and no longer match.
    auto crlf = [&] {
        std::string t;
        for (char c : good)
            t += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return t;
    };
    LibraryText noTracks;
    noTracks.Playlists = { PlaylistLines("Library", 90, "PL90", {}) };

    struct Case {
        const char* what;
        std::string text;
        const char* version;
        size_t tracks;
        size_t playlists;
    };
    // A stretch is read only when the markers on both sides of it are found. Renaming the
    // Playlists key thus removes the tracks as well, since it marks their end. Dropping the last
    // 18 characters removes only the end of the playlists, so the two tracks remain. Cutting at
    // "Two" loses even the complete first track.
    const std::vector<Case> cases = {
        { "complete", good, "10.3", 2, 1 },
        { "CRLF line ends", crlf(), "10.3", 0, 0 },
        { "a library without tracks", noTracks.Text(), "10.3", 0, 0 },
        { "no playlists", replaced("\t<key>Playlists</key>\n\t<array>", "\t<key>Other</key>\n\t<array>"), "10.3", 0,
            0 },
        { "no end", good.substr(0, good.size() - 18), "10.3", 2, 0 },
        { "cut inside a track", good.substr(0, good.find("Two")), "10.3", 0, 0 },
        { "only a header", "<dict>\n\t<key>Application Version</key><string>10.3</string>\n", "10.3", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = read(c.text);
        // A missing marker is not a parse error: the lists stay empty and lasterrorcode does too,
        // unlike with a key that has no close.
        EXPECT_EQ(r->lasterrorcode, "");
        EXPECT_EQ(r->ApplicationVersion, c.version);
        EXPECT_EQ(r->Tracks().size(), c.tracks);
        EXPECT_EQ(r->Playlists().size(), c.playlists);
    }
}

TEST(iTunesLibraryReader, AFileWithNeitherAnITunesVersionNorTracksIsNoLibrary)
{
    LibraryText lib;
    lib.Tracks = { TrackLines(1, "One", "P1") };
    lib.Playlists = { PlaylistLines("All", 90, "PL90", { 1 }) };
    const std::string good = lib.Text();
    // Erases only the given text and leaves the rest of its line. If the text is absent, erase
    // throws out_of_range, so a case cannot silently keep the line it is meant to lack.
    const auto without = [&](const std::string& line) {
        std::string t = good;
        return t.erase(t.find(line), line.size());
    };
    const std::string version = "<key>Application Version</key><string>10.3</string>";
    // Ends just before the marker that closes the track stretch. The text of the track is still
    // there, but without that marker it does not count as tracks; only the iTunes version makes
    // this text a library.
    const std::string cut = good.substr(0, good.find("\t<key>Playlists</key>"));
    // Copied from lib so that it has the same tracks and playlists. Its only header line is
    // broken, so no iTunes version can be read and the tracks alone must decide.
    LibraryText brokenHeader = lib;
    brokenHeader.Header = { "<key>Major Version<integer>1</integer>" };

    // Made by other programs: Python's plistlib and os.urandom.
    QTemporaryDir dir;
    const std::string made = dir.filePath(QStringLiteral("made")).toStdString();
    // The property list has a key named Tracks, but with the number 3 as its value, so finding the
    // name alone must not make a file a library. The random bytes differ on every run, so the
    // result must not depend on their content.
    const auto python = corvane::test::RunPythonCode(R"PY(
import os, plistlib, sys
plistlib.dump({"Name": "Preferences", "Tracks": 3, "List": [1, 2]}, open(sys.argv[1] + ".plist", "wb"))
open(sys.argv[1] + ".random", "wb").write(os.urandom(5000))
)PY",
        { made });
    ASSERT_EQ(python.ExitCode, 0) << python.Stderr;

    struct Case {
        const char* what;
        std::string text;
        bool library;
    };
    // The fifth case is cut at a point moved forward by the length of the erased version, so that
    // it ends at the same place in the text as cut does.
    const std::vector<Case> cases = {
        { "an empty file", "", false },
        { "random bytes", corvane::test::ReadFile(made + ".random"), false },
        { "another program's property list", corvane::test::ReadFile(made + ".plist"), false },
        { "XHTML", "<?xml version=\"1.0\"?>\n<html><body><dict>x</dict></body></html>\n", false },
        { "no iTunes version and no playlists marker", without(version).substr(0, cut.size() - version.size()), false },
        { "an empty iTunes version and nothing else", "<dict>\n\t<key>Application Version</key><string></string>\n",
            false },
        { "a header broken before its iTunes version", "<dict>\n\t<key>Major Version</key><integer>1</integer>\n\t<key>",
            false },
        // Partial libraries are read as far as they go.
        { "only a header with the iTunes version", "<dict>\n\t" + version + "\n", true },
        { "tracks without an iTunes version", without(version), true },
        { "a header cut before the tracks end", cut, true },
        { "a broken header in front of tracks", brokenHeader.Text(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.library)
            EXPECT_NO_THROW(read(c.text));
        else
            EXPECT_THROW(read(c.text), iTunesLibraryMissingException);
    }
}

TEST(iTunesLibraryReader, NoOrUnreadableLibraryFileIsATypedError)
{
    // The test's home has no preference file and no music folder.
    EXPECT_THROW(iTunesClass(), iTunesLibraryMissingException);
    QTemporaryDir dir;
    // The path of an existing directory and that of a file that does not exist must give the same
    // exception type, so callers need to handle only one.
    EXPECT_THROW(iTunesClass(FolderItem(dir.path().toStdString())), iTunesLibraryMissingException);
    EXPECT_THROW(iTunesClass(FolderItem(dir.filePath(QStringLiteral("missing.xml")).toStdString())),
        iTunesLibraryMissingException);
    // Catches by the base class to show that a handler for NilObjectException also receives this
    // error and can still get the exact type from ClassName(). FAIL() covers the case that nothing
    // is thrown.
    try {
        iTunesClass lib;
        FAIL();
    } catch (const platform::NilObjectException& e) {
        EXPECT_STREQ(e.ClassName(), "iTunesLibraryMissingException") << "start-up can tell it from other errors";
    }
}

#if defined(__linux__)
TEST(iTunesLibraryReader, AReadErrorAtAnyStepMakesTheLibraryUnreadable)
{
    // Over 8 MB: read in steps as the reader goes. A bad place in the first step, in a later one,
    // and near the end all end the reading as an unreadable file, never as a shorter library.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("iTunes Library.xml")).toStdString();
    auto gen = corvane::test::RunPythonScript(
        corvane::test::ToolPath("make_itunes_library.py"), { path, "--tracks", "7000", "--seed", "11" });
    ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr;
    const auto size = static_cast<uint64_t>(std::filesystem::file_size(path));
    // 8 << 20 is 8388608 bytes. If the generator made a smaller file, it would be read whole and
    // the later offsets would no longer test the reading in steps.
    ASSERT_GE(size, uint64_t { 8 } << 20);
    for (const uint64_t from : { uint64_t { 100 }, size / 2, size - 100 }) {
        SCOPED_TRACE(from);
        // Lives for one round of the loop, so the failures of one offset are over before the next
        // offset is set up and before the full reading after the loop.
        corvane::test::FailingReads failing(path, from);
        EXPECT_THROW(iTunesClass { FolderItem(path) }, iTunesLibraryMissingException);
        // Shows that a read really was made to fail; without this, an exception with some other
        // cause would pass the test.
        EXPECT_GT(failing.Failures(), 0u);
    }
    // The same file reads completely once no failure is in force, so the exceptions in the loop
    // came from the failed reads and not from the content of the file.
    iTunesClass whole { FolderItem(path) };
    EXPECT_EQ(whole.lasterrorcode, "");
    EXPECT_EQ(whole.Tracks().size(), 7000u);
}
#endif
