#pragma once
// Tells a TCP connection that the peer reset from one that it closed in order. Qt reports both
// as the remote host closing the connection and closes its descriptor at once; a second
// descriptor of the socket keeps the socket, and with it the connection's TCP state, until the
// watch lets go. While a watch holds it, closing or aborting the Qt socket does not end the
// connection: Release() does.

#include "platform/FileDescriptor.h"

#include <cstdint>

namespace platform {

class ResetWatch {
public:
    /// Watches the connected socket `descriptor` (the socket layer's own; it stays the layer's).
    /// A descriptor that cannot be duplicated is not watched.
    void Watch(intptr_t descriptor) noexcept;
    /// True when the watched connection has been reset rather than closed by the peer. False
    /// while nothing is watched, and where the system does not tell.
    bool PeerReset() const noexcept;
    /// Lets the socket go.
    void Release() noexcept { mCopy.Reset(-1); }

private:
    FileDescriptor mCopy;
};

} // namespace platform
