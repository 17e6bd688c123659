#pragma once
// The parse-error record of the library reader.

#include <cstdint>
#include <string>

class ParseError {
public:
    ParseError() = default;
    ParseError(std::string message, int32_t position)
        : Message(std::move(message))
        , Position(position)
    {
    }

    std::string Message;
    /// Position within the stretch or piece that was scanned, counting from 1.
    int32_t Position = 0;
};
