#include "app/gtk_graph_window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <utility>

#include "core/text.h"
#include "graph/graph_export.h"
#include "pages/glib_ptr.h"
#include "pages/guarded_call.h"

namespace pbz {

namespace {

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// The toolbar's height and the viewport's frame, for a fit before the
// window has its size.
constexpr int kToolbarHeight = 40;
constexpr int kViewportFrame = 4;

// Closes the loader however the load ends: an open loader complains when freed.
class PngLoader {
 public:
  PngLoader()
      : loader_(RefPtr<GdkPixbufLoader>::Adopt(gdk_pixbuf_loader_new_with_type("png", nullptr))) {}
  ~PngLoader() { Close(); }
  PngLoader(const PngLoader&) = delete;
  PngLoader& operator=(const PngLoader&) = delete;

  RefPtr<GdkPixbuf> Load(const std::string& png) {
    if (!loader_ || png.empty()) return {};
    GErrorPtr error;
    const bool written = gdk_pixbuf_loader_write(
        loader_.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), Out(error));
    if (!Close() || !written) return {};
    // The loader keeps its own reference; ours outlives it.
    return RefPtr<GdkPixbuf>::Share(gdk_pixbuf_loader_get_pixbuf(loader_.get()));
  }

 private:
  bool Close() {
    if (!loader_ || closed_) return true;
    closed_ = true;
    GErrorPtr error;
    return gdk_pixbuf_loader_close(loader_.get(), Out(error));
  }

  RefPtr<GdkPixbufLoader> loader_;
  bool closed_ = false;
};

// "png" or "svg" by the name's extension; fallback for any other name.
std::string FormatOfName(const std::string& path, const std::string& fallback) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png" || extension == "svg") return extension;
  }
  return fallback.empty() ? "png" : fallback;
}

// The procedure's name, for the file name offered in the save dialog.
std::string NameOf(const GraphNode& node) {
  const std::string& text = node.ProcedureText;
  std::string name = text.substr(0, text.find('('));
  if (name.empty() || name == "main code") name = "main";
  return name;
}

}  // namespace

GraphWindow::GraphWindow(Services services) : services_(std::move(services)) {}

GraphWindow::~GraphWindow() {
  if (!gone_) gtk_widget_destroy(window_.get());
}

void GraphWindow::Build() {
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
  titleLabel_ = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(titleLabel_), 0.0f, 0.5f);
  gtk_label_set_ellipsize(GTK_LABEL(titleLabel_), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(toolbar), titleLabel_, TRUE, TRUE, 8);

  scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(column), scroller_, TRUE, TRUE, 0);
  // The picture in the event box's top left corner: the box's coordinates
  // are the picture's.
  eventBox_ = gtk_event_box_new();
  gtk_widget_add_events(eventBox_, GDK_BUTTON_PRESS_MASK);
  image_ = gtk_image_new();
  gtk_misc_set_alignment(GTK_MISC(image_), 0.0f, 0.0f);
  gtk_container_add(GTK_CONTAINER(eventBox_), image_);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroller_), eventBox_);
  // White around the picture, as Graphviz paints behind it.
  GdkColor background{0, 0xFFFF, 0xFFFF, 0xFFFF};
  gtk_widget_modify_bg(eventBox_, GTK_STATE_NORMAL, &background);

  for (GtkWidget* widget : {column, toolbar, fitButton_, actualSizeButton_, saveButton_,
                            titleLabel_, scroller_, eventBox_, image_}) {
    held_.push_back(RefPtr<GtkWidget>::Share(widget));
  }
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(fitButton_, "clicked", G_CALLBACK(OnFitClicked), this);
  g_signal_connect(actualSizeButton_, "clicked", G_CALLBACK(OnActualSizeClicked), this);
  g_signal_connect(saveButton_, "clicked", G_CALLBACK(OnSaveClicked), this);
  g_signal_connect(eventBox_, "button-press-event", G_CALLBACK(OnPicturePress), this);
  gone_ = false;
  gtk_widget_show_all(window_.get());
}

bool GraphWindow::Visible() const {
  return !gone_ && gtk_widget_get_visible(window_.get());
}

GdkPixbuf* GraphWindow::ShownPicture() const {
  if (gone_ || gtk_image_get_storage_type(GTK_IMAGE(image_)) != GTK_IMAGE_PIXBUF) return nullptr;
  return gtk_image_get_pixbuf(GTK_IMAGE(image_));
}

bool GraphWindow::Show(CallGraph graph, NodeId centre) {
  // Nothing of the picture before may outlive the graph it was drawn from.
  graph_ = std::move(graph);
  layout_.reset();
  nodeOfId_.clear();
  drawn_ = NeighbourhoodPicture();
  full_.Reset();
  if (gone_) Build();
  gtk_image_clear(GTK_IMAGE(image_));
  gtk_widget_show(window_.get());
  const bool drawn = Draw(centre);
  gtk_window_present(Window());
  return drawn;
}

bool GraphWindow::Draw(NodeId centre) {
  NeighbourhoodPicture picture = DrawNeighbourhood(graph_, centre);
  // Graphviz reads UTF-8; the texts come from files of either encoding.
  std::string error;
  std::unique_ptr<GraphvizLayout> layout =
      GraphvizLayout::Make(graphviz_, ToDisplayByLine(picture.Dot), error);
  RefPtr<GdkPixbuf> pixbuf;
  if (layout) pixbuf = PngLoader().Load(layout->Render("png"));
  if (!pixbuf) {
    if (error.empty()) error = "Graphviz gave no picture";
    services_.ShowMessage(Window(), "The call graph could not be drawn: " + error);
    return false;
  }
  layout_ = std::move(layout);
  full_ = std::move(pixbuf);
  drawn_ = std::move(picture);
  centre_ = centre;
  nodeOfId_.clear();
  for (const NodeId node : drawn_.Nodes) nodeOfId_[ToDisplay(NodeIdText(graph_, node))] = node;

  const std::string procedure = ToDisplay(graph_.Nodes()[centre].ProcedureText);
  gtk_window_set_title(Window(), ("Call graph: " + procedure).c_str());
  std::string label = procedure + " \xE2\x80\x94 " + std::to_string(drawn_.Nodes.size()) + " of " +
                      std::to_string(drawn_.Total) + " procedures within two calls";
  if (layout_->EdgeLabelsLeftOut()) label += ", too many calls to count them on the arrows";
  label += "; double-click one to centre it";
  gtk_label_set_text(GTK_LABEL(titleLabel_), label.c_str());
  SetZoom(FitZoom());
  return true;
}

double GraphWindow::FitZoom() const {
  if (!full_) return 1.0;
  GtkAllocation area{};
  gtk_widget_get_allocation(scroller_, &area);
  int width = area.width;
  int height = area.height;
  if (width <= 1 || height <= 1) {
    // Not laid out yet: the window's own size tells.
    gtk_window_get_size(Window(), &width, &height);
    height -= kToolbarHeight;
  }
  const double across =
      static_cast<double>(width - kViewportFrame) / gdk_pixbuf_get_width(full_.get());
  const double down =
      static_cast<double>(height - kViewportFrame) / gdk_pixbuf_get_height(full_.get());
  // Never enlarged: a bitmap drawn bigger only blurs.
  return std::clamp(std::min(across, down), 0.01, 1.0);
}

void GraphWindow::SetZoom(double zoom) {
  zoom_ = zoom;
  if (gone_ || !full_) return;
  if (zoom == 1.0) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), full_.get());
    return;
  }
  const int width =
      std::max(1, static_cast<int>(std::lround(gdk_pixbuf_get_width(full_.get()) * zoom)));
  const int height =
      std::max(1, static_cast<int>(std::lround(gdk_pixbuf_get_height(full_.get()) * zoom)));
  const auto scaled = RefPtr<GdkPixbuf>::Adopt(
      gdk_pixbuf_scale_simple(full_.get(), width, height, GDK_INTERP_BILINEAR));
  if (scaled) gtk_image_set_from_pixbuf(GTK_IMAGE(image_), scaled.get());
}

std::optional<NodeId> GraphWindow::NodeAt(double x, double y) const {
  if (!layout_) return std::nullopt;
  const std::optional<std::string> id = layout_->NodeAt(x, y);
  if (!id) return std::nullopt;
  const auto found = nodeOfId_.find(*id);
  if (found == nodeOfId_.end()) return std::nullopt;
  return found->second;
}

// --- actions ---------------------------------------------------------------

void GraphWindow::FitAction() {
  SetZoom(FitZoom());
}

void GraphWindow::ActualSizeAction() {
  SetZoom(1.0);
}

void GraphWindow::DoubleClickAction(double x, double y) {
  if (services_.Busy && services_.Busy()) return;
  const std::optional<NodeId> node = NodeAt(x / zoom_, y / zoom_);
  if (!node || *node == centre_) return;
  Draw(*node);
}

void GraphWindow::SaveAction() {
  if ((services_.Busy && services_.Busy()) || !layout_) return;
  const std::string suggested = ToDisplay(NameOf(graph_.Nodes()[centre_])) + "-calls.png";
  const PictureFileChoice choice = services_.ChooseFile(Window(), suggested);
  if (choice.Path.empty() || gone_ || !layout_) return;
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
  if (!out) services_.ShowMessage(Window(), "Cannot write " + choice.Path);
}

// --- callbacks -------------------------------------------------------------

void GraphWindow::OnDestroy(GtkWidget*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<GraphWindow*>(self)->gone_ = true; });
}

gboolean GraphWindow::OnDelete(GtkWidget* widget, GdkEvent*, gpointer) noexcept {
  // Closing only hides it: the next picture comes up in the same place.
  Guarded(__func__, [widget] { gtk_widget_hide(widget); });
  return TRUE;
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
    if (event->type != GDK_2BUTTON_PRESS || event->button != 1) return FALSE;
    static_cast<GraphWindow*>(self)->DoubleClickAction(event->x, event->y);
    return TRUE;
  });
}

}  // namespace pbz
