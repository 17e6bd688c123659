#include "platform/desktop/Desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

/// How long opening a file waits for xdg-open's answer.
constexpr int kLaunchAnswerMs = 5000;

bool openWithSystem(const QUrl& url, bool waitForAnswer)
{
#if defined(Q_OS_MACOS)
    (void)waitForAnswer;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
#else
    // xdg-open from the PATH, the way Qt's own desktop integration does it, but independent of the
    // window-system plugin (the headless one opens nothing). The address is one argument; no shell.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty())
        return false;
    const QString argument = url.toString(QUrl::FullyEncoded);
    if (!waitForAnswer)
        return QProcess::startDetached(tool, {argument});

    // xdg-open answers whether an application took the file. Some desktops keep it running until
    // that application ends; one still running after a while has found its application, and is
    // left to finish on its own.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(tool);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    if (process->waitForFinished(kLaunchAnswerMs)) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
#endif
}

} // namespace

bool ShowURL(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.isRelative())
        return false;
    return openWithSystem(u, false);
}

bool LaunchFile(const FolderItem& file)
{
    if (!file.Exists())
        return false;
    return openWithSystem(QUrl::fromLocalFile(QString::fromStdString(file.NativePath())), true);
}

} // namespace platform
