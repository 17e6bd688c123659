#pragma once
// The program's preferences: one dictionary in memory, loaded from the file "Prefs" in the
// per-version data folder on first use and written back whole on every Save.
//
// The file is "BPrefs", a UInt16 format version (256), a flag byte (0x80 when the payload is
// encrypted, 0 when plain) and the payload: the dictionary's tagged record (see BDictionary), or its
// Blowfish cipher text under the key from GenerateKey.
//
// Module state by design, used from the event loop only; nothing here is thread-safe.

#include "platform/FolderItem.h"
#include "platform/Variant.h"

#include <cstdint>
#include <string>

namespace BPrefs {

/// Name of the preferences file; set to "Prefs" by the first look-up.
extern std::string PreferenceFileName;
/// Seed of the encryption key; empty means the seed from the settings.
extern std::string SeedKey;
/// Encrypt the payload when saving.
extern bool UseEncryption;

/// The stored value; KeyNotFoundException when the key is not stored. Loads first when needed.
platform::Variant Value(const platform::Variant& key);
/// Stores the value in memory only. Loads first when needed.
void SetValue(const platform::Variant& key, platform::Variant value);
/// Loads first when needed.
bool HasKey(const platform::Variant& key);

/// Loads the dictionary once. A missing file gives an empty one and writes nothing. A file that is
/// not ours (wrong header or version), is cut short, does not decrypt or holds no dictionary also
/// gives an empty one; the file itself is left as it is until the next Save replaces it.
void InitPrefs();

/// Stores "app_vers" and replaces the file whole, atomically. False, with the old file untouched,
/// when a value cannot be encoded, the payload cannot be encrypted or the file cannot be written.
bool Save();

/// The application's version fields packed into one number: major * 4,194,304 + minor * 65,536 +
/// bug * 1,024 + stage * 256 + non-release, in wrapping 32-bit arithmetic.
int32_t AppVersionCode();

/// "Prefs" in the per-version data folder (which is made when missing).
platform::FolderItem PrefsFile();

/// The encryption key derived from the seed by chained MD5 digests; at most 78 bytes.
std::string GenerateKey();

/// Forgets the loaded dictionary and restores every module variable to its start value (tests).
void ResetForTesting();

} // namespace BPrefs
