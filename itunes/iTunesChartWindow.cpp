/*
 * Holds the one accessor through which the chart window is reached.
 */
#include "itunes/iTunesChartWindow.h"

namespace {

std::function<iTunesChartWindow&()>& accessor()
{
    // Made on first use, so it exists even for calls during static initialisation.
    static std::function<iTunesChartWindow&()> installed;
    return installed;
}

} // namespace

void iTunesChartWindow::InstallAccessor(std::function<iTunesChartWindow&()> newAccessor)
{
    accessor() = std::move(newAccessor);
}

iTunesChartWindow* iTunesChartWindow::Get()
{
    const auto& installed = accessor();
    return installed ? &installed() : nullptr;
}
