#pragma once
// Draws a menu model as a window's menu bar and follows its changes. Items with a keyboard
// shortcut are also bound to the window itself, so their shortcut keeps working while their menu
// is hidden (the main page hides the File menu; Quit's shortcut must stay).

#include <QMenuBar>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace platform {
class MenuBar;
class MenuItem;
} // namespace platform

namespace platform::ui {

class Window;

class MenuBarView : public QMenuBar {
public:
    explicit MenuBarView(Window& owner);
    ~MenuBarView() override;

    void SetModel(std::shared_ptr<platform::MenuBar> model);
    /// The action drawn for the item of that name (a menu's own action for a menu), or null.
    QAction* ActionFor(const std::string& itemName) const;

private:
    void rebuild();
    void addItems(QMenu* menu, const std::shared_ptr<platform::MenuItem>& parent);
    QAction* makeLeaf(const std::shared_ptr<platform::MenuItem>& item, QWidget* owner);

    Window& mOwner;
    std::shared_ptr<platform::MenuBar> mModel;
    uint64_t mToken = 0;
    std::vector<QPointer<QObject>> mMade;
};

/// The framework's shortcut text ("Cmd+Q") as a key sequence; Cmd is the platform's command key
/// (Ctrl outside macOS).
QKeySequence ShortcutFromText(const std::string& text);

} // namespace platform::ui
