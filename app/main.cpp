#include "engine/core/Application.h"

int main() {
    engine::HeadlessPlatform platform;
    engine::Application app(platform);
    app.RunFrame();
    return 0;
}
