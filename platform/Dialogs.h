#pragma once
// Modal messages of the framework: MsgBox and MessageDialog. Program code calls these windowless
// functions; one presenter shows them. The widget layer installs a presenter that shows real
// message boxes; tests install a scripted one (tests/support/ScriptedDialogs.h). Without any
// presenter, messages go to standard error and every dialog answers as if cancelled.
// Texts are always shown as plain text, never as markup.

#include "platform/FolderItem.h"

#include <optional>
#include <string>

namespace platform {

struct MessageDialogButton {
    std::string Caption;
    bool Visible = true;
    /// Answers the Return key.
    bool Default = false;
    /// Answers the Escape key.
    bool Cancel = false;
};

class MessageDialog {
public:
    /// Icon numbers of the framework.
    static constexpr int kIconNote = 0;
    static constexpr int kIconCaution = 1;
    static constexpr int kIconStop = 2;
    static constexpr int kIconQuestion = 3;

    int Icon = kIconNote;
    std::string Title;
    std::string Message;
    std::string Explanation;
    MessageDialogButton ActionButton{"OK", true, true, false};
    MessageDialogButton CancelButton{"Cancel", false, false, true};
    MessageDialogButton AlternateActionButton{"Don't Save", false, false, false};

    /// Shows the dialog modally and answers the pressed button (one of the three members above), or
    /// null when the dialog was dismissed without a button.
    MessageDialogButton* ShowModal();
};

/// What a presenter answers for a MessageDialog.
enum class DialogAnswer { Action, Cancel, Alternate, None };

class DialogPresenter {
public:
    virtual ~DialogPresenter();
    /// A modal message with one OK button; returns when it is dismissed.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual DialogAnswer ShowMessageDialog(const MessageDialog& dialog) = 0;
    /// The save dialog: the file the user chose, or none when cancelled.
    virtual std::optional<FolderItem> AskSaveFile(const std::string& fileType, const std::string& suggestedName) = 0;
};

/// Shows `text` in a modal message box and returns when the user has dismissed it.
void MsgBox(const std::string& text);
/// The framework's save dialog (GetSaveFolderItem): none when the user cancels.
std::optional<FolderItem> GetSaveFolderItem(const std::string& fileType, const std::string& suggestedName);

/// Makes `presenter` the one that shows dialogs (null: back to the standard-error fallback) and
/// answers the one it replaces. The caller keeps ownership.
DialogPresenter* SetDialogPresenter(DialogPresenter* presenter) noexcept;
DialogPresenter* CurrentDialogPresenter() noexcept;

} // namespace platform
