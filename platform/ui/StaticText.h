/*
 * Pairs a QLabel, which does the drawing, with the Control base and mirrors the label's style in
 * its own fields. A setter stores the value and then pushes it to the label; the style getters
 * read the fields, while Text reads the label itself.
 */
#pragma once
// A label. Its text is always plain text (library data and server answers are never markup).

#include "platform/ui/Control.h"

#include <QLabel>

namespace platform::ui {

class StaticText : public QLabel, public Control {
public:
    using Spec = StaticTextSpec;

    explicit StaticText(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    std::string Text() const;
    void SetText(const std::string& text);

    const std::string& TextFont() const noexcept { return mFont.Name; }
    void SetTextFont(const std::string& name);
    double TextSize() const noexcept { return mFont.Size; }
    void SetTextSize(double size);
    bool Bold() const noexcept { return mFont.Bold; }
    void SetBold(bool on);
    bool Italic() const noexcept { return mFont.Italic; }
    void SetItalic(bool on);
    bool Underline() const noexcept { return mFont.Underline; }
    void SetUnderline(bool on);
    const FontSpec& Font() const noexcept { return mFont; }

    Color TextColor() const noexcept { return mColor; }
    void SetTextColor(Color color);
    int TextAlign() const noexcept { return mAlign; }
    void SetTextAlign(int align);
    bool Multiline() const noexcept { return mMultiline; }
    void SetMultiline(bool on);

    // Apply overwrites all three handlers with those of the spec, so one assigned before Apply is
    // lost.
    std::function<bool(int x, int y)> MouseDown;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyFont();
    void applyAlignment();

    // The setters rebuild the label's style from these fields, so a font or alignment set directly
    // on the QLabel is overwritten by the next related setter.
    FontSpec mFont;
    Color mColor{0, 0, 0};
    int mAlign = kAlignLeft;
    bool mMultiline = false;
};

} // namespace platform::ui
