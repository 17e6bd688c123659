/*
 * Implements a tree of menu items in which every setter and child operation ends in changed().
 * That call walks from the item up through the parent pointers and runs the observers at each
 * level, so one observer on the root hears about the whole tree. Parents own their children
 * through shared pointers, while the pointer back to the parent is raw and has to be kept in step
 * by the code that adds or drops a child.
 */
#include "platform/Menu.h"

#include <algorithm>

namespace platform {

MenuItem::MenuItem(std::string name, std::string text, std::string shortcut, Role role)
    : mName(std::move(name)), mText(std::move(text)), mShortcut(std::move(shortcut)), mRole(role)
{
}

MenuItem::~MenuItem()
{
    // A child may outlive this item when someone else holds a shared pointer to it, so its raw
    // parent pointer must not be left dangling.
    for (auto& child : mChildren)
        child->mParent = nullptr;
}

void MenuItem::SetText(std::string text)
{
    mText = std::move(text);
    changed();
}

void MenuItem::SetKeyboardShortcut(std::string shortcut)
{
    mShortcut = std::move(shortcut);
    changed();
}

void MenuItem::SetAutoEnable(bool on)
{
    mAutoEnable = on;
    changed();
}

void MenuItem::SetEnabled(bool on)
{
    mEnabled = on;
    changed();
}

void MenuItem::SetVisible(bool on)
{
    mVisible = on;
    changed();
}

void MenuItem::Append(std::shared_ptr<MenuItem> child)
{
    if (!child || child.get() == this)
        return;
    child->mParent = this;
    mChildren.push_back(std::move(child));
    changed();
}

void MenuItem::Insert(size_t index, std::shared_ptr<MenuItem> child)
{
    if (!child || child.get() == this)
        return;
    child->mParent = this;
    const size_t at = std::min(index, mChildren.size());
    // The index is clamped first because an iterator past end() would be undefined behaviour.
    mChildren.insert(mChildren.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
    changed();
}

void MenuItem::Remove(size_t index)
{
    if (index >= mChildren.size())
        return;
    mChildren[index]->mParent = nullptr;
    mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

std::shared_ptr<MenuItem> MenuItem::Item(size_t index) const
{
    return index < mChildren.size() ? mChildren[index] : nullptr;
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name)
{
    // A match on the item itself needs shared_from_this, so the item must already be owned by a
    // shared_ptr.
    if (mName == name)
        return shared_from_this();
    for (auto& child : mChildren) {
        if (auto found = child->Child(name))
            return found;
    }
    return nullptr;
}

uint64_t MenuItem::AddObserver(std::function<void()> onChange)
{
    const uint64_t token = mNextToken++;
    mObservers.emplace_back(token, std::move(onChange));
    return token;
}

void MenuItem::RemoveObserver(uint64_t token)
{
    std::erase_if(mObservers, [token](const auto& o) { return o.first == token; });
}

void MenuItem::changed()
{
    // Observers are called on this item and every ancestor, so a renderer watching the bar sees all.
    for (MenuItem* item = this; item; item = item->mParent) {
        const auto observers = item->mObservers; // an observer may remove itself
        for (const auto& [token, fn] : observers)
            fn();
    }
}

} // namespace platform
