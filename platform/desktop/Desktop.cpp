#include "platform/desktop/Desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace platform {

namespace {
bool haveDesktop() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
} // namespace

bool ShowURL(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!haveDesktop() || !u.isValid() || u.isRelative())
        return false;
    return QDesktopServices::openUrl(u);
}

bool LaunchFile(const FolderItem& file)
{
    if (!haveDesktop() || !file.Exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.NativePath())));
}

} // namespace platform
