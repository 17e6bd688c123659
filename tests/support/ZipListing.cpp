/*
 * Has a Python script read a zip archive and converts the JSON it prints into a ZipListing, one
 * entry per archive member.
 */
#include "tests/support/ZipListing.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvane::test {

ZipListing ReadZipWithPython(const std::string& path)
{
    ZipListing listing;
    const auto r = RunPythonScript(SourceDir() + "/tests/support/zip_listing.py", {path});
    // Ok keeps its default of false here, and Error carries the script's standard error.
    if (r.ExitCode != 0) {
        listing.Error = r.Stderr;
        return listing;
    }
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(r.Stdout)).object();
    listing.Comment = root.value(QStringLiteral("comment")).toString().toStdString();
    // Only an explicit JSON null counts as good: a missing key is undefined, not null, so
    // unparsable output leaves Ok false.
    listing.Ok = root.value(QStringLiteral("bad")).isNull();
    for (const auto& value : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = value.toObject();
        ZipEntryListing entry;
        entry.Name = e.value(QStringLiteral("name")).toString().toStdString();
        // Base64 carries arbitrary bytes through JSON text unchanged.
        entry.Data = QByteArray::fromBase64(e.value(QStringLiteral("data")).toString().toLatin1()).toStdString();
        const QJsonArray dt = e.value(QStringLiteral("date_time")).toArray();
        // A shorter array leaves the remaining fields at zero.
        for (qsizetype i = 0; i < 6 && i < dt.size(); ++i)
            entry.DateTime[static_cast<size_t>(i)] = dt.at(i).toInt();
        entry.CompressType = e.value(QStringLiteral("compress_type")).toInt();
        entry.ExtraHex = e.value(QStringLiteral("extra")).toString().toStdString();
        entry.Comment = e.value(QStringLiteral("comment")).toString().toStdString();
        // Needs 64 bits: a regular file with mode 0644 has 33188 * 65536 = 2175008768, beyond a
        // 32-bit int.
        entry.ExternalAttr = e.value(QStringLiteral("external_attr")).toInteger();
        entry.InternalAttr = e.value(QStringLiteral("internal_attr")).toInt();
        entry.CreateSystem = e.value(QStringLiteral("create_system")).toInt();
        entry.Utf8Flag = e.value(QStringLiteral("utf8_flag")).toBool();
        listing.Entries.push_back(std::move(entry));
    }
    return listing;
}

} // namespace corvane::test
