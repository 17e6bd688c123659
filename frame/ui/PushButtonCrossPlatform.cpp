/*
 * Gives the button its fixed height once, just before its first opening.
 */
#include "frame/ui/PushButtonCrossPlatform.h"

void PushButtonCrossPlatform::RaiseOpen()
{
    if (IsOpened())
        return;
    // Must come before SetHeight, as it needs the design height: top 50 and height 32 give top 62,
    // with the bottom still at 82.
    SetTop(Top() + Height() - kHeight);
    SetHeight(kHeight);
    PushButton::RaiseOpen();
}
