// Forms: top-level windows built from form descriptions. A form's description is the binary
// component stream compiled from resources/forms/<class>.form; the component reader creates the
// components by class name, sets their published properties and binds their events by name to
// the handlers the form registers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/Controls.h"

class TBitmap;

class TForm : public TControl {
 public:
  explicit TForm(TComponent* owner, TWindowKind kind = wkTopLevel);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }
  // The class names whose descriptions build this form, the most distant ancestor first.
  virtual std::vector<std::string> FormClassChain() const { return {}; }

  int ModalResult = mrNone;
  bool KeyPreview = false;
  int HelpContext = 0;
  bool CenterOnScreen = true;
  // Focus rectangles and accelerator marks stay hidden until the keyboard is used
  // (WM_CHANGEUISTATE with the low word 3 hides them, 2 shows them).
  bool HideKeyboardCues = false;
  void ShowKeyboardCues();
  TWindow* ActiveControl = nullptr;

  // Shows the form modally: its own loop runs until the modal result is set and the close query
  // agrees; returns the modal result.
  int ShowModal();
  bool IsModal() const { return modal_; }
  // Asks the form to close: a modal form gets the modal result Cancel; another is hidden when its
  // close query agrees.
  void Close();
  virtual bool CloseQuery();

  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
  TNotifyEvent OnShow, OnCreate, OnClose;
  std::function<void(TObject* sender, uint16_t& key, TShiftState shift)> OnKeyDown;

  // Handlers that the description binds by name.
  void RegisterMethod(std::string_view name, TNotifyEvent handler);
  TNotifyEvent FindMethod(std::string_view name) const override;

  // Reads the form's descriptions (through FormResourceLoader) and runs OnCreate.
  void LoadForm();
  // Moves the focus to the next (or previous) control in tab order.
  void SelectNext(bool forward);
  TButton* FindDefaultButton();
  // The visible, enabled button or check box whose caption marks ch (upper case) as accelerator.
  TControl* FindAccelerated(TWindow* w, char16_t ch);
  TButton* FindCancelButton();

  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

  // MDI: a frame form holds MDI child forms in its client area.
  bool IsMdiFrame = false;
  std::vector<TForm*> MdiChildren() const;
  TForm* ActiveMdiChild() const;
  void ActivateMdiChild(TForm* child);
  void NextMdiChild(bool forward);

 protected:
  void VisibleChanged() override;
  virtual void DoShow();
  virtual void DialogKey(TMessage& m);

 private:
  void CollectTabStops(TWindow* w, std::vector<TWindow*>& out);
  std::unordered_map<std::string, TNotifyEvent> methods_;
  bool modal_ = false;
  TForm* activeMdiChild_ = nullptr;
};

// The places of an MDI frame's children in its client area (the frame's cascade and tile):
// cascaded, each one step right of and below the one before and starting again at the top left
// when the next would leave too little of the area; or tiled in a grid that fills the area, in
// rows of wide windows one above the other (horizontal) or in columns of tall ones side by side.
std::vector<TRect> CascadeChildRects(const TRect& area, int count, int step);
std::vector<TRect> TileChildRects(const TRect& area, int count, bool horizontal);

// Creates a form of class T, reads its description and runs its creation event.
template <class T, class... A>
std::unique_ptr<T> CreateForm(A&&... args) {
  auto f = std::make_unique<T>(std::forward<A>(args)...);
  f->LoadForm();
  return f;
}

// The component reader: reads one form stream ("TPF0" and an object) into root. Limited mode
// (translated form texts) only sets texts, captions, hints, sizes, positions and font sizes of
// components that already exist; everything else in the stream is read and ignored. Throws
// EReadError on a damaged stream or, in full mode, on an unknown class, property or handler.
// Returns the components the stream touched, in stream order; the caller gives them the
// end-of-loading notification (Loaded) once every stream of the form has been read.
std::vector<TComponent*> ReadComponentStream(std::string_view data, TComponent* root, bool limited);

// Finds and reads the descriptions of a new form; returns true when at least one was read.
// The foundation layer installs the loader that knows language packs; the default reads the
// built-in descriptions (resource type FORMS, named after the class).
using TFormResourceLoader = bool (*)(TForm* form);
extern TFormResourceLoader FormResourceLoader;
bool ReadBuiltInFormResources(TForm* form);
