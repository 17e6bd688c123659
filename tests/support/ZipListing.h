#pragma once
// A zip archive as Python's zipfile reads it: the independent check of the archives we write.

#include <array>
#include <string>
#include <vector>

namespace corvane::test {

struct ZipEntryListing {
    std::string Name;
    std::string Data;
    std::array<int, 6> DateTime{};
    int CompressType = -1;
    std::string ExtraHex;
    std::string Comment;
    long long ExternalAttr = -1;
    int InternalAttr = -1;
    int CreateSystem = -1;
    bool Utf8Flag = false;
};

struct ZipListing {
    /// zipfile opened the archive and every entry's CRC checked out.
    bool Ok = false;
    std::string Error;
    std::string Comment;
    std::vector<ZipEntryListing> Entries;
};

ZipListing ReadZipWithPython(const std::string& path);

} // namespace corvane::test
