#include "services/VenmarkAutomaticUpdate.h"

#include "services/VenmarkXMLRPCMessage.h"

#include "frame/AppVMK.h"
#include "platform/Dictionary.h"

namespace {

const char* const kMethod = "ReturnUpdateInformation";

/// The fifth parameter of the request; the server expects a text and reads nothing from it.
const char* const kRequestDetail = "";

} // namespace

VenmarkAutomaticUpdate::VenmarkAutomaticUpdate()
{
    VenmarkXMLRPC::OnResponseReceived = [this](const std::string& method, const platform::Variant& result) {
        Event_ResponseReceived(method, result);
    };
}

void VenmarkAutomaticUpdate::ReturnUpdateInformation()
{
    // A failed computer description must not keep the update check from the server.
    IsCreateComputerInformationRequired = false;
    auto message = XMLRPC::Message::New<VenmarkXMLRPCMessage>();
    message->MethodName = kMethod;
    message->AddParam(App().ProgramID);
    message->AddParam(kRequestDetail);
    RPCServer = App().ServerUrl;
    SendMessage(message);
}

void VenmarkAutomaticUpdate::Event_ResponseReceived(const std::string& methodName, const platform::Variant& result)
{
    if (methodName != kMethod)
        return;
    // Any other answer than a struct reads as a struct without members: nothing offered.
    const auto answer = result.AsDictionary();
    const auto text = [&](const char* key) {
        return answer ? answer->Lookup(key, std::string()).StringValue() : std::string();
    };
    const auto flag = [&](const char* key) { return answer ? answer->Lookup(key, false).BooleanValue() : false; };

    const std::string freeVersion = text("FreeVersion");
    const std::string freeDescription = text("FreeDescription");
    const std::string freeDownloadUrl = text("FreeDownloadUrl");
    const bool freeForceUpdate = flag("FreeForceUpdate");
    const std::string paidVersion = text("PaidVersion");
    const std::string paidDescription = text("PaidDescription");
    const std::string paidDownloadUrl = text("PaidDownloadUrl");
    const bool paidForceUpdate = flag("PaidForceUpdate");
    if (OnReturnUpdateInformation)
        OnReturnUpdateInformation(!freeVersion.empty(), !paidVersion.empty(), freeVersion, freeDescription,
                                  freeDownloadUrl, freeForceUpdate, paidVersion, paidDescription, paidDownloadUrl,
                                  paidForceUpdate);
}
