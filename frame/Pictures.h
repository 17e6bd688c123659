#pragma once
// The program's pictures, one accessor per file in the application's Resources folder. Each reads
// its PNG file on first use and keeps the decoded picture for the rest of the run; a missing or
// unreadable file gives null, and the next call tries the file again.

#include <memory>

namespace platform {
class Picture;
}

using PicturePtr = std::shared_ptr<platform::Picture>;

/// The program icon, 128 × 128.
PicturePtr Corvane_128x128();
/// The spinner's done picture.
PicturePtr Check();
/// The spinner's idle picture.
PicturePtr stop_sign();
/// Toolbar icon of "Close Program" (file close.png).
PicturePtr close1();
/// Toolbar icon of the web-site item (file home.png).
PicturePtr home1();

// The spinner's twelve working frames, shown in the order of their numbers.
PicturePtr PinWheel0();
PicturePtr PinWheel1();
PicturePtr PinWheel2();
PicturePtr PinWheel3();
PicturePtr PinWheel4();
PicturePtr PinWheel5();
PicturePtr PinWheel6();
PicturePtr PinWheel7();
PicturePtr PinWheel8();
PicturePtr PinWheel9();
PicturePtr PinWheel10();
PicturePtr PinWheel11();

namespace Pictures {
/// PinWheel0 .. PinWheel11 by number; null for any other number.
PicturePtr PinWheel(int frame);
} // namespace Pictures
