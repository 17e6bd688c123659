#pragma once
// The key table of the library file's header: fills the iTunes object's header values.

#include "platform/ElfDataParser.h"

class iTunesClass;

class iTunesHeaderTokens : public platform::ElfDataParser {
public:
    /// Fills the key table.
    iTunesHeaderTokens();

    /// The object that the handlers fill; none between scans.
    iTunesClass* Info = nullptr;

protected:
    int32_t MajorVersion(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t MinorVersion(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t ApplicationVersion(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t MusicFolder(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
    int32_t LibraryPersistentID(const platform::ElfData& data, int32_t start, int32_t length, int32_t next);
};
