#pragma once
// Asks the maker's server whether a newer version is offered ("ReturnUpdateInformation") and
// hands the answer on as one event with a free and a paid offer side by side. It compares no
// versions: any version text the server names is an offer.

#include "services/VenmarkXMLRPC.h"

#include <functional>
#include <string>

class VenmarkAutomaticUpdate : public VenmarkXMLRPC {
public:
    VenmarkAutomaticUpdate();

    /// Asks the server without waiting; the answer arrives as OnReturnUpdateInformation, a failure
    /// as OnError. The request reaches the server even when the computer description fails.
    void ReturnUpdateInformation();

    /// The offers: free available, paid available, then version, description, download address
    /// and force flag of the free offer, then the same four of the paid one. An answer that is not
    /// a struct offers nothing.
    std::function<void(bool isFreeUpdateAvailable, bool isPaidUpdateAvailable, const std::string& freeVersion,
                       const std::string& freeDescription, const std::string& freeDownloadUrl, bool freeForceUpdate,
                       const std::string& paidVersion, const std::string& paidDescription,
                       const std::string& paidDownloadUrl, bool paidForceUpdate)>
        OnReturnUpdateInformation;

private:
    using VenmarkXMLRPC::OnResponseReceived;

    void Event_ResponseReceived(const std::string& methodName, const platform::Variant& result);
};
