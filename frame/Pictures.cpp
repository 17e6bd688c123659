/*
 * Loads pictures from the Resources folder on demand. The macro gives each accessor a static cache
 * of its own and passes it to load, which reads the file only while that cache is empty. PinWheel
 * picks one of the twelve frame accessors by number and so shares their caches.
 */
#include "frame/Pictures.h"

#include "platform/Application.h"
#include "platform/desktop/Picture.h"

namespace {

// One cache per accessor: filled by the first successful load, never cleared.
PicturePtr load(PicturePtr& cache, const char* fileName)
{
    if (cache)
        return cache;
    // Without an application or a Resources folder the cache stays empty, so a later call can
    // still succeed.
    const platform::Application* app = platform::Application::Current();
    if (!app)
        return nullptr;
    const auto resources = app->ResourcesFolder();
    if (!resources)
        return nullptr;
    cache = platform::Picture::Open(resources->Child(fileName));
    return cache;
}

} // namespace

// The static has to sit inside the generated function: one in load would be shared by all
// pictures.
#define CORVANE_PICTURE(accessor, file)                                                                              \
    PicturePtr accessor()                                                                                            \
    {                                                                                                                \
        static PicturePtr cache;                                                                                     \
        return load(cache, file);                                                                                    \
    }

CORVANE_PICTURE(Corvane_128x128, "Corvane_128x128.png")
CORVANE_PICTURE(Check, "Check.png")
CORVANE_PICTURE(stop_sign, "stop_sign.png")
CORVANE_PICTURE(close1, "close.png")
CORVANE_PICTURE(home1, "home.png")
CORVANE_PICTURE(PinWheel0, "PinWheel0.png")
CORVANE_PICTURE(PinWheel1, "PinWheel1.png")
CORVANE_PICTURE(PinWheel2, "PinWheel2.png")
CORVANE_PICTURE(PinWheel3, "PinWheel3.png")
CORVANE_PICTURE(PinWheel4, "PinWheel4.png")
CORVANE_PICTURE(PinWheel5, "PinWheel5.png")
CORVANE_PICTURE(PinWheel6, "PinWheel6.png")
CORVANE_PICTURE(PinWheel7, "PinWheel7.png")
CORVANE_PICTURE(PinWheel8, "PinWheel8.png")
CORVANE_PICTURE(PinWheel9, "PinWheel9.png")
CORVANE_PICTURE(PinWheel10, "PinWheel10.png")
CORVANE_PICTURE(PinWheel11, "PinWheel11.png")

#undef CORVANE_PICTURE

namespace Pictures {

PicturePtr PinWheel(int frame)
{
    using Accessor = PicturePtr (*)();
    // The position is the frame number, so order matters: PinWheel(3) calls PinWheel3.
    static constexpr Accessor kFrames[] = {PinWheel0, PinWheel1, PinWheel2, PinWheel3, PinWheel4,  PinWheel5,
                                           PinWheel6, PinWheel7, PinWheel8, PinWheel9, PinWheel10, PinWheel11};
    // The 12 must match the table's length, or the index below could run past its end.
    if (frame < 0 || frame >= 12)
        return nullptr;
    return kFrames[frame]();
}

} // namespace Pictures
