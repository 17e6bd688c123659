/*
 * Stacks menu bar, toolbar and separator above a content surface, and treats every size the
 * program gives as the content's size. Requests pass through fitToContent, which sizes the outer
 * window, and layoutChrome, which divides it up; resizes from Qt enter at resizeEvent and share
 * that layout. mSettingSize and mRequested tell the program's changes from the user's drags, and
 * only drags raise the resize events. Show raises the Open events once, and closeEvent marks the
 * window closed and schedules its deletion. Menu commands try the window's handlers before the
 * application's.
 */
#include "platform/ui/Window.h"

#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/MenuBarView.h"
#include "platform/ui/Separator.h"
#include "platform/ui/Toolbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPainter>

#include <algorithm>

namespace platform::ui {

namespace {
// The window system may deliver the last resize of a drag a little late; Resized waits this long.
constexpr int kResizedDelayMs = 150;
} // namespace

// Paints beneath the controls: first the color, if there is one, then the backdrop unscaled at the
// top left, so the color shows wherever the picture does not reach.
class Window::ContentSurface : public Surface {
public:
    explicit ContentSurface(Window& owner) : Surface(&owner), mOwner(owner) {}

    bool HasBackColor = false;
    Color BackColor{255, 255, 255};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (HasBackColor)
            p.fillRect(rect(), QColor(BackColor.Red, BackColor.Green, BackColor.Blue));
        if (mOwner.mBackdrop)
            p.drawImage(0, 0, mOwner.mBackdrop->Image());
    }

private:
    Window& mOwner;
};

Window::Window() : QWidget(nullptr, Qt::Window), mContent(new ContentSurface(*this))
{
    // The program quits through the application's Quit only, never because a window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    mResizedTimer.setSingleShot(true);
    mResizedTimer.setInterval(kResizedDelayMs);
    connect(&mResizedTimer, &QTimer::timeout, this, [this] { Guarded([this] { Event_Resized(); }); });
    SetSize(300, 300);
    applyLimits();
}

Window::~Window() = default;

Surface& Window::Content() noexcept { return *mContent; }

void Window::Apply(const Spec& spec)
{
    SetTitle(spec.Title);
    mMinW = spec.MinWidth;
    mMinH = spec.MinHeight;
    mMaxW = spec.MaxWidth;
    mMaxH = spec.MaxHeight;
    // Records the design size as already laid out, so when fitToContent gives the surface this
    // same size, the controls stay where the design put them.
    mContent->SetDesignSize(spec.Width, spec.Height);
    fitToContent(spec.Width, spec.Height);
    SetResizeable(spec.Resizeable);
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (spec.CloseButton)
        flags |= Qt::WindowCloseButtonHint;
    if (spec.MinimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (spec.MaximizeButton && spec.Resizeable)
        flags |= Qt::WindowMaximizeButtonHint;
    // Qt hides a visible window when its flags change, so Apply belongs before Show.
    setWindowFlags(flags);
    mMenuBarVisible = spec.MenuBarVisible;
    mContent->HasBackColor = spec.HasBackColor;
    mContent->BackColor = spec.BackColor;
    layoutChrome();
}

std::string Window::Title() const { return windowTitle().toStdString(); }
void Window::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

int Window::Width() const { return mContent->width(); }
int Window::Height() const { return mContent->height(); }

void Window::SetWidth(int width) { SetSize(width, Height()); }
void Window::SetHeight(int height) { SetSize(Width(), height); }

void Window::SetSize(int width, int height)
{
    // The inner max keeps the range valid, as std::clamp needs low <= high. With minimum 400 and
    // maximum 300, a width of 350 becomes 400: the minimum wins.
    width = std::clamp(width, mMinW, std::max(mMinW, mMaxW));
    height = std::clamp(height, mMinH, std::max(mMinH, mMaxH));
    mContent->resize(width, height);
    // Called directly because Qt delays the resize event of a hidden widget; the later ApplyLocks
    // in layoutChrome then finds nothing left to do.
    mContent->ApplyLocks();
    fitToContent(width, height);
}

void Window::SetMinWidth(int width)
{
    mMinW = std::max(width, 0);
    applyLimits();
    // The limits act on the outer window; content still narrower than the new minimum is widened
    // here.
    if (Width() < mMinW)
        SetWidth(mMinW);
}

void Window::SetMinHeight(int height)
{
    mMinH = std::max(height, 0);
    applyLimits();
    if (Height() < mMinH)
        SetHeight(mMinH);
}

void Window::SetMaxWidth(int width)
{
    // A maximum below the minimum is stored, but has no effect while it is, as the limits use the
    // larger of the two.
    mMaxW = std::max(width, 1);
    applyLimits();
}

void Window::SetMaxHeight(int height)
{
    mMaxH = std::max(height, 1);
    applyLimits();
}

void Window::SetResizeable(bool on)
{
    mResizeable = on;
    applyLimits();
}

void Window::Show()
{
    if (mClosed)
        return;
    if (!mOpened) {
        // Set before the handlers run, so a Show called from one of them does not raise the Open
        // events again.
        mOpened = true;
        // Controls in creation order: the attached toolbar and its line come first.
        if (mToolbar)
            mToolbar->RaiseOpen();
        if (mToolbarSeparator)
            mToolbarSeparator->RaiseOpen();
        mContent->OpenControls();
        Guarded([this] { Event_Open(); });
        // Event_Open may have closed the window, which must then not appear.
        if (mClosed)
            return;
    }
    // Showing delivers resize events that Qt held back; the counter marks them as the program's
    // own.
    ++mSettingSize;
    show();
    --mSettingSize;
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) // it has no stacking order
        raise();
    activateWindow();
}

void Window::ShowModal()
{
    // Set before Show, since Qt applies a window's modality when it is shown.
    setWindowModality(Qt::ApplicationModal);
    Show();
    // Without this check, a window closed while opening would wait in a loop that its closeEvent
    // can no longer end.
    if (mClosed || !isVisible())
        return;
    QEventLoop loop;
    mModalLoop = &loop;
    // The window may be deleted before exec returns, so the member is touched only if it still
    // exists.
    QPointer<Window> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (self)
        self->mModalLoop = nullptr;
}

// Takes the same path as the title bar's button, so Event_CancelClose can still keep the window
// open.
void Window::Close() { close(); }

void Window::SetMenuBar(std::shared_ptr<platform::MenuBar> menuBar)
{
    // The content size is read before the chrome changes and restored afterwards, so the outer
    // window absorbs the difference: content 200 high with a new menu bar of 22 gives a window 222
    // high. The other chrome setters below do the same.
    const int w = Width();
    const int h = Height();
    mMenuModel = std::move(menuBar);
    if (!mMenuModel) {
        delete mMenuView;
        mMenuView = nullptr;
    } else {
        if (!mMenuView)
            mMenuView = new MenuBarView(*this);
        mMenuView->SetModel(mMenuModel);
    }
    fitToContent(w, h);
}

void Window::SetMenuBarVisible(bool visible)
{
    const int w = Width();
    const int h = Height();
    mMenuBarVisible = visible;
    fitToContent(w, h);
}

void Window::AttachToolbar(Toolbar& toolbar)
{
    const int w = Width();
    const int h = Height();
    mToolbar = &toolbar;
    toolbar.setParent(this);
    toolbar.setVisible(toolbar.Visible()); // a new parent hides a widget
    // Lets eventFilter notice when the toolbar is later shown or hidden.
    toolbar.installEventFilter(this);
    fitToContent(w, h);
}

void Window::AttachToolbarSeparator(Separator& separator)
{
    const int w = Width();
    const int h = Height();
    mToolbarSeparator = &separator;
    separator.setParent(this);
    separator.setVisible(separator.Visible());
    separator.installEventFilter(this);
    fitToContent(w, h);
}

void Window::SetBackdrop(std::shared_ptr<Picture> picture)
{
    mBackdrop = std::move(picture);
    mContent->update();
}

// The argument is ignored. update() only schedules painting, so repeated calls are merged by Qt.
void Window::Refresh(bool)
{
    update();
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler)
{
    // A second handler for the same name replaces the first.
    mMenuHandlers[itemName] = std::move(handler);
}

bool Window::HandleMenuCommand(const std::string& itemName)
{
    const auto it = mMenuHandlers.find(itemName);
    if (it == mMenuHandlers.end() || !it->second)
        return false;
    // Called through a copy, because a handler may replace its own map entry while it runs.
    const auto handler = it->second;
    return handler();
}

void Window::DispatchMenuCommand(const platform::MenuItem& item)
{
    // Name and role are read before any handler runs, so the item is not needed afterwards.
    const std::string name = item.Name();
    const auto role = item.ItemRole();
    Guarded([&] {
        // The first handler to return true ends the search. A window handler that returns true for
        // the Quit item therefore keeps the program running.
        if (HandleMenuCommand(name))
            return;
        Application* app = Application::Current();
        if (app && app->HandleMenuCommand(name))
            return;
        if (app && role == platform::MenuItem::Role::Quit)
            app->Quit(0);
    });
}

void Window::closeEvent(QCloseEvent* event)
{
    // A repeated close is accepted without raising the events a second time.
    if (mClosed) {
        event->accept();
        return;
    }
    bool cancel = false;
    Guarded([&] { cancel = Event_CancelClose(); });
    if (cancel) {
        event->ignore();
        return;
    }
    // Set before Event_Close, so a Close called in that handler takes the early return above.
    mClosed = true;
    event->accept();
    Guarded([this] { Event_Close(); });
    if (mModalLoop) {
        mModalLoop->quit();
        mModalLoop = nullptr;
    }
    // Deferred because Qt is still delivering this event to the window; the window must therefore
    // have been created with new.
    deleteLater();
}

void Window::resizeEvent(QResizeEvent* event)
{
    // Sizes the program set itself come back from the window system too; those are no drag.
    const bool requested = mSettingSize > 0 || event->size() == mRequested;
    QWidget::resizeEvent(event);
    layoutChrome();
    mRequested = event->size();
    if (!requested && mOpened && !mClosed) {
        // A size change that the program did not make: the user drags the window's edge.
        Guarded([this] { Event_Resizing(); });
        // Each start restarts the timer: drag steps at 0, 50 and 100 ms raise Event_Resizing three
        // times and Event_Resized once, at about 250 ms.
        mResizedTimer.start();
    }
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    const bool chrome = watched == mToolbar.data() || watched == mToolbarSeparator.data();
    // These two events arrive even while the window itself is hidden. Refitting keeps the
    // content's size and lets the window grow or shrink by the bar's height.
    if (chrome && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        fitToContent(Width(), Height());
    }
    return QWidget::eventFilter(watched, event);
}

// Must add up the same heights that layoutChrome hands out, or the content would miss its size by
// the difference. A menu bar of 22, a toolbar of 50 and a separator of 2 give 74.
int Window::chromeHeight() const
{
    int h = 0;
    if (mMenuView && mMenuBarVisible)
        h += mMenuView->heightForWidth(std::max(width(), 1));
    if (mToolbar && mToolbar->Visible())
        h += mToolbar->sizeHint().height();
    if (mToolbarSeparator && mToolbarSeparator->Visible())
        h += std::max(mToolbarSeparator->height(), 2);
    return h;
}

void Window::layoutChrome()
{
    const int w = width();
    int y = 0;
    if (mMenuView) {
        mMenuView->setVisible(mMenuBarVisible);
        if (mMenuBarVisible) {
            const int h = mMenuView->heightForWidth(std::max(w, 1));
            mMenuView->setGeometry(0, y, w, h);
            y += h;
        }
    }
    if (mToolbar && mToolbar->Visible()) {
        const int h = mToolbar->sizeHint().height();
        mToolbar->setGeometry(0, y, w, h);
        y += h;
    }
    if (mToolbarSeparator && mToolbarSeparator->Visible()) {
        const int h = std::max(mToolbarSeparator->height(), 2);
        mToolbarSeparator->setGeometry(0, y, w, h);
        y += h;
    }
    mContent->setGeometry(0, y, w, std::max(0, height() - y));
    // Does not wait for the surface's resize event, which Qt delays while it is hidden.
    mContent->ApplyLocks();
    // Comes last: it reads the content size just set, and the menu bar's height may have changed
    // with the width.
    applyLimits();
}

void Window::fitToContent(int contentWidth, int contentHeight)
{
    // A counter rather than a flag, because layoutChrome calls applyLimits, which raises and
    // lowers it again while this call is still running.
    ++mSettingSize;
    const int chrome = chromeHeight();
    if (!mResizeable) {
        setFixedSize(contentWidth, contentHeight + chrome);
    } else {
        // The limits precede the resize, as Qt would otherwise cut the new size to the old ones.
        setMinimumSize(mMinW, mMinH + chrome);
        setMaximumSize(std::max(mMinW, mMaxW), std::max(mMinH, mMaxH) + chrome);
        resize(contentWidth, contentHeight + chrome);
    }
    // Recognizes the window system's echo of this size, which can arrive after the counter is back
    // at 0.
    mRequested = size();
    layoutChrome();
    --mSettingSize;
}

void Window::applyLimits()
{
    // New limits can make Qt resize the window; that is the program's change, not the user's.
    ++mSettingSize;
    const int chrome = chromeHeight();
    if (!mResizeable) {
        setFixedSize(Width(), Height() + chrome);
    } else {
        setMinimumSize(mMinW, mMinH + chrome);
        setMaximumSize(std::max(mMinW, mMaxW), std::max(mMinH, mMaxH) + chrome);
    }
    mRequested = size();
    --mSettingSize;
}

// Hides without closing: no closeEvent runs, so the windows stay alive and can be shown again.
void HideAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            widget->hide();
    }
}

} // namespace platform::ui
