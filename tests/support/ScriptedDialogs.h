#pragma once
// A dialog presenter for tests: records every message and dialog the code shows and answers them
// from a script ("press the action button", "choose this file"). Installs itself for its lifetime.
// A dialog shown with no answer left in the script fails the test and counts as dismissed.

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

class ScriptedDialogs final : public platform::DialogPresenter {
public:
    enum class Kind { Message, Dialog, SaveFile };
    struct Shown {
        Kind What = Kind::Message;
        /// The message box's text, or the dialog's Message, or the save dialog's suggested name.
        std::string Text;
        std::string Explanation;
        std::string ActionCaption;
        std::string CancelCaption;
        bool CancelVisible = false;
        int Icon = 0;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    /// The answer to the next MessageDialog.
    void Press(platform::DialogAnswer answer) { mAnswers.push_back(answer); }
    /// The answer to the next save dialog (none: cancelled).
    void ChooseSaveFile(std::optional<platform::FolderItem> file) { mSaveAnswers.push_back(std::move(file)); }
    /// Runs while each dialog is "open", before it answers (to look at the program's state then).
    std::function<void(const Shown&)> WhileShown;

    const std::vector<Shown>& All() const noexcept { return mShown; }
    /// The texts of the plain message boxes, in order.
    std::vector<std::string> Messages() const;

    void ShowMessage(const std::string& text) override;
    platform::DialogAnswer ShowMessageDialog(const platform::MessageDialog& dialog) override;
    std::optional<platform::FolderItem> AskSaveFile(const std::string& fileType,
                                                    const std::string& suggestedName) override;

private:
    platform::DialogPresenter* mPrevious;
    std::deque<platform::DialogAnswer> mAnswers;
    std::deque<std::optional<platform::FolderItem>> mSaveAnswers;
    std::vector<Shown> mShown;
};

} // namespace corvane::test
