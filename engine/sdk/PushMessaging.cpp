/*
 * Returns the provided push service, or an embedded one created on the first call that finds none
 * provided.
 */
#include "engine/sdk/PushMessaging.h"

namespace engine::sdk {

namespace {
PushMessagingService* provided = nullptr;
} // namespace

PushMessagingService& PushMessaging::Get() {
    if (provided) return *provided;
    static PushMessagingService embedded;
    return embedded;
}

void PushMessaging::Provide(PushMessagingService* service) { provided = service; }

} // namespace engine::sdk
