/*
 * Builds a throwaway application folder and an application object that believes it was started
 * from there. The object finds its resources relative to the executable path it is given, so the
 * folder is laid out before that path is set. Exceptions and quit requests are only noted for the
 * test to read.
 */
#include "tests/support/TestApplication.h"

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>

namespace corvane::test {

std::string MakeApplicationFolder(const QTemporaryDir& dir, bool withPictures)
{
    const QString root = dir.path() + QStringLiteral("/Corvane");
    QDir().mkpath(root + QStringLiteral("/bin"));
    QDir().mkpath(root + QStringLiteral("/Resources"));
    if (withPictures) {
        const QDir source(QString::fromStdString(SourceDir() + "/resources"));
        // Takes only the files directly in resources/; sub-folders are not copied.
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), root + QStringLiteral("/Resources/") + name);
    }
    // Just a path: no file is created at bin/Corvane.
    return (root + QStringLiteral("/bin/Corvane")).toStdString();
}

TestApplication::TestApplication(bool withPictures)
{
    SetExecutableFile(platform::FolderItem(MakeApplicationFolder(mDir, withPictures)));
}

std::string TestApplication::ResourcesPath() const { return ResourcesFolder()->NativePath(); }

bool TestApplication::Event_UnhandledException(platform::RuntimeException& error)
{
    UnhandledMessages.push_back(error.Message);
    return true;
}

bool TestApplication::Event_CancelClose()
{
    ++CancelCloseCount;
    return false;
}

} // namespace corvane::test
