/*
 * Turns Qt's writable standard paths into FolderItems, mostly through location(); only Desktop()
 * goes on to create the folder it names.
 */
#include "platform/SpecialFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform::SpecialFolder {

namespace {

FolderItem location(QStandardPaths::StandardLocation where)
{
    QString path = QStandardPaths::writableLocation(where);
    // Qt answers an empty path when it cannot determine the location; without this step the item
    // would be built from that.
    if (path.isEmpty())
        path = QDir::homePath();
    return FolderItem(path.toStdString());
}

} // namespace

FolderItem ApplicationData() { return location(QStandardPaths::GenericDataLocation); }

FolderItem Preferences()
{
#ifdef Q_OS_MACOS
    // Built straight from the home path, bypassing location() and its fallback.
    return FolderItem((QDir::homePath() + QStringLiteral("/Library/Preferences")).toStdString());
#else
    return location(QStandardPaths::GenericConfigLocation);
#endif
}

FolderItem Music() { return location(QStandardPaths::MusicLocation); }

FolderItem Desktop()
{
    // Starting from DesktopLocation() keeps both functions on the same folder, even after the
    // fallback to home.
    FolderItem f = DesktopLocation();
    CreateFolderAndParents(f);
    return f;
}

FolderItem DesktopLocation()
{
    return location(QStandardPaths::DesktopLocation);
}

FolderItem Home()
{
    return FolderItem(QDir::homePath().toStdString());
}

FolderItem Cache()
{
    return location(QStandardPaths::GenericCacheLocation);
}

FolderItem Applications() { return location(QStandardPaths::ApplicationsLocation); }

FolderItem Temporary() { return location(QStandardPaths::TempLocation); }

} // namespace platform::SpecialFolder
