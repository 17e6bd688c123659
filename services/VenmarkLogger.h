#pragma once
// The remote log: single entries, a category and a text, sent to the maker's server as
// "LogMessage" calls. Nothing is sent while App().ServerLoggingOnVMK is off. Failures are never
// reported to the user and never retried.

#include "services/VenmarkXMLRPC.h"

#include <functional>
#include <string>

/// Categories that the program sends.
namespace RemoteLogCategory {
inline constexpr const char* ProgramClose = "ProgramCloseVMK";
inline constexpr const char* UnhandledException = "UnhandledExceptionVMK";
inline constexpr const char* IncompatibleiTunesVersion = "IncompatibleiTunesVersion";
inline constexpr const char* IncompatibleiPodVersion = "IncompatibleiPodVersion";
inline constexpr const char* IncompatibleiPhoneVersion = "IncompatibleiPhoneVersion";
inline constexpr const char* Feedback = "FeedbackVMK";
} // namespace RemoteLogCategory

class VenmarkLogger : public VenmarkXMLRPC {
public:
    VenmarkLogger();

    /// Sends one entry without waiting. When the server answers, OnLogMessage follows. The first
    /// entry of a run may wait for the computer description and is lost when that fails.
    void LogMessage(const std::string& category, const std::string& messageText);
    /// Sends one entry and returns when the server has answered, the request failed, or the
    /// connection stalled (BlockingStallSeconds; BlockingTotalSeconds in all). Raises no event.
    void LogMessageSynchronous(const std::string& category, const std::string& messageText);

    /// The server answered an entry sent with LogMessage.
    std::function<void()> OnLogMessage;

private:
    using VenmarkXMLRPC::OnResponseReceived;

    std::shared_ptr<XMLRPC::Message> entry(const std::string& category, const std::string& messageText);
    void Event_ResponseReceived(const std::string& methodName, const platform::Variant& result);
};
