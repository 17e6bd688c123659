/*
 * Turns a menu model into Qt menus and actions and keeps them in step with it. SetModel registers
 * an observer, and each change it reports runs rebuild, which discards what was drawn and walks
 * the model again, with addItems going down through submenus and makeLeaf making the actions.
 * mMade lists the created objects, for the next cleanup and for ActionFor. A triggered action ends
 * in the window's DispatchMenuCommand.
 */
#include "platform/ui/MenuBarView.h"

#include "platform/Menu.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QMenu>

namespace platform::ui {

// For example "cmd+Option+S" becomes "Ctrl+Alt+S" before it is parsed; text without these two
// words is parsed as it stands.
QKeySequence ShortcutFromText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Qt's Ctrl is the command key on macOS.
    s.replace(QStringLiteral("Cmd"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("Option"), QStringLiteral("Alt"), Qt::CaseInsensitive);
    return QKeySequence::fromString(s, QKeySequence::PortableText);
}

MenuBarView::MenuBarView(Window& owner) : QMenuBar(&owner), mOwner(owner)
{
    setNativeMenuBar(true);
}

MenuBarView::~MenuBarView()
{
    // The observer captures this view, and the model is shared and may outlive it.
    if (mModel)
        mModel->RemoveObserver(mToken);
}

void MenuBarView::SetModel(std::shared_ptr<platform::MenuBar> model)
{
    // The token belongs to the old model, so it is given back before mModel changes.
    if (mModel)
        mModel->RemoveObserver(mToken);
    mModel = std::move(model);
    if (mModel)
        mToken = mModel->AddObserver([this] { rebuild(); });
    rebuild();
}

QAction* MenuBarView::ActionFor(const std::string& itemName) const
{
    for (const auto& made : mMade) {
        // Entries may be menus, or null once Qt has deleted the object; the cast gives null for
        // both.
        auto* action = qobject_cast<QAction*>(made.data());
        if (action && action->objectName() == QString::fromStdString(itemName))
            return action;
    }
    return nullptr;
}

void MenuBarView::rebuild()
{
    // Rebuilt whole on every change: menus are small. The old objects go later, since a change may
    // come from inside one of their own handlers.
    clear();
    for (auto& made : mMade) {
        // Shortcut actions were added to the window too; taking them off now keeps an old shortcut
        // from clashing with its replacement until the deferred deletion runs.
        if (auto* action = qobject_cast<QAction*>(made.data()))
            mOwner.removeAction(action);
        if (made)
            made->deleteLater();
    }
    mMade.clear();
    if (!mModel)
        return;
    for (size_t i = 0; i < mModel->Count(); ++i) {
        const auto item = mModel->Item(i);
        if (item->Count() == 0) {
            addAction(makeLeaf(item, this));
            continue;
        }
        auto* menu = new QMenu(QString::fromStdString(item->Text()), this);
        mMade.emplace_back(menu);
        // The name goes on the menu's action, as ActionFor looks only at actions.
        menu->menuAction()->setObjectName(QString::fromStdString(item->Name()));
        mMade.emplace_back(menu->menuAction());
        addItems(menu, item);
        addMenu(menu);
        menu->menuAction()->setVisible(item->Visible());
        menu->menuAction()->setEnabled(item->EffectiveEnabled());
    }
    updateGeometry();
}

void MenuBarView::addItems(QMenu* menu, const std::shared_ptr<platform::MenuItem>& parent)
{
    for (size_t i = 0; i < parent->Count(); ++i) {
        const auto item = parent->Item(i);
        if (item->Count() == 0) {
            menu->addAction(makeLeaf(item, menu));
            continue;
        }
        QMenu* sub = menu->addMenu(QString::fromStdString(item->Text()));
        mMade.emplace_back(sub);
        sub->menuAction()->setObjectName(QString::fromStdString(item->Name()));
        sub->menuAction()->setVisible(item->Visible());
        addItems(sub, item);
    }
}

QAction* MenuBarView::makeLeaf(const std::shared_ptr<platform::MenuItem>& item, QWidget* owner)
{
    auto* action = new QAction(QString::fromStdString(item->Text()), owner);
    mMade.emplace_back(action);
    action->setObjectName(QString::fromStdString(item->Name()));
    action->setEnabled(item->EffectiveEnabled());
    action->setVisible(item->Visible());
    switch (item->ItemRole()) {
    case platform::MenuItem::Role::Quit:
        action->setMenuRole(QAction::QuitRole);
        break;
    case platform::MenuItem::Role::ApplicationMenu:
        action->setMenuRole(QAction::AboutRole);
        break;
    case platform::MenuItem::Role::Normal:
        // NoRole stops Qt on macOS from moving an item to the application menu because of its
        // text.
        action->setMenuRole(QAction::NoRole);
        break;
    }
    if (!item->KeyboardShortcut().empty()) {
        action->setShortcut(ShortcutFromText(item->KeyboardShortcut()));
        action->setShortcutContext(Qt::WindowShortcut);
        mOwner.addAction(action);
    }
    // Weak, as an action waiting for deletion can outlive its item; lock then gives null and the
    // click does nothing.
    const std::weak_ptr<platform::MenuItem> weak = item;
    connect(action, &QAction::triggered, this, [this, weak] {
        if (auto chosen = weak.lock())
            mOwner.DispatchMenuCommand(*chosen);
    });
    return action;
}

} // namespace platform::ui
