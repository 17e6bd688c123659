#pragma once
// The runtime's exception types. Every "nil-object" or bounds error of the program is one of these,
// never a null dereference. Each captures the call stack where it was made.

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(std::string message = {}, int errorNumber = 0);

    const char* what() const noexcept override { return Message.c_str(); }

    /// Class name as the runtime reports it ("NilObjectException" ...).
    virtual const char* ClassName() const noexcept { return "RuntimeException"; }

    std::string Message;
    int ErrorNumber = 0;
    /// One entry per active function, innermost first, in the runtime's mangled form
    /// "Owner.Member%result%params" (see StackTrace.h).
    std::vector<std::string> Stack;
};

class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char* ClassName() const noexcept override { return "NilObjectException"; }
};

class OutOfBoundsException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char* ClassName() const noexcept override { return "OutOfBoundsException"; }
};

class KeyNotFoundException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char* ClassName() const noexcept override { return "KeyNotFoundException"; }
};

} // namespace platform
