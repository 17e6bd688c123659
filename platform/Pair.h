/*
 * Holds two Variant values side by side, left and right, freely changeable.
 */
#pragma once

#include "platform/Variant.h"

namespace platform {

class Pair {
public:
    Pair() = default;
    Pair(Variant left, Variant right) : Left(std::move(left)), Right(std::move(right)) {}
    Variant Left;
    Variant Right;
};

} // namespace platform
