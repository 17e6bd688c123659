#pragma once

#include <string>

namespace corvane::test {

/// The repository root.
std::string SourceDir();
/// The build folder.
std::string BinaryDir();
/// A file under tests/data.
std::string FixturePath(const std::string& relative);
/// A tool under tools/.
std::string ToolPath(const std::string& relative);

/// Writes bytes to a file, making its folder; fails the test when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
/// The bytes of a file ("" when missing).
std::string ReadFile(const std::string& path);

} // namespace corvane::test
