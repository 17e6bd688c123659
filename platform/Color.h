/*
 * Holds an RGB colour of 8-bit channels, black by default.
 */
#pragma once

#include <cstdint>

namespace platform {

struct Color {
    uint8_t Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform
