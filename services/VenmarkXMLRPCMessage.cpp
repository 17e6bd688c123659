#include "services/VenmarkXMLRPCMessage.h"

#include "frame/AppVMK.h"
#include "platform/SystemInfo.h"

void VenmarkXMLRPCMessage::Constructor()
{
    XMLRPC::Message::Constructor();
    AddParam(App().XMLRPCVersion);
    AddParam(App().CompanyKey);
    AddParam(VenmarkMachineID());
}

std::string VenmarkMachineID()
{
    // The application part of the key keeps the identifier ours: other programs on the same
    // computer derive different ones from the same machine identifier.
    return platform::SystemInfo::MachineID("Corvane maker-server client");
}
