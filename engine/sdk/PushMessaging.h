#pragma once
// Push messaging: the platform's push channel hands the game a registration token and the
// messages sent to this install. Listeners subscribe to the two events; a channel calls the Deliver
// operations on the main thread. Reached through a locator so an outside SDK can stand in.
//
// The embedded service is the desktop's and the browser's: neither platform has a push channel the
// game can register with, so it delivers nothing, and the events only ever fire when a provided
// service (or a test) calls Deliver.
#include <map>
#include <string>

#include "engine/events/Event.h"

namespace engine::sdk {

struct PushMessage {
    std::string from;
    std::map<std::string, std::string> data;
};

class PushMessagingService {
public:
    virtual ~PushMessagingService() = default;

    Event<const std::string&> tokenReceived;
    Event<const PushMessage&> messageReceived;

    void DeliverToken(const std::string& token) { tokenReceived(token); }
    void DeliverMessage(const PushMessage& message) { messageReceived(message); }
};

class PushMessaging {
public:
    // The provided service, or the embedded one (which delivers nothing) when none is.
    static PushMessagingService& Get();
    // The service stays owned by the caller, who provides null before destroying it.
    static void Provide(PushMessagingService* service);
};

} // namespace engine::sdk
