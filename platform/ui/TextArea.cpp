/*
 * Passes text in and out of a QPlainTextEdit as std::string and reports its changes. Typed,
 * appended and program-set text all reach the one textChanged handler, which cuts the text to
 * mLimit and then raises TextChange. Apply sets the limit before the text, so the design text is
 * cut too.
 */
#include "platform/ui/TextArea.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

#include <QScrollBar>
#include <QTextBlock>

namespace platform::ui {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent), Control(static_cast<QWidget&>(*this))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (mApplyingLimit)
            return;
        // A limit of 0 means none. With limit 5, typing X into "abcde" after "ab" leaves "abXcd":
        // the end is cut, not the typed character. setPlainText emits textChanged again, and the
        // flag makes that nested call return, so one edit raises TextChange once. It also clears
        // the undo history.
        if (mLimit > 0 && toPlainText().size() > mLimit) {
            mApplyingLimit = true;
            setPlainText(toPlainText().left(mLimit));
            moveCursor(QTextCursor::End);
            mApplyingLimit = false;
        }
        Raise(TextChange);
    });
}

void TextArea::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    setFont(MakeFont(spec.Font.Name, spec.Font.Size, spec.Font.Bold, spec.Font.Italic, spec.Font.Underline));
    QPalette p = palette();
    p.setColor(QPalette::Text, QColor(spec.TextColor.Red, spec.TextColor.Green, spec.TextColor.Blue));
    p.setColor(QPalette::Base, QColor(spec.BackColor.Red, spec.BackColor.Green, spec.BackColor.Blue));
    setPalette(p);
    setLineWrapMode(spec.Multiline ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setReadOnly(spec.ReadOnly);
    setVerticalScrollBarPolicy(spec.ScrollbarVertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(spec.ScrollbarHorizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFrameShape(spec.Border ? QFrame::StyledPanel : QFrame::NoFrame);
    setTabChangesFocus(!spec.AcceptTabs);
    mLimit = spec.LimitText;
    SetTabIndex(spec.TabIndex);
    // The design text is set before the handler, as the framework does while it builds the control.
    SetText(spec.Text);
    TextChange = spec.TextChange;
}

std::string TextArea::Text() const { return toPlainText().toStdString(); }

void TextArea::SetText(const std::string& text) { setPlainText(QString::fromStdString(text)); }

void TextArea::AppendText(const std::string& text)
{
    // The separate cursor keeps the insertion from replacing the user's selection. The scroll
    // value is restored last, because a cut by the limit moves the view to the end.
    const int first = ScrollPosition();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text));
    SetScrollPosition(first);
}

void TextArea::SetTextColor(Color color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, QColor(color.Red, color.Green, color.Blue));
    setPalette(p);
}

int TextArea::ScrollPosition() const { return verticalScrollBar()->value(); }

void TextArea::SetScrollPosition(int line) { verticalScrollBar()->setValue(line); }

// Counts paragraphs, not wrapped lines. In "ab\ncd" position 2, the line break, gives 0 and
// position 3 gives 1. A negative position counts as 0, and one past the end gives the last line.
int TextArea::LineNumAtCharPos(int position) const
{
    const QTextBlock block = document()->findBlock(std::max(0, position));
    return block.isValid() ? block.blockNumber() : std::max(0, document()->blockCount() - 1);
}

// Counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts as two.
int TextArea::Length() const { return static_cast<int>(toPlainText().size()); }

} // namespace platform::ui
