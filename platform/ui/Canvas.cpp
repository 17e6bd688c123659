/*
 * Paints the backdrop first and the Paint handler's drawing over it, and turns Qt's enter, leave
 * and press events into the control's handlers. The handlers go through Raise, so an exception in
 * one of them stays out of Qt.
 */
#include "platform/ui/Canvas.h"

#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/Dispatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform::ui {

Canvas::Canvas(QWidget* parent) : QWidget(parent), Control(static_cast<QWidget&>(*this)) {}

void Canvas::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    mBackdrop = spec.Backdrop;
    DoubleBuffer = spec.DoubleBuffer;
    EraseBackground = spec.EraseBackground;
    setFocusPolicy(spec.AcceptFocus ? Qt::StrongFocus : Qt::NoFocus);
    SetTabIndex(spec.TabIndex);
    Paint = spec.Paint;
    MouseDown = spec.MouseDown;
    MouseEnter = spec.MouseEnter;
    MouseExit = spec.MouseExit;
}

void Canvas::SetBackdrop(std::shared_ptr<Picture> picture)
{
    mBackdrop = std::move(picture);
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (mBackdrop)
        painter.drawImage(0, 0, mBackdrop->Image());
    if (Paint) {
        // Graphics draws through the painter above, which is declared first and so outlives it.
        Graphics g(painter, width(), height());
        Raise(Paint, g);
    }
}

void Canvas::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Raise(MouseEnter);
}

void Canvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Raise(MouseExit);
}

void Canvas::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handling ignores the press, so Qt passes it on to the parent widget too,
    // whatever MouseDown answers.
    QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    Raise(MouseDown, at.x(), at.y());
}

} // namespace platform::ui
