#pragma once
// An application object for tests: its executable lies in a fresh application folder
// (<tmp>/Corvane/bin/Corvane beside <tmp>/Corvane/Resources), and it records unhandled exceptions
// and quit requests instead of ending anything.

#include "platform/Application.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace corvane::test {

/// Makes <dir>/Corvane/bin beside <dir>/Corvane/Resources (with the repository's resources/ copied
/// in when `withPictures`) and answers the path of the executable <dir>/Corvane/bin/Corvane.
std::string MakeApplicationFolder(const QTemporaryDir& dir, bool withPictures);

class TestApplication : public platform::Application {
public:
    /// `withPictures`: copy the repository's resources/ into the Resources folder.
    explicit TestApplication(bool withPictures = false);

    std::string ResourcesPath() const;

    bool Event_UnhandledException(platform::RuntimeException& error) override;
    bool Event_CancelClose() override;

    std::vector<std::string> UnhandledMessages;
    int CancelCloseCount = 0;

private:
    QTemporaryDir mDir;
};

} // namespace corvane::test
