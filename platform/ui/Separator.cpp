/*
 * Sets up Qt's frame as a sunken horizontal line.
 */
#include "platform/ui/Separator.h"

namespace platform::ui {

Separator::Separator(QWidget* parent) : QFrame(parent), Control(static_cast<QWidget&>(*this))
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

} // namespace platform::ui
