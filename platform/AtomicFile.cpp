#include "platform/AtomicFile.h"

#include <QSaveFile>
#include <QString>

namespace platform {

bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes)
{
    if (target.Directory())
        return false;
    // QSaveFile writes beside the target, fsyncs and renames; commit() reports any failure.
    QSaveFile file(QString::fromStdString(target.NativePath()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
