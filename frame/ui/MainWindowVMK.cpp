/*
 * Runs the single frame window and its stack of pages. Push and Pop change four parallel vectors
 * (page, width, height, keep flag) and bring toolbar, menu, position and frame size in line with
 * the new top page. Toolbar presses and menu commands are passed to that page. When the last page
 * is popped the frame closes, and Event_Close closes the pages still stacked and quits the
 * application.
 */
#include "frame/ui/MainWindowVMK.h"

#include "frame/AppHelper.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/Yield.h"
#include "platform/ui/Build.h"

#include <cstdlib>

using namespace platform::ui;

namespace {

// A QPointer turns null when the window is destroyed, so a deleted frame reads as absent.
QPointer<MainWindowVMK> gFrame;

const WindowSpec kFrameSpec{
    .Title = "Untitled",
    .Width = 156,
    .Height = 158,
    .MinWidth = 64,
    .MinHeight = 64,
    .MaxWidth = 32000,
    .MaxHeight = 32000,
    .Resizeable = true,
    .CloseButton = true,
    .MinimizeButton = true,
    .MaximizeButton = true,
    .MenuBarVisible = true,
};

} // namespace

MainWindowVMK& MainWindowVMK::Instance()
{
    if (!gFrame || gFrame->IsClosed()) {
        gFrame = new MainWindowVMK();
        // gFrame is set before Show, so code that runs during Show and asks for Instance gets this
        // frame and not a second one.
        gFrame->Show();
    }
    return *gFrame;
}

bool MainWindowVMK::Exists() noexcept { return gFrame && !gFrame->IsClosed(); }

MainWindowVMK::MainWindowVMK()
{
    Apply(kFrameSpec);
    mMainToolbar = new MainWindowVMKToolbar(this);
    mMainToolbar->Apply({.Name = "MainToolbar",
                         .Action = [this](ToolItem& item) { MainToolbar_Action(*mMainToolbar, item); }});
    AttachToolbar(*mMainToolbar);
    mSeparator1 = Build<Separator>(*this, {.Name = "Separator1",
                                           .At = {0, 0, 156, 4},
                                           .Locks = kLockLeftTopRight,
                                           .Open = [this] { Separator1_Open(); }});
    AttachToolbarSeparator(*mSeparator1);
}

HelperWindowVMK* MainWindowVMK::Page(size_t index) const
{
    // Null for an index past the end, and also for a page that was destroyed while still on the
    // stack.
    return index < mWindows.size() ? mWindows[index].data() : nullptr;
}

HelperWindowVMK* MainWindowVMK::TopPage() const { return mWindows.empty() ? nullptr : mWindows.back().data(); }

void MainWindowVMK::Push(HelperWindowVMK* page, bool keep)
{
    if (!page || page->IsClosed())
        return;
    const auto toolbar = page->Toolbar();
    // The page itself enters mWindows only near the end, so that TopPage still gives the page
    // underneath when it is parked.
    mKeep.push_back(keep);
    mWidths.push_back(page->Width());
    mHeights.push_back(page->Height());
    if (toolbar) {
        mMainToolbar->SetVisible(true);
        mSeparator1->SetVisible(true);
        CloneToolbar(*toolbar);
    } else {
        mMainToolbar->SetVisible(false);
        mSeparator1->SetVisible(false);
    }
    if (page->ResizeAutomatically) {
        takeSize(page->Width(), page->Height());
    } else {
        // A page that does not resize the frame can only enlarge it: a 300 by 100 page in a 156 by
        // 158 frame gives 300 by 158.
        if (Width() < page->Width())
            SetWidth(page->Width());
        if (Height() < page->Height())
            SetHeight(page->Height());
    }
    page->EmbedWithin(*this, 0, 0, page->Width(), page->Height());
    if (HelperWindowVMK* below = TopPage())
        below->SetLeft(kParkedLeft);
    mWindows.emplace_back(page);
    showMenuOf(page);
}

void MainWindowVMK::Pop()
{
    if (mWindows.empty())
        return;
    // The top entry goes whatever its keep flag says. With A (keep), B (no keep) and C on top,
    // this removes C, the loop removes B, and A is shown.
    popEntry();
    while (!mWindows.empty() && !mKeep.back()) {
        popEntry();
        platform::yieldPoint();
    }
    if (mWindows.empty()) {
        // The page menu is taken out while the frame is still open; Close then leads to the quit.
        showMenuOf(nullptr);
        Close();
        return;
    }
    HelperWindowVMK* page = TopPage();
    showMenuOf(page);
    if (!page)
        return;
    showToolbarOf(*page);
    page->SetLeft(0);
    SetTitle(page->Title);
    // The sizes from the push are used because a locked page follows the frame, so its present
    // size may be the one the user dragged.
    if (page->ResizeAutomatically)
        takeSize(mWidths.back(), mHeights.back());
}

void MainWindowVMK::Lock()
{
    if (HelperWindowVMK* page = TopPage())
        page->SetLocks(kLockAll);
}

void MainWindowVMK::Forget(const HelperWindowVMK* page)
{
    // Runs from the top down so that an erase does not shift the entries still to be visited; a
    // page stacked more than once loses all its entries.
    for (size_t i = mWindows.size(); i-- > 0;) {
        if (mWindows[i].data() != page)
            continue;
        const auto at = static_cast<std::ptrdiff_t>(i);
        mWindows.erase(mWindows.begin() + at);
        mWidths.erase(mWidths.begin() + at);
        mHeights.erase(mHeights.begin() + at);
        mKeep.erase(mKeep.begin() + at);
    }
}

void MainWindowVMK::CloneToolbar(Toolbar& toolbar)
{
    // The number of old items. The new ones are appended behind them, so removing index 0 this
    // many times leaves just the new: with 3 old and 2 new items, three removals leave 2.
    const size_t n = mMainToolbar->Count();
    // Copy first, then drop the old items, so that the source may be the frame's own toolbar.
    const auto items = toolbar.Items();
    for (const auto& item : items) {
        mMainToolbar->Append(item);
        platform::yieldPoint();
    }
    for (size_t i = 0; i < n; ++i) {
        mMainToolbar->Remove(0);
        platform::yieldPoint();
    }
    mFlexibleToolbar = std::make_unique<FlexibleSpaceToolbar>(*mMainToolbar);
    mFlexibleToolbar->Resize();
}

void MainWindowVMK::MainToolbar_Action(MainWindowVMKToolbar& toolbar, ToolItem& item)
{
    if (HelperWindowVMK* page = TopPage())
        page->ToolbarAction(toolbar, item);
    // Tested after the page's action, which may have changed the page and so replaced the layout
    // object.
    if (mFlexibleToolbar)
        mFlexibleToolbar->Resize();
}

void MainWindowVMK::Separator1_Open() { mSeparator1->SetVisible(false); }

void MainWindowVMK::Event_Open()
{
    if (const platform::Application* app = platform::Application::Current())
        SetTitle(AppHelper::Name(*app));
    mFlexibleToolbar = std::make_unique<FlexibleSpaceToolbar>(*mMainToolbar);
}

void MainWindowVMK::Event_Close()
{
    // Closed by the user, the frame goes from the screen now, not only once the quit below (which
    // may wait for the user in the feedback window) has returned.
    hide();
    // The menu bar outlives the frame; the page menu goes with the frame.
    showMenuOf(nullptr);
    // The pages go with it, top first, before the quit: their timers, workers and requests stop,
    // so that nothing they started asks for a page while the quit runs.
    const auto pages = mWindows;
    // Emptied before the pages close: each page's Close then finds no top page and nothing to
    // forget, so it cannot pop the stack and close the frame a second time. The loop works on the
    // copy.
    mWindows.clear();
    mWidths.clear();
    mHeights.clear();
    mKeep.clear();
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        // Closing one page may destroy another, which leaves a null pointer in the copy.
        if (*page)
            (*page)->Close();
    }
    if (platform::Application* app = platform::Application::Current())
        app->Quit(0);
}

void MainWindowVMK::Event_Resizing()
{
    if (mFlexibleToolbar)
        mFlexibleToolbar->Resize();
    Lock();
    const int hw = Height() + Width();
    // The first event only sets the base value, so it never redraws by itself.
    if (!mHwTaken) {
        mHw = hw;
        mHwTaken = true;
    }
    // The base moves only with a redraw, so small steps add up: from 314, a sum of 319 does
    // nothing, while 320 redraws and becomes the new base.
    if (std::abs(hw - mHw) > kRedrawThreshold) {
        redrawAll();
        mHw = hw;
    }
}

void MainWindowVMK::Event_Resized()
{
    if (mFlexibleToolbar)
        mFlexibleToolbar->Resize();
    redrawAll();
}

bool MainWindowVMK::HandleMenuCommand(const std::string& itemName)
{
    if (HelperWindowVMK* page = TopPage()) {
        if (page->HandleMenuCommand(itemName))
            return true;
    }
    return Window::HandleMenuCommand(itemName);
}

void MainWindowVMK::showToolbarOf(HelperWindowVMK& page)
{
    const auto toolbar = page.Toolbar();
    if (toolbar) {
        mMainToolbar->SetVisible(true);
        mSeparator1->SetVisible(true);
        CloneToolbar(*toolbar);
    } else {
        mMainToolbar->SetVisible(false);
        mSeparator1->SetVisible(false);
    }
}

void MainWindowVMK::showMenuOf(HelperWindowVMK* page)
{
    auto menu = page ? page->PageMenu() : nullptr;
    // The same menu, or none before and after, leaves the menu bar untouched.
    if (menu == mPageMenu)
        return;
    const auto& bar = CurrentMenuBar();
    if (bar && mPageMenu) {
        for (size_t i = 0; i < bar->Count(); ++i) {
            if (bar->Item(i) == mPageMenu) {
                // The removal shifts the later items, so the search ends here.
                bar->Remove(i);
                break;
            }
        }
    }
    // Remembered even when there is no menu bar, so that the comparison above stays right at the
    // next change.
    mPageMenu = std::move(menu);
    if (!bar || !mPageMenu)
        return;
    // The Help menu stays the last one.
    size_t at = bar->Count();
    // Inserting at the Help menu's index moves it one place on; without a Help menu the page menu
    // goes to the end.
    for (size_t i = 0; i < bar->Count(); ++i) {
        if (bar->Item(i)->Name() == "HelpMenuVMK") {
            at = i;
            break;
        }
    }
    bar->Insert(at, mPageMenu);
}

void MainWindowVMK::takeSize(int width, int height)
{
    // Qt refuses a size below the current minimum, so the minimum goes first; the frame ends with
    // the page's size as both its size and its minimum size.
    SetMinWidth(width);
    SetMinHeight(height);
    SetSize(width, height);
}

void MainWindowVMK::redrawAll()
{
    ++mFullRedraws;
    Refresh(true);
}

// The four vectors share one index, so they shrink together. The caller makes sure that the stack
// is not empty, since pop_back on an empty vector is undefined.
void MainWindowVMK::popEntry()
{
    mWindows.pop_back();
    mWidths.pop_back();
    mHeights.pop_back();
    mKeep.pop_back();
}
