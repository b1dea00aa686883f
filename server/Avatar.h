#pragma once
// The small profile picture the service draws for each player: the initials in white on a colour
// chosen from the id, as a 50x50 PNG.
#include <string>

namespace grainfall::server {

std::string AvatarPng(const std::string& id, const std::string& firstName, const std::string& lastName);

} // namespace grainfall::server
