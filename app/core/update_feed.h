// Where the application's update feed is. The build sets the address
// (TESSA_UPDATE_FEED_URL, empty by default: no feed, no updater).
#pragma once

#include "core/json_value.h"

#include <optional>
#include <string>

namespace tessaline::UpdateFeed {

// The application's information dictionary, fixed at build time: an object
// whose "SUFeedURL" is the configured feed address.
const JSONValue& infoDictionary();

// The trimmed "SUFeedURL" text of the dictionary when it is a well-formed
// absolute address (a scheme, ":" and URI characters); absent when the
// dictionary is absent, the entry is missing, not a text, blank or no address.
std::optional<std::string> url(const JSONValue* infoDictionary);

// The feed of this build.
inline std::optional<std::string> url() {
    return url(&infoDictionary());
}

} // namespace tessaline::UpdateFeed
