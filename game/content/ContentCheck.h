#pragma once
// The start-up check of the content files the scenes read while they are built (the tutorial
// stages, the translations, the sound list): a damaged one stops the app before anything runs,
// naming the file and the entry, instead of quietly losing the tutorial, texts or sounds.
#include <string>

namespace Grainfall {

bool CheckContent(std::string& error);

} // namespace Grainfall
