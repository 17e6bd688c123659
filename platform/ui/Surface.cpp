/*
 * Moves and stretches child controls by the difference between the current size and mLaidOut, the
 * size they were last laid out for. Both resize events and direct calls end in ApplyLocks, which
 * uses the difference up, so a second call for the same change does nothing. Children that are not
 * controls are skipped.
 */
#include "platform/ui/Surface.h"

#include "platform/ui/Control.h"

#include <QResizeEvent>

#include <algorithm>
#include <vector>

namespace platform::ui {

Surface::Surface(QWidget* parent) : QWidget(parent), mLaidOut(size()) {}

void Surface::SetDesignSize(int width, int height)
{
    resize(std::max(width, 0), std::max(height, 0));
    // Qt holds back the resize event of a hidden widget until it is shown; by then mLaidOut equals
    // the size, so ApplyLocks finds no change.
    mLaidOut = size();
}

void Surface::ApplyLocks()
{
    const QSize now = size();
    const int dw = now.width() - mLaidOut.width();
    const int dh = now.height() - mLaidOut.height();
    mLaidOut = now;
    if (dw == 0 && dh == 0)
        return;
    for (QObject* child : children()) {
        Control* c = AsControl(qobject_cast<QWidget*>(child));
        if (!c)
            continue;
        const LockFlags& l = c->Locks();
        QRect r = c->Widget().geometry();
        // With dw = 40, a control at left 10 and 100 wide becomes 140 wide when locked on both
        // sides, moves to left 50 when locked right only, and otherwise stays.
        if (l.Left && l.Right)
            r.setWidth(std::max(0, r.width() + dw));
        else if (l.Right)
            r.moveLeft(r.left() + dw);
        if (l.Top && l.Bottom)
            r.setHeight(std::max(0, r.height() + dh));
        else if (l.Bottom)
            r.moveTop(r.top() + dh);
        if (r != c->Widget().geometry())
            c->Widget().setGeometry(r);
    }
}

void Surface::OpenControls()
{
    std::vector<Control*> controls;
    for (QObject* child : children()) {
        if (Control* c = AsControl(qobject_cast<QWidget*>(child)))
            controls.push_back(c);
    }
    // The list is complete before the first handler runs, so a control that a handler adds is
    // neither opened nor chained here.
    for (Control* c : controls)
        c->RaiseOpen();
    // Sorted after the Open events, so a TabIndex set by a handler counts; equal indexes keep
    // creation order.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
    for (size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(&controls[i - 1]->Widget(), &controls[i]->Widget());
}

Control* Surface::FindControl(const std::string& name) const
{
    for (QObject* child : children()) {
        Control* c = AsControl(qobject_cast<QWidget*>(child));
        if (c && c->Name() == name)
            return c;
    }
    return nullptr;
}

void Surface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyLocks();
}

} // namespace platform::ui
