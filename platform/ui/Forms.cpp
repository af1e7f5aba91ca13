/*
 * Gives forms their keyboard handling, modal loop, closing rules and MDI child switching, and
 * builds their components from binary form streams. LoadForm goes through FormResourceLoader, by
 * default ReadBuiltInFormResources, which applies one stream for each class of the form that has a
 * resource and calls Loaded only after the last. Handlers named in a stream are looked up with
 * FindMethod, so RegisterMethod has to come before LoadForm. The modal_ flag and ModalResult tie
 * Close and DialogKey to the loop in ShowModal, while the frame's activeMdiChild_ is kept up by
 * showing, hiding, activating and destroying children. Two free functions at the end compute
 * cascaded and tiled window rectangles.
 */
#include "platform/ui/Forms.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/FormText.h"
#include "platform/ui/KeyData.h"
#include "platform/ui/MdiChild.h"
#include "platform/ui/StdControls.h"

TFormResourceLoader FormResourceLoader = &ReadBuiltInFormResources;

namespace {
struct TRegisterControls {
  TRegisterControls() { RegisterStandardControls(); }
};
}  // namespace

TForm::TForm(TComponent* owner, TWindowKind kind) : TControl(owner, kind) {
  // A function-local static, so the standard controls are registered when the first form is
  // constructed and not again for later ones.
  static TRegisterControls once;
  Color = Theme::kWindow;
  SetBounds(0, 0, 400, 300);
  if (kind == wkMdiChild) {
    InstallMdiDecoration(*this);
    if (auto* frame = dynamic_cast<TWindow*>(owner)) SetParent(frame);
  }
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) { DialogKey(m); });
  SetHandler(WM_SYSCOMMAND, [this](TMessage& m) {
    // The system keeps the low four bits of a WM_SYSCOMMAND parameter for itself, so they are
    // masked off: 0xF063 still counts as SC_CLOSE (0xF060).
    const uint32_t command = m.WParam & 0xFFF0;
    if (command == SC_CLOSE) Close();
    if (Kind() != wkMdiChild) return;
    if (command == SC_MINIMIZE) SetMdiChildState(*this, mdiMinimized);
    if (command == SC_MAXIMIZE) SetMdiChildState(*this, mdiMaximized);
    // Restoring a maximized child makes it normal; from any other state RestoredState decides what
    // it goes back to.
    if (command == SC_RESTORE)
      SetMdiChildState(*this, MdiChildState(*this) == mdiMaximized ? mdiNormal : RestoredState(*this));
  });
  SetHandler(CM_DIALOGCHAR, [this](TMessage& m) {
    char16_t ch = static_cast<char16_t>(m.WParam);
    // Only a to z are folded to upper case; other characters are compared as they arrive. Blanks
    // and control characters are dropped by the next test.
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    if (ch <= u' ') return;
    if (TControl* c = FindAccelerated(this, ch)) {
      ShowKeyboardCues();
      m.Result = c->AcceleratorPressed() ? 1 : 0;
    }
  });
  SetHandler(WM_CLOSE, [this](TMessage&) { Close(); });
  SetHandler(WM_CHANGEUISTATE, [this](TMessage& m) {
    uint32_t action = m.WParam & 0xFFFF;
    if (action == 0) return;
    // An action of 2 shows the cues, which is what ShowKeyboardCues sends; any other non-zero
    // action hides them.
    HideKeyboardCues = action != 2;
    InvalidateRect(ClientRect());
    for (TWindow* c : Children()) c->Invalidate();
  });
  // ActivateMdiChild also sends this message to the children themselves. There the handle names
  // the old active child, whose parent is the frame and not the receiver, so the parent test in
  // ActivateMdiChild stops the call from going round again.
  SetHandler(WM_MDIACTIVATE, [this](TMessage& m) {
    if (auto* child = dynamic_cast<TForm*>(Application().FindWindowByHandle(static_cast<uint32_t>(m.WParam))))
      ActivateMdiChild(child);
  });
}

namespace {
// The child that becomes active when the active one goes: the top-most other visible child.
TForm* NextActiveMdiChild(TForm* frame, TForm* leaving) {
  std::vector<TForm*> kids = frame->MdiChildren();
  // Later children are painted over earlier ones, so the search runs from the back.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (*it != leaving && (*it)->Visible()) return *it;
  return nullptr;
}
}  // namespace

TForm::~TForm() {
  // A new child made at the same address must not be taken for the active one. Nothing is
  // activated from here: the windows still to be destroyed may be the ones that would hear it.
  auto* frame = Kind() == wkMdiChild ? dynamic_cast<TForm*>(Parent()) : nullptr;
  if (frame && frame->activeMdiChild_ == this) frame->activeMdiChild_ = nullptr;
}

void TForm::RegisterMethod(std::string_view name, TNotifyEvent handler) {
  methods_[std::string(name)] = std::move(handler);
}

// An unknown name gives an empty handler; the stream reader turns that into an EReadError.
TNotifyEvent TForm::FindMethod(std::string_view name) const {
  auto it = methods_.find(std::string(name));
  return it == methods_.end() ? nullptr : it->second;
}

void TForm::LoadForm() {
  if (FormResourceLoader) FormResourceLoader(this);
  // Called after loading because the stream itself may have bound OnCreate through SetEvent.
  if (OnCreate) OnCreate(this);
}

// Walks depth first: the stops inside a container come right after the container and before its
// next sibling, whatever their own TabOrder is. A control that is no stop itself is still
// searched.
void TForm::CollectTabStops(TWindow* w, std::vector<TWindow*>& out) {
  std::vector<TWindow*> kids;
  for (TWindow* c : w->Children())
    if (!c->IsTopLevel() && c->Kind() != wkMdiChild) kids.push_back(c);
  // The sort must be stable so that equal TabOrder values keep the child order: A, B, C with 2, 1,
  // 1 are visited as B, C, A.
  std::stable_sort(kids.begin(), kids.end(), [](TWindow* a, TWindow* b) { return a->TabOrder < b->TabOrder; });
  for (TWindow* c : kids) {
    if (c->TabStop && c->CanFocus()) out.push_back(c);
    CollectTabStops(c, out);
  }
}

void TForm::SelectNext(bool forward) {
  std::vector<TWindow*> stops;
  CollectTabStops(this, stops);
  if (stops.empty()) return;
  // When the focus is on none of the stops, going forward starts at the first and going backward
  // at the last. Otherwise backward adds size - 1 instead of subtracting 1, which keeps the
  // unsigned index from wrapping: of three stops, index 0 becomes (0 + 2) % 3 = 2.
  auto it = std::find(stops.begin(), stops.end(), Application().Focused());
  size_t i;
  if (it == stops.end())
    i = forward ? 0 : stops.size() - 1;
  else
    i = (static_cast<size_t>(it - stops.begin()) + (forward ? 1 : stops.size() - 1)) % stops.size();
  Application().SetFocus(stops[i]);
}

namespace {
TButton* FindButton(TWindow* w, bool cancel) {
  for (TWindow* c : w->Children()) {
    if (c->IsTopLevel() || c->Kind() == wkMdiChild || !c->Showing()) continue;
    if (auto* b = dynamic_cast<TButton*>(c))
      if ((cancel ? b->Cancel : b->Default) && b->IsEnabledInTree()) return b;
    if (TButton* b = FindButton(c, cancel)) return b;
  }
  return nullptr;
}
}  // namespace

// Expects ch in upper case, as the CM_DIALOGCHAR handler prepares it. The first match in tree
// order wins, so of two controls with the same accelerator the later one is not reached. A label
// counts only if it shows accelerators and has a control to focus or a click handler.
TControl* TForm::FindAccelerated(TWindow* w, char16_t ch) {
  for (TWindow* c : w->Children()) {
    if (c->IsTopLevel() || c->Kind() == wkMdiChild || !c->Showing() || !c->IsEnabledInTree()) continue;
    auto* ctl = dynamic_cast<TControl*>(c);
    auto* label = dynamic_cast<TLabel*>(c);
    bool accelerated = dynamic_cast<TButton*>(c) || dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c) ||
                       (label && label->ShowAccelChar && (label->FocusControl() || label->OnClick));
    if (ctl && accelerated && AcceleratorChar(ctl->Caption()) == ch) return ctl;
    if (TControl* found = FindAccelerated(c, ch)) return found;
  }
  return nullptr;
}

TButton* TForm::FindDefaultButton() { return FindButton(this, false); }
TButton* TForm::FindCancelButton() { return FindButton(this, true); }

void TForm::ShowKeyboardCues() {
  if (HideKeyboardCues) Perform(WM_CHANGEUISTATE, 2);
}

void TForm::DialogKey(TMessage& m) {
  ShowKeyboardCues();  // the keyboard is in use
  uint16_t key = static_cast<uint16_t>(m.WParam);
  TShiftState shift = KeyDataShift(m.LParam);
  // The form's handler sees the key before Tab, Enter and Escape are dealt with. A key of 0
  // afterwards means it was used up; otherwise the switch works on the key as the handler left it.
  if (KeyPreview && OnKeyDown) {
    OnKeyDown(this, key, shift);
    if (key == 0) {
      m.Result = 1;
      return;
    }
  }
  // Combinations with Alt or Ctrl leave here without a result, so Ctrl+Tab does not move the
  // focus.
  if (shift & (ssAlt | ssCtrl)) return;
  switch (key) {
    case VK_TAB:
      SelectNext(!(shift & ssShift));
      m.Result = 1;
      break;
    case VK_RETURN:
      if (TButton* b = FindDefaultButton()) {
        b->Click();
        m.Result = 1;
      }
      break;
    case VK_ESCAPE:
      if (TButton* b = FindCancelButton()) {
        b->Click();
        m.Result = 1;
      } else if (modal_) {
        ModalResult = mrCancel;
        m.Result = 1;
      }
      break;
    default:
      break;
  }
}

bool TForm::CloseQuery() {
  // A frame closes its child windows with it: each is asked first, the active one first, and
  // any of them may keep the frame open.
  if (IsMdiFrame) {
    // Handles are kept instead of pointers because a child's answer may destroy another child;
    // each handle is looked up again just before its turn, and one that is gone is passed over.
    std::vector<uint32_t> children;
    // Inserting at the front puts the top-most child first. With A, B, C from bottom to top and B
    // active, the list is C, B, A here and B, C, A after the active one is moved up.
    for (TForm* child : MdiChildren()) children.insert(children.begin(), child->Handle());
    if (TForm* active = ActiveMdiChild()) {
      std::erase(children, active->Handle());
      children.insert(children.begin(), active->Handle());
    }
    for (uint32_t handle : children)
      if (auto* child = dynamic_cast<TForm*>(Application().FindWindowByHandle(handle)); child && !child->CloseQuery())
        return false;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

// A modal form only gets its result set here; the loop in ShowModal then asks CloseQuery, and
// OnClose is not called on that way. Any other form is hidden, not destroyed.
void TForm::Close() {
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  if (OnClose) OnClose(this);
  Hide();
}

int TForm::ShowModal() {
  if (modal_ || Visible()) throw Exception("Cannot make a visible window modal");
  ModalResult = mrNone;
  if (CenterOnScreen) {
    // Without a host a work area of 1280 by 1024 is assumed, where a form 400 wide is placed at
    // left 440.
    TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
    SetBounds(wa.left + (wa.Width() - Width()) / 2, wa.top + (wa.Height() - Height()) / 2, Width(), Height());
  }
  modal_ = true;
  // The guard ends the modal state and hides the form on every way out, including an exception
  // thrown from Show or from the loop.
  struct TModalGuard {
    TForm* f;
    ~TModalGuard() {
      f->modal_ = false;
      f->Hide();
    }
  } guard{this};
  Show();
  // Tells the loop when to stop. ModalResult is the request to close, and a refusal by CloseQuery
  // has to clear it again, or the same request would be raised at every check.
  RunModalLoop(this, [this]() {
    if (Application().Terminated() && ModalResult == mrNone) ModalResult = mrCancel;
    if (ModalResult == mrNone) return false;
    if (!CloseQuery()) {
      ModalResult = mrNone;
      return false;
    }
    return true;
  });
  return ModalResult;
}

void TForm::VisibleChanged() {
  if (Visible()) {
    DoShow();
    return;
  }
  // A hidden active child gives way to the next one.
  auto* frame = Kind() == wkMdiChild ? dynamic_cast<TForm*>(Parent()) : nullptr;
  if (!frame || frame->activeMdiChild_ != this) return;
  // If no other child is visible, activeMdiChild_ goes on pointing at the hidden one; this is why
  // ActiveMdiChild tests Visible as well.
  if (TForm* next = NextActiveMdiChild(frame, this)) BringMdiChildForward(*next);
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
  // A pop-up never activates: its controls take the focus only when they are asked to.
  if (Kind() == wkPopup) return;
  // The focus goes to ActiveControl if it can take it, else to the default button, else to the
  // first tab stop.
  TWindow* target = ActiveControl;
  if (!target || !target->CanFocus()) target = FindDefaultButton();
  if (target && target->CanFocus()) {
    Application().SetFocus(target);
  } else {
    std::vector<TWindow*> stops;
    CollectTabStops(this, stops);
    if (!stops.empty()) Application().SetFocus(stops.front());
  }
  // This comes after the focus was set: ActivateMdiChild then finds the focus inside the child and
  // leaves it where it is.
  if (Kind() == wkMdiChild)
    if (auto* frame = dynamic_cast<TForm*>(Parent())) frame->ActivateMdiChild(this);
}

void TForm::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  // An MDI child draws its own window frame as part of its painting; the message carries the
  // canvas in LParam.
  if (Kind() == wkMdiChild) Perform(WM_NCPAINT, 0, reinterpret_cast<intptr_t>(&c));
}

bool TForm::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvBool && name == "KeyPreview") return KeyPreview = v.Int != 0, true;
  if (v.Kind == TPropValue::pvInt && name == "HelpContext") return HelpContext = static_cast<int>(v.Int), true;
  if (v.Kind == TPropValue::pvIdent && name == "ActiveControl") {
    ActiveControl = Find<TWindow>(v.Str);
    return ActiveControl != nullptr;
  }
  // Every position other than poDesigned centers the form, and ShowModal is where that takes
  // effect.
  if (v.Kind == TPropValue::pvIdent && name == "Position") return CenterOnScreen = v.Str != "poDesigned", true;
  // Window decorations belong to the host; accepted and ignored here.
  if (name == "BorderStyle" || name == "BorderIcons" || name == "FormStyle" || name == "PixelsPerInch" ||
      name == "TextHeight" || name == "OldCreateOrder" || name == "Scaled")
    return true;
  return TControl::SetProperty(name, v);
}

bool TForm::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnShow") return OnShow = std::move(handler), true;
  if (name == "OnCreate") return OnCreate = std::move(handler), true;
  if (name == "OnClose") return OnClose = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

std::vector<TForm*> TForm::MdiChildren() const {
  std::vector<TForm*> out;
  for (TWindow* c : Children())
    if (c->Kind() == wkMdiChild)
      if (auto* f = dynamic_cast<TForm*>(c)) out.push_back(f);
  return out;
}

// The stored pointer is only compared with the present children and not followed; a hidden active
// child counts as none.
TForm* TForm::ActiveMdiChild() const {
  for (TForm* f : MdiChildren())
    if (f == activeMdiChild_ && f->Visible()) return f;
  return nullptr;
}

void TForm::ActivateMdiChild(TForm* child) {
  if (!child || child->Parent() != this || child == activeMdiChild_) return;
  TForm* old = ActiveMdiChild();
  // Set before the calls below, so that a nested call for the same child returns at the first
  // test.
  activeMdiChild_ = child;
  if (old) InvalidateCaption(*old);
  InvalidateCaption(*child);
  // The active child is painted last, on top of the others.
  child->SetParent(nullptr);
  // Detaching and attaching again moves the child to the end of the frame's children, the order
  // that MdiChildren, NextMdiChild and CloseQuery rely on.
  child->SetParent(this);
  // The child that loses activation hears of it first; both messages carry the old handle and then
  // the new one.
  if (old) Application().SendMessage(old, WM_MDIACTIVATE, old->Handle(), child->Handle());
  Application().SendMessage(child, WM_MDIACTIVATE, old ? old->Handle() : 0, child->Handle());
  TWindow* f = Application().Focused();
  if (!f || !child->IsAncestorOf(f)) child->SelectNext(true);
}

void TForm::NextMdiChild(bool forward) {
  std::vector<TForm*> kids;
  for (TForm* f : MdiChildren())
    if (f->Visible()) kids.push_back(f);
  // Hidden children do not count. With A, B, C and C active, forward activates A and leaves B, C,
  // A, so the next step forward takes B; backward takes the child just below the active one.
  if (kids.size() < 2) return;
  // Children are kept with the active one last: forward activates the bottom-most.
  ActivateMdiChild(forward ? kids.front() : kids[kids.size() - 2]);
}

// ---- The component reader

namespace {

// Reads one stream from front to back and applies it to root as it goes. In limited mode, meant
// for translations, it creates nothing, binds no events and sets only a short list of properties.
// Touched stays readable after an exception, which ReadComponentStream needs for its clean-up.
class TStreamReader {
 public:
  TStreamReader(std::string_view data, bool limited) : s_(data), limited_(limited) {}

  std::vector<TComponent*> ReadRoot(TComponent* root) {
    if (s_.substr(0, 4) != kFormSignature) throw EReadError("Not a form stream");
    pos_ = 4;
    // Both names are read past and not compared, because the root object already exists.
    ReadShort();  // the class name of the root
    ReadShort();  // its name
    touched_.push_back(root);
    ReadBody(root, root, root);
    return touched_;
  }
  const std::vector<TComponent*>& Touched() const { return touched_; }

 private:
  std::string_view s_;
  bool limited_;
  size_t pos_ = 0;
  std::vector<TComponent*> touched_;

  [[noreturn]] void Bad() { throw EReadError("Damaged form stream"); }
  uint8_t Byte() {
    if (pos_ >= s_.size()) Bad();
    return static_cast<uint8_t>(s_[pos_++]);
  }
  std::string Bytes(size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could overflow
    // with a large length from an fvLString.
    if (n > s_.size() - pos_) Bad();
    std::string r(s_.substr(pos_, n));
    pos_ += n;
    return r;
  }
  std::string ReadShort() { return Bytes(Byte()); }

  TPropValue ReadValue(int depth = 0) {
    if (depth > 32) Bad();
    TPropValue v;
    uint8_t code = Byte();
    switch (code) {
      case fvInt8:
        v.Int = static_cast<int8_t>(Byte());
        break;
      case fvInt16: {
        uint16_t lo = Byte(), hi = Byte();
        // The cast to 16 bits restores the sign: the bytes 38 FF form 0xFF38, which is -200.
        v.Int = static_cast<int16_t>(lo | (hi << 8));
        break;
      }
      case fvInt32: {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(Byte()) << (8 * i);
        v.Int = static_cast<int32_t>(u);
        break;
      }
      case fvString:
        v.Kind = TPropValue::pvString;
        v.Str = ReadShort();
        break;
      case fvLString: {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(Byte()) << (8 * i);
        v.Kind = TPropValue::pvString;
        v.Str = Bytes(n);
        break;
      }
      case fvIdent:
        v.Kind = TPropValue::pvIdent;
        v.Str = ReadShort();
        break;
      case fvFalse:
      case fvTrue:
        v.Kind = TPropValue::pvBool;
        v.Int = code == fvTrue;
        break;
      case fvList:
        v.Kind = TPropValue::pvList;
        while (pos_ < s_.size() && s_[pos_] != 0) v.Items.push_back(ReadValue(depth + 1));
        // Takes the zero that ends the list, and throws if the data ran out before it.
        Byte();
        break;
      case fvSet:
        v.Kind = TPropValue::pvSet;
        // An empty name ends the set; its members are handed on as identifier items.
        for (std::string id = ReadShort(); !id.empty(); id = ReadShort()) {
          TPropValue item;
          item.Kind = TPropValue::pvIdent;
          item.Str = id;
          v.Items.push_back(item);
        }
        break;
      default:
        Bad();
    }
    return v;
  }

  static bool AllowedInLimitedMode(std::string_view name) {
    static const char* const kAllowed[] = {"Caption", "Text",        "Hint",         "Left",      "Top",        "Width",
                                           "Height",  "ClientWidth", "ClientHeight", "Font.Size", "Font.Height"};
    for (const char* a : kAllowed)
      if (name == a) return true;
    return false;
  }

  void ApplyProperty(TComponent* root, TComponent* target, const std::string& name, const TPropValue& v) {
    if (!target) return;
    if (limited_) {
      // The result is ignored here, so a translation may name a property that the control does not
      // take. Identifier values are left out even for the allowed names.
      if (AllowedInLimitedMode(name) && v.Kind != TPropValue::pvIdent) target->SetProperty(name, v);
      return;  // event bindings and every other property of a translation are ignored
    }
    // Only an identifier makes a name starting with "On" an event; with True or False, which
    // arrive as booleans, it goes to SetProperty like any other property.
    if (v.Kind == TPropValue::pvIdent && name.size() > 2 && name.compare(0, 2, "On") == 0) {
      TNotifyEvent h = root->FindMethod(v.Str);
      if (!h || !target->SetEvent(name, std::move(h)))
        throw EReadError("Cannot bind " + name + " of " + target->Name() + " to " + v.Str);
      return;
    }
    if (!target->SetProperty(name, v)) throw EReadError("Unknown property " + name + " of " + target->Name());
  }

  // Properties, then child objects of one object. target is null for an object that is skipped.
  void ReadBody(TComponent* root, TComponent* target, TComponent* container, int depth = 0) {
    if (depth > 64) Bad();  // no form nests this deep
    for (std::string name = ReadShort(); !name.empty(); name = ReadShort()) {
      // The value is read even when target is null, since the reader can reach the next name only
      // by decoding what lies between.
      TPropValue v = ReadValue();
      ApplyProperty(root, target, name, v);
    }
    while (pos_ < s_.size() && s_[pos_] != 0) {
      std::string className = ReadShort();
      std::string objName = ReadShort();
      TComponent* child = nullptr;
      if (target) {
        // An object that root already has is changed, not made again, and its class name is then
        // not looked at. This lets the stream of one class adjust what an earlier stream created.
        child = root->FindComponent(objName);
        // In limited mode an unknown object leaves child null. Its whole subtree is then read with
        // a null target and changes nothing.
        if (!child && !limited_) {
          TComponentFactory make = FindComponentClass(className);
          if (!make) throw EReadError("Unknown component class " + className);
          child = make(root);
          child->SetName(objName);
          auto* w = dynamic_cast<TWindow*>(child);
          auto* parent = dynamic_cast<TWindow*>(container);
          // Root owns every new component, however deep it is nested; the window parent is the
          // enclosing object. It is set before the properties are read, so they apply to a control
          // already in place.
          if (w && parent && !w->IsTopLevel()) w->SetParent(parent);
        }
        if (child) {
          child->Reading = true;
          touched_.push_back(child);
        }
      }
      ReadBody(root, child, child ? child : container, depth + 1);
    }
    Byte();
  }
};

}  // namespace

std::vector<TComponent*> ReadComponentStream(std::string_view data, TComponent* root, bool limited) {
  TStreamReader reader(data, limited);
  std::vector<TComponent*> touched;
  try {
    touched = reader.ReadRoot(root);
  } catch (...) {
    // Clears the mark on what was reached before the error. Components created up to then are not
    // removed here, and their Loaded is not called.
    for (TComponent* c : reader.Touched()) c->Reading = false;
    throw;
  }
  // Read: what sizes itself may do so from here on (Loaded follows).
  for (TComponent* c : touched) c->Reading = false;
  return touched;
}

bool ReadBuiltInFormResources(TForm* form) {
  bool any = false;
  std::vector<TComponent*> loaded;
  for (const std::string& cls : form->FormClassChain()) {
    TResource res = FindResource("FORMS", cls);
    // A class without a resource is passed over; false is returned only when no class in the chain
    // had one.
    if (!res) continue;
    std::vector<TComponent*> touched = ReadComponentStream(res.Text(), form, false);
    loaded.insert(loaded.end(), touched.begin(), touched.end());
    any = true;
  }
  // Waits for all the streams, so a component sees its final properties in Loaded and not those of
  // an earlier class.
  for (TComponent* c : loaded) c->Loaded();
  return any;
}

std::vector<TRect> CascadeChildRects(const TRect& area, int count, int step) {
  std::vector<TRect> rects;
  if (count <= 0) return rects;
  // A step of zero would put all windows on one spot, and a negative one would move them out of
  // the area at the top left.
  step = std::max(step, 1);
  // Each window keeps at least two thirds of the area; the offset starts again when it would not.
  const int width = area.Width() * 2 / 3, height = area.Height() * 2 / 3;
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    // In an area of 300 by 300 with step 40 the windows are 200 wide and start at 0, 40 and 80;
    // the fourth would end at 320 and starts at 0 again.
    if (offset + width > area.Width() || offset + height > area.Height()) offset = 0;
    rects.push_back({area.left + offset, area.top + offset, area.left + offset + width, area.top + offset + height});
    offset += step;
  }
  return rects;
}

std::vector<TRect> TileChildRects(const TRect& area, int count, bool horizontal) {
  std::vector<TRect> rects;
  if (count <= 0) return rects;
  // Horizontal tiling stacks rows of wide windows; vertical tiling puts columns of tall windows
  // side by side. A line holds the square root of the count, rounded down, of windows (two or
  // three windows: one each); the later lines take one window more when the count does not
  // divide evenly.
  int root = 1;
  while ((root + 1) * (root + 1) <= count) ++root;
  const int lines = count / root;
  int placed = 0;
  for (int line = 0; line < lines; ++line) {
    // Five windows have root 2 and 2 lines, of two and three windows; seven have 3 lines, of two,
    // two and three.
    const int inLine = count / lines + (line >= lines - count % lines ? 1 : 0);
    for (int k = 0; k < inLine; ++k, ++placed) {
      TRect r;
      if (horizontal) {
        // Each edge is computed from the whole size, multiplying before dividing, so neighbours
        // share an edge and the last one ends at the border: a height of 100 in three lines has
        // its edges at 0, 33, 66 and 100.
        r.top = area.top + area.Height() * line / lines;
        r.bottom = area.top + area.Height() * (line + 1) / lines;
        r.left = area.left + area.Width() * k / inLine;
        r.right = area.left + area.Width() * (k + 1) / inLine;
      } else {
        r.left = area.left + area.Width() * line / lines;
        r.right = area.left + area.Width() * (line + 1) / lines;
        r.top = area.top + area.Height() * k / inLine;
        r.bottom = area.top + area.Height() * (k + 1) / inLine;
      }
      rects.push_back(r);
    }
  }
  return rects;
}
