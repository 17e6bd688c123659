/*
 * Raises Action from Qt's toggled signal, so a change made by code counts like a click. Captions
 * are stored with '&' doubled, since Qt reads a single one as a mnemonic marker.
 */
#include "platform/ui/CheckBox.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

namespace platform::ui {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent), Control(static_cast<QWidget&>(*this))
{
    connect(this, &QCheckBox::toggled, this, [this] { Raise(Action); });
}

void CheckBox::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    setFont(MakeFont(spec.Font.Name, spec.Font.Size, spec.Font.Bold, spec.Font.Italic, spec.Font.Underline));
    SetCaption(spec.Caption);
    // Set before Action, so the starting value of a new box raises nothing.
    setChecked(spec.Value);
    SetTabIndex(spec.TabIndex);
    Action = spec.Action;
}

std::string CheckBox::Caption() const
{
    return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

void CheckBox::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

} // namespace platform::ui
