/*
 * Reaches the chart window through a single global pointer that Instance tests and refills.
 * InstallAsChartWindow hands the iTunes side a function that calls Instance, so a chart request
 * opens the window when needed; DrawChart then renders the series to a picture and sets it as the
 * backdrop.
 */
#include "itunes/ui/Window1.h"

#include "platform/desktop/XYChart.h"
#include "platform/ui/Build.h"
#include "platform/ui/Listbox.h"

#include <QHeaderView>
#include <QPointer>

using namespace platform::ui;

namespace {

// A QPointer turns null when its widget is destroyed, so a deleted window is not taken for an open
// one; IsClosed covers a window that is closed but still exists.
QPointer<Window1> gWindow1;

const WindowSpec kWindow1Spec{
    .Title = "Untitled",
    .Width = 1313,
    .Height = 975,
    .MinWidth = 64,
    .MinHeight = 64,
    .MaxWidth = 32000,
    .MaxHeight = 32000,
    .Resizeable = true,
    .CloseButton = true,
    .MinimizeButton = true,
    .MaximizeButton = false,
    .MenuBarVisible = true,
    .HasBackColor = false,
    .BackColor = {255, 255, 255},
};

} // namespace

Window1& Window1::Instance()
{
    if (!gWindow1 || gWindow1->IsClosed()) {
        gWindow1 = new Window1();
        gWindow1->Show();
    }
    return *gWindow1;
}

bool Window1::Exists() noexcept { return gWindow1 && !gWindow1->IsClosed(); }

void Window1::InstallAsChartWindow()
{
    // Looks the window up at each call, as a stored reference would go stale after a close. The
    // stated return type is needed: without it the lambda would return a Window1 by value.
    iTunesChartWindow::InstallAccessor([]() -> iTunesChartWindow& { return Instance(); });
}

Window1::Window1()
{
    Apply(kWindow1Spec);
    mListbox1 = Build<Listbox>(*this, {.Name = "Listbox1",
                                       .At = {20, 581, 392, 374},
                                       .Locks = kLockNone,
                                       .ColumnCount = 1,
                                       .HasHeading = false,
                                       .Font = {.Name = "System"},
                                       .Visible = true,
                                       .Enabled = true,
                                       .TabIndex = 0});
    // The rest of the list box's design: a vertical scroll bar only, shown when needed; columns
    // that cannot be resized.
    mListbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mListbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mListbox1->header()->setSectionsMovable(false);
    mListbox1->header()->setSectionResizeMode(QHeaderView::Stretch);
}

void Window1::DrawChart(const std::vector<std::vector<double>>& series, const std::string& title)
{
    using platform::XYChart;
    // Width and height are read again for the plot area, as each use of the window asks anew.
    XYChart chart(Width(), Height(), XYChart::kBackgroundColor, XYChart::kTransparent, 0);
    // At the design size of 1313 by 975 the plot measures 1263 by 925, which leaves 20 at the
    // right and 30 at the bottom; at the minimum of 64 by 64 it is still 14 by 14.
    chart.setPlotArea(
        30, 20, Width() - 50, Height() - 50, XYChart::kTransparent, -1, -1, 0xC0C0C0, XYChart::kTransparent);
    for (const auto& values : series)
        chart.addLineLayer(values, -1, "", 0);
    chart.addTitle(title, "", 12.0, XYChart::kTextColor, XYChart::kTransparent, XYChart::kTransparent);
    chart.xAxis().setLabelStep(5, 0, 0, -2147483647);
    // Rendered last, because the picture shows just what was set on the chart before.
    SetBackdrop(chart.makeChartPicture());
}
