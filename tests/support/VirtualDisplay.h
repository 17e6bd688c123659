#pragma once
// An X server of the test's own (Xvfb, no window manager), for the tests that watch the real
// executable's windows as the window system sees them. Xvfb runs with a /tmp of its own, so its
// lock file and socket file can never clash with a display outside the test (inside a PID box it
// could not tell a live lock of another server from a stale one); clients reach it through its
// abstract socket. The windows are read with xwininfo and closed through libX11 as a window
// manager's close button does.

#include <QProcess>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class VirtualDisplay {
public:
    /// Starts the server and waits until it takes connections; Error() says why it did not.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Started() const { return !mName.empty(); }
    const std::string& Error() const { return mError; }
    /// The DISPLAY value, such as ":1".
    const std::string& Name() const { return mName; }

    struct TopWindow {
        std::string Id;
        std::string Title;
        bool Viewable = false;
    };
    /// The windows directly below the root window (the top-level windows without a manager).
    std::vector<TopWindow> Windows() const;
    /// The titles of the top-level windows that are on screen (viewable), in stacking order.
    std::vector<std::string> ViewableTitles() const;
    /// The id of a viewable top-level window titled exactly `title`; "" when there is none.
    std::string ViewableWindow(const std::string& title) const;
    /// Asks the window to close as the user's press of its close button does.
    bool Close(const std::string& id) const;

private:
    std::string run(const std::string& program, const std::vector<std::string>& args) const;

    std::unique_ptr<QProcess> mServer;
    std::string mName;
    std::string mError;
};

} // namespace corvane::test
