#pragma once
// One XML-RPC method call: the remote method's name and its parameters in the order added.
//
// Messages are made with Message::New<T>(), which runs the class's no-argument Constructor after
// the object exists, so that a subclass can put its own leading parameters in front of every
// message (a C++ base constructor could not reach the subclass's override).

#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/Pair.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XMLRPC {

class Message {
public:
    /// Only New() can make a token, so a message cannot be made without its Constructor running.
    class Token {
        friend class Message;
        Token() = default;
    };

    explicit Message(Token) {}
    virtual ~Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    /// A new message of class T after its no-argument Constructor has run.
    template <typename T = Message> static std::shared_ptr<T> New()
    {
        auto message = std::make_shared<T>(Token{});
        message->Constructor();
        return message;
    }
    /// A new message of class T after its Constructor with the method name has run.
    template <typename T = Message> static std::shared_ptr<T> New(const std::string& methodName)
    {
        auto message = std::make_shared<T>(Token{});
        message->Constructor(methodName);
        return message;
    }

    std::string MethodName;

    /// Adds the value with the type that GuessType gives it; a value without a type (nil, a Pair,
    /// an object that is no Dictionary, a 64-bit integer ...) is dropped without notice.
    virtual void AddParam(const platform::Variant& value);
    /// `array` must hold an array; the message keeps that very array, not a copy.
    virtual void AddParam_Array(const platform::Variant& array);
    virtual void AddParam_Boolean(bool value);
    virtual void AddParam_String(const std::string& value);
    virtual void AddParam_Date(const platform::Date& value);
    /// The message keeps that very dictionary: later changes are serialised too.
    virtual void AddParam_Dictionary(std::shared_ptr<platform::Dictionary> value);
    virtual void AddParam_Double(double value);
    virtual void AddParam_Integer(int32_t value);
    /// Adds ("base64", the bytes in base64 with lines of 76 characters).
    virtual void AddParam_Binary(std::string_view bytes);
    /// Does nothing; subclasses add their leading parameters here.
    virtual void Constructor();
    /// Runs the no-argument Constructor (the subclass's, when it has one), then sets MethodName.
    virtual void Constructor(const std::string& methodName);
    /// The methodCall document as text: "methodName", then "params" with one "param" per parameter.
    virtual std::string Serialize() const;

    /// The parameters as typed values (type name, value), in order.
    const std::vector<std::shared_ptr<platform::Pair>>& Params() const noexcept { return mParams; }

private:
    void append(const char* type, platform::Variant value);

    std::vector<std::shared_ptr<platform::Pair>> mParams;
};

} // namespace XMLRPC
