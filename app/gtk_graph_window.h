// The call graph window: the neighbourhood of one procedure laid out by
// Graphviz and drawn by the window itself, one layout point per pixel at
// 100% and only as much as the view shows, zoomed to fit or at 100%, saved
// as PNG or SVG, re-centred on a procedure by a double click on it. A
// second top-level window beside the main window, never modal.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/graphviz_layout.h"
#include "app/gtk_dialogs.h"
#include "graph/call_graph.h"
#include "pages/gtk_ref.h"
#include "pages/page_actions.h"

namespace pbz {

class GraphWindow {
 public:
  struct Services {
    // The save dialog, starting in folder; an empty path when cancelled.
    std::function<PictureFileChoice(GtkWindow* parent, const std::string& folder,
                                    const std::string& suggestedName)>
        ChooseFile;
    // A message box; text is UTF-8.
    std::function<void(GtkWindow* parent, const std::string& text)> ShowMessage;
    // True while the main window runs a listing: every action is dropped
    // then, as the main window drops its own.
    std::function<bool()> Busy;
    // Where the first save dialog starts: the main file's folder.
    std::function<std::string()> StartFolder;
    // How a procedure's file is named under it (8-bit); its name when unset.
    FileLabel LabelOfFile;
  };

  explicit GraphWindow(Services services);
  ~GraphWindow();
  GraphWindow(const GraphWindow&) = delete;
  GraphWindow& operator=(const GraphWindow&) = delete;

  // Takes the graph and shows the neighbourhood of centre, building the
  // window when it does not exist (or was destroyed), raising it when it
  // does. False when Graphviz could not draw it (the user is told).
  bool Show(CallGraph graph, NodeId centre);

  // The actions, as the widgets trigger them.
  void FitAction();
  void ActualSizeAction();
  void SaveAction();
  // Escape or Ctrl+W: the window hides, as its close button hides it.
  void CloseAction();
  // A double click at a point of the picture as shown (zoomed): the
  // procedure drawn there becomes the centre.
  void DoubleClickAction(double x, double y);

  GtkWindow* Window() const { return GTK_WINDOW(window_.get()); }
  bool Visible() const;
  GtkWidget* FitButton() const { return fitButton_; }
  GtkWidget* ActualSizeButton() const { return actualSizeButton_; }
  GtkWidget* SaveButton() const { return saveButton_; }
  // The note above the picture: what it shows and what it leaves out.
  GtkWidget* NoteLabel() const { return noteLabel_; }
  // The scrolled picture (a GtkLayout); clicks arrive on its bin window,
  // whose coordinates are the picture's as shown.
  GtkWidget* PictureArea() const { return picture_; }
  GdkWindow* PictureWindow() const;
  GtkWidget* Scroller() const { return scroller_; }
  // The whole picture drawn as the window draws it, at zoom; null when
  // there is none (or it would be too large to hold).
  RefPtr<GdkPixbuf> RenderPicture(double zoom) const;
  double Zoom() const { return zoom_; }
  // Where the picture's top left corner is drawn in the picture area: a
  // picture smaller than the view stands in its middle.
  double OffsetX() const { return offsetX_; }
  double OffsetY() const { return offsetY_; }
  NodeId Centre() const { return centre_; }
  const CallGraph& Graph() const { return graph_; }
  const NeighbourhoodPicture& Drawn() const { return drawn_; }
  const GraphvizLayout* Layout() const { return layout_.get(); }
  // The node drawn at a point of the picture at 100%.
  std::optional<NodeId> NodeAt(double x, double y) const;
  // The folder the next save dialog starts in.
  const std::string& SaveFolder() const { return saveFolder_; }

 private:
  void Build();
  // Lays out the neighbourhood of centre; false (and the user told) when
  // Graphviz failed, leaving the picture shown before.
  bool Draw(NodeId centre);
  // Sets the zoom and scrolls the centre procedure into the middle of the view.
  void SetZoom(double zoom);
  // The picture's size in the area and its place in the middle of the view.
  void PlacePicture();
  void ScrollToCentre();
  double FitZoom() const;
  // A picture just drawn opens fitted when its labels stay legible so, else
  // at 100%.
  void ChooseOpeningZoom();
  void DrawArea(cairo_t* cr, double left, double top, double right, double bottom) const;

  static void OnDestroy(GtkWidget*, gpointer self) noexcept;
  static gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer self) noexcept;
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
  static void OnFitClicked(GtkButton*, gpointer self) noexcept;
  static void OnActualSizeClicked(GtkButton*, gpointer self) noexcept;
  static void OnSaveClicked(GtkButton*, gpointer self) noexcept;
  static gboolean OnPicturePress(GtkWidget*, GdkEventButton* event, gpointer self) noexcept;
  static gboolean OnPictureExpose(GtkWidget*, GdkEventExpose* event, gpointer self) noexcept;
  static void OnColumnAllocate(GtkWidget*, GtkAllocation* allocation, gpointer self) noexcept;
  static void OnPictureAllocate(GtkWidget*, GtkAllocation* allocation, gpointer self) noexcept;

  Services services_;
  RefPtr<GtkWidget> window_;
  std::vector<RefPtr<GtkWidget>> held_;
  bool gone_ = true;  // no window yet, or destroyed from outside
  GtkWidget* fitButton_ = nullptr;
  GtkWidget* actualSizeButton_ = nullptr;
  GtkWidget* saveButton_ = nullptr;
  GtkWidget* noteLabel_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkWidget* picture_ = nullptr;
  int noteWidth_ = 0;           // the width the note wraps at
  bool centrePending_ = false;  // scroll to the centre once the view has its size
  // The picture follows the view's size while it is fitted; a picture just
  // drawn decides afresh between fitted and 100% once the view has its size.
  bool fitted_ = false;
  bool openingPending_ = false;
  std::pair<int, int> viewSize_{0, 0};  // the picture area's size last seen
  double offsetX_ = 0;
  double offsetY_ = 0;

  CallGraph graph_;
  NodeId centre_ = kMainCodeNode;
  NeighbourhoodPicture drawn_;
  std::unordered_map<std::string, NodeId> nodeOfId_;  // the drawn nodes by their dot ids
  GraphvizContext graphviz_;
  std::unique_ptr<GraphvizLayout> layout_;  // after graphviz_: freed before it
  double zoom_ = 1.0;
  std::string saveFolder_;
};

}  // namespace pbz
