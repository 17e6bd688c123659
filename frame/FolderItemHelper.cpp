#include "frame/FolderItemHelper.h"

#include "platform/Yield.h"

#include <vector>

namespace FolderItemHelper {

std::string NameWithoutExtension(const platform::FolderItem& item) { return item.Name(); }

void DeleteAll(const platform::FolderItem& item)
{
    if (!item.Exists())
        return;
    // An explicit stack instead of recursion: a deep tree must not exhaust a cooperative thread's
    // small stack. Each frame is a folder and the index of its next entry, counting down, so that
    // deleting an entry never shifts one still to be visited.
    struct Frame {
        platform::FolderItem folder;
        size_t next;
    };
    std::vector<Frame> stack;
    // Deletes a non-folder at once; a real folder (not a link to one) is entered instead.
    auto visit = [&stack](platform::FolderItem entry) {
        if (entry.Directory())
            stack.push_back({entry, entry.Count()});
        else
            entry.Delete();
    };

    visit(item);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == 0) {
            platform::FolderItem done = top.folder;
            stack.pop_back();
            done.Delete(); // fails, unreported, when something inside could not be deleted
            if (!stack.empty())
                platform::yieldPoint();
            continue;
        }
        const auto entry = top.folder.Item(top.next--);
        if (!entry) {
            platform::yieldPoint();
            continue;
        }
        const bool isFolder = entry->Directory();
        visit(*entry);
        if (!isFolder)
            platform::yieldPoint();
    }
}

} // namespace FolderItemHelper
