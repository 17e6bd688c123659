// Feeds arbitrary "Prefs" files to the preferences store as it loads them at start-up: header, flag,
// decryption and the dictionary record. Loading must never crash or throw and always leaves a
// dictionary, and whatever it loaded must save, load and save again to the same bytes. The first
// byte picks the form of the file: the rest as the whole file, or the rest as the plain or the
// encrypted payload behind a good header, so that the record reader behind the cipher is reached
// too.
#include "frame/AppVMK.h"
#include "frame/BDictionary.h"
#include "frame/BPrefs.h"
#include "frame/VMKPrefs.h"

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// The data folder lives here while the fuzzer runs; a memory filesystem keeps the saves fast.
std::string gHome;

void removeHome() { std::filesystem::remove_all(gHome); }

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string header(uint8_t flag) { return std::string("BPrefs\x01\x00", 8) + static_cast<char>(flag); }

/// Loads the file as start-up does and answers the bytes that a plain save of it writes.
std::string loadAndSavePlain()
{
    BPrefs::InitPrefs();
    BPrefs::UseEncryption = false;
    if (!BPrefs::Save())
        std::abort();
    return readFile(BPrefs::PrefsFile().NativePath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/PrefsFileFuzzer-XXXXXX");
    if (!mkdtemp(folder.data()))
        std::abort();
    gHome = folder;
    std::atexit(removeHome);
    setenv("HOME", gHome.c_str(), 1);
    setenv("XDG_DATA_HOME", (gHome + "/data").c_str(), 1);
    static AppVMK app;
    app.SetExecutableFile(platform::FolderItem(gHome + "/Corvane/bin/Corvane"));
    app.VersionNumber = "10.2 Release 1";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    VMKPrefs::ResetForTesting();
    // The run's key, as the first flag operation sets it up.
    VMKPrefs::Initialize();
    std::string file;
    switch (data[0] % 3) {
    case 0: file = std::string(rest); break;
    case 1: file = header(0) + std::string(rest); break;
    default: {
        platform::MemoryBlock plain(rest);
        plain.LittleEndian = false;
        const auto cipher = BDictionary::Encrypt(plain, BPrefs::GenerateKey());
        if (!cipher)
            return 0;
        file = header(0x80) + cipher->ToString();
    }
    }
    writeFile(BPrefs::PrefsFile().NativePath(), file);

    (void)VMKPrefs::IsEulaAccepted();
    const std::string once = loadAndSavePlain();
    VMKPrefs::ResetForTesting();
    if (loadAndSavePlain() != once)
        std::abort();
    return 0;
}
