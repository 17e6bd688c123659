#pragma once
// The menu model of the framework: a menu bar is a tree of items with a name, a text, a keyboard
// shortcut and Visible/Enabled flags. The model is windowless so that the application object can
// build and keep its menu bar; the widget layer renders it into a window and follows its changes.
// Commands are not bound to items here: a chosen item's name is looked up in the handlers of the
// page on top, the window and the application (see platform/ui/Window.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    /// What the framework itself does with an item besides calling handlers.
    enum class Role {
        Normal,
        /// Quits the application when no handler takes the command.
        Quit,
        /// Belongs in the application menu where the system has one (macOS); elsewhere it stays in
        /// the menu it was appended to.
        ApplicationMenu,
    };

    /// `shortcut` in the framework's form ("Cmd+Q"); Cmd stands for the platform's command key.
    explicit MenuItem(std::string name, std::string text = {}, std::string shortcut = {}, Role role = Role::Normal);
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Name() const noexcept { return mName; }
    const std::string& Text() const noexcept { return mText; }
    void SetText(std::string text);
    const std::string& KeyboardShortcut() const noexcept { return mShortcut; }
    void SetKeyboardShortcut(std::string shortcut);
    Role ItemRole() const noexcept { return mRole; }

    /// AutoEnable items are enabled whenever they are shown; others follow `Enabled`.
    bool AutoEnable() const noexcept { return mAutoEnable; }
    void SetAutoEnable(bool on);
    bool Enabled() const noexcept { return mEnabled; }
    void SetEnabled(bool on);
    /// Whether the item (or the whole menu, for an item with children) is shown. The items of a
    /// hidden menu keep their keyboard shortcuts; a hidden item itself cannot be chosen.
    bool Visible() const noexcept { return mVisible; }
    void SetVisible(bool on);
    /// What the renderer shows: AutoEnable, or else Enabled.
    bool EffectiveEnabled() const noexcept { return mAutoEnable || mEnabled; }

    void Append(std::shared_ptr<MenuItem> child);
    /// Puts `child` at position `index` (0-based); past the end it is appended.
    void Insert(size_t index, std::shared_ptr<MenuItem> child);
    void Remove(size_t index);
    /// Number of child items.
    size_t Count() const noexcept { return mChildren.size(); }
    /// Child i, 0-based; null when out of range.
    std::shared_ptr<MenuItem> Item(size_t index) const;
    /// The first item of this name in this item's subtree (this item included), depth first.
    std::shared_ptr<MenuItem> Child(const std::string& name);
    MenuItem* Parent() const noexcept { return mParent; }

    /// Called after any change in this item's subtree (texts, flags, children); answers a token
    /// for RemoveObserver. Renderers use it; program code never needs it.
    uint64_t AddObserver(std::function<void()> onChange);
    void RemoveObserver(uint64_t token);

private:
    void changed();

    std::string mName;
    std::string mText;
    std::string mShortcut;
    Role mRole;
    bool mAutoEnable = true;
    bool mEnabled = true;
    bool mVisible = true;
    MenuItem* mParent = nullptr;
    std::vector<std::shared_ptr<MenuItem>> mChildren;
    std::vector<std::pair<uint64_t, std::function<void()>>> mObservers;
    uint64_t mNextToken = 1;
};

/// The root of a menu tree; its children are the menus shown in the bar.
class MenuBar : public MenuItem {
public:
    MenuBar() : MenuItem("MenuBar") {}
};

} // namespace platform
