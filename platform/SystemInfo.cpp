/*
 * Asks the operating system afresh on each call and keeps no state, so the functions can be called
 * in any order. The platform is chosen at compile time: sysctl by name on Apple systems,
 * /proc/cpuinfo and sysconf elsewhere. A source that yields nothing leads to a fallback value, not
 * an error.
 */
#include "platform/SystemInfo.h"

#include "platform/Crypto.h"

#include <QFile>
#include <QSysInfo>

#include <nettle/hmac.h>

#include <algorithm>
#include <thread>

#include <unistd.h>
#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace platform::SystemInfo {

std::string MachineID(std::string_view application)
{
    QByteArray raw = QSysInfo::machineUniqueId();
    // Without a machine identifier the host name becomes the key, so the result then changes when
    // the computer is renamed.
    if (raw.isEmpty())
        raw = QSysInfo::machineHostName().toUtf8();
    // The machine identifier is the key, the application's name the message: the same scheme
    // as the system's own application-specific identifiers.
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, static_cast<size_t>(raw.size()), reinterpret_cast<const uint8_t*>(raw.constData()));
    hmac_sha256_update(&ctx, application.size(), reinterpret_cast<const uint8_t*>(application.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&ctx, sizeof digest, digest);
    // Only the first 16 of the digest's 32 bytes are kept; at two digits each they give 32
    // characters.
    return EncodeHex(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

std::string CPUBrandString()
{
#if defined(__APPLE__)
    char name[256] = {};
    size_t size = sizeof name;
    if (sysctlbyname("machdep.cpu.brand_string", name, &size, nullptr, 0) == 0 && name[0])
        return name;
#else
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // Files under /proc report a size of 0, so read until a line comes back empty.
        for (int lines = 0; lines < 200; ++lines) {
            const QByteArray line = cpuinfo.readLine(4096);
            if (line.isEmpty())
                break;
            if (line.startsWith("model name")) {
                // Splits at the first colon only: "model name : A: B" gives "A: B".
                const int colon = line.indexOf(':');
                if (colon >= 0) {
                    const QByteArray name = line.mid(colon + 1).trimmed();
                    if (!name.isEmpty())
                        return name.toStdString();
                }
            }
        }
    }
#endif
    return QSysInfo::currentCpuArchitecture().toStdString();
}

// hardware_concurrency() may return 0 when the count is unknown; max turns that into 1.
int32_t ProcessorCount() { return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())); }

double PhysicalRAM()
{
#if defined(__APPLE__)
    uint64_t bytes = 0;
    size_t size = sizeof bytes;
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) == 0)
        return static_cast<double>(bytes);
    return 0.0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0.0;
    // Both factors become double first, so the product cannot overflow where long has 32 bits.
    return static_cast<double>(pages) * static_cast<double>(pageSize);
#endif
}

} // namespace platform::SystemInfo
