#include "frame/ui/StaticTextHeight.h"

#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"
#include "platform/ui/StaticText.h"

namespace StaticTextHeight {

int ReturnStaticTextHeight(const platform::ui::StaticText& label)
{
    // Measured on a scratch picture, as the label's own drawing context may not exist yet.
    platform::Picture scratch(1, 1, 32);
    platform::Graphics& g = scratch.Graphics();
    g.TextFont = label.TextFont();
    g.TextSize = label.TextSize();
    g.Underline = label.Underline();
    g.Bold = label.Bold();
    g.Italic = label.Italic();
    return g.StringHeight(label.Text(), label.Width());
}

} // namespace StaticTextHeight
