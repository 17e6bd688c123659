#pragma once
// What the iTunes object's spectrum comparisons need of the window they draw their chart into: its
// content size and its backdrop. The window itself lives in the windowed part of the program,
// which installs an accessor here; the windowless library never links widgets.

#include <functional>
#include <memory>

namespace platform {
class Picture;
}

class iTunesChartWindow {
public:
    virtual ~iTunesChartWindow() = default;

    virtual int ChartWidth() = 0;
    virtual int ChartHeight() = 0;
    virtual void SetChartBackdrop(std::shared_ptr<platform::Picture> picture) = 0;

    /// The accessor answers the window, making a new one when none is open. An empty accessor
    /// removes it.
    static void InstallAccessor(std::function<iTunesChartWindow&()> accessor);
    /// The window through the installed accessor (which may make it); null in a program without
    /// windows, where the comparisons draw no chart.
    static iTunesChartWindow* Get();
};
