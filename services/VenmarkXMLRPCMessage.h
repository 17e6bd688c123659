#pragma once
// A call to the maker's server: every one opens with the protocol version, the company key and
// the machine identifier, read anew for each message. Make it with
// XMLRPC::Message::New<VenmarkXMLRPCMessage>().

#include "services/XMLRPCMessage.h"

class VenmarkXMLRPCMessage : public XMLRPC::Message {
public:
    using XMLRPC::Message::Message;
    using XMLRPC::Message::Constructor;

    /// Adds App().XMLRPCVersion (empty in this program, still sent), App().CompanyKey and the
    /// machine identifier, each as a "string" parameter.
    void Constructor() override;
};

/// The identifier of this computer as the maker's server knows it: the same on every run.
std::string VenmarkMachineID();
