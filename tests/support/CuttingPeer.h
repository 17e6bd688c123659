#pragma once
// The Python server whose answers end early (tests/peers/cutting_peer.py): bodies cut short of
// their announced length, connections reset or left open, answers without a length that end at a
// close.

#include "tests/support/Python.h"

#include <string>
#include <vector>

namespace corvane::test {

class CuttingPeer {
public:
    /// A plain HTTP peer.
    CuttingPeer();
    /// A TLS peer with the given certificate and key files (PEM).
    CuttingPeer(const std::string& certificate, const std::string& key);

    /// The path of an answer that announces `announced` body bytes (-1: no length), sends the
    /// first `sent` of them and then ends the connection as `end` says ("close", "notify", "reset",
    /// "notify-reset", or "stall" for not at all), followed by `tail` (a file name, say).
    static std::string Path(const std::string& end, int sent, int announced, const std::string& tail = {});
    /// "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;
    /// The paths asked for so far, in order.
    std::vector<std::string> Paths();
    /// The body the peer's answers start with: an XML-RPC method response with the string "whole".
    static std::string Body(int sent);

private:
    bool mSecure = false;
    PythonPeer mPeer;
    std::vector<std::string> mPaths;
};

} // namespace corvane::test
