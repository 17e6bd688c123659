#pragma once

namespace platform::ui {
class StaticText;
}

namespace StaticTextHeight {

/// The height in pixels that the label's whole text needs, wrapped at the label's current width, in
/// its font, size, bold, italic and underline settings.
int ReturnStaticTextHeight(const platform::ui::StaticText& label);

} // namespace StaticTextHeight
