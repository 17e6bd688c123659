#pragma once
// A window's toolbar and its items. Items are objects of their own, shared: the same item can stand
// in several toolbars (the frame window shows the items that the top page's toolbar holds), and a
// press reports the item object itself.

#include "platform/ui/Control.h"

#include <QPointer>
#include <QToolBar>

#include <memory>
#include <vector>

namespace platform { class Picture; }

namespace platform::ui {

class ToolItem {
public:
    /// Style values.
    static constexpr int kPushButton = 0;
    /// Takes the free width, pushing the following items to the right edge.
    static constexpr int kFlexibleSpace = 6;

    ToolItem(std::string name, int style, std::string caption, std::shared_ptr<Picture> icon = nullptr);

    std::string Name;
    int Style = kPushButton;
    std::string Caption;
    std::shared_ptr<Picture> Icon;
    bool Enabled = true;
    std::string HelpTag;
};

class Toolbar : public QToolBar, public Control {
public:
    using Spec = ToolbarSpec;

    explicit Toolbar(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    void Append(std::shared_ptr<ToolItem> item);
    /// Removes item i (0-based); nothing when there is no such item.
    void Remove(size_t index);
    size_t Count() const noexcept { return mItems.size(); }
    std::shared_ptr<ToolItem> Item(size_t index) const;
    const std::vector<std::shared_ptr<ToolItem>>& Items() const noexcept { return mItems; }

    /// Redraws the items after their properties changed.
    void Rebuild();
    /// Presses an item as the user would (tests, keyboard access); nothing for an item not shown here
    /// or disabled.
    void Press(const ToolItem& item);

    /// Raised with the pressed item.
    std::function<void(ToolItem& item)> Action;

private:
    std::vector<std::shared_ptr<ToolItem>> mItems;
    /// Actions and spacers of the current drawing; released late, as a press may be running.
    std::vector<QPointer<QObject>> mMade;
};

} // namespace platform::ui
