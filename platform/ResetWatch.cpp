#include "platform/ResetWatch.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#if defined(__APPLE__)
#include <netinet/tcp_fsm.h>
#endif

namespace platform {

void ResetWatch::Watch(intptr_t descriptor) noexcept
{
    // Close-on-exec: a program started meanwhile must not keep the connection open.
    mCopy.Reset(descriptor >= 0 ? ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0) : -1);
}

bool ResetWatch::PeerReset() const noexcept
{
    if (mCopy.Get() < 0)
        return false;
    // After the peer's orderly close the connection waits in CLOSE-WAIT for our side, which the
    // copy holds open; only a reset (or an error) takes it straight to CLOSED.
#if defined(__linux__)
    tcp_info info {};
    socklen_t size = sizeof info;
    return ::getsockopt(mCopy.Get(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
#elif defined(__APPLE__)
    tcp_connection_info info {};
    socklen_t size = sizeof info;
    return ::getsockopt(mCopy.Get(), IPPROTO_TCP, TCP_CONNECTION_INFO, &info, &size) == 0 &&
           info.tcpi_state == TCPS_CLOSED;
#else
    return false;
#endif
}

} // namespace platform
