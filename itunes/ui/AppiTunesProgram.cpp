/*
 * Passes the iTunes object's requests on to the application object, the modal dialogs and the
 * desktop. Log and Name also work without an application: the line is dropped and the name is
 * empty.
 */
#include "itunes/ui/AppiTunesProgram.h"

#include "frame/AppHelper.h"
#include "frame/AppVMK.h"
#include "frame/LogToFileAndWindow.h"
#include "platform/Dialogs.h"
#include "platform/desktop/Desktop.h"

void AppiTunesProgram::Log(std::string_view line) noexcept
{
    if (AppExists() && App().Logger)
        App().Logger->Log(line);
}

std::string AppiTunesProgram::Name()
{
    return AppExists() ? AppHelper::Name(App()) : std::string();
}

bool AppiTunesProgram::AskLeave(const std::string& action, const std::string& message, const std::string& explanation)
{
    platform::MessageDialog dialog;
    dialog.Icon = platform::MessageDialog::kIconNote;
    dialog.ActionButton.Caption = action;
    dialog.CancelButton.Visible = true;
    dialog.Message = message;
    dialog.Explanation = explanation;
    const platform::MessageDialogButton* pressed = dialog.ShowModal();
    // The answer is told by the button's address, so Cancel or a null result counts as no.
    return pressed == &dialog.ActionButton;
}

void AppiTunesProgram::ShowMessage(const std::string& text)
{
    platform::MsgBox(text);
}

bool AppiTunesProgram::LaunchFile(const platform::FolderItem& file)
{
    return platform::LaunchFile(file);
}

void AppiTunesProgram::Install()
{
    // The base class name is needed here: plain Install would find this class's own method, which
    // takes no parameter.
    iTunesProgram::Install(std::make_shared<AppiTunesProgram>());
}
