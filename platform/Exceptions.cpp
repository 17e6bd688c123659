/*
 * Fills message, number and stack in the base constructor, which the derived exceptions inherit.
 */
#include "platform/Exceptions.h"

#include "platform/StackTrace.h"

namespace platform {

RuntimeException::RuntimeException(std::string message, int errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber), Stack(CaptureMangledStack(1))
{
}

} // namespace platform
