// The interface drawn for real: a label's glyphs show up where the layout put them, over a block.
#include <gtest/gtest.h>

#include "engine/platform/Screen.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UI.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
// The window, Screen and the canvas all use this size, so the pixel rectangles read back in the
// test can be worked out from the label's canvas units.
constexpr int kW = 240, kH = 320;

class GlTextTest : public EngineTest {
protected:
    // One platform serves the whole suite. release() gives the raw pointer ownership, which
    // TearDownTestSuite ends with delete. A failed Create leaves platform_ null and its reason in
    // error_.
    static void SetUpTestSuite() {
        SdlPlatformOptions o;
        o.width = kW;
        o.height = kH;
        o.vsync = false;
        o.hidden = true;
        o.resizable = false;
        o.allowOffscreen = true;
        platform_ = SdlPlatform::Create(o, &error_).release();
    }
    static void TearDownTestSuite() {
        delete platform_;
        platform_ = nullptr;
    }
    void SetUp() override {
        EngineTest::SetUp();
        // Skipping returns from here before renderer is made. TearDown still runs after a skip,
        // which is why it tests renderer for null.
        if (!platform_) GTEST_SKIP() << "no GL context could be made: " << error_;
        Screen::SetSize(kW, kH);
        renderer = std::make_unique<RenderSystem>(platform_->graphics());
        ASSERT_TRUE(renderer->hasDevice());
    }
    void TearDown() override {
        // The scene is emptied while the renderer still exists, so the order of these two lines
        // matters.
        if (renderer) SceneManager::Reset();
        renderer.reset();
        EngineTest::TearDown();
    }
    // Brightest channel sum over a screen rectangle (bottom-left origin).
    float Brightest(int x0, int y0, int x1, int y1) {
        // Black sums to 0, pure blue to 1 and pure yellow to 2, so a limit of 1.5 tells the
        // label's colour from the block's.
        float best = 0;
        for (int y = y0; y < y1; y += 1)
            for (int x = x0; x < x1; x += 1) {
                const Color c = renderer->ReadPixel(x, y);
                best = std::max(best, c.r + c.g + c.b);
            }
        return best;
    }

    static inline SdlPlatform* platform_ = nullptr;
    static inline std::string error_;
    std::unique_ptr<RenderSystem> renderer;
};
} // namespace

TEST_F(GlTextTest, LabelGlyphsAppearInsideTheirRectOverTheScene) {
    GameObject* camObject = GameObject::Create("Camera");
    camObject->transform()->position(Vector3(0, 0, -10));
    auto* camera = camObject->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5;
    camera->backgroundColor = Color(0, 0, 0, 1);
    GameObject::Create("Sun")->AddComponent<Light>();
    GameObject* block = GameObject::Create("Block");
    block->transform()->position(Vector3(0, -2.5f, 0));
    block->AddComponent<MeshFilter>()->mesh = Mesh::Block(2.0f, 0.1f);
    block->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create("Blue", Color(0, 0, 1)),
                                                            Material::Create("Edge", Color(0, 0, 1))};

    Canvas* canvas = ui::CreateCanvas("Canvas", 0, Vector2(kW, kH));
    GameObject* label = ui::CreateObject("Label", canvas->transform());
    RectTransform* rt = ui::RectOf(label);
    // Both anchors sit on the canvas's top edge and span its width. With the pivot at the top and
    // a height of 80, the label covers rows 240 to 320, counted from the bottom.
    rt->anchorMin(Vector2(0, 1));
    rt->anchorMax(Vector2(1, 1));
    rt->pivot(Vector2(0.5f, 1));
    rt->sizeDelta(Vector2(0, 80));
    auto* text = label->AddComponent<Text>();
    text->text = "<b>GRAIN</b>";
    text->fontSize = 48;
    text->color = Color(1, 1, 0, 1);
    text->alignment = TextAnchor::MiddleCenter;
    Frames(2);
    renderer->Render();

    // The pixel to read comes from the camera itself, so this check follows any change to the view
    // or the block's position.
    const Vector3 blockCentre = camera->WorldToScreenPoint(block->transform()->position());
    const Color b = renderer->ReadPixel(static_cast<int>(blockCentre.x), static_cast<int>(blockCentre.y));
    EXPECT_GT(b.b, 0.3f);
    EXPECT_LT(b.r, 0.2f);
    EXPECT_GT(Brightest(20, kH - 80, kW - 20, kH), 1.5f) << "yellow glyphs in the label's band at the top";
    // These are rows 120 to 199, which start 40 pixels below the label's lower edge. The camera
    // clears to black, so the sum stays near zero there.
    EXPECT_LT(Brightest(0, kH - 200, kW, kH - 120), 0.05f) << "nothing between the label and the block";
}
