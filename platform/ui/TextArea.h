#pragma once
// A multi-line text control; its text is plain text in and out.

#include "platform/ui/Control.h"

#include <QPlainTextEdit>

namespace platform::ui {

class TextArea : public QPlainTextEdit, public Control {
public:
    using Spec = TextAreaSpec;

    explicit TextArea(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    std::string Text() const;
    void SetText(const std::string& text);
    /// Adds text at the end without moving the view.
    void AppendText(const std::string& text);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    void SetTextColor(Color color);

    /// The first visible line (0-based).
    int ScrollPosition() const;
    void SetScrollPosition(int line);
    /// The line (0-based) that holds the character at `position` (0-based, in characters).
    int LineNumAtCharPos(int position) const;
    /// Length of the text in characters.
    int Length() const;

    std::function<void()> TextChange;

private:
    int mLimit = 0;
    bool mApplyingLimit = false;
};

} // namespace platform::ui
