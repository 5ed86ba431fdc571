/*
 * Shows a call graph in its own top-level window: a toolbar, a wrapping note, and a scrolled
 * GtkLayout on which a Graphviz layout is painted with cairo. Show stores the graph and calls
 * Draw, which lays out the neighbourhood of one node, maps the dot ids back to NodeIds, sets the
 * title and note, and picks an opening zoom. The zoom, the picture's offsets and the flags
 * openingPending_, centrePending_ and fitted_ are shared with the size-allocate and expose
 * callbacks, so the choice between fitted and 100% and the scroll to the centre node are made
 * again once the view has its real size. Exposes repaint only the exposed region through DrawArea
 * in layout points, RenderPicture reuses DrawArea for a pixbuf, and SaveAction has Graphviz render
 * PNG or SVG. Closing only hides the window; gone_ marks one destroyed from outside, which the
 * next Show builds again.
 */
#include "app/gtk_graph_window.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <utility>

#include "core/text.h"
#include "graph/graph_export.h"
#include "model/target.h"
#include "pages/glib_ptr.h"
#include "pages/guarded_call.h"

namespace pbz {

namespace {

// The size a newly built window asks for, in pixels.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// The toolbar's and the note's height, for a fit before the window has its
// size, and a margin so that a fitted picture brings up no scroll bars.
constexpr int kToolbarHeight = 70;
constexpr int kFitMargin = 4;
// A new picture opens fitted when its labels stay legible so, at least 9
// of their 12 pixels high; else at 100%, scrolled to its centre procedure.
constexpr double kLegibleZoom = 9.0 / 12.0;
// The most pixels RenderPicture makes.
constexpr double kMaxRenderedPixels = 64e6;

// "#rrggbb" into cairo's colour; black for anything else.
void SetColour(cairo_t* cr, const std::string& colour) {
  GdkColor parsed{};
  // An empty colour and a string gdk_color_parse rejects both fall back to black.
  if (colour.empty() || !gdk_color_parse(colour.c_str(), &parsed)) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    return;
  }
  // GdkColor channels run from 0 to 65535 and cairo takes 0 to 1: "#ff0000" gives red 65535, so
  // 1.0, with green and blue at 0.
  cairo_set_source_rgb(cr, parsed.red / 65535.0, parsed.green / 65535.0, parsed.blue / 65535.0);
}

// Lines of a label centred on its place, at the size Graphviz measured them.
void DrawText(cairo_t* cr, PangoLayout* pango, const LaidOutText& text) {
  if (text.Lines.empty()) return;
  // A fresh font description on each call, set as an absolute size in Pango units, so one layout
  // point matches one user-space unit under the caller's cairo scale.
  const FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(),
                                    text.FontName.empty() ? "Sans" : text.FontName.c_str());
  pango_font_description_set_absolute_size(font.get(), text.FontSize * PANGO_SCALE);
  pango_layout_set_font_description(pango, font.get());
  // Y is the middle of the whole block: 3 lines of LineHeight 14 at Y=100 give blockTop 79, and
  // the lines' middles fall at 86, 100 and 114.
  const double blockTop = text.Y - text.LineHeight * static_cast<double>(text.Lines.size()) / 2;
  // Label text is always drawn in black, whatever the fill or outline colour of its box.
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (std::size_t k = 0; k < text.Lines.size(); ++k) {
    pango_layout_set_text(pango, text.Lines[k].c_str(), -1);
    PangoRectangle logical{};
    pango_layout_get_extents(pango, nullptr, &logical);
    const double width = static_cast<double>(logical.width) / PANGO_SCALE;
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    const double middle = blockTop + text.LineHeight * (static_cast<double>(k) + 0.5);
    // pango_cairo_show_layout draws from the layout's top left, so the current point moves up and
    // left by half the measured size to centre each line on X and its middle.
    cairo_move_to(cr, text.X - width / 2, middle - height / 2);
    pango_cairo_show_layout(cr, pango);
  }
}

// Connected after the default handler, so this zero width replaces the one the label asked for;
// the height stays, so the wrapped lines keep their room.
void OnNoteBoxSizeRequest(GtkWidget*, GtkRequisition* requisition, gpointer) noexcept {
  Guarded(__func__, [requisition] { requisition->width = 0; });
}

bool Overlaps(double left, double top, double right, double bottom, double areaLeft, double areaTop,
              double areaRight, double areaBottom) {
  // Closed intervals: a box that only touches the area's edge still counts, so nothing at a
  // boundary is skipped.
  return left <= areaRight && right >= areaLeft && top <= areaBottom && bottom >= areaTop;
}

// "png" or "svg" by the name's extension; fallback for any other name.
std::string FormatOfName(const std::string& path, const std::string& fallback) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // Only a dot after the last slash marks an extension: "/tmp/a.b/pic" has none and takes the
  // fallback.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string extension = path.substr(dot + 1);
    // Lower-cased, so "CALLS.PNG" is taken as png.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png" || extension == "svg") return extension;
  }
  return fallback.empty() ? "png" : fallback;
}

// The procedure's name, for the file name offered in the save dialog.
std::string NameOf(const GraphNode& node) {
  const std::string& text = node.ProcedureText;
  // Everything before the first '(': "Foo(a, b)" gives "Foo"; text without '(' is kept whole,
  // since find yields npos.
  std::string name = text.substr(0, text.find('('));
  if (name.empty() || name == "main code") name = "main";
  return name;
}

// Deleters for unique_ptr, so RenderPicture's early returns still free the surface and the
// context.
struct CairoDeleter {
  void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace

// No widgets yet: gone_ starts true, so the first Show builds the window.
GraphWindow::GraphWindow(Services services) : services_(std::move(services)) {}

GraphWindow::~GraphWindow() {
  // A window destroyed from outside is not destroyed again.
  if (!gone_) gtk_widget_destroy(window_.get());
}

void GraphWindow::Build() {
  // Drops what was held for a window destroyed earlier before the new widgets are created.
  held_.clear();
  window_ = RefPtr<GtkWidget>::Share(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = Window();
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  gtk_window_set_title(window, "Call graph");

  GtkWidget* column = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  GtkWidget* toolbar = gtk_hbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(toolbar), 4);
  gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);
  fitButton_ = gtk_button_new_with_label("Fit");
  gtk_button_set_image(GTK_BUTTON(fitButton_),
                       gtk_image_new_from_stock(GTK_STOCK_ZOOM_FIT, GTK_ICON_SIZE_MENU));
  actualSizeButton_ = gtk_button_new_with_label("100%");
  gtk_button_set_image(GTK_BUTTON(actualSizeButton_),
                       gtk_image_new_from_stock(GTK_STOCK_ZOOM_100, GTK_ICON_SIZE_MENU));
  saveButton_ = gtk_button_new_with_label("Save as...");
  gtk_button_set_image(GTK_BUTTON(saveButton_),
                       gtk_image_new_from_stock(GTK_STOCK_SAVE_AS, GTK_ICON_SIZE_MENU));
  for (GtkWidget* button : {fitButton_, actualSizeButton_, saveButton_}) {
    gtk_box_pack_start(GTK_BOX(toolbar), button, FALSE, FALSE, 0);
  }
  // The note wraps at the window's width, so it is read in full.
  noteLabel_ = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(noteLabel_), 0.0f, 0.5f);
  gtk_misc_set_padding(GTK_MISC(noteLabel_), 8, 2);
  gtk_label_set_line_wrap(GTK_LABEL(noteLabel_), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(noteLabel_), PANGO_WRAP_WORD_CHAR);
  // The box around it asks for no width, so that the window can still
  // shrink; the label wraps at the width the column hands out.
  GtkWidget* noteBox = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(noteBox), FALSE);
  gtk_container_add(GTK_CONTAINER(noteBox), noteLabel_);
  // After the default handler, so OnNoteBoxSizeRequest overrides the requisition it computed.
  g_signal_connect_after(noteBox, "size-request", G_CALLBACK(OnNoteBoxSizeRequest), nullptr);
  gtk_box_pack_start(GTK_BOX(column), noteBox, FALSE, FALSE, 0);

  scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(column), scroller_, TRUE, TRUE, 0);
  // The picture is drawn on demand, only where the view shows it.
  picture_ = gtk_layout_new(nullptr, nullptr);
  // Without this mask the layout's window would receive no button presses, and double clicks would
  // never reach OnPicturePress.
  gtk_widget_add_events(picture_, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(scroller_), picture_);
  // White around the picture, as Graphviz paints behind it.
  GdkColor background{0, 0xFFFF, 0xFFFF, 0xFFFF};
  gtk_widget_modify_bg(picture_, GTK_STATE_NORMAL, &background);

  for (GtkWidget* widget : {column, toolbar, fitButton_, actualSizeButton_, saveButton_, noteBox,
                            noteLabel_, scroller_, picture_}) {
    // Each widget also gets a RefPtr in held_, which the next Build clears.
    held_.push_back(RefPtr<GtkWidget>::Share(widget));
  }
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  // The column's width decides where the note wraps; see OnColumnAllocate.
  g_signal_connect(column, "size-allocate", G_CALLBACK(OnColumnAllocate), this);
  g_signal_connect(fitButton_, "clicked", G_CALLBACK(OnFitClicked), this);
  g_signal_connect(actualSizeButton_, "clicked", G_CALLBACK(OnActualSizeClicked), this);
  g_signal_connect(saveButton_, "clicked", G_CALLBACK(OnSaveClicked), this);
  g_signal_connect(picture_, "button-press-event", G_CALLBACK(OnPicturePress), this);
  g_signal_connect(picture_, "expose-event", G_CALLBACK(OnPictureExpose), this);
  // After the GtkLayout's own handler, so its adjustments already carry the new page size when
  // SetZoom and ScrollToCentre read them.
  g_signal_connect_after(picture_, "size-allocate", G_CALLBACK(OnPictureAllocate), this);
  // Zero differs from any width OnColumnAllocate computes, so the first allocation sets the note's
  // width request.
  noteWidth_ = 0;
  gone_ = false;
  gtk_widget_show_all(window_.get());
}

bool GraphWindow::Visible() const {
  // gone_ is tested first, so a destroyed widget is never queried.
  return !gone_ && gtk_widget_get_visible(window_.get());
}

GdkWindow* GraphWindow::PictureWindow() const {
  // The layout's bin window is the one drawn on and clicked in; the callbacks compare event
  // windows with it to ignore the layout's outer window.
  return gone_ ? nullptr : gtk_layout_get_bin_window(GTK_LAYOUT(picture_));
}

bool GraphWindow::Show(CallGraph graph, NodeId centre) {
  // Nothing of the picture before may outlive the graph it was drawn from.
  graph_ = std::move(graph);
  layout_.reset();
  nodeOfId_.clear();
  drawn_ = NeighbourhoodPicture();
  if (gone_) Build();
  // A 1x1 area until PlacePicture sizes it for the new picture, so no scroll range from the old
  // one remains.
  gtk_layout_set_size(GTK_LAYOUT(picture_), 1, 1);
  // Shown before Draw, so FitZoom can read a size for the new picture; presented only after Draw
  // so the window is raised with its title and note set.
  gtk_widget_show(window_.get());
  const bool drawn = Draw(centre);
  gtk_window_present(Window());
  return drawn;
}

bool GraphWindow::Draw(NodeId centre) {
  // At most kPictureNodes nodes around centre; DrawNeighbourhood also writes the note saying what
  // was left out.
  NeighbourhoodPicture picture =
      DrawNeighbourhood(graph_, centre, kPictureNodes, services_.LabelOfFile);
  // Graphviz reads UTF-8; the texts come from files of either encoding.
  std::string error;
  std::unique_ptr<GraphvizLayout> layout =
      GraphvizLayout::Make(graphviz_, ToDisplayByLine(picture.Dot), error);
  // A null layout with no message still gets a text, so the user is always told something.
  if (!layout) {
    if (error.empty()) error = "Graphviz gave no picture";
    services_.ShowMessage(Window(), "The call graph could not be drawn: " + error);
    return false;
  }
  // Only after success are the layout, picture and centre replaced; a failed Draw from a double
  // click keeps the picture already shown.
  layout_ = std::move(layout);
  drawn_ = std::move(picture);
  centre_ = centre;
  nodeOfId_.clear();
  // The keys go through the same ToDisplay conversion as the dot text given to Graphviz, so the
  // ids layout_->NodeAt returns find their NodeIds.
  for (const NodeId node : drawn_.Nodes) nodeOfId_[ToDisplay(NodeIdText(graph_, node))] = node;

  const std::string procedure = ToDisplay(graph_.Nodes()[centre].ProcedureText);
  const std::string target = " \xE2\x80\x94 for " + TargetDescription(graph_.TargetSettings());
  gtk_window_set_title(Window(), ("Call graph: " + procedure + target).c_str());
  std::string note = ToDisplay(drawn_.Note);
  if (layout_->EdgeLabelsLeftOut()) {
    note += " The arrows carry no call counts: more than 80 arrows.";
  }
  note += " Double-click a procedure to centre it; Escape closes the window.";
  gtk_label_set_text(GTK_LABEL(noteLabel_), note.c_str());
  // The note may now take more or fewer lines: the choice is made again
  // when the view gets its new size.
  openingPending_ = true;
  ChooseOpeningZoom();
  return true;
}

void GraphWindow::ChooseOpeningZoom() {
  // Example: a 1200x900 layout in a 1000x700 area gives across 996/1200=0.83 and down
  // 696/900=0.773, so 0.773, at least kLegibleZoom (0.75), opens fitted; in a 1000x630 area down
  // is 0.696 and the picture opens at 100%.
  const double fit = FitZoom();
  fitted_ = fit >= kLegibleZoom;
  SetZoom(fitted_ ? fit : 1.0);
}

double GraphWindow::FitZoom() const {
  // Without a layout, or with an empty one, 1.0 stands in so nothing divides by zero.
  if (!layout_ || layout_->Width() <= 0 || layout_->Height() <= 0) return 1.0;
  GtkAllocation area{};
  gtk_widget_get_allocation(picture_, &area);
  int width = area.width;
  int height = area.height;
  // An allocation of 1 pixel or less means the layout has not been allocated yet.
  if (width <= 1 || height <= 1) {
    // Not laid out yet: the window's own size tells.
    gtk_window_get_size(Window(), &width, &height);
    // An estimate: the window's size minus the toolbar and note above the picture.
    height -= kToolbarHeight;
  }
  // kFitMargin keeps the fitted picture a few pixels smaller than the view, so no scroll bar
  // appears.
  const double across = static_cast<double>(width - kFitMargin) / layout_->Width();
  const double down = static_cast<double>(height - kFitMargin) / layout_->Height();
  // Never enlarged: 100% is the size the labels were laid out for.
  return std::clamp(std::min(across, down), 0.01, 1.0);
}

void GraphWindow::SetZoom(double zoom) {
  // Stored even without a layout or window, so the next PlacePicture uses it.
  zoom_ = zoom;
  if (gone_ || !layout_) return;
  PlacePicture();
  ScrollToCentre();
  // The adjustments' range may not yet match the new area size, so OnPictureAllocate scrolls once
  // more after the next allocation.
  centrePending_ = true;  // again once the view has its new size
}

void GraphWindow::PlacePicture() {
  if (gone_ || !layout_) return;
  const double width = layout_->Width() * zoom_;
  const double height = layout_->Height() * zoom_;
  GtkAllocation view{};
  gtk_widget_get_allocation(picture_, &view);
  // An unallocated view counts as 0 wide, giving offsets 0 and an area exactly the picture's size.
  const double viewWidth = view.width > 1 ? view.width : 0;
  const double viewHeight = view.height > 1 ? view.height : 0;
  // Whole pixels: a 600-pixel-wide picture in a 1000-pixel view stands at offset 200; a picture
  // wider than the view gets 0.
  offsetX_ = std::floor(std::max(0.0, (viewWidth - width) / 2));
  offsetY_ = std::floor(std::max(0.0, (viewHeight - height) / 2));
  // The area is at least the view: what lies around the picture is white.
  const auto areaWidth = static_cast<guint>(std::max(1L, std::lround(std::max(width, viewWidth))));
  const auto areaHeight =
      static_cast<guint>(std::max(1L, std::lround(std::max(height, viewHeight))));
  gtk_layout_set_size(GTK_LAYOUT(picture_), areaWidth, areaHeight);
  gtk_widget_queue_draw(picture_);
}

void GraphWindow::ScrollToCentre() {
  if (gone_ || !layout_) return;
  // Looked up by the same display id the map uses; a centre Graphviz did not place leaves the
  // scroll position as it is.
  const LaidOutNode* node = layout_->Node(ToDisplay(NodeIdText(graph_, centre_)));
  if (!node) return;
  const auto centreOn = [](GtkAdjustment* adjustment, double at) {
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double upper = gtk_adjustment_get_upper(adjustment);
    // Puts the point in the middle of the page, clamped to the scroll range: with page 800 and
    // upper 2000, a point at 150 gives -250 and scrolls to 0.
    gtk_adjustment_set_value(adjustment,
                             std::clamp(at - page / 2, 0.0, std::max(0.0, upper - page)));
  };
  centreOn(gtk_layout_get_hadjustment(GTK_LAYOUT(picture_)), offsetX_ + node->X * zoom_);
  centreOn(gtk_layout_get_vadjustment(GTK_LAYOUT(picture_)), offsetY_ + node->Y * zoom_);
}

void GraphWindow::DrawArea(cairo_t* cr, double left, double top, double right,
                           double bottom) const {
  // left .. bottom: the part to draw, in the picture's points.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
  if (!layout_) return;
  // One Pango layout serves every label drawn in this call.
  const RefPtr<PangoLayout> pango = RefPtr<PangoLayout>::Adopt(pango_cairo_create_layout(cr));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // Clusters first: their boxes lie behind the edges and nodes.
  for (const LaidOutCluster& cluster : layout_->Clusters()) {
    if (!Overlaps(cluster.Left, cluster.Top, cluster.Right, cluster.Bottom, left, top, right,
                  bottom)) {
      continue;
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, cluster.Left, cluster.Top, cluster.Right - cluster.Left,
                    cluster.Bottom - cluster.Top);
    if (!cluster.Fill.empty()) {
      SetColour(cr, cluster.Fill);
      cairo_fill_preserve(cr);
    }
    SetColour(cr, cluster.Colour);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    if (cluster.Label) DrawText(cr, pango.get(), *cluster.Label);
  }
  // Edges come after clusters and before nodes, so nodes cover the ends of the edges.
  for (const LaidOutEdge& edge : layout_->Edges()) {
    if (!Overlaps(edge.Left, edge.Top, edge.Right, edge.Bottom, left, top, right, bottom)) continue;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    for (const auto& curve : edge.Curves) {
      cairo_move_to(cr, curve[0].X, curve[0].Y);
      // Each curve is a start point followed by groups of three Bézier points: 7 points give
      // curves from k=1 and k=4; fewer than three leftover points are not drawn.
      for (std::size_t k = 1; k + 2 < curve.size(); k += 3) {
        cairo_curve_to(cr, curve[k].X, curve[k].Y, curve[k + 1].X, curve[k + 1].Y, curve[k + 2].X,
                       curve[k + 2].Y);
      }
      cairo_stroke(cr);
    }
    for (const LaidOutEdge::Arrow& arrow : edge.Arrows) {
      // Graphviz's "normal" arrowhead: as wide as 0.35 of its length each side.
      const double dx = arrow.Tip.X - arrow.Base.X;
      const double dy = arrow.Tip.Y - arrow.Base.Y;
      cairo_move_to(cr, arrow.Tip.X, arrow.Tip.Y);
      // The two base corners lie along the perpendicular (-dy, dx): a tip at (10,0) with base
      // (0,0) gives corners (0,3.5) and (0,-3.5).
      cairo_line_to(cr, arrow.Base.X - dy * 0.35, arrow.Base.Y + dx * 0.35);
      cairo_line_to(cr, arrow.Base.X + dy * 0.35, arrow.Base.Y - dx * 0.35);
      cairo_close_path(cr);
      // Filled, then the same path outlined at the edge's 1.0 line width.
      cairo_fill_preserve(cr);
      cairo_stroke(cr);
    }
    if (edge.Label) DrawText(cr, pango.get(), *edge.Label);
  }
  for (const LaidOutNode& node : layout_->Nodes()) {
    // The node's box grows by its pen width so an outline that reaches into the area is still
    // drawn.
    const double halfWidth = node.Width / 2 + node.PenWidth;
    const double halfHeight = node.Height / 2 + node.PenWidth;
    if (!Overlaps(node.X - halfWidth, node.Y - halfHeight, node.X + halfWidth, node.Y + halfHeight,
                  left, top, right, bottom)) {
      continue;
    }
    cairo_new_path(cr);
    if (node.Ellipse) {
      // The scale applies only while the path is built; after the restore the stroke is not
      // stretched along the ellipse's axes.
      cairo_save(cr);
      cairo_translate(cr, node.X, node.Y);
      cairo_scale(cr, node.Width / 2, node.Height / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
      cairo_restore(cr);
    } else {
      cairo_rectangle(cr, node.X - node.Width / 2, node.Y - node.Height / 2, node.Width,
                      node.Height);
    }
    if (!node.Fill.empty()) {
      SetColour(cr, node.Fill);
      cairo_fill_preserve(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, node.PenWidth);
    cairo_stroke(cr);
    DrawText(cr, pango.get(), node.Label);
  }
  // The layout's note, when it has one, is drawn last, on top of everything else.
  if (layout_->Note()) DrawText(cr, pango.get(), *layout_->Note());
}

RefPtr<GdkPixbuf> GraphWindow::RenderPicture(double zoom) const {
  // Empty (null) without a layout or for a zoom of 0 or less.
  if (!layout_ || zoom <= 0) return {};
  const int width = std::max(1, static_cast<int>(std::lround(layout_->Width() * zoom)));
  const int height = std::max(1, static_cast<int>(std::lround(layout_->Height() * zoom)));
  // Example: a 4000x3000 layout at zoom 1 is 12 million pixels and is drawn; at zoom 3 it would be
  // 108 million and gives null.
  if (static_cast<double>(width) * height > kMaxRenderedPixels) return {};
  const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // A surface that cairo could not create gives null instead of drawing into it.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  {
    // The inner block destroys the context before the pixels are read.
    const CairoPtr cr(cairo_create(surface.get()));
    // No offset here: the picture's top left is the pixbuf's (0,0), unlike the on-screen view.
    cairo_scale(cr.get(), zoom, zoom);
    DrawArea(cr.get(), 0, 0, layout_->Width(), layout_->Height());
  }
  // Pending drawing reaches the pixel memory before it is read directly.
  cairo_surface_flush(surface.get());
  auto pixbuf =
      RefPtr<GdkPixbuf>::Adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) return {};
  // Cairo keeps each pixel as a native 32-bit word 0x00RRGGBB.
  const unsigned char* from = cairo_image_surface_get_data(surface.get());
  const int fromStride = cairo_image_surface_get_stride(surface.get());
  guchar* to = gdk_pixbuf_get_pixels(pixbuf.get());
  const int toStride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < height; ++y) {
    // Row starts come from each side's own stride, since cairo and GdkPixbuf pad rows differently.
    const auto* row = reinterpret_cast<const std::uint32_t*>(from + y * fromStride);
    guchar* out = to + y * toStride;
    for (int x = 0; x < width; ++x) {
      // Three bytes per pixel in the pixbuf, no alpha: red from bits 16-23, green from 8-15, blue
      // from 0-7.
      out[3 * x] = static_cast<guchar>(row[x] >> 16);
      out[3 * x + 1] = static_cast<guchar>(row[x] >> 8);
      out[3 * x + 2] = static_cast<guchar>(row[x]);
    }
  }
  return pixbuf;
}

std::optional<NodeId> GraphWindow::NodeAt(double x, double y) const {
  if (!layout_) return std::nullopt;
  // Graphviz finds the node's dot id; any id not among the drawn nodes gives no NodeId.
  const std::optional<std::string> id = layout_->NodeAt(x, y);
  if (!id) return std::nullopt;
  const auto found = nodeOfId_.find(*id);
  if (found == nodeOfId_.end()) return std::nullopt;
  return found->second;
}

// --- actions ---------------------------------------------------------------

void GraphWindow::FitAction() {
  // A user's choice ends the pending opening choice; fitted_ makes later resizes refit, 100% keeps
  // the zoom.
  openingPending_ = false;
  fitted_ = true;
  SetZoom(FitZoom());
}

void GraphWindow::ActualSizeAction() {
  openingPending_ = false;
  fitted_ = false;
  SetZoom(1.0);
}

void GraphWindow::CloseAction() {
  // Hidden, not destroyed: the next Show reuses the same window and its place.
  if (!gone_) gtk_widget_hide(window_.get());
}

void GraphWindow::DoubleClickAction(double x, double y) {
  // Dropped while the main window runs a listing.
  if (services_.Busy && services_.Busy()) return;
  // From shown pixels to layout points: with offset 200 and zoom 0.5, x=300 becomes
  // (300-200)/0.5=200.
  const std::optional<NodeId> node = NodeAt((x - offsetX_) / zoom_, (y - offsetY_) / zoom_);
  // A click beside every node, or on the current centre, draws nothing new.
  if (!node || *node == centre_) return;
  Draw(*node);
}

void GraphWindow::SaveAction() {
  if ((services_.Busy && services_.Busy()) || !layout_) return;
  // The first save dialog starts in the main file's folder; later ones where the last save went.
  if (saveFolder_.empty() && services_.StartFolder) saveFolder_ = services_.StartFolder();
  const std::string suggested = ToDisplay(NameOf(graph_.Nodes()[centre_])) + "-calls.png";
  const PictureFileChoice choice = services_.ChooseFile(Window(), saveFolder_, suggested);
  // The dialog runs while events are handled, so the window may be gone or the layout dropped when
  // it returns.
  if (choice.Path.empty() || gone_ || !layout_) return;
  // The next dialog starts where this one ended.
  saveFolder_ = std::string(FolderPart(choice.Path));
  // The extension wins over the dialog's format: "calls.svg" with png chosen is saved as SVG.
  const std::string format = FormatOfName(choice.Path, choice.Format);
  const std::string picture = layout_->Render(format.c_str());
  if (picture.empty()) {
    services_.ShowMessage(Window(), "Graphviz gave no " + format + " picture.");
    return;
  }
  // Only the file the user named, written in place.
  std::ofstream out(choice.Path, std::ios::binary | std::ios::trunc);
  out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
  out.close();
  // Checked after close, so a failure to open, to write or to flush is reported.
  if (!out) services_.ShowMessage(Window(), "Cannot write " + choice.Path);
}

// --- callbacks -------------------------------------------------------------

void GraphWindow::OnDestroy(GtkWidget*, gpointer self) noexcept {
  // From here on nothing touches the destroyed widgets; the next Show builds a new window.
  Guarded(__func__, [self] { static_cast<GraphWindow*>(self)->gone_ = true; });
}

gboolean GraphWindow::OnDelete(GtkWidget* widget, GdkEvent*, gpointer) noexcept {
  // Closing only hides it: the next picture comes up in the same place.
  Guarded(__func__, [widget] { gtk_widget_hide(widget); });
  // TRUE stops the default handler, so the window is not destroyed.
  return TRUE;
}

gboolean GraphWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  return Guarded(__func__, gboolean{FALSE}, [&]() -> gboolean {
    // Lock keys are masked out: Escape with Caps Lock on still closes, while Escape with Shift
    // does not.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool escape = event->keyval == GDK_Escape && modifiers == 0;
    const bool ctrlW =
        (event->keyval == GDK_w || event->keyval == GDK_W) && modifiers == GDK_CONTROL_MASK;
    if (!escape && !ctrlW) return FALSE;
    static_cast<GraphWindow*>(self)->CloseAction();
    return TRUE;
  });
}

void GraphWindow::OnFitClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<GraphWindow*>(self)->FitAction(); });
}

void GraphWindow::OnActualSizeClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<GraphWindow*>(self)->ActualSizeAction(); });
}

void GraphWindow::OnSaveClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<GraphWindow*>(self)->SaveAction(); });
}

gboolean GraphWindow::OnPicturePress(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
  return Guarded(__func__, gboolean{FALSE}, [&]() -> gboolean {
    auto* window = static_cast<GraphWindow*>(self);
    // Only a left-button double click; GTK also delivers the two single presses, which are left to
    // other handlers.
    if (event->type != GDK_2BUTTON_PRESS || event->button != 1) return FALSE;
    // Clicks on any other window of the layout have coordinates not relative to the picture area.
    if (event->window != window->PictureWindow()) return FALSE;
    window->DoubleClickAction(event->x, event->y);
    // TRUE ends the handling of this double click here.
    return TRUE;
  });
}

gboolean GraphWindow::OnPictureExpose(GtkWidget*, GdkEventExpose* event, gpointer self) noexcept {
  return Guarded(__func__, gboolean{FALSE}, [&]() -> gboolean {
    auto* window = static_cast<GraphWindow*>(self);
    if (event->window != window->PictureWindow()) return FALSE;
    // Drawn: the view has its size, and the choice between fitted and 100%
    // stands.
    window->openingPending_ = false;
    const CairoPtr cr(gdk_cairo_create(event->window));
    // Everything drawn is clipped to the region GTK asked to repaint.
    gdk_cairo_region(cr.get(), event->region);
    cairo_clip(cr.get());
    // White around a picture that stands in the middle of the view.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    const double zoom = window->zoom_;
    const double left = window->offsetX_;
    const double top = window->offsetY_;
    cairo_translate(cr.get(), left, top);
    cairo_scale(cr.get(), zoom, zoom);
    const GdkRectangle& area = event->area;
    // The exposed rectangle in layout points: pixels 0 to 100 with offset 200 and zoom 0.5 map to
    // -400 to -200, where nothing overlaps and only white is drawn.
    window->DrawArea(cr.get(), (area.x - left) / zoom, (area.y - top) / zoom,
                     (area.x + area.width - left) / zoom, (area.y + area.height - top) / zoom);
    // FALSE lets other expose handlers run.
    return FALSE;
  });
}

void GraphWindow::OnColumnAllocate(GtkWidget*, GtkAllocation* allocation, gpointer self) noexcept {
  Guarded(__func__, [&] {
    auto* window = static_cast<GraphWindow*>(self);
    // A wrapping label asks for a width of its own choosing: give it the
    // window's, once per change of width (the request moves nothing across).
    const int width = std::max(50, allocation->width - 20);
    // Only a change sets the request, since each set_size_request queues another resize and
    // allocation.
    if (width == window->noteWidth_) return;
    window->noteWidth_ = width;
    gtk_widget_set_size_request(window->noteLabel_, width, -1);
  });
}

void GraphWindow::OnPictureAllocate(GtkWidget*, GtkAllocation* allocation, gpointer self) noexcept {
  Guarded(__func__, [&] {
    auto* window = static_cast<GraphWindow*>(self);
    const std::pair<int, int> size{allocation->width, allocation->height};
    // Sizes of 1 pixel or less come before the real allocation and are ignored.
    if (size != window->viewSize_ && size.first > 1 && size.second > 1) {
      window->viewSize_ = size;
      // The view's real size: a picture just drawn chooses again, a fitted
      // one fits the new size, any other stays in the middle.
      if (std::exchange(window->openingPending_, false)) {
        window->ChooseOpeningZoom();
      } else if (window->fitted_) {
        window->SetZoom(window->FitZoom());
      } else {
        window->PlacePicture();
      }
      // The scroll waits for a later allocation: SetZoom set centrePending_ again.
      return;
    }
    // Same size as before: the scroll SetZoom asked for is done once, now that the area's range is
    // known.
    if (!window->centrePending_) return;
    window->centrePending_ = false;
    window->ScrollToCentre();
  });
}

}  // namespace pbz
