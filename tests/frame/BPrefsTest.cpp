/*
 * Checks the preference store from the flags that VMKPrefs offers down to the bytes that BPrefs
 * leaves on disk. A file is "BPrefs", a two-byte version, a flag byte and a BDictionary record,
 * which is encrypted when the flag is 80. The store is module state that is loaded once, so the
 * fixture resets it around each test and restart() drops it to force a new read. Several tests
 * write a file by hand, or make the disk refuse a write, and then look at both the answers and the
 * file.
 */
#include "frame/AppVMK.h"
#include "frame/BDictionary.h"
#include "frame/BPrefs.h"
#include "frame/Settings.h"
#include "frame/VMKPrefs.h"

#include "platform/Exceptions.h"

#include "tests/support/DroppedPrivileges.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mounts.h"
#include "tests/support/Python.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace platform;
using corvane::test::ReadFile;
using corvane::test::WriteFile;

namespace {

// Takes exactly three characters for each byte, two digits and one blank. A missing or doubled
// blank would shift the pairs after it, while a single blank at the end does no harm.
std::string hex(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// The record of {"Eula": True, "app_vers": 42,074,881} as the store writes it.
const std::string kEulaRecord = hex("00 5B 00 00 00 12 00 00 00 1C 00 00 00 1F 00 00 00 2D "
                                    "00 08 08 00 01 00 45 75 6C 61 00 0B 01 "
                                    "00 08 08 00 01 00 61 70 70 5F 76 65 72 73 00 02 02 82 03 01 ");

// Derives the key the documented way with hashlib and decrypts the file's payload with openssl's
// Blowfish-CBC (first 8 bytes: the IV). Prints the plain bytes as hex.
const char* const kIndependentDecrypt = R"PY(
import hashlib, subprocess, sys
path, seed, mult, base, minlen = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
md5 = lambda b: hashlib.md5(b).digest()
a = md5(seed + seed[:2])
a += md5(a + str(len(seed) * mult).encode())
a += md5(a + seed[1:5])
a += md5(a + seed)
a += md5(a + seed[-6:])
key = a[2:2 + base % len(seed) + minlen]
data = open(path, 'rb').read()
assert data[:9] == b'BPrefs\x01\x00\x80', data[:9]
iv, body = data[9:17], data[17:]
out = subprocess.run(['openssl', 'enc', '-d', '-bf-cbc', '-K', key.hex(), '-iv', iv.hex(),
                      '-provider', 'legacy', '-provider', 'default'],
                     input=body, capture_output=True, check=True).stdout
print(key.hex() + ' ' + out.hex())
)PY";

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State left in the module by an earlier test would otherwise answer for this one. The
        // application comes last, as its name and version decide the folder that the store uses.
        VMKPrefs::ResetForTesting();
        Settings::Install(Settings{});
        mApp = std::make_unique<AppVMK>();
        mApp->SetExecutableFile(FolderItem(mHome.Sub("Corvane/bin/Corvane")));
        mApp->VersionNumber = "10.2 Release 1";
    }
    void TearDown() override { VMKPrefs::ResetForTesting(); }

    // Spells out the folder of AppHelper::ApplicationData, the executable's name and the version,
    // for the values set in SetUp. If those change, this path has to follow.
    std::string prefsPath() const { return mHome.Sub(".local/share/Corvane 10.2 Release 1/Prefs"); }
    std::string prefsBytes() const { return ReadFile(prefsPath()); }
    bool prefsExists() const { return std::filesystem::exists(prefsPath()); }
    /// Starts a new run of the program: the module state is forgotten, the file stays.
    void restart() { VMKPrefs::ResetForTesting(); }

    corvane::test::TempHome mHome;
    std::unique_ptr<AppVMK> mApp;
};

} // namespace

TEST_F(PrefsTest, FirstStartAnswersFalseAndWritesNothing)
{
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted());
    EXPECT_FALSE(VMKPrefs::IsFeedbackSubmitted());
    EXPECT_FALSE(prefsExists());
    EXPECT_EQ(BPrefs::PreferenceFileName, "Prefs");
    // Value throws for a key that is absent, while the VMKPrefs questions above answer false.
    EXPECT_THROW(BPrefs::Value("Eula"), KeyNotFoundException);
    EXPECT_FALSE(VMKPrefs::IsComputerInformationCreated);
}

TEST_F(PrefsTest, EulaIsSavedEncryptedAndReadBackInTheNextRun)
{
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    const std::string file = prefsBytes();
    // Nine header bytes, the 8-byte IV and at least one cipher block of 8.
    ASSERT_GE(file.size(), 9u + 16u);
    EXPECT_EQ(file.substr(0, 9), "BPrefs" + hex("01 00 80"));
    EXPECT_EQ((file.size() - 9) % 8, 0u);
    EXPECT_EQ(file.find("Eula"), std::string::npos) << "the payload is not plain";

    const auto plain = BDictionary::Decrypt(MemoryBlock(file.substr(9)), BPrefs::GenerateKey());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ToString(), kEulaRecord) << "exactly the record, nothing around it";

    // Without this the answers would come from memory and say nothing about the file.
    restart();
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
    EXPECT_FALSE(VMKPrefs::IsFeedbackSubmitted());
    EXPECT_EQ(BPrefs::Value("app_vers").Int32Value(), 42074881);
}

TEST_F(PrefsTest, FileDecryptsWithIndependentTools)
{
    // A 16-byte key, the length that the openssl command line takes for Blowfish.
    Settings s;
    // The key is PrefsKeyLengthBase % seed length + PrefsKeyMinLength bytes long, so this choice
    // makes the sum 16. A base of 418 and a seed of 26 bytes give 418 % 26 = 2 and a minimum of
    // 14.
    s.PrefsKeyMinLength = 16 - s.PrefsKeyLengthBase % static_cast<int>(s.PrefsSeed.size());
    Settings::Install(s);
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());

    const auto result = corvane::test::RunPythonCode(
        kIndependentDecrypt, {prefsPath(), s.PrefsSeed, std::to_string(s.PrefsKeyMultiplier),
                              std::to_string(s.PrefsKeyLengthBase), std::to_string(s.PrefsKeyMinLength)});
    ASSERT_EQ(result.ExitCode, 0) << result.Stderr;
    const std::string out = result.Stdout.substr(0, result.Stdout.find_last_not_of('\n') + 1);
    const std::string key = BPrefs::GenerateKey();
    std::string expected;
    // Builds the same line as the script, the key and then the record in hex. The loop puts a
    // blank after the record too, which is why one is added to `out` below.
    for (const std::string* part : {&key, &kEulaRecord}) {
        for (unsigned char c : *part) {
            static constexpr char digits[] = "0123456789abcdef";
            expected += {digits[c >> 4], digits[c & 15]};
        }
        expected += ' ';
    }
    EXPECT_EQ(out + ' ', expected);
}

TEST_F(PrefsTest, KeyDerivationMatchesHashlib)
{
    struct Case { std::string seed; int mult, base, minlen; };
    // Short seeds test the slices: "ab" has one byte for seed[1:5] and "x" has none. The third
    // seed is 17 characters but 19 bytes, and bytes count: 999 % 19 + 10 = 21. The last asks for
    // 100 % 1 + 90 = 90 bytes, more than the digests hold.
    const Case cases[] = {
        {"Corvane-Prefs-Seed-2011-qv", 37, 418, 24}, {"ab", 37, 418, 24}, {"seed with ünïcode", 12, 999, 10},
        {"x", 99, 100, 90},
    };
    for (const auto& c : cases) {
        Settings s;
        s.PrefsSeed = c.seed;
        s.PrefsKeyMultiplier = c.mult;
        s.PrefsKeyLengthBase = c.base;
        s.PrefsKeyMinLength = c.minlen;
        Settings::Install(s);
        const auto py = corvane::test::RunPythonCode(R"PY(
import hashlib, sys
seed, mult, base, minlen = sys.argv[1].encode(), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
md5 = lambda b: hashlib.md5(b).digest()
a = md5(seed + seed[:2])
a += md5(a + str(len(seed) * mult).encode())
a += md5(a + seed[1:5])
a += md5(a + seed)
a += md5(a + seed[-6:])
print(a[2:2 + base % len(seed) + minlen].hex())
)PY", {c.seed, std::to_string(c.mult), std::to_string(c.base), std::to_string(c.minlen)});
        ASSERT_EQ(py.ExitCode, 0) << py.Stderr;
        std::string ours;
        for (unsigned char ch : BPrefs::GenerateKey()) {
            static constexpr char digits[] = "0123456789abcdef";
            ours += {digits[ch >> 4], digits[ch & 15]};
        }
        EXPECT_EQ(ours + "\n", py.Stdout) << c.seed;
    }
    // The shipped constants give a key that Blowfish takes whole (at most 56 bytes).
    Settings::Install(Settings{});
    EXPECT_EQ(BPrefs::GenerateKey().size(), 26u);

    // An empty seed has no length to divide by: the key is the minimum length long.
    Settings s;
    s.PrefsSeed.clear();
    Settings::Install(s);
    EXPECT_EQ(BPrefs::GenerateKey().size(), static_cast<size_t>(s.PrefsKeyMinLength));
    s.PrefsKeyMinLength = 500;
    Settings::Install(s);
    // Five MD5 digests make 80 bytes, and the key starts at the third, which leaves 78.
    EXPECT_EQ(BPrefs::GenerateKey().size(), 78u) << "cut off at the end of the digests";
}

TEST_F(PrefsTest, ApplicationSeedReplacesTheBuiltInSeed)
{
    const std::string builtIn = BPrefs::GenerateKey();
    mApp->ProgramEncryptionSeed = "another seed";
    VMKPrefs::Initialize();
    EXPECT_EQ(BPrefs::SeedKey, "another seed");
    EXPECT_TRUE(BPrefs::UseEncryption);
    EXPECT_NE(BPrefs::GenerateKey(), builtIn);
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    // The next run finds the application's seed by itself, without a call to Initialize here.
    restart();
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
    mApp->ProgramEncryptionSeed.clear();
    restart();
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted()) << "the built-in seed cannot read it";
}

TEST_F(PrefsTest, VersionCodePacksTheVersionFields)
{
    EXPECT_EQ(BPrefs::AppVersionCode(), 42074881);
    mApp->MajorVersion = 1;
    mApp->MinorVersion = 2;
    mApp->BugVersion = 3;
    mApp->StageCode = 1;
    mApp->NonReleaseVersion = 7;
    // The factors are 2^22, 2^16, 2^10 and 2^8, so each field starts at its own bit and the last
    // fills the low byte.
    EXPECT_EQ(BPrefs::AppVersionCode(), 4194304 + 2 * 65536 + 3 * 1024 + 256 + 7);
    mApp->MajorVersion = 600; // no masking: the 32-bit arithmetic wraps
    // 600 * 4,194,304 is 2,516,582,400, above the 32-bit signed maximum. The expected value is
    // computed unsigned, where wrapping is defined, and then converted.
    EXPECT_EQ(BPrefs::AppVersionCode(), static_cast<int32_t>(600u * 4194304u + 2u * 65536u + 3u * 1024u + 256u + 7u));

    // Every save stores the current code again.
    BPrefs::SetValue("x", int32_t{1});
    ASSERT_TRUE(BPrefs::Save());
    mApp->MajorVersion = 11;
    ASSERT_TRUE(BPrefs::Save());
    restart();
    EXPECT_EQ(BPrefs::Value("app_vers").Int32Value(), BPrefs::AppVersionCode());
    EXPECT_EQ(BPrefs::Value("x").Int32Value(), 1);
}

TEST_F(PrefsTest, PlainSaveWritesTheRecordAfterTheHeader)
{
    // Only BPrefs is used here, so encryption has not been switched on and the flag byte is 00.
    // Save adds "app_vers" after "Eula", the order in kEulaRecord.
    BPrefs::SetValue("Eula", true);
    ASSERT_TRUE(BPrefs::Save());
    EXPECT_EQ(prefsBytes(), "BPrefs" + hex("01 00 00") + kEulaRecord);
}

TEST_F(PrefsTest, HeaderVersionAndFlagDecideHowThePayloadIsRead)
{
    struct Case { const char* header; bool readable; };
    // The version is a signed big-endian number that must be at least 01 00: 00 FF is just below
    // it, and 80 00 and FF FF are negative. Of the flag bytes only 80 means encrypted; its
    // neighbours 7F and 81 are read as plain.
    const Case cases[] = {
        {"01 00 00", true},  {"7F FF 00", true},  {"01 00 7F", true},  {"01 00 81", true},
        {"00 FF 00", false}, {"80 00 00", false}, {"FF FF 00", false}, {"00 00 00", false},
        {"01 00 80", false}, // says encrypted, but the payload is plain
    };
    for (const auto& c : cases) {
        restart();
        WriteFile(prefsPath(), "BPrefs" + hex(c.header) + kEulaRecord);
        EXPECT_EQ(VMKPrefs::IsEulaAccepted(), c.readable) << c.header;
    }
}

TEST_F(PrefsTest, DamagedOrForeignFilesStartEmptyAndAreReplacedOnSave)
{
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    const std::string good = prefsBytes();
    // Cutting one byte leaves a broken cipher block, cutting 8 removes the block with the padding,
    // and 9 + 8 keeps the IV alone. The last case is a plain record whose first offset is far past
    // its end.
    const std::string cases[] = {
        "",
        "BPref",
        "BPrefs",
        "BPrefs" + hex("01"),
        "BPrefs" + hex("01 00"),
        "BPrefs" + hex("01 00 80"),
        "BPrefs" + hex("01 00 00"),
        good.substr(0, good.size() - 1),
        good.substr(0, good.size() - 8),
        good.substr(0, 9 + 8),
        good.substr(0, 9) + std::string(good.size() - 9, '\x5B'),
        "bprefs" + good.substr(6),
        std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0'),
        "BPrefs" + hex("01 00 00") + hex("00 5B 00 00 7F FF FF FF"),
    };
    for (const auto& bytes : cases) {
        restart();
        WriteFile(prefsPath(), bytes);
        EXPECT_FALSE(VMKPrefs::IsEulaAccepted()) << bytes.size();
        EXPECT_EQ(prefsBytes(), bytes) << "reading never changes the file";
    }
    // The next save replaces the unreadable file with a good one.
    ASSERT_TRUE(VMKPrefs::MarkFeedbackSent());
    restart();
    EXPECT_TRUE(VMKPrefs::IsFeedbackSubmitted());
    // The save wrote only what was in memory. The last damaged file had loaded as empty, so the
    // earlier acceptance is gone.
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted());
}

TEST_F(PrefsTest, FeedbackKeepsAnExistingEula)
{
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    restart();
    // The stored entries have to be loaded before the new flag is saved, or this write would drop
    // the acceptance.
    ASSERT_TRUE(VMKPrefs::MarkFeedbackSent());
    restart();
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
    EXPECT_TRUE(VMKPrefs::IsFeedbackSubmitted());
    EXPECT_TRUE(BPrefs::HasKey("app_vers"));
}

TEST_F(PrefsTest, FlagsCountByPresenceAlone)
{
    // The value is not looked at, so storing false or 0 does not withdraw a flag.
    BPrefs::SetValue("Eula", false);
    BPrefs::SetValue("Feedback", int32_t{0});
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
    EXPECT_TRUE(VMKPrefs::IsFeedbackSubmitted());
}

TEST_F(PrefsTest, ValueWithoutARecordKindFailsBeforeTheFileIsTouched)
{
    BPrefs::SetValue("bad", int64_t{5});
    // An int64 has no record kind, so encoding fails. Save reports that as false and leaves no
    // file behind.
    EXPECT_FALSE(BPrefs::Save());
    EXPECT_FALSE(prefsExists());

    // Drops "bad" from memory, where it would make the next save fail as well.
    restart();
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    const std::string before = prefsBytes();
    BPrefs::SetValue("bad", int64_t{5});
    EXPECT_FALSE(VMKPrefs::MarkFeedbackSent());
    EXPECT_EQ(prefsBytes(), before);
}

#if defined(__linux__)
TEST_F(PrefsTest, AFileItsUserMayNotWriteIsNeverReplaced)
{
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    const std::string before = prefsBytes();
    ASSERT_EQ(chmod(prefsPath().c_str(), 0444), 0);
    {
        // Root may write despite the mode bits, so the save runs as another user. The block ends
        // before the checks, which need the normal rights back.
        corvane::test::DroppedPrivileges asAnyUser;
        EXPECT_FALSE(VMKPrefs::MarkFeedbackSent());
    }
    EXPECT_EQ(prefsBytes(), before);
    struct stat st {};
    ASSERT_EQ(stat(prefsPath().c_str(), &st), 0);
    // The old mode shows that the file was not replaced by a new one with the same content.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}
#endif

TEST_F(PrefsTest, FailedWriteLeavesTheOldFile)
{
    ASSERT_TRUE(VMKPrefs::MarkEulaAgreed());
    const std::string before = prefsBytes();
    const std::string folder = std::filesystem::path(prefsPath()).parent_path();
    // 40 values of 100 bytes make a record well above the limit of 512 bytes set below, so the
    // write fails on its way.
    for (int i = 0; i < 40; ++i)
        BPrefs::SetValue("padding" + std::to_string(i), std::string(100, 'p'));

    {
        corvane::test::FileSizeLimit limit(512);
        EXPECT_FALSE(VMKPrefs::MarkFeedbackSent());
    }
    EXPECT_EQ(prefsBytes(), before);
    // The only entry in the folder is the preference file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file left";

#if defined(__linux__)
    // A folder that takes no new file.
    {
        corvane::test::ReadOnlyMount readOnly(QString::fromStdString(folder));
        ASSERT_TRUE(readOnly.IsMounted());
        EXPECT_FALSE(VMKPrefs::MarkFeedbackSent());
    }
    EXPECT_EQ(prefsBytes(), before);
#endif

    // A folder in place of the file can be neither read nor replaced.
    restart();
    std::filesystem::remove(prefsPath());
    std::filesystem::create_directory(prefsPath());
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted());
    EXPECT_FALSE(VMKPrefs::MarkEulaAgreed());
    EXPECT_TRUE(std::filesystem::is_directory(prefsPath()));

    // The store in memory still answers for the rest of the run.
    EXPECT_TRUE(VMKPrefs::IsEulaAccepted());
}

TEST_F(PrefsTest, LoadedOnceAndNotReadAgain)
{
    // This question loads the store, and finding no file also counts as loaded.
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted());
    WriteFile(prefsPath(), "BPrefs" + hex("01 00 00") + kEulaRecord);
    EXPECT_FALSE(VMKPrefs::IsEulaAccepted()) << "changes by others are not seen";
    // A further InitPrefs in the same run does not read the file either.
    BPrefs::InitPrefs();
    EXPECT_FALSE(BPrefs::HasKey("Eula"));
    EXPECT_EQ(BPrefs::PrefsFile().NativePath(), prefsPath());
}
