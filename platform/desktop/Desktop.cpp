#include "platform/desktop/Desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

bool openWithSystem(const QUrl& url)
{
#if defined(Q_OS_MACOS)
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
#else
    // xdg-open from the PATH, the way Qt's own desktop integration does it, but independent of the
    // window-system plugin (the headless one opens nothing). The address is one argument; no shell.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty())
        return false;
    return QProcess::startDetached(tool, {url.toString(QUrl::FullyEncoded)});
#endif
}

} // namespace

bool ShowURL(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.isRelative())
        return false;
    return openWithSystem(u);
}

bool LaunchFile(const FolderItem& file)
{
    if (!file.Exists())
        return false;
    return openWithSystem(QUrl::fromLocalFile(QString::fromStdString(file.NativePath())));
}

} // namespace platform
