#pragma once
// The window that the iTunes object's spectrum comparisons draw their chart into: a plain document
// window whose backdrop is the chart, with one list box that nothing fills. One instance at a time,
// made on first use and again after the user has closed it.

#include "itunes/iTunesChartWindow.h"
#include "platform/ui/Window.h"

namespace platform::ui {
class Listbox;
}

class Window1 : public platform::ui::Window, public iTunesChartWindow {
public:
    /// The open instance; when there is none (never made, or closed), a new one made from the
    /// design table and shown.
    static Window1& Instance();
    static bool Exists() noexcept;
    /// Makes Instance() the window that the iTunes object draws its comparison charts into.
    static void InstallAsChartWindow();

    platform::ui::Listbox* Listbox1() const noexcept { return mListbox1; }

    /// The chart at the window's current size, made the backdrop.
    void DrawChart(const std::vector<std::vector<double>>& series, const std::string& title) override;

private:
    Window1();

    platform::ui::Listbox* mListbox1 = nullptr;
};
