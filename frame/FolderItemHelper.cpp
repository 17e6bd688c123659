#include "frame/FolderItemHelper.h"

namespace FolderItemHelper {

std::string NameWithoutExtension(const platform::FolderItem& item) { return item.Name(); }

} // namespace FolderItemHelper
