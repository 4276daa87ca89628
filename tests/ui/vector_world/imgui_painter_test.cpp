// The ImGui painter in a real headless frame: every shape kind reaches the
// draw list, clip rectangles nest and unwind, text lands by its alignment.
#include <gtest/gtest.h>

#include <imgui.h>

#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/line_list.hpp"

namespace talvo {
namespace {

// Runs DrawListPainter against ImGui's background draw list with no window or rendering backend.
// SetUp opens a frame, the tests paint into it and read vertices, clip stack and draw commands
// straight back, and TearDown closes it. Those reads have to happen inside the test body, because
// the list belongs to the context that TearDown destroys.
constexpr Rgba kDrawRed{200, 10, 10, 255};

class DrawListPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name keeps ImGui from loading or saving window settings on disk, so runs leave
    // nothing behind.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which has to exist before NewFrame; the pixels
    // themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    dl_ = ImGui::GetBackgroundDrawList();
  }
  void TearDown() override {
    // Render also ends the frame SetUp began, so the context is not destroyed in the middle of
    // one.
    ImGui::Render();
    ImGui::DestroyContext(ctx_);
  }

  ImGuiContext* ctx_ = nullptr;
  ImDrawList* dl_ = nullptr;
  UiFonts fonts_{};  // no baked faces: ImGui's own font serves
};

TEST_F(DrawListPainterTest, EveryShapeKindReachesTheDrawList) {
  DrawListPainter painter(dl_, fonts_);
  ViewportLineList list(16);
  const std::array<PaintPoint, 4> quad = {PaintPoint{10, 10}, PaintPoint{50, 10}, PaintPoint{50, 50}, PaintPoint{10, 50}};
  const std::array<ScreenTriangle, 1> tri = {ScreenTriangle{{0, 0}, {9, 0}, {0, 9}}};
  list.push_segment(7, {1, 1}, {100, 100}, 1.2f, kDrawRed);
  list.push_clipped_segment(6, {20, 30}, {200, 40}, {0, 0}, {300, 300}, 1.0f, kDrawRed);
  list.push_polygon(5, quad, 1.0f, kBlack, kBlack);
  list.push_disc(4, {300, 300}, 6.0f, kDrawRed);
  list.push_filled_quad(3, tri, {QuadEdge{{0, 0}, {9, 0}, 1.0f, kDrawRed}, std::nullopt, std::nullopt, std::nullopt},
                        QuadSeam{{9, 0}, {0, 9}});
  list.push_text(2, FontFamily::Monospace, 13.0f, "tag", {400, 300}, TextAlign::Centre, TextAlign::End, kDrawRed);
  const LaidOutText laid = list.lay_out(painter, FontFamily::Proportional, 13.0f, "label");
  EXPECT_GT(laid.extent.x, 0.0f);
  EXPECT_GT(laid.extent.y, 0.0f);
  list.push_boxed_label(1, laid, {500, 500}, {560, 520}, {502, 502}, kDrawRed, kDrawRed, 200);

  // Taken after queueing and just before painting, so both differences come from
  // sort_viewport_lines alone.
  const int clip_depth = dl_->_ClipRectStack.Size;
  const int before = dl_->VtxBuffer.Size;
  sort_viewport_lines(list, painter);
  EXPECT_GT(dl_->VtxBuffer.Size, before + 100);
  EXPECT_EQ(dl_->_ClipRectStack.Size, clip_depth);
  // The clipped segment drew under the intersection of its rectangle and the screen's.
  bool clipped = false;
  // The rectangle 20,30 to 200,40 lies wholly inside the 800x600 display, so the intersection
  // leaves it unchanged and exact comparison works.
  for (const ImDrawCmd& cmd : dl_->CmdBuffer)
    clipped = clipped || (cmd.ClipRect.x == 20 && cmd.ClipRect.y == 30 && cmd.ClipRect.z == 200 && cmd.ClipRect.w == 40);
  EXPECT_TRUE(clipped);
}

TEST_F(DrawListPainterTest, TextLandsByItsAlignment) {
  DrawListPainter painter(dl_, fonts_);
  struct Case {
    TextAlign h, v;
    f32 side;  // -1: left of and above the anchor; +1: right of and below
  };
  const Case cases[] = {{TextAlign::End, TextAlign::End, -1.0f}, {TextAlign::Start, TextAlign::Start, 1.0f}};
  for (const Case& c : cases) {
    // Vertices pile up across the cases, so checking starts at the first new one.
    const int first = dl_->VtxBuffer.Size;
    painter.text(FontFamily::Proportional, 13.0f, {400, 300}, c.h, c.v, "WWW", kDrawRed);
    ASSERT_GT(dl_->VtxBuffer.Size, first);
    for (int i = first; i < dl_->VtxBuffer.Size; ++i) {
      const ImVec2 p = dl_->VtxBuffer[i].pos;
      // Multiplying by side folds both directions into one test: for End, x = 390 gives (390 -
      // 400) * -1 = 10. Half a pixel of overshoot is tolerated.
      EXPECT_GE((p.x - 400.0f) * c.side, -0.5f) << p.x;
      EXPECT_GE((p.y - 300.0f) * c.side, -0.5f) << p.y;
    }
  }
  const PaintPoint size = painter.text_size(FontFamily::Proportional, 13.0f, "WWW");
  EXPECT_NEAR(size.y, 13.0f, 0.01f);
}

}  // namespace
}  // namespace talvo
