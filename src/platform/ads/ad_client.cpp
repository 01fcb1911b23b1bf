/*
 * Hands game code the ad network through its client interface only.
 */
#include "platform/ads/ad_client.h"

#include "platform/ads/ad_service.h"

namespace vk {

AdClient& adClient() { return adNetwork(); }

}  // namespace vk
