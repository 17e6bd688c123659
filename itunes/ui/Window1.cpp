#include "itunes/ui/Window1.h"

#include "platform/ui/Build.h"
#include "platform/ui/Listbox.h"

#include <QHeaderView>
#include <QPointer>

using namespace platform::ui;

namespace {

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
