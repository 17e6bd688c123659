#include "frame/BPrefs.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/BDictionary.h"
#include "frame/Settings.h"
#include "platform/Application.h"
#include "platform/AtomicFile.h"
#include "platform/ByteString.h"
#include "platform/Crypto.h"
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"
#include "platform/MemoryBlock.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <memory>

namespace BPrefs {

std::string PreferenceFileName;
std::string SeedKey;
bool UseEncryption = false;

namespace {

std::shared_ptr<platform::Dictionary> mPrefs;

constexpr std::string_view kMagic = "BPrefs";
constexpr uint16_t kFormatVersion = 256;
constexpr uint8_t kEncryptedFlag = 0x80;
constexpr size_t kHeaderSize = 9;
// The key is cut from an 80-byte run of digests starting at its third byte.
constexpr size_t kMaxKeyLength = 78;

platform::Dictionary& loaded()
{
    if (!mPrefs)
        InitPrefs();
    return *mPrefs;
}

/// The dictionary held by the file's bytes, or none when they are not a readable preferences file.
std::shared_ptr<platform::Dictionary> decode(const std::string& file)
{
    if (file.size() < 8 || file.compare(0, kMagic.size(), kMagic) != 0)
        return nullptr;
    const int16_t version = static_cast<int16_t>((uint8_t(file[6]) << 8) | uint8_t(file[7]));
    if (version <= 255)
        return nullptr;
    const uint8_t flag = file.size() > 8 ? uint8_t(file[8]) : 0;
    auto payload = std::make_shared<platform::MemoryBlock>(std::string_view(file).substr(std::min(file.size(), kHeaderSize)));
    payload->LittleEndian = false;
    if (flag == kEncryptedFlag) {
        payload = BDictionary::Decrypt(*payload, GenerateKey());
        if (!payload)
            return nullptr;
    }
    return BDictionary::Convert(payload);
}

} // namespace

platform::Variant Value(const platform::Variant& key) { return loaded().Value(key); }

void SetValue(const platform::Variant& key, platform::Variant value) { loaded().SetValue(key, std::move(value)); }

bool HasKey(const platform::Variant& key) { return loaded().HasKey(key); }

void InitPrefs()
{
    const platform::FolderItem file = PrefsFile();
    if (mPrefs)
        return;
    std::shared_ptr<platform::Dictionary> prefs;
    if (file.Exists())
        if (auto bytes = file.ReadAll())
            prefs = decode(*bytes);
    // Whatever went wrong, the program starts with empty preferences rather than none.
    mPrefs = prefs ? prefs : std::make_shared<platform::Dictionary>();
}

bool Save()
{
    const platform::FolderItem file = PrefsFile();
    // Every caller stores first; loading here keeps a lone Save from writing away the file's values.
    platform::Dictionary& prefs = loaded();
    prefs.SetValue("app_vers", AppVersionCode());

    BDictionary::Block payload;
    try {
        payload = BDictionary::Convert(mPrefs);
    } catch (const platform::RuntimeException&) {
        return false; // a value without a record kind: the file stays as it was
    }
    if (UseEncryption) {
        payload = BDictionary::Encrypt(*payload, GenerateKey());
        if (!payload)
            return false;
    }

    platform::MemoryBlock header(kHeaderSize);
    header.LittleEndian = false;
    header.SetStringValue(0, kMagic);
    header.SetUInt16Value(6, kFormatVersion);
    header.SetByte(8, UseEncryption ? kEncryptedFlag : 0);
    return platform::ReplaceFileAtomically(file, header.ToString() + payload->ToString());
}

int32_t AppVersionCode()
{
    const platform::Application* app = platform::Application::Current();
    if (!app)
        throw platform::NilObjectException("There is no application object");
    // Unsigned arithmetic wraps like the plain 32-bit arithmetic of the format, without overflow.
    uint32_t code = static_cast<uint32_t>(app->MajorVersion);
    code = code * 64 + static_cast<uint32_t>(app->MinorVersion);
    code = code * 64 + static_cast<uint32_t>(app->BugVersion);
    code = code * 4 + static_cast<uint32_t>(app->StageCode);
    code = code * 256 + static_cast<uint32_t>(app->NonReleaseVersion);
    return static_cast<int32_t>(code);
}

platform::FolderItem PrefsFile()
{
    if (PreferenceFileName.empty())
        PreferenceFileName = "Prefs";
    return AppHelper::ApplicationData(App()).Child(PreferenceFileName);
}

std::string GenerateKey()
{
    const Settings& settings = Settings::Current();
    const std::string seed = SeedKey.empty() ? settings.PrefsSeed : SeedKey;
    const int64_t seedLength = static_cast<int64_t>(seed.size());

    std::string a = platform::MD5(seed + platform::Left(seed, 2));
    a += platform::MD5(a + platform::Str(seedLength * settings.PrefsKeyMultiplier));
    a += platform::MD5(a + platform::Mid(seed, 2, 4));
    a += platform::MD5(a + seed);
    a += platform::MD5(a + platform::Right(seed, 6));

    // An empty seed has no length to take the base modulo; its key is the minimum length alone.
    const int64_t length = (seedLength > 0 ? settings.PrefsKeyLengthBase % seedLength : 0) + settings.PrefsKeyMinLength;
    return a.substr(2, static_cast<size_t>(std::clamp<int64_t>(length, 0, kMaxKeyLength)));
}

void ResetForTesting()
{
    mPrefs.reset();
    PreferenceFileName.clear();
    SeedKey.clear();
    UseEncryption = false;
}

} // namespace BPrefs
