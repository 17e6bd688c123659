/*
 * Exercises the library model with hand-made lists and with library files written to a temporary
 * folder and read back through iTunesClass. The lists keep everything added and answer look-ups
 * through indexes, so a repeated ID adds an array entry while the later entry answers for it.
 * Other cases follow ownership between tracks and playlists, the file objects a track keeps once
 * made, and the instance NewInstance keeps for the process. That instance outlives its test, so
 * those steps hold only in the order written, starting from an empty cache.
 */
#include "itunes/iTunesClass.h"
#include "itunes/iTunesPlaylist.h"
#include "itunes/iTunesPlaylistList.h"
#include "itunes/iTunesTrack.h"
#include "itunes/iTunesTrackList.h"
#include "itunes/ui/AppiTunesProgram.h"

#include "tests/itunes/LibraryText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using corvane::test::LibraryText;
using corvane::test::PlaylistLines;
using corvane::test::TrackLines;
using platform::FolderItem;

namespace {

std::shared_ptr<iTunesTrack> track(int32_t id, const std::string& persistentID, const std::string& name = "")
{
    auto t = std::make_shared<iTunesTrack>();
    t->TrackID = id;
    t->PersistentID = persistentID;
    t->Name = name;
    return t;
}

} // namespace

// Entries are told apart by array position: ID 1 goes in as entries 0 and 2, and the ID index ends
// at entry 2. The persistent ID index is separate, so "A" still leads to entry 0 although that
// track can no longer be reached by its ID.
TEST(iTunesModel, TrackListLooksUpTheTrackAddedLastWithAKey)
{
    iTunesTrackList list;
    list.Add(track(1, "A", "first"));
    list.Add(track(2, "B"));
    list.Add(track(1, "C", "second"));
    list.Add(track(0, ""));
    list.Add(track(3, "b"));

    ASSERT_EQ(list.Tracks.size(), 5u) << "the array keeps every track, repeats included";
    EXPECT_EQ(list.GetTrackById(1)->Name, "second");
    EXPECT_EQ(list.GetTrackById(1), list.Tracks[2]);
    EXPECT_EQ(list.GetTrackById(7), nullptr);
    EXPECT_EQ(list.GetTrackByPersistentId("A"), list.Tracks[0]) << "a replaced ID does not move its other key";
    EXPECT_EQ(list.GetTrackByPersistentId("B")->TrackID, 2);
    EXPECT_EQ(list.GetTrackByPersistentId("b")->TrackID, 3) << "persistent IDs match exactly";
    EXPECT_EQ(list.GetTrackByPersistentId(""), list.Tracks[3]) << "a track without one is indexed under the empty text";
    EXPECT_EQ(list.GetTrackByPersistentId("Z"), nullptr);
    EXPECT_THROW(list.Add(nullptr), platform::NilObjectException);

    iTunesPlaylistList playlists;
    auto p1 = std::make_shared<iTunesPlaylist>();
    p1->PlaylistID = 9;
    auto p2 = std::make_shared<iTunesPlaylist>();
    p2->PlaylistID = 9;
    playlists.Add(p1);
    playlists.Add(p2);
    EXPECT_EQ(playlists.Playlists.size(), 2u);
    EXPECT_EQ(playlists.GetPlaylist(9), p2);
    EXPECT_EQ(playlists.GetPlaylist(10), nullptr);
    EXPECT_THROW(playlists.Add(nullptr), platform::NilObjectException);
}

TEST(iTunesModel, EveryTrackIdIsFoundHoweverTheIdsCrowdTogether)
{
    // The ID index places tracks by their ID and scatters them once IDs crowd; either way every
    // track must be found, the one added last with an ID wins, and an absent ID finds none.
    struct Case {
        const char* what;
        // Gives the ID for position i; the position is also the track's index in both arrays,
        // which is how results are checked.
        std::function<int32_t(int)> id;
    };
    // In the i << 20 case values turn negative from i = 2048, yet stay distinct because i is below
    // 4096. In the signed case i = 3 gives -12288. In the last case i = 2 and i = 3 both give
    // 4096, so 3000 tracks share 1500 IDs.
    const Case cases[] = {
        { "one after another", [](int i) { return 1000 + i; } },
        { "every other, as iTunes numbers them", [](int i) { return 1000 + 2 * i; } },
        { "all on one home", [](int i) { return i << 20; } },
        { "negative and positive", [](int i) { return (i % 2 ? -1 : 1) * (i << 12); } },
        { "each twice", [](int i) { return i / 2 * 4096; } },
    };
    constexpr int kTracks = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Added one by one, and read in bulk from a library file.
        iTunesTrackList added;
        LibraryText lib;
        for (int i = 0; i < kTracks; ++i) {
            added.Add(track(c.id(i), "P" + std::to_string(i)));
            lib.Tracks.push_back(TrackLines(c.id(i), "T", "P" + std::to_string(i)));
        }
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("iTunes Library.xml")).toStdString();
        corvane::test::WriteFile(path, lib.Text());
        iTunesClass read { FolderItem(path) };
        // Stops here if the reader dropped or merged a track, since the comparisons below index
        // this array by position.
        ASSERT_EQ(read.Tracks().size(), static_cast<size_t>(kTracks));
        // Works out the expected winner without the index under test: a later i overwrites an
        // earlier one, so where each ID comes twice, ID 4096 ends at 3.
        std::map<int32_t, int> last;
        for (int i = 0; i < kTracks; ++i)
            last[c.id(i)] = i;
        for (const auto& [id, i] : last) {
            ASSERT_EQ(added.GetTrackById(id), added.Tracks[static_cast<size_t>(i)]) << id;
            ASSERT_EQ(read.GetTrackByID(id), read.Tracks()[static_cast<size_t>(i)]) << id;
        }
        // Some of these IDs occur in some cases, so the map decides which are absent: 7 << 20
        // belongs to i = 7 when IDs are i << 20. The value -20479 lies one above -20480, which the
        // signed case uses at i = 5.
        for (int32_t absent : { 1, 999, 7 << 20, -4096 * 5 + 1, 2147483647 }) {
            if (!last.count(absent)) {
                EXPECT_EQ(added.GetTrackById(absent), nullptr) << absent;
                EXPECT_EQ(read.GetTrackByID(absent), nullptr) << absent;
            }
        }
    }
}

// Track ID 10 and playlist ID 5 each occur twice in the file, and the later entry answers.
// GetTrackByIndex counts array positions from 0, so with three tracks both 3 and -1 throw, whereas
// a key that is not found gives null.
TEST(iTunesModel, LibraryLookUpsGoThroughTheIndexes)
{
    LibraryText lib;
    lib.Tracks = { TrackLines(10, "Ten", "PA"), TrackLines(20, "Twenty", "PB"), TrackLines(10, "Ten again", "PC") };
    lib.Playlists = { PlaylistLines("One", 5, "L1", { 20 }), PlaylistLines("Two", 5, "L2", { 10 }) };
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("lib.xml")).toStdString();
    corvane::test::WriteFile(path, lib.Text());
    iTunesClass itunes { FolderItem(path) };

    EXPECT_EQ(itunes.GetTrackByID(10)->Name, "Ten again");
    EXPECT_EQ(itunes.GetTrackByID(11), nullptr);
    EXPECT_EQ(itunes.GetTrackByPersistentId("PA")->Name, "Ten");
    EXPECT_EQ(itunes.GetTrackByPersistentId("pa"), nullptr);
    EXPECT_EQ(itunes.GetPlaylistsByID(5)->Name, "Two");
    EXPECT_EQ(itunes.GetPlaylistsByID(6), nullptr);
    EXPECT_EQ(itunes.GetTrackByIndex(0)->Name, "Ten");
    EXPECT_EQ(itunes.GetTrackByIndex(2)->Name, "Ten again");
    EXPECT_THROW(itunes.GetTrackByIndex(3), platform::OutOfBoundsException);
    EXPECT_THROW(itunes.GetTrackByIndex(-1), platform::OutOfBoundsException);
    EXPECT_EQ(&itunes.Tracks(), &itunes.Tracks()) << "the list's own array, not a copy";
    EXPECT_EQ(itunes.Tracks().size(), 3u);
    EXPECT_EQ(&itunes.Playlists(), &itunes.Playlists());
    // Playlist "Two" links the later of the two tracks with ID 10.
    EXPECT_EQ(itunes.GetPlaylistsByID(5)->Tracks.at(0)->Name, "Ten again");
}

TEST(iTunesModel, NewObjectsStartAtTheirDefaults)
{
    // Declared without braces, so the language does not zero plain numbers and the values checked
    // must come from the types' own constructors or initialisers.
    const iTunesPlaylist p;
    EXPECT_EQ(p.DistinguishedKind, -1);
    EXPECT_EQ(p.Type, iTunesPlaylist::PlaylistType::None);
    EXPECT_FALSE(p.Master || p.AllItems || p.Smart);
    EXPECT_TRUE(p.PlaylistTracks.empty() && p.Tracks.empty());
    EXPECT_EQ(p.PlaylistID, 0);

    const iTunesTrack t;
    EXPECT_TRUE(t.Playlists.empty());
    EXPECT_EQ(t.TrackID, 0);
    EXPECT_EQ(t.Size, 0);
    EXPECT_EQ(t.Name, "");
    EXPECT_EQ(iTunesPlaylistTrack {}.TrackID, 0);
}

// Lets the library go while one of its tracks is still held. The track refers to its playlists
// weakly; a strong reference there would keep the playlist alive through the track.
TEST(iTunesModel, PlaylistsDoNotKeepTheLibraryAliveThroughTheirTracks)
{
    std::weak_ptr<iTunesPlaylist> playlist;
    std::shared_ptr<iTunesTrack> kept;
    {
        iTunesClass lib { FolderItem(corvane::test::FixturePath("itunes/Small Library.xml")) };
        kept = lib.Tracks()[0];
        playlist = lib.Playlists()[0];
        ASSERT_FALSE(kept->Playlists.empty());
    }
    EXPECT_TRUE(playlist.expired()) << "no ownership cycle between tracks and playlists";
    EXPECT_TRUE(kept->Playlists[0].expired());
    EXPECT_EQ(kept->Name, "Simon & Garfunkel <Live>");
}

// The file object is made on the first request and returned again afterwards, and the mapping
// likewise until it is closed. A null file object is not kept, so a later call uses the Location
// of that moment.
TEST(iTunesModel, ATrackMakesItsFileOnceFromItsLocation)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("My Song & Co.mp3")).toStdString();
    corvane::test::WriteFile(path, "ID3 audio bytes");
    iTunesTrack t;
    t.Location = "file://localhost" + FolderItem(path).URLPath().substr(7);
    const auto first = t.FolderItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->NativePath(), path);
    t.Location = "file://localhost/elsewhere.mp3";
    EXPECT_EQ(t.FolderItem(), first) << "the same object; Location is not read again";
    EXPECT_EQ(t.FolderItemElfData().ToString(), "ID3 audio bytes");

    const auto mapping = t.FileMappingMBS();
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->Bytes(), "ID3 audio bytes");
    EXPECT_EQ(t.FileMappingMBS(), mapping);
    // Closing unmaps the data even though the test still holds the mapping object. The track then
    // has none left, so a second close throws.
    t.CloseFileMappingMBS();
    EXPECT_FALSE(mapping->IsMapped());
    EXPECT_THROW(t.CloseFileMappingMBS(), platform::NilObjectException);

    iTunesTrack none;
    none.Location = "http://example.invalid/song.mp3";
    EXPECT_EQ(none.FolderItem(), nullptr);
    EXPECT_EQ(none.FileMappingMBS(), nullptr);
    EXPECT_THROW(none.FolderItemElfData(), platform::NilObjectException);
    none.Location = "file://localhost/tmp/x.mp3";
    EXPECT_NE(none.FolderItem(), nullptr) << "nothing was kept, so the next call asks again";

    // A file object stands for a path, not for an existing file. For a missing file the mapping is
    // null while reading the data throws, so callers must handle the two differently.
    iTunesTrack gone;
    gone.Location = "file:///no/such/file.mp3";
    ASSERT_TRUE(gone.FolderItem()) << "made whether or not a file is there";
    EXPECT_EQ(gone.FileMappingMBS(), nullptr);
    EXPECT_THROW(gone.FolderItemElfData(), platform::NilObjectException);
}

TEST(iTunesModel, MusicFolderShowsItsMessageAndAnswersNone)
{
    iTunesClass lib{FolderItem(corvane::test::FixturePath("itunes/Small Library.xml"))};
    AppiTunesProgram::Install();
    corvane::test::ScriptedDialogs dialogs;
    EXPECT_FALSE(lib.MusicFolder());
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"check on Mac iTunesClass.MusicFolder"});
}

// NewInstance compares the file's length and digest with those of the library it built last. One
// of them being equal is enough to get the kept instance back.
TEST(iTunesModel, NewInstanceBuildsAgainOnlyWhenLengthAndDigestBothChange)
{
    // Runs once per process: the cache is process-wide.
    corvane::test::TempHome home;
    const std::string folder = home.Sub("Music/iTunes");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string path = folder + "/iTunes Library.xml";

    EXPECT_THROW(iTunesClass::NewInstance(), platform::NilObjectException) << "no library file";

    corvane::test::WriteFile(path, "");
    EXPECT_EQ(iTunesClass::NewInstance(), nullptr) << "an empty file matches the empty cache's length";

    LibraryText lib;
    lib.Tracks = { TrackLines(1, "One", "P1") };
    corvane::test::WriteFile(path, lib.Text());
    const auto first = iTunesClass::NewInstance();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Tracks().size(), 1u);
    EXPECT_EQ(iTunesClass::NewInstance(), first) << "unchanged file: the same instance";

    // Same length, other content: still the earlier instance.
    std::string sameLength = lib.Text();
    // Both words are three bytes long, so the digest changes and the length does not.
    sameLength.replace(sameLength.find("One"), 3, "Uno");
    corvane::test::WriteFile(path, sameLength);
    EXPECT_EQ(iTunesClass::NewInstance(), first);

    // A second track changes both length and digest. Holding first keeps the old object alive, so
    // the pointer comparison cannot meet a reused address.
    lib.Tracks.push_back(TrackLines(2, "Two", "P2"));
    corvane::test::WriteFile(path, lib.Text());
    const auto second = iTunesClass::NewInstance();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Tracks().size(), 2u);
}
