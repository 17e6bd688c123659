#include "tests/support/TestApplication.h"

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>

namespace corvane::test {

TestApplication::TestApplication(bool withPictures)
{
    const QString root = mDir.path() + QStringLiteral("/Corvane");
    QDir().mkpath(root + QStringLiteral("/bin"));
    QDir().mkpath(root + QStringLiteral("/Resources"));
    SetExecutableFile(platform::FolderItem((root + QStringLiteral("/bin/Corvane")).toStdString()));
    if (!withPictures)
        return;
    const QDir source(QString::fromStdString(SourceDir() + "/resources"));
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), root + QStringLiteral("/Resources/") + name);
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
