#include "platform/host/gtk/GtkDragDrop.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/DragDrop.h"

namespace {

// The representations zex reads from a drop, fetched when the drop comes.
const char* const kReadTargets[] = {kMimeUriList,     "text/rtf",      "application/rtf", "text/html",
                                    "text/x-moz-url", "_NETSCAPE_URL", kMimeText,         "UTF8_STRING",
                                    "text/plain",     "image/png",     "image/bmp",       "image/jpeg",
                                    kMimeZex,         "application/x-zex-locale"};
constexpr char kOwnPrefix[] = "application/x-zex-";

bool ReadsTarget(const std::string& name) {
  for (const char* t : kReadTargets)
    if (name == t) return true;
  return name.compare(0, sizeof(kOwnPrefix) - 1, kOwnPrefix) == 0;
}

bool IsTextAlias(const std::string& name) {
  return name == "UTF8_STRING" || name == "TEXT" || name == "COMPOUND_TEXT" || name == "STRING" ||
         name == "text/plain" || name == kMimeText;
}

uint32_t KeyStateOf(GdkModifierType m) {
  uint32_t keys = 0;
  if (m & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (m & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (m & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

uint32_t EffectsOf(GdkDragAction a) {
  uint32_t e = DROPEFFECT_NONE;
  if (a & GDK_ACTION_COPY) e |= DROPEFFECT_COPY;
  if (a & GDK_ACTION_MOVE) e |= DROPEFFECT_MOVE;
  return e;
}

GdkDragAction ActionOf(uint32_t effect) {
  if (effect & DROPEFFECT_MOVE) return GDK_ACTION_MOVE;
  if (effect & DROPEFFECT_COPY) return GDK_ACTION_COPY;
  return static_cast<GdkDragAction>(0);
}

GdkModifierType PointerState(GdkDevice* device) {
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  GdkScreen* screen = gdk_screen_get_default();
  if (device && screen) gdk_window_get_device_position(gdk_screen_get_root_window(screen), device, nullptr, nullptr, &mask);
  return mask;
}

TWindow* WindowOf(gpointer data) {
  return Application().FindWindowByHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
}

TClipItems NamesOf(GdkDragContext* ctx) {
  TClipItems names;
  for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
    names.emplace_back(name, std::string());
    g_free(name);
  }
  return names;
}

// ----- Drags arriving ----------------------------------------------------------------------------

struct TIncoming {
  guint LeaveIdle = 0;
  // A representation asked for at the drop, and its answer.
  bool Waiting = false;
  bool Got = false;
  std::string Data;
} gIn;

gboolean FinishLeave(gpointer) {
  gIn.LeaveIdle = 0;
  DropTracker().Leave();
  return G_SOURCE_REMOVE;
}

void CancelLeave() {
  if (gIn.LeaveIdle) g_source_remove(gIn.LeaveIdle);
  gIn.LeaveIdle = 0;
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  CancelLeave();
  TWindow* top = WindowOf(data);
  uint32_t effect = DROPEFFECT_NONE;
  if (top) {
    TItemsDataObject names(NamesOf(ctx));
    effect = DropTracker().Motion(top, {x, y}, names, KeyStateOf(PointerState(gdk_drag_context_get_device(ctx))),
                                  EffectsOf(gdk_drag_context_get_actions(ctx)));
  }
  gdk_drag_status(ctx, ActionOf(effect), time);
  return TRUE;
}

void OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer) {
  // GTK leaves just before it drops: the leave waits for the loop, so that the drop takes it back.
  if (!gIn.LeaveIdle) gIn.LeaveIdle = g_idle_add(FinishLeave, nullptr);
}

void OnDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint, gpointer) {
  if (!gIn.Waiting) return;
  gint len = 0;
  const guchar* p = gtk_selection_data_get_data_with_length(sel, &len);
  gIn.Got = p && len >= 0;
  gIn.Data = gIn.Got ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len)) : std::string();
  gIn.Waiting = false;
}

gboolean EndWait(gpointer) {
  gIn.Waiting = false;
  return G_SOURCE_REMOVE;
}

// Fetches one representation of the drag, waiting for the source (5 s at most).
bool Fetch(GtkWidget* w, GdkDragContext* ctx, const std::string& name, guint time, std::string& out) {
  gIn.Waiting = true;
  gIn.Got = false;
  gtk_drag_get_data(w, ctx, gdk_atom_intern(name.c_str(), FALSE), time);
  const guint timeout = g_timeout_add(5000, EndWait, nullptr);
  while (gIn.Waiting) g_main_context_iteration(nullptr, TRUE);
  if (gIn.Got) g_source_remove(timeout);
  else if (g_main_context_find_source_by_id(nullptr, timeout)) g_source_remove(timeout);
  out = std::move(gIn.Data);
  return gIn.Got;
}

gboolean OnDragDrop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  CancelLeave();
  const uint32_t keys = KeyStateOf(PointerState(gdk_drag_context_get_device(ctx)));
  TClipItems items;
  for (auto& [name, bytes] : NamesOf(ctx)) {
    if (!ReadsTarget(name)) continue;
    std::string got;
    if (Fetch(w, ctx, name, time, got)) items.emplace_back(name, std::move(got));
  }
  TWindow* top = WindowOf(data);  // looked up again: the waits ran the loop
  uint32_t effect = DROPEFFECT_NONE;
  if (top) {
    TItemsDataObject object(std::move(items));
    effect = DropTracker().Drop(top, {x, y}, object, keys, EffectsOf(gdk_drag_context_get_actions(ctx)));
  } else {
    DropTracker().Leave();
  }
  gtk_drag_finish(ctx, effect != DROPEFFECT_NONE, effect == DROPEFFECT_MOVE, time);
  return TRUE;
}

// ----- Drags leaving -------------------------------------------------------------------------------

GdkEvent* gLastPress = nullptr;

struct TOutgoing {
  TDataObject* Data = nullptr;
  std::vector<TDragFormat> Formats;
  bool Ended = false, Failed = false, Deleted = false, CancelAsked = false;
};
TOutgoing* gOut = nullptr;

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* sel, guint, guint, gpointer) {
  if (!gOut) return;
  gchar* raw = gdk_atom_name(gtk_selection_data_get_target(sel));
  const std::string name = raw ? raw : "";
  g_free(raw);
  const bool text = IsTextAlias(name);
  for (const TDragFormat& f : gOut->Formats) {
    if (f.Mime != name && !(text && f.Mime == kMimeText)) continue;
    std::string bytes;
    if (!gOut->Data->GetData(f, bytes)) return;
    if (text)
      gtk_selection_data_set_text(sel, bytes.data(), static_cast<gint>(bytes.size()));
    else
      gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                             reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
    return;
  }
}

void OnDataDelete(GtkWidget*, GdkDragContext*, gpointer) {
  if (gOut) gOut->Deleted = true;
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer) {
  if (gOut) gOut->Ended = true;
}

gboolean OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  if (gOut) gOut->Failed = true;
  return TRUE;  // no animation of the drag going back
}

gboolean Tick(gpointer) { return G_SOURCE_CONTINUE; }

class TGtkDragHost : public TSystemDragHost {
 public:
  TDragAnswer RunDrag(TDataObject& data, TDropSource& source, uint32_t allowed, uint32_t& effect) override {
    effect = DROPEFFECT_NONE;
    GtkWidget* widget = gLastPress ? gtk_get_event_widget(gLastPress) : nullptr;
    if (!widget) return dragCancel;
    TOutgoing out;
    out.Data = &data;
    out.Formats = data.Formats();
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    for (const TDragFormat& f : out.Formats) {
      if (f.Mime == kMimeText)
        gtk_target_list_add_text_targets(targets, 0);
      else
        gtk_target_list_add(targets, gdk_atom_intern(f.Mime.c_str(), FALSE), 0, 0);
    }
    gOut = &out;
    const gulong handlers[] = {
        g_signal_connect(widget, "drag-data-get", G_CALLBACK(OnDataGet), nullptr),
        g_signal_connect(widget, "drag-data-delete", G_CALLBACK(OnDataDelete), nullptr),
        g_signal_connect(widget, "drag-end", G_CALLBACK(OnDragEnd), nullptr),
        g_signal_connect(widget, "drag-failed", G_CALLBACK(OnDragFailed), nullptr)};
    int actions = 0;
    if (allowed & DROPEFFECT_COPY) actions |= GDK_ACTION_COPY;
    if (allowed & DROPEFFECT_MOVE) actions |= GDK_ACTION_MOVE;
    // GDK's drag takes its pointer cursors from a cache it fills once per process: after a display
    // of an earlier host (a test before this one) they name nothing on this one, and each grab
    // that shows one is refused by the server. Such an error is no reason to end the program: the
    // drag runs with the server's errors caught, and keeps the cursor it has.
    GdkDisplay* display = gtk_widget_get_display(widget);
    gdk_x11_display_error_trap_push(display);
    GdkDragContext* ctx =
        gtk_drag_begin_with_coordinates(widget, targets, static_cast<GdkDragAction>(actions), 1, gLastPress, -1, -1);
    gtk_target_list_unref(targets);
    TApplication& app = Application();
    if (ctx) {
      GdkDevice* device = gdk_drag_context_get_device(ctx);
      const guint tick = g_timeout_add(50, Tick, nullptr);
      while (!out.Ended) {
        while (app.ProcessMessage()) {
        }
        g_main_context_iteration(nullptr, TRUE);
        if (out.Ended) break;
        // The source may give the drag up (the pointer is back over its own window): the
        // window's own drag then goes on.
        if (!out.CancelAsked && source.QueryContinueDrag(false, KeyStateOf(PointerState(device))) == dragCancel) {
          out.CancelAsked = true;
          gtk_drag_cancel(ctx);
        }
      }
      g_source_remove(tick);
      gdk_x11_display_error_trap_pop_ignored(display);
      // The button's release went to the drag, not to our windows.
      app.SetKeyDown(VK_LBUTTON, (PointerState(device) & GDK_BUTTON1_MASK) != 0);
    } else {
      gdk_x11_display_error_trap_pop_ignored(display);
      out.Failed = true;
    }
    for (gulong h : handlers) g_signal_handler_disconnect(widget, h);
    gOut = nullptr;
    if (out.Failed) return dragCancel;
    // A receiver that takes the data over asks us to delete it; any other drop is a copy.
    effect = out.Deleted ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return dragDrop;
  }
};

TGtkDragHost gDragHost;

}  // namespace

void GtkDragDestSetup(GtkWidget* area, void* data) {
  std::vector<GtkTargetEntry> entries;
  for (const char* t : kReadTargets) entries.push_back({const_cast<gchar*>(t), 0, 0});
  // No defaults: the drop tracker answers every motion and takes the drop itself.
  gtk_drag_dest_set(area, static_cast<GtkDestDefaults>(0), entries.data(), static_cast<gint>(entries.size()),
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect(area, "drag-motion", G_CALLBACK(OnDragMotion), data);
  g_signal_connect(area, "drag-leave", G_CALLBACK(OnDragLeave), data);
  g_signal_connect(area, "drag-drop", G_CALLBACK(OnDragDrop), data);
  g_signal_connect(area, "drag-data-received", G_CALLBACK(OnDataReceived), data);
}

void GtkDragNotePress(const GdkEvent* press) {
  if (gLastPress) gdk_event_free(gLastPress);
  gLastPress = press ? gdk_event_copy(press) : nullptr;
}

void GtkDragInstall(bool on) {
  SetSystemDragHost(on ? &gDragHost : nullptr);
  if (!on) GtkDragNotePress(nullptr);
}
