#pragma once
// The incompatible-version page's toolbar: "Close Program", a flexible space, and the item that
// opens the maker's web site.

#include "platform/ui/Toolbar.h"

#include <memory>

class winNotCompatibleToolbar : public platform::ui::Toolbar {
public:
    winNotCompatibleToolbar();

    std::shared_ptr<platform::ui::ToolItem> tbrClose;
    std::shared_ptr<platform::ui::ToolItem> ToolItem2;
    std::shared_ptr<platform::ui::ToolItem> tbrWebsite;
};
