// Feeds arbitrary bytes to the WAVE reader and reads back every channel. Nothing may crash, hang,
// read outside the data or hold more samples than the bytes could carry (two per byte at most).
#include "audio/WAV.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WAV wav;
    wav.LoadfromMemory(platform::MemoryBlock(std::string_view(reinterpret_cast<const char*>(data), size)));
    size_t samples = 0;
    for (int32_t c = 0; c < wav.ChannelCount(); ++c)
        samples += wav.DataAsDouble(c).size();
    if (samples > 2 * size)
        __builtin_trap();
    (void)wav.Info.size();
    return 0;
}
