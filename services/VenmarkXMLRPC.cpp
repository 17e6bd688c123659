/*
 * Stands between the transport client and its subclasses, slipping the computer description in
 * ahead of the first asynchronous call. The send-begin event parks that call in mOriginalMessage
 * and posts the description; its answer or failure then decides whether the parked call goes out.
 * VMKPrefs::IsComputerInformationCreated is shared, so one success spares every other instance the
 * detour.
 */
#include "services/VenmarkXMLRPC.h"

#include "services/VenmarkXMLRPCMessage.h"

#include "frame/AppVMK.h"
#include "frame/SystemInformation.h"
#include "frame/VMKPrefs.h"
#include "platform/SystemInfo.h"

namespace {
const char* const kCreateComputerInformation = "CreateComputerInformation";
}

VenmarkXMLRPC::VenmarkXMLRPC()
{
    XMLRPC::Client::OnSendBegin = [this](const std::shared_ptr<XMLRPC::Message>& m) { Event_SendBegin(m); };
    XMLRPC::Client::OnUserAgent = [] { return std::string(); };
    // The qualifier matters: this class has its own OnError and OnResponseReceived, which hide the
    // transport's events of the same names.
    XMLRPC::Client::OnError = [this](const std::string& method, int32_t code, const std::string& text) {
        return Event_Error(method, code, text);
    };
    XMLRPC::Client::OnResponseReceived = [this](const std::string& method, const platform::Variant& result) {
        Event_ResponseReceived(method, result);
    };
}

VenmarkXMLRPC::~VenmarkXMLRPC() = default;

void VenmarkXMLRPC::Event_SendBegin(const std::shared_ptr<XMLRPC::Message>& message)
{
    // The description itself must pass or it would hold itself back. A filled mOriginalMessage
    // means the detour was already taken, so the resent call and later ones pass even if the
    // description failed.
    if (VMKPrefs::IsComputerInformationCreated || message->MethodName == kCreateComputerInformation ||
        mOriginalMessage)
        return;
    mOriginalMessage = message;
    mDetouring = true;
    // This nested send becomes the only post of the send that raised the event.
    CreateComputerInformation();
}

void VenmarkXMLRPC::sendHeldMessage()
{
    // Only the flag is cleared. mOriginalMessage stays set, because SendMessage raises the
    // send-begin event again and would otherwise start a second detour.
    mDetouring = false;
    if (mOriginalMessage)
        SendMessage(mOriginalMessage);
}

bool VenmarkXMLRPC::Event_Error(const std::string& methodName, int32_t code, const std::string& text)
{
    if (methodName == kCreateComputerInformation && mDetouring) {
        if (IsCreateComputerInformationRequired) {
            mDetouring = false;
            if (OnError)
                OnError(methodName, code, text);
        } else {
            sendHeldMessage();
        }
        return false;
    }
    if (OnError)
        OnError(methodName, code, text);
    // A subclass can never claim an error.
    return false;
}

void VenmarkXMLRPC::Event_ResponseReceived(const std::string& methodName, const platform::Variant& result)
{
    if (methodName == kCreateComputerInformation) {
        // Any answer counts; its value is not read.
        VMKPrefs::IsComputerInformationCreated = true;
        if (mDetouring)
            sendHeldMessage();
        return;
    }
    if (OnResponseReceived)
        OnResponseReceived(methodName, result);
}

void VenmarkXMLRPC::CreateComputerInformation()
{
    auto message = XMLRPC::Message::New<VenmarkXMLRPCMessage>();
    message->MethodName = kCreateComputerInformation;
    message->AddParam("Mac");
    message->AddParam(SystemInformation::MacOSVersionGeneral());
    message->AddParam(platform::SystemInfo::CPUBrandString());
    message->AddParam(platform::SystemInfo::ProcessorCount());
    // Dividing by 1024.0 keeps the fraction and makes the parameter a double: 8589934592 becomes
    // 8192.0.
    message->AddParam(platform::SystemInfo::PhysicalRAM() / 1024.0 / 1024.0);
    RPCServer = App().ServerUrl;
    SendMessage(message);
}
