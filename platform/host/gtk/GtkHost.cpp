#include "platform/host/gtk/GtkHost.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkDragDrop.h"
#include "platform/host/gtk/GtkThemeIcons.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Files.h"
#include "platform/sys/Shell.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MinMaxInfo.h"
#include "platform/ui/SystemMetrics.h"

namespace {

struct TGtkWin {
  GtkWidget* Window = nullptr;
  GtkWidget* Area = nullptr;
  uint32_t Handle = 0;
  bool Mapped = false;
  bool Drawn = false;  // the last draw showed the current buffer
  // A pop-up that takes the keyboard: no window manager's frame; it holds the keyboard now, and
  // the window that had it before it showed gets it back when it hides while holding it.
  bool KeyboardPopup = false, HasKeyboard = false;
  uint32_t KeyboardReturn = 0;
  std::string Title;
  // A window the user may size down to this (0: it keeps the size we give it).
  int MinWidth = 0, MinHeight = 0;
  // The place and size before full screen, given back on leaving it.
  bool Restore = false;
  int RestoreX = 0, RestoreY = 0, RestoreWidth = 0, RestoreHeight = 0;
};

TGtkHost* gHost = nullptr;

// ---- Keys

struct TKeyMap {
  unsigned Keyval;
  uint16_t Vk;
};
const TKeyMap kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},
    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},
    {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},
    {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_Help, VK_HELP},
    {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},
    {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},
    {GDK_KEY_Meta_L, VK_MENU},
    {GDK_KEY_ISO_Level3_Shift, VK_RMENU},
    {GDK_KEY_Super_L, VK_LWIN},
    {GDK_KEY_Super_R, VK_RWIN},
    {GDK_KEY_Menu, VK_APPS},
    {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Caps_Lock, VK_CAPITAL},
    {GDK_KEY_Num_Lock, VK_NUMLOCK},
    {GDK_KEY_Scroll_Lock, VK_SCROLL},
    {GDK_KEY_Print, VK_SNAPSHOT},
    {GDK_KEY_KP_Multiply, VK_MULTIPLY},
    {GDK_KEY_KP_Add, VK_ADD},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT},
    {GDK_KEY_KP_Decimal, VK_DECIMAL},
    {GDK_KEY_KP_Divide, VK_DIVIDE},
    {GDK_KEY_KP_Separator, VK_SEPARATOR},
    {GDK_KEY_KP_Home, VK_HOME},
    {GDK_KEY_KP_End, VK_END},
    {GDK_KEY_KP_Left, VK_LEFT},
    {GDK_KEY_KP_Right, VK_RIGHT},
    {GDK_KEY_KP_Up, VK_UP},
    {GDK_KEY_KP_Down, VK_DOWN},
    {GDK_KEY_KP_Page_Up, VK_PRIOR},
    {GDK_KEY_KP_Page_Down, VK_NEXT},
    {GDK_KEY_KP_Insert, VK_INSERT},
    {GDK_KEY_KP_Delete, VK_DELETE},
    {GDK_KEY_KP_Begin, VK_CLEAR},
    {GDK_KEY_semicolon, VK_OEM_1},
    {GDK_KEY_colon, VK_OEM_1},
    {GDK_KEY_equal, VK_OEM_PLUS},
    {GDK_KEY_plus, VK_OEM_PLUS},
    {GDK_KEY_comma, VK_OEM_COMMA},
    {GDK_KEY_less, VK_OEM_COMMA},
    {GDK_KEY_minus, VK_OEM_MINUS},
    {GDK_KEY_underscore, VK_OEM_MINUS},
    {GDK_KEY_period, VK_OEM_PERIOD},
    {GDK_KEY_greater, VK_OEM_PERIOD},
    {GDK_KEY_slash, VK_OEM_2},
    {GDK_KEY_question, VK_OEM_2},
    {GDK_KEY_grave, VK_OEM_3},
    {GDK_KEY_asciitilde, VK_OEM_3},
    {GDK_KEY_bracketleft, VK_OEM_4},
    {GDK_KEY_braceleft, VK_OEM_4},
    {GDK_KEY_backslash, VK_OEM_5},
    {GDK_KEY_bar, VK_OEM_5},
    {GDK_KEY_bracketright, VK_OEM_6},
    {GDK_KEY_braceright, VK_OEM_6},
    {GDK_KEY_apostrophe, VK_OEM_7},
    {GDK_KEY_quotedbl, VK_OEM_7},
    {GDK_KEY_less, VK_OEM_102},
};

unsigned KeyvalForVk(uint16_t vk) {
  if ((vk >= '0' && vk <= '9')) return vk;
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + GDK_KEY_a;
  if (vk >= VK_F1 && vk <= VK_F24) return GDK_KEY_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return GDK_KEY_KP_0 + (vk - VK_NUMPAD0);
  if (vk == VK_SHIFT) return GDK_KEY_Shift_L;
  if (vk == VK_CONTROL) return GDK_KEY_Control_L;
  if (vk == VK_MENU) return GDK_KEY_Alt_L;
  for (const TKeyMap& k : kKeys)
    if (k.Vk == vk) return k.Keyval;
  return 0;
}

const char* CursorName(int cursor) {
  switch (cursor) {
    case crIBeam:
      return "text";
    case crWait:
      return "wait";
    case crCross:
      return "crosshair";
    case crSizeWE:
      return "ew-resize";
    case crSizeNS:
      return "ns-resize";
    case crSizeAll:
      return "move";
    case crSizeNESW:
      return "nesw-resize";
    case crSizeNWSE:
      return "nwse-resize";
    case crHandPoint:
      return "pointer";
    case crNo:
      return "not-allowed";
    case crNone:
      return "none";
    default:
      return "default";
  }
}

}  // namespace

bool DeliverFileDrop(TWindow* top, int x, int y, const std::string& uriList) {
  TItemsDataObject files({{kMimeUriList, uriList}});
  return DropTracker().Drop(top, {x, y}, files, 0, DROPEFFECT_COPY) != DROPEFFECT_NONE;
}

uint16_t VirtualKeyFromKeyval(unsigned keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<uint16_t>('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<uint16_t>('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<uint16_t>('0' + (keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return static_cast<uint16_t>(VK_F1 + (keyval - GDK_KEY_F1));
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return static_cast<uint16_t>(VK_NUMPAD0 + (keyval - GDK_KEY_KP_0));
  // Shifted digits of the US layout still name their digit keys.
  static const unsigned kShiftedDigits[] = {
      GDK_KEY_parenright, GDK_KEY_exclam,      GDK_KEY_at,        GDK_KEY_numbersign, GDK_KEY_dollar,
      GDK_KEY_percent,    GDK_KEY_asciicircum, GDK_KEY_ampersand, GDK_KEY_asterisk,   GDK_KEY_parenleft};
  for (int i = 0; i < 10; ++i)
    if (keyval == kShiftedDigits[i]) return static_cast<uint16_t>('0' + i);
  for (const TKeyMap& k : kKeys)
    if (k.Keyval == keyval) return k.Vk;
  return 0;
}

// ---- The clipboard of the desktop

namespace {

// A change of the desktop that the main window hears of as a message.
void NotifyMainWindow(uint32_t msg, uintptr_t wParam = 0) {
  if (TWindow* main = Application().MainForm()) Application().PostMessage(main, msg, wParam);
}

// The bytes the clipboard holds for one target, waiting for the owner to hand them over.
bool ReadClipboardTarget(GtkClipboard* cb, const std::string& target, std::string& data) {
  GtkSelectionData* sel = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern(target.c_str(), FALSE));
  if (!sel) return false;
  gint len = 0;
  const guchar* p = gtk_selection_data_get_data_with_length(sel, &len);
  bool ok = p && len >= 0;
  if (ok) data.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
  gtk_selection_data_free(sel);
  return ok;
}

class TGtkClipboard : public TClipboardBackend {
 public:
  TGtkClipboard() {
    cb_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_signal_connect(
        cb_, "owner-change",
        G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer self) {
          ++static_cast<TGtkClipboard*>(self)->seq_;
          NotifyMainWindow(WM_DRAWCLIPBOARD);
        }),
        this);
  }
  ~TGtkClipboard() override {
    g_signal_handlers_disconnect_by_data(cb_, this);
    if (owner_) gtk_clipboard_clear(cb_);
  }

  void SetData(const TClipItems& items) override {
    if (items.empty()) {
      gtk_clipboard_clear(cb_);
      items_.clear();
      owner_ = false;
      ++seq_;
      return;
    }
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].first == kMimeText) gtk_target_list_add_text_targets(list, static_cast<guint>(i));
      gtk_target_list_add(list, gdk_atom_intern(items[i].first.c_str(), FALSE), 0, static_cast<guint>(i));
    }
    int n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    items_ = items;
    // The old content's clear callback runs inside this call; it must not drop the new items.
    settingData_ = true;
    owner_ = gtk_clipboard_set_with_data(cb_, targets, n, &TGtkClipboard::Get, &TGtkClipboard::Clear, this);
    settingData_ = false;
    gtk_target_table_free(targets, n);
    gtk_target_list_unref(list);
    ++seq_;
  }

  bool LastSetAccepted() override { return owner_ || items_.empty(); }

  bool GetData(const std::string& mime, std::string& data) override {
    if (owner_) {
      for (const auto& [m, d] : items_)
        if (m == mime) return data = d, true;
      return false;
    }
    if (mime == kMimeText) {
      gchar* t = gtk_clipboard_wait_for_text(cb_);
      if (!t) return false;
      data = t;
      g_free(t);
      return true;
    }
    return ReadClipboardTarget(cb_, mime, data);
  }

  std::vector<std::string> Formats() override {
    std::vector<std::string> v;
    if (owner_) {
      for (const auto& item : items_) v.push_back(item.first);
      return v;
    }
    GdkAtom* atoms = nullptr;
    gint n = 0;
    if (!gtk_clipboard_wait_for_targets(cb_, &atoms, &n)) return v;
    bool text = false;
    for (gint i = 0; i < n; ++i) {
      gchar* name = gdk_atom_name(atoms[i]);
      std::string s = name ? name : "";
      g_free(name);
      if (s == "UTF8_STRING" || s == "STRING" || s == "TEXT" || s == "text/plain" || s == kMimeText) {
        text = true;
        continue;
      }
      v.push_back(s);
    }
    g_free(atoms);
    if (text) v.insert(v.begin(), kMimeText);
    return v;
  }

  uint32_t SequenceNumber() override { return seq_; }

  void Store() override {
    if (!owner_) return;
    gtk_clipboard_set_can_store(cb_, nullptr, 0);
    gtk_clipboard_store(cb_);
  }

 private:
  static void Get(GtkClipboard*, GtkSelectionData* sel, guint info, gpointer self) {
    auto* c = static_cast<TGtkClipboard*>(self);
    if (info >= c->items_.size()) return;
    const std::string& d = c->items_[info].second;
    if (c->items_[info].first == kMimeText && gtk_selection_data_get_target(sel) != gdk_atom_intern(kMimeText, FALSE)) {
      gtk_selection_data_set_text(sel, d.c_str(), static_cast<gint>(d.size()));
      return;
    }
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, reinterpret_cast<const guchar*>(d.data()),
                           static_cast<gint>(d.size()));
  }
  static void Clear(GtkClipboard*, gpointer self) {
    auto* c = static_cast<TGtkClipboard*>(self);
    if (c->settingData_) return;
    c->owner_ = false;
    c->items_.clear();
  }

  GtkClipboard* cb_;
  TClipItems items_;
  bool owner_ = false;
  bool settingData_ = false;
  uint32_t seq_ = 1;
};

}  // namespace

// ---- The host

struct TGtkHost::TImpl {
  std::map<uint32_t, TGtkWin> Wins;
  // The keymap and its keys-changed handler.
  GdkKeymap* Keymap = nullptr;
  gulong KeysChangedHandler = 0;
  // Watched descriptors: the GLib source of each and its handler.
  struct TWatch {
    guint Source = 0;
    std::function<void()> Ready;
  };
  std::map<int, std::unique_ptr<TWatch>> Watches;
  GtkIMContext* Im = nullptr;
  bool Preediting = false;
  std::string PendingCommit;
  bool InFilter = false;
  // A composition emptied or ended while the input method filtered a key: told after the filter,
  // as the result of a commit when one came with it.
  bool PendingClear = false;
  bool PendingEnd = false;
  uint32_t ImWindow = 0;  // the window whose keys the input method sees
  int Cursor = crDefault;
  // The cursors made so far, by number and screen scale: a pointer that changes on every move
  // across the text is made once.
  std::map<std::pair<int, int>, GdkCursor*> Cursors;
  GdkCursor* CursorFor(int cursor, int scale);
  uint32_t LastPointerWindow = 0;
  // Smooth scrolling's deltas not yet a whole notch, per top-level window.
  std::map<uint32_t, double> WheelRest;
  // Double clicks: the last press.
  guint32 LastPressTime = 0;
  int LastPressButton = 0;
  double LastPressX = 0, LastPressY = 0;
  std::unique_ptr<TGtkClipboard> Clipboard;
  bool TimerFired = false;
  std::string Composition;
  // The desktop's settings heard of: the theme and dark preference in GTK's settings, the settings
  // file that holds the light/dark preference; our own change of the preference is not one.
  GtkSettings* Settings = nullptr;
  gulong ThemeHandler = 0, DarkHandler = 0;
  GFileMonitor* SettingsFileMonitor = nullptr;
  bool SettingDark = false;
  // Whether one of our windows has the focus, and the pending look after one lost it.
  bool AppActive = false;
  guint DeactivateCheck = 0;
  // Callers waiting for a window's pixels to reach the screen: by window until its next draw,
  // then until the frame of that draw has gone to the display server and been handled there.
  std::vector<std::pair<uint32_t, std::function<void()>>> ScreenWaits;
  std::vector<std::function<void()>> DrawnWaits;
  GdkFrameClock* AfterPaintClock = nullptr;
  gulong AfterPaintHandler = 0;
  // The display connection of this host, closed with it.
  GdkDisplay* Display = nullptr;

  TGtkWin* Find(uint32_t handle) {
    auto it = Wins.find(handle);
    return it == Wins.end() ? nullptr : &it->second;
  }
  static TWindow* Window(gpointer data) {
    return Application().FindWindowByHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  }
  void Reconcile();
  // Shows the pixels our paints left for the windows now, rather than at the frame clock's next
  // tick (up to a refresh interval after the previous frame: a key typed soon after another
  // would wait for it), and ends the waits those draws satisfy.
  void ShowPending();
  void Create(TWindow* w);
  // The window's GTK window, made now when it was not shown yet (asks before the first show).
  TGtkWin& FindOrCreate(TWindow* w) {
    if (TGtkWin* g = Find(w->Handle())) return *g;
    Create(w);
    return *Find(w->Handle());
  }
  void Sync(TWindow* w, TGtkWin& g);
  void SyncTitle(TWindow* w, TGtkWin& g);
};

namespace {

gpointer HandleData(uint32_t h) { return reinterpret_cast<gpointer>(static_cast<uintptr_t>(h)); }
TGtkHost::TImpl* Impl();

void OnAfterPaint(GdkFrameClock*, gpointer) {
  TGtkHost::TImpl* impl = Impl();
  if (!impl || !impl->AfterPaintHandler) return;
  g_signal_handler_disconnect(impl->AfterPaintClock, impl->AfterPaintHandler);
  impl->AfterPaintClock = nullptr;
  impl->AfterPaintHandler = 0;
  // The round trip returns once the server has handled every request of the frame.
  gdk_display_sync(gdk_display_get_default());
  std::vector<std::function<void()>> done;
  done.swap(impl->DrawnWaits);
  for (auto& then : done) then();
}

// The waits for a window that has just drawn move on to the end of its frame.
void TakeScreenWaits(TGtkHost::TImpl& impl, uint32_t handle, GtkWidget* widget) {
  auto& waits = impl.ScreenWaits;
  for (auto it = waits.begin(); it != waits.end();) {
    if (it->first != handle) {
      ++it;
      continue;
    }
    impl.DrawnWaits.push_back(std::move(it->second));
    it = waits.erase(it);
  }
  if (impl.DrawnWaits.empty() || impl.AfterPaintHandler) return;
  impl.AfterPaintClock = gtk_widget_get_frame_clock(widget);
  if (impl.AfterPaintClock)
    impl.AfterPaintHandler = g_signal_connect(impl.AfterPaintClock, "after-paint", G_CALLBACK(OnAfterPaint), nullptr);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  TGtkWin* g = Impl()->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (!w || !g) return TRUE;
  TBitmap* b = w->Buffer();
  if (!b) return TRUE;
  auto* surface = static_cast<cairo_surface_t*>(b->DrawingSurface());
  if (!surface) return TRUE;
  cairo_surface_flush(surface);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  g->Drawn = true;
  if (!Impl()->ScreenWaits.empty()) TakeScreenWaits(*Impl(), g->Handle, widget);
  return TRUE;
}

// What the input method did with a filtered key, told to the keyboard's window: a commit that
// ends a composition replaces it once (true); else a composition emptied or ended.
bool PostImOutcome(TApplication& app, TGtkHost::TImpl* im, bool composing) {
  TWindow* target = app.KeyboardTarget();
  if (target && !im->PendingCommit.empty() && (composing || im->PendingClear || im->PendingEnd)) {
    app.ImeResult = Utf8ToWide(im->PendingCommit);
    app.PostMessage(target, WM_IME_COMPOSITION, 0, 0x800);
    if (im->PendingEnd || im->Preediting) app.PostMessage(target, WM_IME_ENDCOMPOSITION);
    im->Preediting = false;
    im->PendingCommit.clear();
    return true;
  }
  if (target && im->PendingClear) app.PostMessage(target, WM_IME_COMPOSITION, 0, 0);
  if (im->PendingEnd) {
    im->Preediting = false;
    if (target) app.PostMessage(target, WM_IME_ENDCOMPOSITION);
  }
  return false;
}

void SyncModifiers(guint state) {
  // Modifier keys let go while another window had the keyboard (a question that closed on the key
  // pressed with them) were never seen coming up: the event's own state says they are up.
  TApplication& app = Application();
  auto release = [&](std::initializer_list<uint16_t> keys) {
    for (uint16_t vk : keys)
      if (app.KeyDown(vk)) app.SetKeyDown(vk, false);
  };
  if (!(state & GDK_SHIFT_MASK)) release({VK_LSHIFT, VK_RSHIFT, VK_SHIFT});
  if (!(state & GDK_CONTROL_MASK)) release({VK_LCONTROL, VK_RCONTROL, VK_CONTROL});
  // AltGr counts as Alt while it is held; it sets the third level, not the Alt modifier.
  if (!(state & GDK_MOD5_MASK)) release({VK_RMENU});
  if (!(state & GDK_MOD1_MASK) && !app.KeyDown(VK_RMENU)) release({VK_LMENU, VK_MENU});
}

void SendKey(GdkEventKey* e, bool down) {
  TApplication& app = Application();
  TGtkHost::TImpl* im = Impl();
  SyncModifiers(e->state);
  uint16_t vk = VirtualKeyFromKeyval(e->keyval);
  if (!vk) {
    // Keys of other layouts: the key's value in the first layout group names it.
    guint keyval = 0;
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), e->hardware_keycode,
                                            GdkModifierType(0), 0, &keyval, nullptr, nullptr, nullptr))
      vk = VirtualKeyFromKeyval(keyval);
  }
  // The ISO key between the left Shift and Z shares its symbols with the comma key.
  if (e->hardware_keycode == 94) vk = VK_OEM_102;
  bool alt = app.KeyDown(VK_MENU) && vk != VK_MENU && vk != VK_RMENU;
  if (!down) {
    // While a composition runs the input method hears releases too: GTK's Unicode entry goes on
    // once Ctrl and Shift are let go, and may end on their release.
    if (im->Im && im->Preediting) {
      im->PendingCommit.clear();
      im->PendingClear = im->PendingEnd = false;
      im->InFilter = true;
      gtk_im_context_filter_keypress(im->Im, e);
      im->InFilter = false;
      PostImOutcome(app, im, true);
    }
    if (vk) app.KeyInput(alt || vk == VK_F10 ? WM_SYSKEYUP : WM_KEYUP, vk);
    return;
  }
  im->PendingCommit.clear();
  im->PendingClear = im->PendingEnd = false;
  bool handled = false;
  // Keys with Ctrl or Alt are commands, except the Unicode entry (Ctrl+Shift+U) and any key while
  // a composition runs.
  const bool unicodeEntry = (e->state & GDK_CONTROL_MASK) && (e->state & GDK_SHIFT_MASK) && !(e->state & GDK_MOD1_MASK) &&
                            (e->keyval == GDK_KEY_U || e->keyval == GDK_KEY_u);
  if (im->Im && (im->Preediting || unicodeEntry || !(e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))) {
    const bool composing = im->Preediting;
    im->InFilter = true;
    handled = gtk_im_context_filter_keypress(im->Im, e);
    im->InFilter = false;
    TWindow* target = app.KeyboardTarget();
    if (PostImOutcome(app, im, composing)) {
      app.KeyInput(WM_KEYDOWN, VK_PROCESSKEY);
      return;
    }
    // A dead key opens a compose sequence: the window hears of the waiting accent.
    if (handled && target && e->keyval >= GDK_KEY_dead_grave && e->keyval <= GDK_KEY_dead_greek) {
      const guint k = e->keyval;
      const char16_t accent = k == GDK_KEY_dead_acute ? 0xB4 : k == GDK_KEY_dead_grave ? '`' : k == GDK_KEY_dead_circumflex ? '^'
                              : k == GDK_KEY_dead_tilde ? '~' : k == GDK_KEY_dead_diaeresis ? 0xA8 : k == GDK_KEY_dead_cedilla ? 0xB8 : ' ';
      app.PostMessage(target, WM_DEADCHAR, accent, 1);
    }
  }
  if (handled && im->PendingCommit.empty()) {
    // The input method took the key for its composition.
    app.KeyInput(WM_KEYDOWN, VK_PROCESSKEY);
    return;
  }
  if (vk) app.KeyInput(alt || vk == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN, vk);
  if (!im->PendingCommit.empty()) {
    for (char16_t ch : Utf8ToWide(im->PendingCommit)) app.CharInput(ch);
    im->PendingCommit.clear();
    return;
  }
  bool ctrl = app.KeyDown(VK_CONTROL);
  char16_t ch = vk == VK_RETURN ? 13 : vk == VK_ESCAPE ? 27 : vk == VK_BACK ? 8 : vk == VK_TAB ? 9 : 0;
  if (ch && !ctrl && !app.KeyDown(VK_MENU)) {
    app.CharInput(ch);
  } else if (ctrl && !app.KeyDown(VK_MENU) && vk >= 'A' && vk <= 'Z') {
    app.CharInput(static_cast<char16_t>(vk - 'A' + 1));  // control characters, as typed
  } else if (app.KeyDown(VK_MENU) && !ctrl) {
    gunichar u = gdk_keyval_to_unicode(e->keyval);
    if (u >= 32 && u < 0x10000) app.CharInput(static_cast<char16_t>(u));  // accelerators
  } else if (!handled && !im->Im) {
    gunichar u = gdk_keyval_to_unicode(e->keyval);
    if (u >= 32 && u < 0x10000 && !ctrl) app.CharInput(static_cast<char16_t>(u));
  }
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer) {
  if (gHost && gHost->KeyArrived) gHost->KeyArrived();
  SendKey(e, e->type == GDK_KEY_PRESS);
  return TRUE;
}

uint32_t ButtonMessage(int button, bool down, bool dbl) {
  if (button == 1) return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  if (button == 3) return dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (button == 2) return dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  return 0;
}

gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  if (!w || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)) return TRUE;
  TApplication& app = Application();
  TGtkHost::TImpl* im = Impl();
  bool down = e->type == GDK_BUTTON_PRESS;
  int button = static_cast<int>(e->button);
  bool dbl = false;
  if (down) {
    gint time = 400, distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
                 nullptr);
    dbl = button == im->LastPressButton && e->time - im->LastPressTime <= static_cast<guint32>(time) &&
          std::abs(e->x_root - im->LastPressX) <= distance && std::abs(e->y_root - im->LastPressY) <= distance;
    // A third press starts over.
    im->LastPressButton = dbl ? 0 : button;
    im->LastPressTime = e->time;
    im->LastPressX = e->x_root;
    im->LastPressY = e->y_root;
  }
  uint32_t msg = ButtonMessage(button, down, dbl);
  if (!msg) return TRUE;
  if (down && button == 1) GtkDragNotePress(reinterpret_cast<GdkEvent*>(e));
  SyncModifiers(e->state);
  app.SetKeyDown(button == 1 ? VK_LBUTTON : button == 3 ? VK_RBUTTON : VK_MBUTTON, down);
  app.MouseInput(w, msg, static_cast<int>(e->x), static_cast<int>(e->y));
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  if (!w) return TRUE;
  Impl()->LastPointerWindow = w->Handle();
  Application().MouseInput(w, WM_MOUSEMOVE, static_cast<int>(e->x), static_cast<int>(e->y));
  return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  if (!w) return TRUE;
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) {
    delta = 120;
  } else if (e->direction == GDK_SCROLL_DOWN) {
    delta = -120;
  } else if (e->direction == GDK_SCROLL_SMOOTH) {
    // A touchpad sends small deltas: they add up per window, and whole notches go out.
    delta = TApplication::WholeWheelDelta(Impl()->WheelRest[w->Handle()], -e->delta_y);
  }
  if (!delta) return TRUE;
  TApplication& app = Application();
  SyncModifiers(e->state);
  // To the window under the pointer, as the desktop does: an inactive pane scrolls too.
  app.WheelInput(w, static_cast<int>(e->x), static_cast<int>(e->y), delta);
  return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (TWindow* w = TGtkHost::TImpl::Window(data)) Application().CloseRequest(w);
  return TRUE;  // our windows close themselves
}

// The X keyboard focus for a window of ours, asked of the server directly: the window manager
// does not hand it to a window it does not manage.
void GiveKeyboard(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  GdkDisplay* d = gw ? gdk_window_get_display(gw) : nullptr;
  if (!d || !GDK_IS_X11_DISPLAY(d)) return;
  gdk_x11_display_error_trap_push(d);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(d), gdk_x11_window_get_xid(gw), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(d);
}

gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  TGtkHost::TImpl* im = Impl();
  if (!w) return FALSE;
  if (im->Im) {
    gtk_im_context_set_client_window(im->Im, gtk_widget_get_window(widget));
    gtk_im_context_focus_in(im->Im);
  }
  im->ImWindow = w->Handle();
  if (im->DeactivateCheck) {
    g_source_remove(im->DeactivateCheck);
    im->DeactivateCheck = 0;
  }
  if (!im->AppActive) {
    im->AppActive = true;
    NotifyMainWindow(WM_ACTIVATEAPP, 1);
  }
  TApplication& app = Application();
  if (TGtkWin* g = im->Find(w->Handle())) g->HasKeyboard = true;
  if (w->Kind() != wkPopup && (app.ModalStack.empty() || app.ModalStack.back() == w)) app.ActivateWindow(w);
  return FALSE;
}

// A keyboard pop-up that lost the keyboard and did not get it back is deactivated: the window
// manager does not look after it, so nobody else would tell it.
gboolean CheckPopupKeyboard(gpointer data) {
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  TGtkWin* g = Impl() ? Impl()->Find(handle) : nullptr;
  if (g && !g->HasKeyboard && gtk_widget_get_visible(g->Window))
    if (TWindow* w = Application().FindWindowByHandle(handle)) Application().DeactivateWindow(w);
  return G_SOURCE_REMOVE;
}

// After a window of ours lost the focus: the application is left when none of ours took it
// (the focus moves between two of ours in two events, out and then in).
gboolean CheckDeactivated(gpointer) {
  TGtkHost::TImpl* im = Impl();
  im->DeactivateCheck = 0;
  if (!im->AppActive) return G_SOURCE_REMOVE;
  for (auto& [h, g] : im->Wins) {
    if (!gtk_widget_get_visible(g.Window)) continue;
    // An open menu or list of ours keeps the application active.
    if (gtk_window_get_window_type(GTK_WINDOW(g.Window)) == GTK_WINDOW_POPUP ||
        gtk_window_is_active(GTK_WINDOW(g.Window)))
      return G_SOURCE_REMOVE;
  }
  im->AppActive = false;
  NotifyMainWindow(WM_ACTIVATEAPP, 0);
  return G_SOURCE_REMOVE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  TGtkHost::TImpl* im = Impl();
  if (TGtkWin* g = im->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)))) {
    g->HasKeyboard = false;
    if (g->KeyboardPopup) g_idle_add(CheckPopupKeyboard, data);
  }
  if (im->Im) gtk_im_context_focus_out(im->Im);
  if (!im->DeactivateCheck) im->DeactivateCheck = g_timeout_add(100, CheckDeactivated, nullptr);
  // Keys released while another program has the keyboard are never seen: forget them.
  TApplication& app = Application();
  for (uint16_t vk :
       {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
    app.SetKeyDown(vk, false);
  return FALSE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  if (!w) return FALSE;
  int x = 0, y = 0;
  if (GdkWindow* gw = e->window) gdk_window_get_origin(gw, &x, &y);
  // The size comes from the drawing area's allocation, which GTK makes after this event: a new
  // size seen here may not have reached the area yet, and OnAllocate takes it when it does.
  GtkWidget* area = Impl()->Find(w->Handle())->Area;
  int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
  if (width <= 1 || height <= 1) width = w->Width(), height = w->Height();
  if (x != w->Left() || y != w->Top() || width != w->Width() || height != w->Height())
    w->SetBounds(x, y, width, height);
  return FALSE;
}

void OnAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
  TWindow* w = TGtkHost::TImpl::Window(data);
  if (!w || a->width <= 1 || a->height <= 1) return;
  if (a->width != w->Width() || a->height != w->Height()) w->SetBounds(w->Left(), w->Top(), a->width, a->height);
}

gboolean OnMap(GtkWidget*, GdkEvent*, gpointer data) {
  TGtkWin* g = Impl()->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (!g) return FALSE;
  g->Mapped = true;
  if (g->KeyboardPopup) GiveKeyboard(g->Window);
  return FALSE;
}

// The keyboard layout changed (another XKB group or keymap): the main window hears it as a
// request to change the input language.
void OnKeysChanged(GdkKeymap*, gpointer) {
  if (TWindow* main = Application().MainForm()) Application().PostMessage(main, WM_INPUTLANGCHANGEREQUEST);
}

void OnCommit(GtkIMContext*, gchar* text, gpointer) {
  TGtkHost::TImpl* im = Impl();
  if (im->InFilter) {
    im->PendingCommit += text;
    return;
  }
  // A commit outside a key press (the input method's own window): characters as typed.
  for (char16_t ch : Utf8ToWide(text)) Application().CharInput(ch);
}

void OnPreeditChanged(GtkIMContext* ctx, gpointer) {
  TGtkHost::TImpl* im = Impl();
  gchar* text = nullptr;
  gtk_im_context_get_preedit_string(ctx, &text, nullptr, nullptr);
  im->Composition = text ? text : "";
  g_free(text);
  Application().ImeComposition = Utf8ToWide(im->Composition);
  TWindow* target = Application().KeyboardTarget();
  if (!target) return;
  if (im->InFilter && im->Composition.empty()) {
    im->PendingClear = true;
    return;
  }
  if (!im->Preediting) {
    im->Preediting = true;
    Application().PostMessage(target, WM_IME_STARTCOMPOSITION);
  }
  // GCS_COMPSTR (8), or 0 when the composition was emptied.
  Application().PostMessage(target, WM_IME_COMPOSITION, 0, im->Composition.empty() ? 0 : 8);
}

void OnPreeditEnd(GtkIMContext*, gpointer) {
  TGtkHost::TImpl* im = Impl();
  if (!im->Preediting) return;
  im->Composition.clear();
  if (im->InFilter) {
    im->PendingEnd = true;
    return;
  }
  im->Preediting = false;
  if (TWindow* target = Application().KeyboardTarget()) Application().PostMessage(target, WM_IME_ENDCOMPOSITION);
}

void OnThemeName(GObject*, GParamSpec*, gpointer) {
  NotifyMainWindow(WM_SYSCOLORCHANGE);
  NotifyMainWindow(WM_THEMECHANGED);
}

void OnDarkPreference(GObject*, GParamSpec*, gpointer) {
  if (!Impl()->SettingDark) NotifyMainWindow(WM_SETTINGCHANGE);
}

void OnSettingsFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer) {
  if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_DELETED ||
      event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_MOVED_IN ||
      event == G_FILE_MONITOR_EVENT_RENAMED)
    NotifyMainWindow(WM_SETTINGCHANGE);
}

bool ScreenSize(int& width, int& height) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return false;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  if (!m) m = gdk_display_get_monitor(d, 0);
  if (!m) return false;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  width = r.width;
  height = r.height;
  return true;
}

}  // namespace

namespace {
TGtkHost::TImpl* gImpl = nullptr;
TGtkHost::TImpl* Impl() { return gImpl; }
}  // namespace

void TGtkHost::TImpl::Create(TWindow* w) {
  TGtkWin g;
  g.Handle = w->Handle();
  bool popup = w->Kind() == wkPopup;
  g.Window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  g.KeyboardPopup = !popup && w->KeyboardPopup;
  if (g.KeyboardPopup) {
    // Out of the window manager's hands (no frame, no place of its choosing); it takes the
    // keyboard itself once mapped.
    gtk_window_set_type_hint(GTK_WINDOW(g.Window), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    gtk_widget_realize(g.Window);
    gdk_window_set_override_redirect(gtk_widget_get_window(g.Window), TRUE);
  }
  gtk_window_set_gravity(GTK_WINDOW(g.Window), GDK_GRAVITY_STATIC);
  g.Area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(g.Area, TRUE);
  gtk_widget_add_events(g.Area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
  gtk_container_add(GTK_CONTAINER(g.Window), g.Area);
  gpointer data = HandleData(g.Handle);
  g_signal_connect(g.Area, "draw", G_CALLBACK(OnDraw), data);
  g_signal_connect(g.Area, "size-allocate", G_CALLBACK(OnAllocate), data);
  g_signal_connect(g.Area, "button-press-event", G_CALLBACK(OnButton), data);
  g_signal_connect(g.Area, "button-release-event", G_CALLBACK(OnButton), data);
  g_signal_connect(g.Area, "motion-notify-event", G_CALLBACK(OnMotion), data);
  g_signal_connect(g.Area, "scroll-event", G_CALLBACK(OnScroll), data);
  g_signal_connect(g.Window, "key-press-event", G_CALLBACK(OnKey), data);
  g_signal_connect(g.Window, "key-release-event", G_CALLBACK(OnKey), data);
  g_signal_connect(g.Window, "delete-event", G_CALLBACK(OnDelete), data);
  g_signal_connect(g.Window, "focus-in-event", G_CALLBACK(OnFocusIn), data);
  g_signal_connect(g.Window, "focus-out-event", G_CALLBACK(OnFocusOut), data);
  g_signal_connect(g.Window, "configure-event", G_CALLBACK(OnConfigure), data);
  g_signal_connect(g.Window, "map-event", G_CALLBACK(OnMap), data);
  if (!popup) {
    GtkDragDestSetup(g.Area, data);
    // The application's own windows lie above the others: dialogs belong to the active one.
    if (TWindow* active = Application().ActiveWindow())
      if (TGtkWin* owner = Find(active->Handle()); owner && owner->Handle != g.Handle)
        gtk_window_set_transient_for(GTK_WINDOW(g.Window), GTK_WINDOW(owner->Window));
  }
  Wins[g.Handle] = g;
}

void TGtkHost::TImpl::Sync(TWindow* w, TGtkWin& g) {
  int width = std::max(w->Width(), 1), height = std::max(w->Height(), 1);
  if (g.MinWidth > 0)
    gtk_widget_set_size_request(g.Area, g.MinWidth, g.MinHeight);
  else
    gtk_widget_set_size_request(g.Area, width, height);
  gtk_window_resize(GTK_WINDOW(g.Window), width, height);
  gtk_window_move(GTK_WINDOW(g.Window), w->Left(), w->Top());
  SyncTitle(w, g);
}

void TGtkHost::TImpl::SyncTitle(TWindow* w, TGtkWin& g) {
  std::string title;
  if (auto* c = dynamic_cast<TControl*>(w)) title = WideToUtf8(StripAccelerator(c->Caption()));
  if (title != g.Title || !gtk_window_get_title(GTK_WINDOW(g.Window))) {
    g.Title = title;
    gtk_window_set_title(GTK_WINDOW(g.Window), title.c_str());
  }
}

void TGtkHost::TImpl::ShowPending() {
  bool drew = false;
  for (auto& [handle, g] : Wins) {
    if (!g.Mapped || g.Drawn) continue;
    // A window the window manager holds for frame synchronisation is left to the clock: this
    // does nothing for it.
    if (GdkWindow* gw = gtk_widget_get_window(g.Window)) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_process_updates(gw, TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
      drew = true;
    }
  }
  if (!drew) return;
  if (AfterPaintHandler)
    OnAfterPaint(nullptr, nullptr);
  else
    gdk_display_flush(Display ? Display : gdk_display_get_default());
}

void TGtkHost::TImpl::Reconcile() {
  // Windows that went away without hiding first.
  for (auto it = Wins.begin(); it != Wins.end();) {
    if (!Application().FindWindowByHandle(it->first)) {
      gtk_widget_destroy(it->second.Window);
      it = Wins.erase(it);
    } else {
      ++it;
    }
  }
}

WideString ImeCompositionString() { return gImpl ? Utf8ToWide(gImpl->Composition) : WideString(); }

TGtkHost::TGtkHost() : impl_(std::make_unique<TImpl>()) {}

namespace {

// The metrics of the display: the toolkit's settings for the timings and the font, the screen's
// resolution and its monitors. Sizes of our theme's parts stay as the theme draws them.
TSystemMetrics DisplayMetrics() {
  TSystemMetrics m;
  GtkSettings* settings = gtk_settings_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  const double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
  if (resolution > 0) m.PixelsPerInch = static_cast<int32_t>(resolution + 0.5);
  if (settings) {
    gint drag = 0, doubleClick = 0, blinkTime = 0;
    gboolean blink = TRUE;
    gchar* font = nullptr;
    g_object_get(settings, "gtk-dnd-drag-threshold", &drag, "gtk-double-click-time", &doubleClick,
                 "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &blinkTime, "gtk-font-name", &font, nullptr);
    if (drag > 0) m.DragWidth = m.DragHeight = drag;
    if (doubleClick > 0) m.DoubleClickTime = doubleClick;
    // The toolkit's time is a whole on-and-off cycle.
    m.CaretBlinkTime = blink && blinkTime > 0 ? blinkTime / 2 : 0;
    if (font) {
      PangoFontDescription* d = pango_font_description_from_string(font);
      const char* family = pango_font_description_get_family(d);
      const int size = pango_font_description_get_size(d);
      TSystemFont f;
      if (family && *family) f.Face = Utf8ToWide(family);
      if (size > 0) {
        const double points = static_cast<double>(size) / PANGO_SCALE;
        f.Pixels = static_cast<int32_t>(pango_font_description_get_size_is_absolute(d)
                                            ? points + 0.5
                                            : points * m.PixelsPerInch / 72.0 + 0.5);
      }
      m.InterfaceFont = m.MenuFont = m.CaptionFont = m.StatusFont = m.MessageFont = f;
      pango_font_description_free(d);
      g_free(font);
    }
  }
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  if (count > 0) {
    m.Monitors.clear();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* mon = gdk_display_get_monitor(display, i);
      GdkRectangle r, w;
      gdk_monitor_get_geometry(mon, &r);
      gdk_monitor_get_workarea(mon, &w);
      TMonitorMetrics mm{Bounds(r.x, r.y, r.width, r.height), Bounds(w.x, w.y, w.width, w.height),
                         mon == primary || (!primary && i == 0)};
      if (mm.Primary)
        m.Monitors.insert(m.Monitors.begin(), mm);
      else
        m.Monitors.push_back(mm);
    }
  }
  return m;
}

// Every window of ours shows the program's icon, drawn at the desktop's sizes.
void SetProgramIcon() {
  GList* icons = nullptr;
  for (const char* name : {"ZEXICON16", "ZEXICON32", "ZEXICON48", "ZEXICON256"}) {
    const TResource png = FindResource("PNG", name);
    if (!png) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, png.Data, png.Size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(p));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

std::unique_ptr<TGtkHost> TGtkHost::Create() {
  if (gHost) return nullptr;
  // Menus and dialogs are placed in screen coordinates, which only the X11 backend gives
  // (Wayland sessions run it through their X server).
  const char* display = getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  gdk_set_allowed_backends("x11");
  // The windows' class is the program's name, which the desktop entry names (StartupWMClass).
  g_set_prgname("zex");
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  // GTK starts once per process; a later host (display tests run one after another, each on an X
  // server of its own) connects to the display named now and makes it the default.
  GdkDisplay* opened = gdk_display_get_default();
  if (!opened || std::string(gdk_display_get_name(opened)) != display) {
    opened = gdk_display_open(display);
    if (!opened) return nullptr;
    gdk_display_manager_set_default_display(gdk_display_manager_get(), opened);
  }
  std::unique_ptr<TGtkHost> h(new TGtkHost());
  gHost = h.get();
  gImpl = h->impl_.get();
  TImpl& im = *h->impl_;
  im.Display = opened;
  im.Im = gtk_im_multicontext_new();
  g_signal_connect(im.Im, "commit", G_CALLBACK(OnCommit), nullptr);
  g_signal_connect(im.Im, "preedit-changed", G_CALLBACK(OnPreeditChanged), nullptr);
  g_signal_connect(im.Im, "preedit-end", G_CALLBACK(OnPreeditEnd), nullptr);
  im.Clipboard = std::make_unique<TGtkClipboard>();
  SetClipboardBackend(im.Clipboard.get());
  if (GdkDisplay* d = gdk_display_get_default()) {
    im.Keymap = gdk_keymap_get_for_display(d);
    if (im.Keymap) im.KeysChangedHandler = g_signal_connect(im.Keymap, "keys-changed", G_CALLBACK(OnKeysChanged), nullptr);
  }
  if ((im.Settings = gtk_settings_get_default())) {
    im.ThemeHandler = g_signal_connect(im.Settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeName), nullptr);
    im.DarkHandler =
        g_signal_connect(im.Settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(OnDarkPreference), nullptr);
  }
  {
    GFile* file = g_file_new_for_path((SysXdgConfigHome() + "/gtk-3.0/settings.ini").c_str());
    im.SettingsFileMonitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (im.SettingsFileMonitor)
      g_signal_connect(im.SettingsFileMonitor, "changed", G_CALLBACK(OnSettingsFileChanged), nullptr);
  }
  SetProgramIcon();
  ScreenSizeHook = &ScreenSize;
  SetSystemMetricsSource(&DisplayMetrics);
  SetMainThreadWakeUp([] { g_main_context_wakeup(nullptr); });
  h->oldHost_ = Application().Host();
  Application().SetHost(h.get());
  GtkDragInstall(true);
  GtkThemeIconsInstall(true);
  Application().ResetTerminated();
  return h;
}

TGtkHost::~TGtkHost() {
  if (impl_->KeysChangedHandler && impl_->Keymap)
    g_signal_handler_disconnect(impl_->Keymap, impl_->KeysChangedHandler);
  if (impl_->Settings) {
    if (impl_->ThemeHandler) g_signal_handler_disconnect(impl_->Settings, impl_->ThemeHandler);
    if (impl_->DarkHandler) g_signal_handler_disconnect(impl_->Settings, impl_->DarkHandler);
  }
  if (impl_->SettingsFileMonitor) {
    g_file_monitor_cancel(impl_->SettingsFileMonitor);
    g_object_unref(impl_->SettingsFileMonitor);
  }
  if (impl_->DeactivateCheck) g_source_remove(impl_->DeactivateCheck);
  if (impl_->AfterPaintHandler) g_signal_handler_disconnect(impl_->AfterPaintClock, impl_->AfterPaintHandler);
  GtkDragInstall(false);
  GtkThemeIconsInstall(false);
  if (Application().Host() == this) Application().SetHost(oldHost_);
  SetMainThreadWakeUp(nullptr);
  ScreenSizeHook = nullptr;
  SetSystemMetricsSource(nullptr);
  SetClipboardBackend(nullptr);
  for (auto& [fd, watch] : impl_->Watches) g_source_remove(watch->Source);
  impl_->Watches.clear();
  for (auto& [h, g] : impl_->Wins) gtk_widget_destroy(g.Window);
  impl_->Wins.clear();
  impl_->Clipboard.reset();
  if (impl_->Im) g_object_unref(impl_->Im);
  for (auto& [key, c] : impl_->Cursors)
    if (c) g_object_unref(c);
  impl_->Cursors.clear();
  Flush();
  gImpl = nullptr;
  gHost = nullptr;
  // The connection goes with the host: its server may end with it, and nothing may touch the
  // display after that (a later host opens its own).
  if (impl_->Display) {
    // GTK's tooltip object of the display goes first, while the display still stands: dropped by
    // the close itself it looks for its display too late and complains.
    g_object_set_data(G_OBJECT(impl_->Display), "gdk-display-current-tooltip", nullptr);
    // The closed display object itself stays: GTK keeps some objects of a display in caches of
    // its own (the drag cursors) and asks their display whether it is closed when it drops them.
    static std::vector<GdkDisplay*> closedDisplays;
    closedDisplays.push_back(GDK_DISPLAY(g_object_ref(impl_->Display)));
    gdk_display_close(impl_->Display);
  }
}

TRect TGtkHost::WorkArea() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = nullptr;
  // The monitor the main window is on, once it is on the screen.
  if (TWindow* main = Application().MainForm(); main && d)
    if (TGtkWin* g = impl_->Find(main->Handle()))
      if (GdkWindow* gw = gtk_widget_get_window(g->Window)) m = gdk_display_get_monitor_at_window(d, gw);
  if (!m && d) m = gdk_display_get_primary_monitor(d);
  if (!m && d) m = gdk_display_get_monitor(d, 0);
  if (!m) return {0, 0, 1280, 1024};
  GdkRectangle r;
  gdk_monitor_get_workarea(m, &r);
  return Bounds(r.x, r.y, r.width, r.height);
}

int32_t TGtkHost::ScaleFactor() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m && d) m = gdk_display_get_monitor(d, 0);
  return m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
}

void TGtkHost::WindowShown(TWindow* w, bool shown) {
  impl_->Reconcile();
  TGtkWin* g = impl_->Find(w->Handle());
  if (!shown) {
    if (g) {
      const bool giveBack = g->KeyboardPopup && g->HasKeyboard;
      gtk_widget_hide(g->Window);
      g->Mapped = g->Drawn = g->HasKeyboard = false;
      if (TGtkWin* back = giveBack ? impl_->Find(g->KeyboardReturn) : nullptr; back && back->Mapped)
        GiveKeyboard(back->Window);
    }
    return;
  }
  if (!g) {
    impl_->Create(w);
    g = impl_->Find(w->Handle());
  }
  if (w->Kind() != wkPopup) {
    // The smallest size the window accepts becomes the display's minimum-size hint.
    TMinMaxInfo info{};
    w->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    if (info.MinTrackSize.x > 0 && info.MinTrackSize.y > 0) {
      g->MinWidth = info.MinTrackSize.x;
      g->MinHeight = info.MinTrackSize.y;
      gtk_widget_set_size_request(g->Area, g->MinWidth, g->MinHeight);
    }
  }
  impl_->Sync(w, *g);
  g->Drawn = false;
  if (w->Kind() == wkPopup) {
    gtk_widget_show_all(g->Window);
  } else if (g->KeyboardPopup) {
    TWindow* active = Application().ActiveWindow();
    g->KeyboardReturn = active && active != w ? active->Handle() : 0;
    gtk_widget_show_all(g->Window);
    if (g->Mapped) GiveKeyboard(g->Window);
  } else {
    gtk_widget_show_all(g->Window);
    gtk_widget_grab_focus(g->Area);
    gtk_window_present(GTK_WINDOW(g->Window));
  }
}

void TGtkHost::WindowPainted(TWindow* w, const TRect& r) {
  TGtkWin* g = impl_->Find(w->Handle());
  if (!g) return;
  int aw = gtk_widget_get_allocated_width(g->Area), ah = gtk_widget_get_allocated_height(g->Area);
  if (aw != w->Width() || ah != w->Height()) impl_->Sync(w, *g);
  impl_->SyncTitle(w, *g);
  g->Drawn = false;
  gtk_widget_queue_draw_area(g->Area, r.left, r.top, r.Width(), r.Height());
}

void TGtkHost::SetFullScreen(TWindow* w, bool on, bool keepPanels) {
  TGtkWin* g = impl_->Find(w->Handle());
  if (!g && !on) return;
  if (!g) g = &impl_->FindOrCreate(w);
  GtkWindow* win = GTK_WINDOW(g->Window);
  if (!on) {
    gtk_window_unfullscreen(win);
    gtk_window_set_decorated(win, TRUE);
    gtk_window_unmaximize(win);
    // The window manager gives back what it last saw before full screen, which may be a
    // geometry the program had already changed (a resize still pending) or the maximised one we
    // set ourselves: the place and size noted on entering are asked for again, in the window
    // manager's own terms (the frame's place), so the window neither moves nor shrinks.
    if (g->Restore) {
      g->Restore = false;
      gtk_window_resize(win, g->RestoreWidth, g->RestoreHeight);
      gtk_window_move(win, g->RestoreX, g->RestoreY);
      // GTK sends a size only when it differs from the last one it asked for, and that may be
      // this very size (a resize asked for just before full screen, which the window manager
      // never applied): the request goes to the display directly, after the state change.
      if (GdkWindow* gw = gtk_widget_get_window(g->Window))
        gdk_window_resize(gw, g->RestoreWidth, g->RestoreHeight);
    }
    return;
  }
  if (!g->Restore) {
    g->Restore = true;
    gtk_window_get_position(win, &g->RestoreX, &g->RestoreY);
    g->RestoreWidth = std::max(w->Width(), 1);
    g->RestoreHeight = std::max(w->Height(), 1);
  }
  if (keepPanels) {
    // The desktop's panels stay: a maximised window without its title bar, at the place and size
    // the window asks for maximised (for window managers that leave the size to the program).
    gtk_window_set_decorated(win, FALSE);
    TMinMaxInfo info{};
    w->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    if (info.MaxSize.x > 0 && info.MaxSize.y > 0) {
      gtk_window_move(win, info.MaxPosition.x, info.MaxPosition.y);
      gtk_window_resize(win, info.MaxSize.x, info.MaxSize.y);
    }
    gtk_window_maximize(win);
  } else {
    gtk_window_fullscreen(win);
  }
}

void TGtkHost::SetDarkDecorations(TWindow* w, bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    impl_->SettingDark = true;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    impl_->SettingDark = false;
  }
}

void TGtkHost::SetKeepAbove(TWindow* w, TWindow* owner) {
  TGtkWin* g = &impl_->FindOrCreate(w);
  if (TGtkWin* o = owner ? impl_->Find(owner->Handle()) : nullptr; o && o != g)
    gtk_window_set_transient_for(GTK_WINDOW(g->Window), GTK_WINDOW(o->Window));
  gtk_window_set_keep_above(GTK_WINDOW(g->Window), TRUE);
}

void TGtkHost::SetMinimumSize(TWindow* w, int width, int height) {
  TGtkWin* g = &impl_->FindOrCreate(w);
  g->MinWidth = std::max(1, width);
  g->MinHeight = std::max(1, height);
  gtk_widget_set_size_request(g->Area, g->MinWidth, g->MinHeight);
}

void TGtkHost::SetAspectRange(TWindow* w, double minRatio, double maxRatio) {
  GtkWindow* win = GTK_WINDOW(impl_->FindOrCreate(w).Window);
  if (minRatio <= 0 || maxRatio <= 0) {
    gtk_window_set_geometry_hints(win, nullptr, nullptr, GdkWindowHints(0));
    return;
  }
  GdkGeometry geometry{};
  geometry.min_aspect = std::min(minRatio, maxRatio);
  geometry.max_aspect = std::max(minRatio, maxRatio);
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_ASPECT);
}

void TGtkHost::SetWindowIcon(TWindow* w, const TBitmap* icon) {
  GtkWindow* win = GTK_WINDOW(impl_->FindOrCreate(w).Window);
  if (!icon || icon->Width() <= 0 || icon->Height() <= 0) {
    gtk_window_set_icon(win, nullptr);
    return;
  }
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, icon->Width(), icon->Height());
  if (!pb) return;
  guchar* px = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < icon->Height(); ++y)
    for (int x = 0; x < icon->Width(); ++x) {
      const TColor c = icon->GetPixel(x, y);
      guchar* p = px + y * stride + x * 3;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  gtk_window_set_icon(win, pb);
  g_object_unref(pb);
}

namespace {

// An own cursor's picture at the screen's scale (each pixel a square of scale pixels), its hot
// spot in the picture's own pixels.
GdkCursor* OwnCursor(GdkDisplay* d, const TCursorPicture& pic, int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.Width * scale, pic.Height * scale);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < pic.Height * scale; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < pic.Width * scale; ++x) {
      // Every pixel is opaque or clear, so the premultiplied value is the pixel itself.
      const uint32_t v = pic.Pixels[size_t(y / scale) * size_t(pic.Width) + size_t(x / scale)];
      row[x] = (v >> 24) ? v : 0;
    }
  }
  cairo_surface_mark_dirty(s);
  cairo_surface_set_device_scale(s, scale, scale);
  GdkCursor* c = gdk_cursor_new_from_surface(d, s, pic.HotX, pic.HotY);
  cairo_surface_destroy(s);
  return c;
}

}  // namespace

GdkCursor* TGtkHost::TImpl::CursorFor(int cursor, int scale) {
  const auto key = std::make_pair(cursor, scale);
  if (auto it = Cursors.find(key); it != Cursors.end()) return it->second;
  GdkDisplay* d = gdk_display_get_default();
  GdkCursor* c = nullptr;
  // The program's own cursors are pictures of its resources.
  if (TCursorPicture pic; OwnCursorPicture(cursor, pic)) c = OwnCursor(d, pic, scale);
  if (!c) c = gdk_cursor_new_from_name(d, CursorName(cursor));
  Cursors[key] = c;
  return c;
}

void TGtkHost::SetCursorShape(int cursor) {
  impl_->Cursor = cursor;
  GdkCursor* c = impl_->CursorFor(cursor, std::max(1, ScaleFactor()));
  for (auto& [h, g] : impl_->Wins)
    if (GdkWindow* gw = gtk_widget_get_window(g.Area)) gdk_window_set_cursor(gw, c);
}

void TGtkHost::ModalStarted(TWindow* w) {
  // Our own loop keeps input from the other windows. A modal GTK window would also lock out the
  // menus that the dialog opens, so the window is only brought to the front.
  if (TGtkWin* g = impl_->Find(w->Handle())) gtk_window_present(GTK_WINDOW(g->Window));
}

void TGtkHost::PresentWindow(TWindow* w, const std::string& startupId) {
  TGtkWin* g = impl_->Find(w->Handle());
  if (!g) return;
  GtkWindow* win = GTK_WINDOW(g->Window);
  gtk_window_deiconify(win);
  GdkWindow* gw = gtk_widget_get_window(g->Window);
  guint32 time = 0;
  if (!startupId.empty()) {
    // Ends the launcher's startup notice; the launch's time stamp ("..._TIME<n>") lets the
    // window manager give us the focus the user asked for.
    gtk_window_set_startup_id(win, startupId.c_str());
    const size_t at = startupId.rfind("_TIME");
    if (at != std::string::npos) time = static_cast<guint32>(std::strtoul(startupId.c_str() + at + 5, nullptr, 10));
  }
  if (time == 0) time = gw ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(win, time);
  Flush();
}

bool TGtkHost::IsMinimized(TWindow* w) const {
  TGtkWin* g = impl_->Find(w->Handle());
  GdkWindow* gw = g ? gtk_widget_get_window(g->Window) : nullptr;
  return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
}

void TGtkHost::Minimize(TWindow* w) {
  if (TGtkWin* g = impl_->Find(w->Handle())) gtk_window_iconify(GTK_WINDOW(g->Window));
}

void TGtkHost::CancelComposition() {
  if (!impl_->Im) return;
  gtk_im_context_reset(impl_->Im);
  impl_->Composition.clear();
  Application().ImeComposition.clear();
}

void TGtkHost::WhenOnScreen(TWindow* w, std::function<void()> then) {
  // A window not shown yet is waited for until its first draw.
  impl_->ScreenWaits.emplace_back(w->Handle(), std::move(then));
  // A window with pixels still to show draws anyway; one without is asked to draw again.
  if (TGtkWin* g = impl_->Find(w->Handle()); g && g->Drawn) gtk_widget_queue_draw(g->Area);
}

void TGtkHost::SetCompositionCaret(TWindow* w, const TRect& r) {
  if (!impl_->Im || !w) return;
  const TPoint p = w->ClientToTopLevel(TPoint{r.left, r.top});
  GdkRectangle area{p.x, p.y, std::max(1, r.Width()), std::max(1, r.Height())};
  gtk_im_context_set_cursor_location(impl_->Im, &area);
}

void TGtkHost::ShowPlainErrorBox(const std::string& text) {
  GtkWidget* dlg =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
}

void TGtkHost::Flush() {
  impl_->Reconcile();
  impl_->ShowPending();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  CheckSynchronize();
}

bool TGtkHost::AllWindowsDrawn() {
  for (TWindow* w : Application().TopLevelWindows()) {
    if (!w->Visible()) continue;
    TGtkWin* g = impl_->Find(w->Handle());
    if (!g || !g->Mapped || !g->Drawn) return false;
  }
  return true;
}

void TGtkHost::WaitMessage() {
  impl_->Reconcile();
  if (BeforeWait) BeforeWait();
  TApplication& app = Application();
  if (app.QueueLength() > 0 || CheckSynchronize()) return;
  impl_->ShowPending();
  if (gtk_events_pending()) {
    gtk_main_iteration_do(FALSE);
    return;
  }
  uint64_t due = 0;
  guint timeout = 0;
  impl_->TimerFired = false;
  if (app.NextTimerDue(due)) {
    uint64_t now = GetTickCount64();
    if (due <= now) return;
    uint64_t ms = std::min<uint64_t>(due - now, 60000);
    timeout = g_timeout_add(
        static_cast<guint>(ms),
        +[](gpointer self) -> gboolean {
          static_cast<TImpl*>(self)->TimerFired = true;
          return G_SOURCE_REMOVE;
        },
        impl_.get());
  }
  g_main_context_iteration(nullptr, TRUE);
  if (timeout && !impl_->TimerFired) g_source_remove(timeout);
  CheckSynchronize();
}

bool TGtkHost::PointerPosition(TPoint& p) const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  p = {x, y};
  return true;
}

bool TGtkHost::WatchDescriptor(int fd, std::function<void()> ready) {
  UnwatchDescriptor(fd);
  auto watch = std::make_unique<TImpl::TWatch>();
  watch->Ready = std::move(ready);
  // A source of the default context: the loop's wait (g_main_context_iteration) wakes for it.
  watch->Source = g_unix_fd_add(
      fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](gint, GIOCondition, gpointer data) -> gboolean {
        // The handler may unwatch (and so free) this watch: call a copy.
        std::function<void()> ready = static_cast<TImpl::TWatch*>(data)->Ready;
        if (ready) ready();
        return G_SOURCE_CONTINUE;
      },
      watch.get());
  if (!watch->Source) return false;
  impl_->Watches[fd] = std::move(watch);
  return true;
}

void TGtkHost::UnwatchDescriptor(int fd) {
  auto it = impl_->Watches.find(fd);
  if (it == impl_->Watches.end()) return;
  g_source_remove(it->second->Source);
  impl_->Watches.erase(it);
}

bool TGtkHost::PickFolder(const std::string& caption, std::string& folder) {
  GtkWindow* parent = nullptr;
  if (TWindow* a = Application().ActiveWindow())
    if (TGtkWin* g = impl_->Find(a->Handle())) parent = GTK_WINDOW(g->Window);
  GtkWidget* dlg = gtk_file_chooser_dialog_new(caption.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                               "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dlg), TRUE);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), folder.c_str());
  bool ok = false;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
      folder = f;
      g_free(f);
      ok = true;
    }
  }
  gtk_widget_destroy(dlg);
  return ok;
}

bool TGtkHost::RunColorDialog(TColorDialogRequest& request) {
  GtkWindow* parent = nullptr;
  if (TWindow* a = Application().ActiveWindow())
    if (TGtkWin* g = impl_->Find(a->Handle())) parent = GTK_WINDOW(g->Window);
  GtkWidget* dlg = gtk_color_chooser_dialog_new(request.Title.c_str(), parent);
  GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dlg);
  gtk_color_chooser_set_use_alpha(chooser, FALSE);
  auto toRgba = [](uint32_t c) {
    return GdkRGBA{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, 1.0};
  };
  std::vector<GdkRGBA> custom;
  for (uint32_t c : request.CustomColors)
    if (c != kNoCustomColor) custom.push_back(toRgba(c));
  if (!custom.empty())
    gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 8, static_cast<gint>(custom.size()),
                                  custom.data());
  const GdkRGBA initial = toRgba(request.Color);
  gtk_color_chooser_set_rgba(chooser, &initial);
  bool ok = false;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_OK) {
    GdkRGBA chosen;
    gtk_color_chooser_get_rgba(chooser, &chosen);
    auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    request.Color = channel(chosen.red) | (channel(chosen.green) << 8) | (channel(chosen.blue) << 16);
    ok = true;
  }
  gtk_widget_destroy(dlg);
  return ok;
}

bool TGtkHost::RunFileDialog(TFileDialogRequest& request) {
  GtkWindow* parent = nullptr;
  if (TWindow* a = Application().ActiveWindow())
    if (TGtkWin* g = impl_->Find(a->Handle())) parent = GTK_WINDOW(g->Window);
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      request.Title.c_str(), parent, request.Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, request.Save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!request.Save && request.MultiSelect) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  // The question before a file is replaced comes once the name has its final extension
  // (ExecuteFileDialog), and not for the file a document saves anyway.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  std::vector<GtkFileFilter*> filters;
  for (const TFileFilter& f : request.Filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.Name.c_str());
    size_t start = 0;
    while (start <= f.Patterns.size()) {
      size_t end = f.Patterns.find(';', start);
      if (end == std::string::npos) end = f.Patterns.size();
      std::string pattern = f.Patterns.substr(start, end - start);
      if (!pattern.empty()) {
        // Extensions match in any case, as users of other systems expect.
        std::string folded;
        for (char c : pattern) {
          if (std::isalpha(static_cast<unsigned char>(c))) {
            folded += '[';
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            folded += ']';
          } else {
            folded += c;
          }
        }
        gtk_file_filter_add_pattern(filter, folded.c_str());
      }
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);
    filters.push_back(filter);
  }
  if (request.FilterIndex >= 0 && request.FilterIndex < static_cast<int>(filters.size()))
    gtk_file_chooser_set_filter(chooser, filters[static_cast<size_t>(request.FilterIndex)]);
  std::string folder = request.Folder, name = request.FileName;
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
    folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) {
    if (request.Save)
      gtk_file_chooser_set_current_name(chooser, name.c_str());
    else if (!folder.empty())
      gtk_file_chooser_set_filename(chooser, (folder + "/" + name).c_str());
  }
  // Choosing another type gives the name that type's extension, so that the name always tells
  // what the file will hold.
  struct TTypeBox {
    GtkFileChooser* Chooser;
    const std::vector<GtkFileFilter*>* Filters;
    const std::vector<TFileFilter>* Types;
  } typeBox{chooser, &filters, &request.Filters};
  gulong typeChanged = 0;
  if (request.Save)
    typeChanged = g_signal_connect(
        chooser, "notify::filter", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
          const TTypeBox& box = *static_cast<TTypeBox*>(data);
          const auto it = std::find(box.Filters->begin(), box.Filters->end(), gtk_file_chooser_get_filter(box.Chooser));
          if (it == box.Filters->end()) return;
          gchar* current = gtk_file_chooser_get_current_name(box.Chooser);
          if (!current) return;
          const std::string name = current;
          g_free(current);
          const std::string renamed = NameForFilter(*box.Types, static_cast<int>(it - box.Filters->begin()), name);
          if (renamed != name) gtk_file_chooser_set_current_name(box.Chooser, renamed.c_str());
        }),
        &typeBox);
  GtkWidget* rename = nullptr;
  if (request.Save && request.ShowRenameOption) {
    rename = gtk_check_button_new_with_mnemonic("_Rename the document's file");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(rename), request.Rename);
    gtk_file_chooser_set_extra_widget(chooser, rename);
  }
  bool ok = false;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* f = gtk_file_chooser_get_filename(chooser)) {
      request.Path = f;
      g_free(f);
      ok = true;
      request.Paths.clear();
      if (request.MultiSelect) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* n = names; n; n = n->next) request.Paths.emplace_back(static_cast<const char*>(n->data));
        g_slist_free_full(names, g_free);
      }
      GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
      for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i] == chosen) request.FilterIndex = static_cast<int>(i);
      if (rename) request.Rename = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(rename));
    }
  }
  if (typeChanged) g_signal_handler_disconnect(chooser, typeChanged);
  gtk_widget_destroy(dlg);
  return ok;
}

// ---- Test input and screen pictures

namespace {
Display* XDisplayOf() {
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}
}  // namespace

void TGtkHost::InjectMouseMove(int x, int y) {
  if (Display* x11 = XDisplayOf()) {
    XTestFakeMotionEvent(x11, -1, x, y, CurrentTime);
    XSync(x11, False);
  }
}

void TGtkHost::InjectButton(int button, bool down) {
  if (Display* x11 = XDisplayOf()) {
    XTestFakeButtonEvent(x11, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(x11, False);
  }
}

void TGtkHost::InjectKey(uint16_t vk, bool down) {
  Display* x11 = XDisplayOf();
  unsigned keyval = KeyvalForVk(vk);
  if (!x11 || !keyval) return;
  KeyCode code = XKeysymToKeycode(x11, static_cast<KeySym>(keyval));
  if (!code) return;
  XTestFakeKeyEvent(x11, code, down ? True : False, CurrentTime);
  XSync(x11, False);
}

bool TGtkHost::Screenshot(const TRect& r, TBitmap& out) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!root || r.IsEmpty()) return false;
  gdk_display_sync(gdk_display_get_default());
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, r.left, r.top, r.Width(), r.Height());
  if (!pb) return false;
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  out.SetPixelFormat(pf24bit);
  out.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * n;
      out.SetPixel(x, y, p[0] | (p[1] << 8) | (p[2] << 16));
    }
  g_object_unref(pb);
  return true;
}

bool TGtkHost::RequestClipboard(const std::string& target, std::string& data) {
  return ReadClipboardTarget(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), target, data);
}
