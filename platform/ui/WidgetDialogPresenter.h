#pragma once
// The presenter that shows the program's modal messages as real message boxes (plain text only).

#include "platform/Dialogs.h"

namespace platform::ui {

class WidgetDialogPresenter final : public DialogPresenter {
public:
    void ShowMessage(const std::string& text) override;
    DialogAnswer ShowMessageDialog(const MessageDialog& dialog) override;
    std::optional<FolderItem> AskSaveFile(const std::string& fileType, const std::string& suggestedName) override;
};

/// Makes the message-box presenter the current one (start-up of the program).
void InstallWidgetPresenter();

} // namespace platform::ui
