#pragma once

#include "platform/ui/Control.h"

#include <QCheckBox>

namespace platform::ui {

class CheckBox : public QCheckBox, public Control {
public:
    using Spec = CheckBoxSpec;

    explicit CheckBox(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Value() const { return isChecked(); }
    /// Setting the value raises Action, as a click does.
    void SetValue(bool checked) { setChecked(checked); }

    std::function<void()> Action;
};

} // namespace platform::ui
