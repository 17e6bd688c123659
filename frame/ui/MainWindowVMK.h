#pragma once
// The frame window: the one document window that shows the program's pages one at a time. It keeps
// the pages on a stack with each page's size at its push and its keep flag; pushing parks the page
// below out of sight, popping shows it again with its size, toolbar and title. Its toolbar shows the
// top page's toolbar items and routes their presses to that page; its menu commands go to the top
// page first. Closing the frame window closes its pages and quits the program.

#include "frame/ui/HelperWindowVMK.h"
#include "frame/ui/MainWindowVMKToolbar.h"
#include "platform/ui/Separator.h"
#include "platform/ui/Window.h"

#include <QPointer>

namespace platform {
class MenuItem;
}

#include <memory>
#include <vector>

class MainWindowVMK : public platform::ui::Window {
public:
    /// Where a page below the top page is parked (its Left): embedded, but out of sight.
    static constexpr int kParkedLeft = -100000;
    /// A change of height plus width up to this many pixels during a resize does not redraw.
    static constexpr int kRedrawThreshold = 5;

    /// The single frame window, made from its design table and shown on first use (again after it
    /// has closed).
    static MainWindowVMK& Instance();
    static bool Exists() noexcept;

    /// Embeds `page` on top of the stack and shows its toolbar items; the frame takes the page's
    /// size (and as minimum size, when the page resizes automatically). Never changes the title.
    virtual void Push(HelperWindowVMK* page, bool keep);
    /// Removes the top page and then every page below it whose keep flag is off; shows the new top
    /// page with its stored size, toolbar and title, or closes the frame (and so quits) when none
    /// is left. Removed pages are not closed.
    virtual void Pop();
    /// Locks the top page to all four edges so that it follows the frame's size.
    virtual void Lock();

    /// Takes a page off the stack without showing another (a page closed while not on top).
    void Forget(const HelperWindowVMK* page);

    // The page stack, bottom first.
    size_t StackCount() const noexcept { return mWindows.size(); }
    HelperWindowVMK* Page(size_t index) const;
    HelperWindowVMK* TopPage() const;
    int StackedWidth(size_t index) const { return mWidths.at(index); }
    int StackedHeight(size_t index) const { return mHeights.at(index); }
    bool StackedKeep(size_t index) const { return mKeep.at(index); }

    MainWindowVMKToolbar& MainToolbar() const noexcept { return *mMainToolbar; }
    platform::ui::Separator& Separator1() const noexcept { return *mSeparator1; }
    /// Number of whole-frame redraws asked for by the resize handling (for tests).
    int FullRedrawCount() const noexcept { return mFullRedraws; }

    // Handlers.
    void MainToolbar_Action(MainWindowVMKToolbar& toolbar, platform::ui::ToolItem& item);
    void Separator1_Open();
    void Event_Open() override;
    /// Hides the frame at once, closes its pages and quits.
    void Event_Close() override;
    void Event_Resizing() override;
    void Event_Resized() override;
    /// The top page's menu handlers come before the frame's own.
    bool HandleMenuCommand(const std::string& itemName) override;

private:
    MainWindowVMK();
    void CloneToolbar(platform::ui::Toolbar& toolbar);
    void showToolbarOf(HelperWindowVMK& page);
    void showMenuOf(HelperWindowVMK* page);
    void takeSize(int width, int height);
    void redrawAll();
    void popEntry();

    std::vector<QPointer<HelperWindowVMK>> mWindows;
    std::vector<int> mWidths;
    std::vector<int> mHeights;
    std::unique_ptr<FlexibleSpaceToolbar> mFlexibleToolbar;
    std::vector<bool> mKeep;
    /// The top page's own menu while it is in the menu bar.
    std::shared_ptr<platform::MenuItem> mPageMenu;

    MainWindowVMKToolbar* mMainToolbar = nullptr;
    platform::ui::Separator* mSeparator1 = nullptr;
    // Height plus width at the last redraw during a resize; taken at the first resizing event.
    int mHw = 0;
    bool mHwTaken = false;
    int mFullRedraws = 0;
};
