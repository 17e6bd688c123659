/*
 * Makes the toolbar's items once, at construction, and shares each between the toolbar and a
 * public member.
 */
#include "itunes/ui/winNotCompatibleToolbar.h"

#include "frame/AppVMK.h"
#include "frame/Pictures.h"

using platform::ui::ToolItem;

winNotCompatibleToolbar::winNotCompatibleToolbar()
{
    tbrClose = std::make_shared<ToolItem>("tbrClose", ToolItem::kPushButton, "Close Program", close1());
    ToolItem2 = std::make_shared<ToolItem>("ToolItem2", ToolItem::kFlexibleSpace, "Untitled");
    tbrWebsite = std::make_shared<ToolItem>("tbrWebsite", ToolItem::kPushButton, "Visit " + App().DisplayCompanyUrl(),
                                            home1());
    // The order of this list is the order of appending, so the flexible space must stay in the
    // middle to keep the two buttons apart.
    for (const auto& item : {tbrClose, ToolItem2, tbrWebsite}) {
        item->Enabled = true;
        item->HelpTag.clear();
        Append(item);
    }
}
