/*
 * Plays the user's part whenever the program opens a dialog. Each presenter method first appends a
 * record to the log and then runs the WhileShown hook on it. The two that owe an answer take it
 * from the front of their own queue only after that, so the hook may still queue the answer to the
 * very dialog it is looking at.
 */
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace corvane::test {

// Keeps the presenter that was installed before, so nested objects must go in reverse order of
// their creation for the right one to come back.
ScriptedDialogs::ScriptedDialogs() : mPrevious(platform::SetDialogPresenter(this)) {}

ScriptedDialogs::~ScriptedDialogs()
{
    platform::SetDialogPresenter(mPrevious);
    EXPECT_TRUE(mAnswers.empty()) << mAnswers.size() << " scripted dialog answer(s) were never used";
}

std::vector<std::string> ScriptedDialogs::Messages() const
{
    std::vector<std::string> texts;
    for (const auto& s : mShown) {
        if (s.What == Kind::Message)
            texts.push_back(s.Text);
    }
    return texts;
}

void ScriptedDialogs::ShowMessage(const std::string& text)
{
    mShown.push_back({.What = Kind::Message, .Text = text});
    if (WhileShown)
        WhileShown(mShown.back());
}

platform::DialogAnswer ScriptedDialogs::ShowMessageDialog(const platform::MessageDialog& dialog)
{
    mShown.push_back({.What = Kind::Dialog,
                      .Text = dialog.Message,
                      .Explanation = dialog.Explanation,
                      .ActionCaption = dialog.ActionButton.Caption,
                      .CancelCaption = dialog.CancelButton.Caption,
                      .CancelVisible = dialog.CancelButton.Visible,
                      .Icon = dialog.Icon});
    if (WhileShown)
        WhileShown(mShown.back());
    if (mAnswers.empty()) {
        ADD_FAILURE() << "a dialog was shown with no scripted answer: " << dialog.Message;
        return platform::DialogAnswer::None;
    }
    const auto answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
}

std::optional<platform::FolderItem> ScriptedDialogs::AskSaveFile(const std::string&, const std::string& suggestedName)
{
    mShown.push_back({.What = Kind::SaveFile, .Text = suggestedName});
    if (WhileShown)
        WhileShown(mShown.back());
    if (mSaveAnswers.empty()) {
        ADD_FAILURE() << "a save dialog was shown with no scripted answer";
        return std::nullopt;
    }
    // A queued nullopt is a real answer, the user's cancel, and passes quietly; only an empty
    // queue fails the test.
    auto answer = std::move(mSaveAnswers.front());
    mSaveAnswers.pop_front();
    return answer;
}

} // namespace corvane::test
