/*
 * Keeps a list of shared items and draws them as Qt actions. Append and Remove change the list and
 * call Rebuild, which discards the whole drawing and makes it anew; a property changed on an item
 * shows only after the next Rebuild. A click and Press both end in the action's triggered signal,
 * which raises Action with the item.
 */
#include "platform/ui/Toolbar.h"

#include "platform/desktop/Picture.h"
#include "platform/ui/Dispatch.h"

#include <QAction>
#include <QPixmap>

namespace platform::ui {

ToolItem::ToolItem(std::string name, int style, std::string caption, std::shared_ptr<Picture> icon)
    : Name(std::move(name)), Style(style), Caption(std::move(caption)), Icon(std::move(icon))
{
}

Toolbar::Toolbar(QWidget* parent) : QToolBar(parent), Control(static_cast<QWidget&>(*this))
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
}

void Toolbar::Apply(const Spec& spec)
{
    SetName(spec.Name);
    SetVisible(spec.Visible);
    SetEnabled(spec.Enabled);
    Open = spec.Open;
    Action = spec.Action;
}

void Toolbar::Append(std::shared_ptr<ToolItem> item)
{
    // Rebuild dereferences every entry, so a null item must not enter the list.
    if (!item)
        return;
    mItems.push_back(std::move(item));
    Rebuild();
}

void Toolbar::Remove(size_t index)
{
    if (index >= mItems.size())
        return;
    mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
    Rebuild();
}

std::shared_ptr<ToolItem> Toolbar::Item(size_t index) const { return index < mItems.size() ? mItems[index] : nullptr; }

void Toolbar::Rebuild()
{
    clear();
    // clear() takes the actions off the bar without deleting them, so that is done here. An entry
    // is null if Qt has already deleted its object.
    for (auto& made : mMade) {
        if (made)
            made->deleteLater();
    }
    mMade.clear();
    for (const auto& item : mItems) {
        if (item->Style == ToolItem::kFlexibleSpace) {
            auto* spacer = new QWidget(this);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            // Both the action that addWidget returns and the spacer itself are recorded for the
            // next Rebuild.
            mMade.emplace_back(addWidget(spacer));
            mMade.emplace_back(spacer);
            continue;
        }
        QAction* action = addAction(QString::fromStdString(item->Caption));
        mMade.emplace_back(action);
        action->setObjectName(QString::fromStdString(item->Name));
        action->setEnabled(item->Enabled);
        if (!item->HelpTag.empty())
            action->setToolTip(QString::fromStdString(item->HelpTag));
        if (item->Icon)
            action->setIcon(QIcon(QPixmap::fromImage(item->Icon->Image())));
        // The connection does not keep the item alive. The locked pointer does so during the call,
        // so a handler may remove the very item that was pressed.
        const std::weak_ptr<ToolItem> weak = item;
        connect(action, &QAction::triggered, this, [this, weak] {
            if (auto pressed = weak.lock())
                Raise(Action, *pressed);
        });
    }
}

// Matches by Name, not by object: among items sharing a name, the first enabled one is pressed.
void Toolbar::Press(const ToolItem& item)
{
    for (QAction* action : actions()) {
        if (action->objectName() == QString::fromStdString(item.Name) && action->isEnabled()) {
            action->trigger();
            return;
        }
    }
}

} // namespace platform::ui
