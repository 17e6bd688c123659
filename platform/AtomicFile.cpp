#include "platform/AtomicFile.h"

#include <QSaveFile>
#include <QString>

namespace platform {

bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes)
{
    if (target.Directory())
        return false;
    // QSaveFile writes beside the target, fsyncs and renames. Unbuffered, so that a write which
    // stops part-way (disk full, quota) shows as a short count here: through the buffer, Qt drops
    // the rest silently and commit() would rename a truncated file over the old one.
    QSaveFile file(QString::fromStdString(target.NativePath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
