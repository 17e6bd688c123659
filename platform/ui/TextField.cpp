/*
 * Connects a QLineEdit to TextChange, which is raised for typed and program-set text alike. Apply
 * assigns the handler after the text, so the first Apply fills the field without raising it.
 */
#include "platform/ui/TextField.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

#include <limits>

namespace platform::ui {

TextField::TextField(QWidget* parent) : QLineEdit(parent), Control(static_cast<QWidget&>(*this))
{
    connect(this, &QLineEdit::textChanged, this, [this] { Raise(TextChange); });
}

void TextField::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    setFont(MakeFont(spec.Font.Name, spec.Font.Size, spec.Font.Bold, spec.Font.Italic, spec.Font.Underline));
    setEchoMode(spec.Password ? QLineEdit::Password : QLineEdit::Normal);
    setFrame(spec.Border);
    // QLineEdit's own default limit is 32767 characters; 0 means none, as in the framework.
    setMaxLength(spec.LimitText > 0 ? spec.LimitText : std::numeric_limits<int>::max());
    SetTabIndex(spec.TabIndex);
    // Comes after setMaxLength, so the limit also cuts the design text: with LimitText 3, "abcd"
    // becomes "abc".
    SetText(spec.Text);
    TextChange = spec.TextChange;
}

std::string TextField::Text() const { return text().toStdString(); }
void TextField::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

} // namespace platform::ui
