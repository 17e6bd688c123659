/*
 * Routes the free dialog functions and MessageDialog::ShowModal to whichever presenter is current.
 * The choice is made anew on each call through presenter(), so a replacement takes effect with the
 * next dialog. The current presenter is a plain global pointer, read and written without a lock.
 */
#include "platform/Dialogs.h"

#include <cstdio>

namespace platform {

namespace {

// Used until a window layer or a test installs its own: nothing can be shown, so the text goes to
// standard error and no button counts as pressed.
class StandardErrorPresenter final : public DialogPresenter {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    DialogAnswer ShowMessageDialog(const MessageDialog& dialog) override
    {
        std::fprintf(stderr, "%s\n%s\n", dialog.Message.c_str(), dialog.Explanation.c_str());
        return DialogAnswer::None;
    }
    std::optional<FolderItem> AskSaveFile(const std::string&, const std::string&) override { return std::nullopt; }
};

StandardErrorPresenter gFallback;
DialogPresenter* gPresenter = nullptr;

// Gives a reference, so the callers here need no null check; CurrentDialogPresenter returns the
// raw pointer instead, which is null while the fallback serves.
DialogPresenter& presenter() { return gPresenter ? *gPresenter : gFallback; }

} // namespace

DialogPresenter::~DialogPresenter() = default;

// The answer points into this very object, so it can be compared with the address of the dialog's
// own buttons and is valid only as long as the dialog lives.
MessageDialogButton* MessageDialog::ShowModal()
{
    switch (presenter().ShowMessageDialog(*this)) {
    case DialogAnswer::Action:
        return &ActionButton;
    case DialogAnswer::Cancel:
        return &CancelButton;
    case DialogAnswer::Alternate:
        return &AlternateActionButton;
    case DialogAnswer::None:
        break;
    }
    return nullptr;
}

void MsgBox(const std::string& text) { presenter().ShowMessage(text); }

std::optional<FolderItem> GetSaveFolderItem(const std::string& fileType, const std::string& suggestedName)
{
    return presenter().AskSaveFile(fileType, suggestedName);
}

// Only the pointer is kept, so a presenter must stay alive until it is replaced. The result may be
// null, and passing it back then restores the fallback.
DialogPresenter* SetDialogPresenter(DialogPresenter* p) noexcept
{
    DialogPresenter* old = gPresenter;
    gPresenter = p;
    return old;
}

DialogPresenter* CurrentDialogPresenter() noexcept
{
    return gPresenter;
}

} // namespace platform
