/*
 * Sends each press, by mouse, key or Press, through Qt's clicked signal to Action. The Escape key
 * of a cancel button is a window-wide shortcut object, made and deleted by SetCancel. Captions
 * double '&' for Qt and undo it when read.
 */
#include "platform/ui/PushButton.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

#include <QShortcut>

namespace platform::ui {

PushButton::PushButton(QWidget* parent) : QPushButton(parent), Control(static_cast<QWidget&>(*this))
{
    // Otherwise a dialog would let whichever button has the focus answer Return.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Raise(Action); });
}

void PushButton::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    SetCaption(spec.Caption);
    setFont(MakeFont(spec.Font.Name, spec.Font.Size, spec.Font.Bold, spec.Font.Italic, spec.Font.Underline));
    SetDefault(spec.Default);
    SetCancel(spec.Cancel);
    SetTabIndex(spec.TabIndex);
    Action = spec.Action;
}

std::string PushButton::Caption() const
{
    // A caption of "A & B" is held as "A && B" and comes back as "A & B".
    return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

void PushButton::SetCaption(const std::string& caption)
{
    // A plain caption: '&' is a character, not a mnemonic marker.
    setText(QString::fromStdString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void PushButton::SetCancel(bool on)
{
    // Turning it on twice must not add a second shortcut: Qt treats two equal ones as ambiguous
    // and activates neither.
    if (on == mCancel)
        return;
    mCancel = on;
    if (on) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(QStringLiteral("cancelShortcut"));
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                animateClick();
        });
    } else {
        delete findChild<QShortcut*>(QStringLiteral("cancelShortcut"));
    }
}

void PushButton::Press()
{
    if (isEnabled())
        click();
}

} // namespace platform::ui
