#pragma once
// What the iTunes object's spectrum comparisons need of the window they draw their chart into: a
// line chart of their series, drawn at the window's size as its backdrop. The window and the
// drawing live in the windowed part of the program, which installs an accessor here; the
// windowless library never links widgets or pictures.

#include <functional>
#include <string>
#include <vector>

class iTunesChartWindow {
public:
    virtual ~iTunesChartWindow() = default;

    /// Draws the series (one line each, in this order) under `title` into the window's backdrop.
    virtual void DrawChart(const std::vector<std::vector<double>>& series, const std::string& title) = 0;

    /// The accessor answers the window, making a new one when none is open. An empty accessor
    /// removes it.
    static void InstallAccessor(std::function<iTunesChartWindow&()> accessor);
    /// The window through the installed accessor (which may make it); null in a program without
    /// windows, where the comparisons draw no chart.
    static iTunesChartWindow* Get();
};
