/*
 * Builds log entries as server calls and posts them with or without waiting. Both ways share one
 * builder and test the switch before calling it, so nothing is built while logging is off. Answers
 * to unblocked calls arrive through the base's OnResponseReceived, which the constructor ties to
 * OnLogMessage.
 */
#include "services/VenmarkLogger.h"

#include "services/VenmarkXMLRPCMessage.h"

#include "frame/AppVMK.h"

namespace {
const char* const kMethod = "LogMessage";
}

VenmarkLogger::VenmarkLogger()
{
    VenmarkXMLRPC::OnResponseReceived = [this](const std::string& method, const platform::Variant& result) {
        Event_ResponseReceived(method, result);
    };
}

std::shared_ptr<XMLRPC::Message> VenmarkLogger::entry(const std::string& category, const std::string& messageText)
{
    auto message = XMLRPC::Message::New<VenmarkXMLRPCMessage>();
    message->MethodName = kMethod;
    // Parameters are positional and follow the three that the message adds when it is made, so
    // this order must stay.
    message->AddParam(App().ProgramID);
    message->AddParam(category);
    message->AddParam(messageText);
    RPCServer = App().ServerUrl;
    return message;
}

void VenmarkLogger::LogMessage(const std::string& category, const std::string& messageText)
{
    if (!App().ServerLoggingOnVMK)
        return;
    SendMessage(entry(category, messageText));
}

void VenmarkLogger::LogMessageSynchronous(const std::string& category, const std::string& messageText)
{
    if (!App().ServerLoggingOnVMK)
        return;
    // The answer carries nothing the program uses.
    SendSynchronousMessage(entry(category, messageText));
}

void VenmarkLogger::Event_ResponseReceived(const std::string& methodName, const platform::Variant&)
{
    if (methodName == kMethod && OnLogMessage)
        OnLogMessage();
}
