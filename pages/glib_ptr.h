// Owning pointers for what GLib, GDK and GTK hand out for the caller to free,
// so that no early return or exception can leak one. GObject references go
// in RefPtr (pages/gtk_ref.h).
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace pbz {

struct GFreeDeleter {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
// Memory to be given back with g_free: strings, property data.
template <typename T>
using GPtr = std::unique_ptr<T, GFreeDeleter>;
using GCharPtr = GPtr<gchar>;

struct GListDeleter {
  void operator()(GList* list) const noexcept { g_list_free(list); }
};
// The list cells only; the items belong to someone else.
using GListPtr = std::unique_ptr<GList, GListDeleter>;

struct GSListDeleter {
  void operator()(GSList* list) const noexcept { g_slist_free(list); }
};
using GSListPtr = std::unique_ptr<GSList, GSListDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct TreePathDeleter {
  void operator()(GtkTreePath* path) const noexcept { gtk_tree_path_free(path); }
};
using TreePathPtr = std::unique_ptr<GtkTreePath, TreePathDeleter>;

struct GdkEventDeleter {
  void operator()(GdkEvent* event) const noexcept { gdk_event_free(event); }
};
// Also drops the reference the event holds on its window.
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventDeleter>;

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* font) const noexcept { pango_font_description_free(font); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// Hands a C function an out-parameter and gives what it stored to owner when
// the full expression ends: gtk_tree_view_get_cursor(view, Out(path), nullptr).
// Not for variadic functions (gtk_tree_model_get): they take no conversions.
template <typename Owner>
class OutParam {
 public:
  using Pointer = typename Owner::pointer;
  explicit OutParam(Owner& owner) noexcept : owner_(owner) {}
  ~OutParam() { owner_.reset(raw_); }
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  operator Pointer*() noexcept { return &raw_; }

 private:
  Owner& owner_;
  Pointer raw_ = nullptr;
};

template <typename Owner>
OutParam<Owner> Out(Owner& owner) noexcept {
  return OutParam<Owner>(owner);
}

}  // namespace pbz
