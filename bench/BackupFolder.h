#pragma once
// A Backup folder of many backups as the main page writes them (a folder named by the file
// date-time holding its copy), for the benchmarks that walk one.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

namespace bench {

/// Makes `count` backups an hour and a few seconds apart in the folder `root` (made when missing).
inline void MakeBackups(const QString& root, int count)
{
    const QDateTime first(QDate(2011, 6, 10), QTime(14, 23, 5));
    for (int i = 0; i < count; ++i) {
        const QString item = root + QLatin1Char('/') + first.addSecs(i * 3607LL).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        QDir().mkpath(item);
        QFile copy(item + QStringLiteral("/iTunesPrefs.xml"));
        copy.open(QIODevice::WriteOnly);
        copy.write("<plist/>");
    }
}

} // namespace bench
