/*
 * Fills a track from its piece and offers its file as a reference, as bytes or as a mapping. Bytes
 * and mapping both go through FolderItem, which turns Location into a reference once and keeps it,
 * so a Location changed after that no longer affects which file is used.
 */
#include "itunes/iTunesTrack.h"

#include "itunes/iTunesKeyScan.h"
#include "itunes/iTunesSpecialFolder.h"
#include "itunes/iTunesTrackTokens.h"
#include "platform/Exceptions.h"

iTunesTrack::~iTunesTrack() = default;

std::optional<ParseError> iTunesTrack::Parse(const platform::ElfData& data)
{
    // One handler object for every track of the run; its key table is built once.
    static iTunesTrackTokens tok;
    return ScanKeys(tok, *this, data);
}

std::shared_ptr<platform::FolderItem> iTunesTrack::FolderItem()
{
    if (!mFolderItem) {
        if (auto item = iTunesSpecialFolder::GetFolderItemFromFileURL(Location))
            mFolderItem = std::make_shared<platform::FolderItem>(std::move(*item));
    }
    return mFolderItem;
}

// Throws where FileMappingMBS returns none, so a caller that expects missing files must catch the
// exception or test FolderItem first.
platform::ElfData iTunesTrack::FolderItemElfData()
{
    const auto file = FolderItem();
    if (!file)
        throw platform::NilObjectException("The track has no file");
    auto bytes = platform::ElfData::FromFile(*file);
    if (!bytes)
        throw platform::NilObjectException("The track's file cannot be read");
    return std::move(*bytes);
}

std::shared_ptr<platform::FileMapping> iTunesTrack::FileMappingMBS()
{
    if (mFilemappingMBS)
        return mFilemappingMBS;
    const auto file = FolderItem();
    if (!file)
        return nullptr;
    auto mapping = std::make_shared<platform::FileMapping>(*file, false);
    if (!mapping->OpenFileMapping(0))
        return nullptr;
    mFilemappingMBS = std::move(mapping);
    return mFilemappingMBS;
}

void iTunesTrack::CloseFileMappingMBS()
{
    if (!mFilemappingMBS)
        throw platform::NilObjectException("No file mapping is open");
    // Closes the shared object itself, so others still holding it are left with a closed mapping.
    // Dropping the pointer alone would not close it while they hold it. The next FileMappingMBS
    // call makes a new one.
    mFilemappingMBS->CloseFile();
    mFilemappingMBS->CloseFileMapping();
    mFilemappingMBS.reset();
}
