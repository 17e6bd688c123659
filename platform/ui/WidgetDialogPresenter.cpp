/*
 * Turns the program's dialog requests into blocking Qt dialogs. Each method builds its dialog,
 * waits in it until the user answers, and translates the outcome into the program's own types. No
 * state is kept between calls, so the single instance that InstallWidgetPresenter registers serves
 * them all.
 */
#include "platform/ui/WidgetDialogPresenter.h"

#include "platform/SpecialFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform::ui {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QMessageBox::Icon iconFor(int icon)
{
    switch (icon) {
    case MessageDialog::kIconCaution:
        return QMessageBox::Warning;
    case MessageDialog::kIconStop:
        return QMessageBox::Critical;
    case MessageDialog::kIconQuestion:
        return QMessageBox::Question;
    // An icon value not listed above also ends up here.
    default:
        return QMessageBox::Information;
    }
}

} // namespace

void WidgetDialogPresenter::ShowMessage(const std::string& message)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

DialogAnswer WidgetDialogPresenter::ShowMessageDialog(const MessageDialog& dialog)
{
    QMessageBox box(iconFor(dialog.Icon), dialog.Title.empty() ? QApplication::applicationName() : text(dialog.Title),
                    text(dialog.Message), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    if (!dialog.Explanation.empty())
        box.setInformativeText(text(dialog.Explanation));
    QPushButton* action = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* alternate = nullptr;
    // Returns null for a button that is not visible. Default and Cancel follow the button's own
    // flags, not its role; if two buttons carry the same flag, the one added last wins.
    auto add = [&box](const MessageDialogButton& b, QMessageBox::ButtonRole role) -> QPushButton* {
        if (!b.Visible)
            return nullptr;
        QPushButton* button = box.addButton(text(b.Caption), role);
        if (b.Default)
            box.setDefaultButton(button);
        if (b.Cancel)
            box.setEscapeButton(button);
        return button;
    };
    // The role, not the order of these calls, decides where the platform's style places each
    // button.
    action = add(dialog.ActionButton, QMessageBox::AcceptRole);
    alternate = add(dialog.AlternateActionButton, QMessageBox::DestructiveRole);
    cancel = add(dialog.CancelButton, QMessageBox::RejectRole);
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    // The check for null matters: a button that was not shown is null too, and without the check a
    // null result would be reported as that button's answer. If no button is visible, Qt adds an
    // OK button of its own, which matches none of the three and gives None.
    if (pressed && pressed == action)
        return DialogAnswer::Action;
    if (pressed && pressed == cancel)
        return DialogAnswer::Cancel;
    if (pressed && pressed == alternate)
        return DialogAnswer::Alternate;
    return DialogAnswer::None;
}

std::optional<FolderItem> WidgetDialogPresenter::AskSaveFile(const std::string& fileType, const std::string& suggestedName)
{
    const QString start = text(SpecialFolder::Desktop().Child(suggestedName).NativePath());
    // The type is given without a dot: "pdf" becomes the filter "*.pdf". An empty type sets no
    // filter.
    const QString filter = fileType.empty() ? QString() : QStringLiteral("*.") + text(fileType);
    const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), start, filter);
    // Qt returns an empty string when the user cancels.
    if (chosen.isEmpty())
        return std::nullopt;
    return FolderItem(chosen.toStdString());
}

void InstallWidgetPresenter()
{
    // Static, because only its address is handed over and it must outlive this call; calling again
    // registers the same object.
    static WidgetDialogPresenter presenter;
    SetDialogPresenter(&presenter);
}

} // namespace platform::ui
