#pragma once
// Sits beside a fixed interface text and replaces it, each time it is enabled, with the
// translation of its key; the design-time text stays when there is none.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"

namespace Grainfall {

class TextTranslation : public engine::Component {
public:
    std::string id;
    engine::Ref<engine::Text> textComponent;
};

// Adds a TextTranslation with this key beside the text (the text's own words are the English
// design-time text) and returns it.
TextTranslation* AddTranslation(engine::Text* text, const std::string& key);

} // namespace Grainfall
