/*
 * Builds test paths from two folder macros, and reads and writes whole files as raw bytes, with no
 * newline translation.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane::test {

std::string SourceDir() { return CORVANE_SOURCE_DIR; }
std::string BinaryDir() { return CORVANE_BINARY_DIR; }
std::string FixturePath(const std::string& relative) { return SourceDir() + "/tests/data/" + relative; }
std::string ToolPath(const std::string& relative) { return SourceDir() + "/tools/" + relative; }

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Folders that exist already are no error here.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE leaves this function alone: the calling test goes on unless it looks for the
    // failure itself.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace corvane::test
