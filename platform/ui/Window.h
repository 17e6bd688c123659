#pragma once
// A top-level window of the framework. Width and Height are the size of its content area (the
// surface its controls and pages stand on); the menu bar, an attached toolbar and the line under
// it are added around that area, so showing a toolbar keeps the content's size. A window raises
// its controls' Open events and its own Event_Open before it first appears, deletes itself after
// it has closed, and routes the commands of its menu bar.

#include "platform/ui/Specs.h"
#include "platform/ui/Surface.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QEventLoop;

namespace platform {
class MenuBar;
class MenuItem;
class Picture;
} // namespace platform

namespace platform::ui {

class MenuBarView;
class Separator;
class Toolbar;

class Window : public QWidget {
public:
    using Spec = WindowSpec;

    Window();
    ~Window() override;

    /// Applies the window's design table: title, content size, limits, buttons, background.
    void Apply(const Spec& spec);

    std::string Title() const;
    void SetTitle(const std::string& title);

    /// Size of the content area.
    int Width() const;
    int Height() const;
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    int MinWidth() const noexcept { return mMinW; }
    int MinHeight() const noexcept { return mMinH; }
    /// Limits of the content area; the current size grows to a new minimum.
    void SetMinWidth(int width);
    void SetMinHeight(int height);
    int MaxWidth() const noexcept { return mMaxW; }
    int MaxHeight() const noexcept { return mMaxH; }
    void SetMaxWidth(int width);
    void SetMaxHeight(int height);

    /// Position of the window on the screen.
    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }

    bool Resizeable() const noexcept { return mResizeable; }
    void SetResizeable(bool on);

    /// Opens the window (Open events on the first call) and shows it; returns at once.
    void Show();
    /// Opens and shows the window as an application-modal window and returns when it has closed.
    /// Works from a cooperative thread too (its own event loop runs on the thread's stack). The
    /// window may be deleted by then: do not touch it afterwards without a QPointer.
    void ShowModal();
    /// Asks the window to close (Event_CancelClose may refuse); closed windows delete themselves.
    void Close();
    bool IsOpened() const noexcept { return mOpened; }
    bool IsClosed() const noexcept { return mClosed; }

    /// The content area: controls and embedded pages stand on it.
    Surface& Content() noexcept;

    void SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar);
    const std::shared_ptr<platform::MenuBar>& CurrentMenuBar() const noexcept { return mMenuModel; }
    bool MenuBarVisible() const noexcept { return mMenuBarVisible; }
    void SetMenuBarVisible(bool visible);
    /// The rendered menu bar (null without a menu bar); tests find its actions through it.
    MenuBarView* MenuView() const noexcept { return mMenuView; }

    /// Places a toolbar, and the line under it, above the content area. The window lays them out
    /// and keeps the content's size whenever either is shown or hidden.
    void AttachToolbar(Toolbar& toolbar);
    void AttachToolbarSeparator(Separator& separator);

    /// A picture drawn at the content area's top-left corner, under the controls.
    void SetBackdrop(std::shared_ptr<Picture> picture);
    const std::shared_ptr<Picture>& Backdrop() const noexcept { return mBackdrop; }

    /// Repaints the window, every control included.
    void Refresh(bool eraseBackground = true);

    /// Binds a menu command of this window by item name; the handler answers whether it took it.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    /// This window's handler for a menu command; windows that host pages ask the page first.
    virtual bool HandleMenuCommand(const std::string& itemName);
    /// The path of a chosen menu item: this window's handlers, then the application's, then the
    /// framework's own action (the Quit item quits). Exceptions go to the application's handler.
    void DispatchMenuCommand(const platform::MenuItem& item);

    // Events. Each runs under the application's exception handling.
    /// Before the window first appears, after its controls' Open events.
    virtual void Event_Open() {}
    /// Before the window closes; answering true keeps it open.
    virtual bool Event_CancelClose() { return false; }
    /// When the window closes.
    virtual void Event_Close() {}
    /// Repeatedly while the user changes the window's size.
    virtual void Event_Resizing() {}
    /// After the user has changed the window's size.
    virtual void Event_Resized() {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ContentSurface;

    int chromeHeight() const;
    void layoutChrome();
    void fitToContent(int contentWidth, int contentHeight);
    void applyLimits();

    ContentSurface* mContent;
    MenuBarView* mMenuView = nullptr;
    std::shared_ptr<platform::MenuBar> mMenuModel;
    QPointer<Toolbar> mToolbar;
    QPointer<Separator> mToolbarSeparator;
    std::shared_ptr<Picture> mBackdrop;
    std::map<std::string, std::function<bool()>> mMenuHandlers;
    QEventLoop* mModalLoop = nullptr;
    QTimer mResizedTimer;
    int mMinW = 64, mMinH = 64, mMaxW = 32000, mMaxH = 32000;
    int mSettingSize = 0;
    QSize mRequested;
    bool mResizeable = true;
    bool mMenuBarVisible = true;
    bool mOpened = false;
    bool mClosed = false;
};

/// Hides every top-level window of the process at once (the program is going).
void HideAllWindows();

} // namespace platform::ui
