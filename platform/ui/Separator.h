/*
 * Makes a Qt line frame placeable from a design table; Apply needs only the common part, as
 * SeparatorSpec adds nothing to it.
 */
#pragma once
// A thin horizontal line.

#include "platform/ui/Control.h"

#include <QFrame>

namespace platform::ui {

class Separator : public QFrame, public Control {
public:
    using Spec = SeparatorSpec;

    explicit Separator(QWidget* parent = nullptr);
    void Apply(const Spec& spec) { ApplyCommon(spec); }
};

} // namespace platform::ui
