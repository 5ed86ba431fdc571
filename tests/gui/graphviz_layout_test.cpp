// Graphviz's layout as the call graph window uses it: the node places it
// reports against the pixels of the PNG it renders, at full resolution and
// under the limits that keep large pictures quick; texts it refuses.
#include "app/graphviz_layout.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// Clusters come out as boxes around their own nodes, outer ones first, with
// their label and fill; nesting deeper than the window reads is cut off
// rather than followed without bound.
TEST(GraphvizLayoutTest, ClustersAreBoxesAroundTheirNodes) {
  GraphvizContext context;
  ASSERT_NE(context.get(), nullptr);
  const std::string dot =
      "digraph \"calls\" {\n  node [shape=box];\n  \"main\";\n"
      "  subgraph \"cluster_0\" {\n    graph [label=\"Outer\", style=filled, "
      "fillcolor=\"#f4f4f4\", color=\"#a0a0a0\"];\n    \"a\";\n"
      "    subgraph \"cluster_1\" {\n      graph [label=\"Inner\"];\n      \"b\";\n    }\n"
      "  }\n  \"main\" -> \"a\";\n  \"a\" -> \"b\";\n}\n";
  std::string error;
  const std::unique_ptr<GraphvizLayout> layout = GraphvizLayout::Make(context, dot, error);
  ASSERT_NE(layout, nullptr) << error;
  const auto& clusters = layout->Clusters();
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0].Id, "cluster_0");
  EXPECT_EQ(clusters[0].Fill, "#f4f4f4");
  EXPECT_EQ(clusters[0].Colour, "#a0a0a0");
  EXPECT_EQ(clusters[1].Id, "cluster_1");
  // Inherited from the outer one, as Graphviz draws it too.
  EXPECT_EQ(clusters[1].Fill, "#f4f4f4");
  const auto inside = [](const LaidOutCluster& box, const LaidOutNode* node) {
    return node && node->X > box.Left && node->X < box.Right && node->Y > box.Top &&
           node->Y < box.Bottom;
  };
  EXPECT_TRUE(inside(clusters[0], layout->Node("a")));
  EXPECT_TRUE(inside(clusters[0], layout->Node("b")));
  EXPECT_FALSE(inside(clusters[1], layout->Node("a")));
  EXPECT_TRUE(inside(clusters[1], layout->Node("b")));
  EXPECT_FALSE(inside(clusters[0], layout->Node("main")));
  for (const LaidOutCluster& box : clusters) {
    ASSERT_TRUE(box.Label.has_value());
    EXPECT_GE(box.Label->X, box.Left);
    EXPECT_LE(box.Label->X, box.Right);
  }
  EXPECT_EQ(clusters[0].Label->Lines, std::vector<std::string>{"Outer"});

  // 100 clusters, each inside the one before.
  std::string deep = "digraph \"deep\" {\n";
  for (int k = 0; k < 100; ++k) deep += "subgraph \"cluster_" + std::to_string(k) + "\" {\n";
  deep += "\"x\";\n";
  for (int k = 0; k < 100; ++k) deep += "}\n";
  deep += "}\n";
  const std::unique_ptr<GraphvizLayout> nested = GraphvizLayout::Make(context, deep, error);
  ASSERT_NE(nested, nullptr) << error;
  EXPECT_GT(nested->Clusters().size(), 0u);
  EXPECT_LT(nested->Clusters().size(), 100u);
}

}  // namespace
}  // namespace pbz
