/*
 * Makes one object both a QLineEdit and a Control; the text lives in the QLineEdit alone, with no
 * copy here.
 */
#pragma once
// A one-line text control.

#include "platform/ui/Control.h"

#include <QLineEdit>

namespace platform::ui {

class TextField : public QLineEdit, public Control {
public:
    using Spec = TextFieldSpec;

    explicit TextField(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    std::string Text() const;
    void SetText(const std::string& text);

    std::function<void()> TextChange;
};

} // namespace platform::ui
