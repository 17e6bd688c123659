/*
 * Keeps font, color, alignment and wrapping in members and pushes them into the QLabel whenever
 * one changes, so the style getters return what was set, not what Qt resolved. Apply loads a whole
 * spec in one pass and assigns the handlers last. The mouse overrides let QLabel react first and
 * then hand the event to the handler through Raise.
 */
#include "platform/ui/StaticText.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

#include <QMouseEvent>

namespace platform::ui {

StaticText::StaticText(QWidget* parent) : QLabel(parent), Control(static_cast<QWidget&>(*this))
{
    // Set before any text arrives: with QLabel's default format, a string such as "<b>x</b>" would
    // be shown as bold markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyFont();
    applyAlignment();
    SetTextColor(mColor);
}

void StaticText::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    mFont = spec.Font;
    applyFont();
    mAlign = spec.TextAlign;
    mMultiline = spec.Multiline;
    applyAlignment();
    SetTextColor(spec.TextColor);
    setTextInteractionFlags(spec.Selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    SetText(spec.Text);
    SetTabIndex(spec.TabIndex);
    MouseDown = spec.MouseDown;
    MouseEnter = spec.MouseEnter;
    MouseExit = spec.MouseExit;
}

std::string StaticText::Text() const { return text().toStdString(); }
void StaticText::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

void StaticText::SetTextFont(const std::string& name)
{
    mFont.Name = name;
    applyFont();
}

void StaticText::SetTextSize(double size)
{
    mFont.Size = size;
    applyFont();
}

void StaticText::SetBold(bool on)
{
    mFont.Bold = on;
    applyFont();
}

void StaticText::SetItalic(bool on)
{
    mFont.Italic = on;
    applyFont();
}

void StaticText::SetUnderline(bool on)
{
    mFont.Underline = on;
    applyFont();
}

// Changes one role on a copy of the current palette, so the other colors stay as they are.
void StaticText::SetTextColor(Color color)
{
    mColor = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(color.Red, color.Green, color.Blue));
    setPalette(p);
}

void StaticText::SetTextAlign(int align)
{
    mAlign = align;
    applyAlignment();
}

void StaticText::SetMultiline(bool on)
{
    mMultiline = on;
    applyAlignment();
}

void StaticText::applyFont() { setFont(MakeFont(mFont.Name, mFont.Size, mFont.Bold, mFont.Italic, mFont.Underline)); }

// A value other than center or right falls back to left.
void StaticText::applyAlignment()
{
    Qt::Alignment h = Qt::AlignLeft;
    if (mAlign == kAlignCenter)
        h = Qt::AlignHCenter;
    else if (mAlign == kAlignRight)
        h = Qt::AlignRight;
    // The framework draws a label's text from its top edge.
    setAlignment(h | Qt::AlignTop);
    setWordWrap(mMultiline);
}

void StaticText::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    Raise(MouseEnter);
}

void StaticText::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    Raise(MouseExit);
}

// The position is relative to the label's own corner and rounded to whole pixels: a press at
// (10.6, 3.2) raises MouseDown with 11 and 3.
void StaticText::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    Raise(MouseDown, at.x(), at.y());
}

} // namespace platform::ui
