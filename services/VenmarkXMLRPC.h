#pragma once
// The base of every client of the maker's server. It answers the transport events of the
// XML-RPC client, so that subclasses and owners see only OnError and OnResponseReceived, and it
// makes sure the server has heard the computer's description ("CreateComputerInformation") once
// per run before the first asynchronous call: that call is held back, the description goes out in
// its place, and the held call follows once the description was answered.
//
// Calls to the server keep this order: make a VenmarkXMLRPCMessage, set its MethodName, add the
// parameters, set RPCServer to App().ServerUrl, then SendMessage or SendSynchronousMessage.

#include "services/XMLRPCClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VenmarkXMLRPC : public XMLRPC::Client {
public:
    VenmarkXMLRPC();
    ~VenmarkXMLRPC() override;

    /// True: when the description call fails, its error is reported in place of the held-back
    /// call, which is never sent. False: the held-back call is sent anyway.
    bool IsCreateComputerInformationRequired = true;

    // Events of the base for subclasses and owners.
    std::function<void(const std::string& methodName, int32_t code, const std::string& text)> OnError;
    std::function<void(const std::string& methodName, const platform::Variant& result)> OnResponseReceived;

private:
    // Answered here, never passed on.
    using platform::HTTPSocket::OnConnected;
    using XMLRPC::Client::OnSendBegin;
    using XMLRPC::Client::OnSendComplete;
    using XMLRPC::Client::OnUserAgent;

    void Event_SendBegin(const std::shared_ptr<XMLRPC::Message>& message);
    bool Event_Error(const std::string& methodName, int32_t code, const std::string& text);
    void Event_ResponseReceived(const std::string& methodName, const platform::Variant& result);
    void CreateComputerInformation();
    void sendHeldMessage();

    /// The call held back during the detour; set at most once in the life of the instance.
    std::shared_ptr<XMLRPC::Message> mOriginalMessage;
    /// True from the detour until the description call was answered or failed.
    bool mDetouring = false;
};
