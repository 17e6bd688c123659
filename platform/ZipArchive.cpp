/*
 * Writes a new zip archive through libzip from files on disk. AddFile only checks a file and
 * queues a FileSource for it; the contents are read and compressed later, when Close calls
 * zip_close and libzip drives each source through its callback. A source file must therefore stay
 * in place and readable until Close. A null mZip marks the archive as closed, after which AddFile
 * and SetComment refuse. An archive without entries takes a separate path that writes the bytes by
 * hand.
 */
#include "platform/ZipArchive.h"

#include "platform/AtomicFile.h"
#include "platform/Yield.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// One queued entry: libzip asks it for the file's bytes while the archive is written. Reads go to
// the file in whole chunks, whatever amounts libzip asks for, so a file of n chunks costs n reads.
class FileSource {
public:
    FileSource(std::string path, uint64_t size, time_t mtime) : mPath(std::move(path)), mSize(size), mTime(mtime)
    {
        zip_error_init(&mError);
    }
    ~FileSource() { zip_error_fini(&mError); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<FileSource*>(state);
        try {
            return self->handle(data, length, command);
        } catch (...) {
            // Nothing may unwind through libzip.
            zip_error_set(&self->mError, ZIP_ER_MEMORY, 0);
            return -1;
        }
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            mFile.reset(std::fopen(mPath.c_str(), "rb"));
            if (!mFile) {
                zip_error_set(&mError, ZIP_ER_OPEN, errno);
                return -1;
            }
            // The buffer exists only between open and close, so entries waiting in the queue hold
            // no chunk of memory.
            mBuffer.resize(ZipArchive::kChunkSize);
            mAvailable = mOffset = 0;
            mAtEnd = false;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            mFile.reset();
            // Assigning a new vector releases the memory; clear() would keep the capacity until
            // the source is freed.
            mBuffer = std::vector<char>();
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &mError);
            if (!st)
                return -1;
            zip_stat_init(st);
            // Size and time are those AddFile saw when it queued the file, not a fresh look at the
            // disk.
            st->size = mSize;
            st->mtime = mTime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&mError, data, length);
        case ZIP_SOURCE_FREE:
            // The object must come from new, and nothing may touch it after this command; Callback
            // only passes the 0 on.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not announced, so libzip has to read the source from front to back. The
            // -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&mError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Serves a request from the buffer and refills it only once it is used up. If a 10-byte file
    // fits in one chunk and libzip asks for 4 bytes at a time, one fread is followed by answers of
    // 4, 4, 2 and then 0, which tells libzip the data has ended.
    zip_int64_t read(char* out, zip_uint64_t length)
    {
        if (mOffset == mAvailable && !mAtEnd) {
            mOffset = 0;
            mAvailable = std::fread(mBuffer.data(), 1, mBuffer.size(), mFile.get());
            if (std::ferror(mFile.get())) {
                zip_error_set(&mError, ZIP_ER_READ, errno);
                return -1;
            }
            // A short read means the end of the file; the flag keeps later calls from reading
            // again.
            mAtEnd = mAvailable < mBuffer.size();
            // Runs once per refill, so a long Close inside a cooperative thread still gives other
            // threads and the event loop their turns.
            yieldPoint();
        }
        const size_t n = std::min<zip_uint64_t>(length, mAvailable - mOffset);
        std::copy_n(mBuffer.data() + mOffset, n, out);
        mOffset += n;
        return static_cast<zip_int64_t>(n);
    }

    std::string mPath;
    uint64_t mSize;
    time_t mTime;
    zip_error_t mError;
    std::unique_ptr<std::FILE, FileCloser> mFile;
    std::vector<char> mBuffer;
    size_t mAvailable = 0;
    size_t mOffset = 0;
    bool mAtEnd = false;
};

} // namespace

// Drops the archive without writing anything to disk.
void ZipArchive::ZipDeleter::operator()(zip* archive) const noexcept { zip_discard(archive); }

ZipArchive::ZipArchive(std::unique_ptr<zip, ZipDeleter> archive, FolderItem file)
    : mZip(std::move(archive)), mFile(std::move(file))
{
}

std::unique_ptr<ZipArchive> ZipArchive::Create(const FolderItem& file)
{
    const auto parent = file.Parent();
    // The folder must already exist, and the target may be an existing file but not a directory.
    if (!parent || !parent->Directory() || file.Directory())
        return nullptr;
    int error = 0;
    // ZIP_TRUNCATE: an existing file is not read, only replaced when the archive is written.
    zip* archive = zip_open(file.NativePath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return nullptr;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::unique_ptr<zip, ZipDeleter>(archive), file));
}

// An archive still open is written here, but its result is lost; call Close first to learn whether
// writing succeeded.
ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::AddFile(std::string_view entryName, const FolderItem& file)
{
    if (!mZip || entryName.empty())
        return false;
    struct stat st {};
    if (::stat(file.NativePath().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !file.IsReadable())
        return false;

    auto* state = new FileSource(file.NativePath(), static_cast<uint64_t>(st.st_size), st.st_mtime);
    zip_source_t* source = zip_source_function_create(&FileSource::Callback, state, nullptr);
    if (!source) {
        // No source was made, so libzip will not send the free command and the state is still
        // owned here.
        delete state;
        return false;
    }
    const std::string name(entryName);
    // On success the archive owns the source. Without the overwrite flag, a name already in the
    // archive makes this fail. The string copy supplies the terminating zero a string_view may
    // lack.
    const zip_int64_t index = zip_file_add(mZip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source); // frees the state too
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // DOS as the maker system: attributes 0 then mean a plain file; as Unix attributes they would
    // make unpackers create files without any permission.
    if (zip_set_file_compression(mZip.get(), i, ZIP_CM_DEFLATE, 9) != 0
        || zip_file_set_external_attributes(mZip.get(), i, 0, ZIP_OPSYS_DOS, 0) != 0
        || zip_file_set_mtime(mZip.get(), i, st.st_mtime, 0) != 0) {
        // Takes the half-configured entry back out, so a false result leaves nothing queued;
        // mEntries has not counted it yet.
        zip_delete(mZip.get(), i);
        return false;
    }
    ++mEntries;
    return true;
}

bool ZipArchive::SetComment(std::string_view comment)
{
    // The format stores the comment length in 16 bits, so 65535 bytes is the limit.
    if (!mZip || comment.size() > std::numeric_limits<zip_uint16_t>::max())
        return false;
    if (zip_set_archive_comment(mZip.get(), comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0)
        return false;
    // Kept for writeEmpty, which cannot get the comment from libzip.
    mComment = comment;
    return true;
}

bool ZipArchive::Close()
{
    if (!mZip)
        return mClosedOk;
    if (mEntries == 0) {
        // libzip removes an archive without entries instead of writing one.
        mZip.reset();
        mClosedOk = writeEmpty();
        return mClosedOk;
    }
    // Released before writing because zip_close frees the archive on success. It also makes mZip
    // null while reads yield, so another thread cannot add entries to an archive being written.
    zip* archive = mZip.release();
    mClosedOk = zip_close(archive) == 0;
    // After a failed zip_close the handle still belongs to the caller.
    if (!mClosedOk)
        zip_discard(archive); // also removes libzip's temporary file
    return mClosedOk;
}

bool ZipArchive::writeEmpty()
{
    // End of central directory record: signature, disk numbers, entry counts, directory size and
    // offset all 0, then the comment.
    std::string record = {'P', 'K', 5, 6};
    record.append(16, '\0');
    // Length in little-endian order: 300 bytes is 0x012C, stored as 0x2C then 0x01. The record is
    // 4 + 16 + 2 = 22 bytes before the comment.
    record.push_back(static_cast<char>(mComment.size() & 0xff));
    record.push_back(static_cast<char>(mComment.size() >> 8));
    record += mComment;
    return ReplaceFileAtomically(mFile, record);
}

} // namespace platform
