/*
 * Packs a folder tree into a zip archive. ZipFolderToFile creates the archive, lets ZipFolder walk
 * the tree and closes it; ZipFolder passes each file to ZipFile with the path built up so far.
 */
#include "frame/ZipHelper.h"

#include "platform/Yield.h"

#include <string>
#include <vector>

namespace ZipHelper {

void ZipFolder(platform::ZipArchive& zip, const platform::FolderItem& folder, std::string_view prefix)
{
    // Walked with an explicit stack so that a deep tree cannot exhaust a cooperative thread's stack.
    struct Frame {
        platform::FolderItem folder;
        std::string prefix;
        // Items are numbered from 1, so a folder is finished once next exceeds count. The count is
        // taken when the folder is pushed.
        size_t next;
        size_t count;
    };
    std::vector<Frame> stack;
    stack.push_back({folder, std::string(prefix) + folder.Name() + "/", 1, folder.Count()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next > top.count) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the item is checked, so a missing item or a link is passed
        // once and cannot hold up the loop.
        const auto item = top.folder.Item(top.next++);
        platform::yieldPoint();
        if (!item || item->IsSymlink())
            continue;
        // The push may move the vector's storage, so top must not be used after it; the next round
        // fetches it again.
        if (item->Directory())
            stack.push_back({*item, top.prefix + item->Name() + "/", 1, item->Count()});
        else
            ZipFile(zip, *item, top.prefix);
    }
}

void ZipFile(platform::ZipArchive& zip, const platform::FolderItem& file, std::string_view prefix)
{
    if (file.IsSymlink())
        return;
    zip.AddFile(std::string(prefix) + file.Name(), file);
}

bool ZipFolderToFile(const platform::FolderItem& archive, const std::optional<platform::FolderItem>& folder,
                     std::string_view comment)
{
    const auto zip = platform::ZipArchive::Create(archive);
    if (!zip)
        return false;
    if (folder)
        ZipFolder(*zip, *folder, "");
    if (!comment.empty())
        zip->SetComment(comment);
    return zip->Close();
}

} // namespace ZipHelper
