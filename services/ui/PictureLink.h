#pragma once
// The rule shared by the pictures of the kit's pages and windows that link to the maker's web
// site: while the picture's address is not empty, the pointing finger shows over the picture and a
// click opens the address in the web browser; with an empty address the picture does nothing.

#include <string>

namespace platform::ui {
class Control;
}

namespace PictureLink {

/// The mouse entered the picture: the pointing finger, when there is an address.
void MouseEnter(platform::ui::Control& picture, const std::string& url);
/// The mouse left the picture: the standard pointer again, when there is an address.
void MouseExit(platform::ui::Control& picture, const std::string& url);
/// A click on the picture: opens the address in the web browser, when there is one. Answers false,
/// so that the picture never claims the mouse.
bool MouseDown(const std::string& url);

} // namespace PictureLink
