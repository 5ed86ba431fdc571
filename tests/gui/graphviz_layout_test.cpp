// Graphviz's layout as the call graph window uses it: the node places it
// reports against the pixels of the PNG it renders, at full resolution and
// under the limits that keep large pictures quick; texts it refuses.
#include "app/graphviz_layout.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/row.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"

namespace pbz {
namespace {

RefPtr<GdkPixbuf> Decode(const std::string& png) {
  const auto loader =
      RefPtr<GdkPixbufLoader>::Adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GErrorPtr error;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), Out(error));
  GErrorPtr closeError;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), Out(closeError));
  if (!written || !closed) return {};
  return RefPtr<GdkPixbuf>::Share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

std::string PixelAt(GdkPixbuf* picture, int x, int y) {
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixel =
      gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * channels;
  return ColourText(Rgb{pixel[0], pixel[1], pixel[2]});
}

// A star: one centre called by `callers` procedures, each edge labelled,
// every caller filled green so its inside can be told from the paper.
std::string Star(int callers) {
  std::string dot =
      "digraph \"calls\" {\n  graph [rankdir=LR];\n"
      "  node [shape=box, style=filled, fillcolor=\"#00ff00\", fontsize=10];\n"
      "  \"centre\" [label=\"Centre()\\nmain.pb:1\"];\n";
  for (int k = 0; k < callers; ++k) {
    const std::string id = "p" + std::to_string(k);
    dot += "  \"" + id + "\" [label=\"Caller" + std::to_string(k) + "()\\nmain.pb:9\"];\n";
    dot += "  \"" + id + "\" -> \"centre\" [label=\"" + std::to_string(k + 100) + "\"];\n";
  }
  return dot + "}\n";
}

TEST(GraphvizLayoutTest, NodePlacesMatchThePictureWithinTheLimits) {
  GraphvizContext context;
  ASSERT_NE(context.get(), nullptr);
  struct Case {
    const char* name;
    int callers;
    LayoutLimits limits;
    bool labels;   // the edges keep their labels
    bool fullDpi;  // a PNG pixel per layout point
  } cases[] = {
      {"small", 5, LayoutLimits{}, true, true},
      {"many edges", 12, LayoutLimits{10, 64e6}, false, true},
      {"many pixels", 12, LayoutLimits{80, 80000}, true, false},
      {"both", 30, LayoutLimits{10, 80000}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::unique_ptr<GraphvizLayout> layout =
        GraphvizLayout::Make(context, Star(c.callers), error, c.limits);
    ASSERT_NE(layout, nullptr) << error;
    EXPECT_EQ(layout->EdgeLabelsLeftOut(), !c.labels);
    EXPECT_EQ(layout->PngScale() == 1.0, c.fullDpi) << layout->PngScale();
    const std::string svg = layout->Render("svg");
    EXPECT_EQ(svg.find(">100<") != std::string::npos, c.labels);

    const RefPtr<GdkPixbuf> png = Decode(layout->Render("png"));
    ASSERT_TRUE(png);
    const double scale = layout->PngScale();
    EXPECT_NEAR(gdk_pixbuf_get_width(png.get()), layout->Width() * scale, 1.0);
    EXPECT_NEAR(gdk_pixbuf_get_height(png.get()), layout->Height() * scale, 1.0);
    if (!c.fullDpi) {
      EXPECT_LE(gdk_pixbuf_get_width(png.get()) * gdk_pixbuf_get_height(png.get()),
                c.limits.MaxPngPixels * 1.02);
    }
    ASSERT_EQ(layout->Nodes().size(), static_cast<std::size_t>(c.callers + 1));
    for (const LaidOutNode& node : layout->Nodes()) {
      SCOPED_TRACE(node.Id);
      EXPECT_EQ(layout->NodeAt(node.X, node.Y), node.Id);
      // Green just inside the left edge (a pixel in at the smallest size),
      // paper just outside it.
      const int y = static_cast<int>(node.Y * scale);
      const int left = static_cast<int>((node.X - node.Width / 2) * scale + 0.5);
      const int in = c.fullDpi ? 5 : 2;
      EXPECT_EQ(PixelAt(png.get(), left + in, y), "#00ff00");
      // The callers stand in the first rank: only the pad lies left of them.
      if (node.Id != "centre" && left - in - 1 >= 0) {
        EXPECT_EQ(PixelAt(png.get(), left - in - 1, y), "#ffffff");
      }
    }
    EXPECT_EQ(layout->NodeAt(1, 1), std::nullopt);
  }
}

TEST(GraphvizLayoutTest, TextsGraphvizRefusesAreReported) {
  GraphvizContext context;
  for (const char* dot : {"digraph {", "this is no graph", ""}) {
    SCOPED_TRACE(dot);
    std::string error;
    EXPECT_EQ(GraphvizLayout::Make(context, dot, error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // And a good one after them: the context is still usable.
  std::string error;
  EXPECT_NE(GraphvizLayout::Make(context, Star(2), error), nullptr) << error;
}

}  // namespace
}  // namespace pbz
