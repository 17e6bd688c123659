#pragma once
// A widget whose children are controls at fixed positions: the content of a window and the body of
// a page. When it changes size it moves and stretches its controls by their edge locks, and it
// raises their Open events and orders their tab chain when its window or page opens.

#include <QSize>
#include <QWidget>

namespace platform::ui {

class Control;

class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent = nullptr);

    /// Takes a size without moving any control: the size the controls' positions were designed for.
    void SetDesignSize(int width, int height);
    /// Moves and stretches the controls by the size change since the last call (or since the
    /// surface was made); cheap when nothing changed.
    void ApplyLocks();
    /// Raises Open on every control directly on this surface, in creation order, once each; then
    /// puts them into the tab chain by their TabIndex.
    void OpenControls();
    /// The control of that name directly on this surface, or null.
    Control* FindControl(const std::string& name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize mLaidOut;
};

} // namespace platform::ui
