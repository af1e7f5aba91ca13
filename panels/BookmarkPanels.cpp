/*
 * Runs the side panels that list a document's bookmarks and index entries, the commands that act
 * on their highlighted rows, and the dialog that picks a bookmark by name. Update reads the lists
 * from the active document into Rows and the parallel Fields, and the mouse, keyboard and command
 * code then work by row number on that snapshot. The last used field and the scroll position are
 * kept in the document, so a panel can restore them when it is refilled. Changes go through
 * document operations, after which a UI update is requested.
 */
#include "panels/BookmarkPanels.h"

#include <algorithm>
#include <memory>

#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "dialogs/StrEditForm.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "panels/ControlBoard.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"

namespace {

constexpr uint32_t kHoverPreviewsFlag = 0x200;
constexpr TCommandId kEndHeaderFooterEditing = 7200;
constexpr int kMaxBookmarkName = 40;

// The registered panel lives in a function-local static: the constructor sets it and the
// destructor clears it, so callers must expect null.
TBookmarkPanel*& BookmarksInstance() {
  static TBookmarkPanel* panel = nullptr;
  return panel;
}
TIndexPanel*& IndexInstance() {
  static TIndexPanel* panel = nullptr;
  return panel;
}

// The bookmark the rename prompt is about: its own name is no clash.
TField*& RenameTarget() {
  static TField* field = nullptr;
  return field;
}

// The document takes an operation caption as a byte, the distance of the message from
// SOpCaptionOperation; this needs the caption messages to lie within 255 of it.
uint8_t OpCaption(int message) { return static_cast<uint8_t>(message - SOpCaptionOperation); }

bool IsHyperlinkField(const TField* f) { return f && f->Kind == fkField && f->Type == ftHyperlink; }

// The carriage return parts the entry from its details in the stored text; drawing, measuring and
// hints turn it into a space.
WideString EntryText(const TXEOptions& o) {
  const WideString details = IndexEntryDetails(o);
  return details.empty() ? o.EntryText : o.EntryText + u"\r(" + details + u")";
}

// An empty prefix matches any text, so callers check for typed text first where that matters.
bool StartsWithText(const WideString& text, const WideString& prefix) {
  return text.size() >= prefix.size() && SameTextW(WideStringView(text).substr(0, prefix.size()), prefix);
}

// Fails at once with the control's name, so the pointers it returns need no null check later.
template <class T>
T* Need(TForm& form, const char* name) {
  T* c = form.Find<T>(name);
  if (!c) throw Exception(std::string("A dialog lacks its control ") + name);
  return c;
}

}  // namespace

bool IsReservedBookmarkName(const WideString& name) { return SameTextW(name, u"_PictureBullets"); }

bool ValidateBookmarkName(const WideString& name) {
  if (name.empty()) {
    ShowError(Msg(SThisValueCannotBeBlank));
    return false;
  }
  if (IsReservedBookmarkName(name)) {
    ShowErrorFmtW(Msg(SIsAReservedBookmarkName), name);
    return false;
  }
  WideString valid = name;
  // The check works on a copy that is thrown away: a name that would need correcting is refused,
  // not silently altered.
  if (MakeValidBookmarkName(valid)) {
    ShowError(Msg(SABookmarkNameCanContain));
    return false;
  }
  TDoc* d = ActiveDocument();
  TField* existing = d ? d->FindBookmark(name) : nullptr;
  // During a rename the field's own name is accepted, for instance when only its capitals change.
  // Otherwise the existing bookmark is made the last one and the UI refreshed, so the user sees it
  // before answering; Yes accepts the name.
  if (existing && existing != RenameTarget()) {
    d->SetLastBookmark(existing);
    UpdateUI();
    if (ShowMessageDlgFmtW(Msg(SBookmarkAlreadyExistsWouldYou), name, mkConfirmation, mbYes | mbNo) != mrYes)
      return false;
  }
  return true;
}

WideString IndexEntryDetails(const TXEOptions& o) {
  WideString out;
  auto add = [&out](const WideString& part) {
    if (!out.empty()) out += u", ";
    out += part;
  };
  if (!o.EntryType.empty()) add(FormatMsgW(SId, {o.EntryType}));
  // A cross-reference takes precedence, so a page range bookmark is mentioned only without one.
  // The parts present are joined by commas, in the order type, reference, style.
  if (!o.SeeText.empty())
    add(FormatMsgW(SCrossReference, {o.SeeText}));
  else if (!o.RangeBookmark.empty())
    add(FormatMsgW(SPageRangeBookmark, {o.RangeBookmark}));
  if (o.Bold || o.Italic) add(MsgW(o.Bold && o.Italic ? SBoldItalic : o.Bold ? SBold : SItalic));
  return out;
}

// ---------------------------------------------------------------------------------------------
// The panels

TBookmarkPanel* BookmarkPanel() { return BookmarksInstance(); }
TIndexPanel* IndexPanel() { return IndexInstance(); }

TBookmarkPanel::TBookmarkPanel(TComponent* owner) : TNamesPanel(owner, pkBookmarks) { BookmarksInstance() = this; }
TIndexPanel::TIndexPanel(TComponent* owner) : TNamesPanel(owner, pkIndexEntries) { IndexInstance() = this; }

TNamesPanel::TNamesPanel(TComponent* owner, TKind kind) : TNonFlickListBox(owner), Kind(kind) {
  OwnerDraw = true;
  SetItemHeight(FontPixels + Scale(6));
  Color = ToolbarColors().Background;
  BackgroundColor = Color;
  // Hosted is false while Update refills the list, which keeps the handlers from writing
  // half-updated rows back to the document.
  OnClick = [this](TObject*) {
    if (!Hosted) return;
    RememberRow(ItemIndex());
    RequestUIUpdate();
  };
  OnDblClick = [this](TObject*) {
    if (Hosted) GoToRow(ItemIndex());
  };
  OnDrawItem = [this](TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state) {
    // Marked can be shorter than Items, for example after the placeholder row cleared it, hence
    // the range check.
    const bool marked = index < static_cast<int>(Marked.size()) && Marked[static_cast<size_t>(index)];
    uint32_t text = 0, back = 0;
    SetPanelItemColors(list, marked || (state & odSelected), text, back);
    c.FillRectColor(r, back);
    c.FontColor = text;
    SetUiFont(c, list.FontPixels, false);
    WideString row = index < static_cast<int>(Items.size()) ? Items[static_cast<size_t>(index)] : WideString();
    std::replace(row.begin(), row.end(), u'\r', u' ');
    DrawPanelItemText(c, r, row, Empty ? WideString() : Typed);
    // Painting records the scroll position in the document, from where the next Update restores
    // it.
    if (Hosted)
      if (TDoc* d = ActiveDocument()) (Kind == pkBookmarks ? d->BookmarkTopRow : d->IndexTopRow) = TopIndex;
  };
}

TNamesPanel::~TNamesPanel() {
  // By now the derived part is already destroyed, so the plain addresses are compared. An instance
  // that is no longer the registered one leaves the registration alone.
  if (static_cast<void*>(BookmarksInstance()) == static_cast<void*>(this)) BookmarksInstance() = nullptr;
  if (static_cast<void*>(IndexInstance()) == static_cast<void*>(this)) IndexInstance() = nullptr;
}

// Stores the row's field in the document as the last used one, which CurrentRowFor looks up first.
void TNamesPanel::RememberRow(int32_t row) {
  TDoc* d = ActiveDocument();
  if (!d || row < 0 || row >= static_cast<int32_t>(Fields.size())) return;
  if (Kind == pkBookmarks)
    d->SetLastBookmark(Fields[static_cast<size_t>(row)]);
  else
    d->SetLastIndexEntry(Fields[static_cast<size_t>(row)]);
}

// The remembered field wins while it is still listed; otherwise the caret's position decides, and
// -1 means no row fits. The comparison includes equality, so a bookmark from offset 3 to 8 holds a
// caret at 3 as well as at 8.
int32_t TNamesPanel::CurrentRowFor(TDoc& d) const {
  TField* last = Kind == pkBookmarks ? d.LastBookmarkField : d.LastIndexEntryField;
  auto it = last ? std::find(Fields.begin(), Fields.end(), last) : Fields.end();
  if (it != Fields.end()) return static_cast<int32_t>(it - Fields.begin());
  const TTextPos caret = d.Caret.Pos;
  auto before = [](const TTextPos& a, const TTextPos& b) {
    return a.Par < b.Par || (a.Par == b.Par && a.Offset <= b.Offset);
  };
  int32_t found = -1;
  for (size_t i = 0; i < Fields.size(); ++i) {
    TTextRange r;
    if (!d.CopyFieldRange(Fields[i], r)) continue;
    if (Kind == pkBookmarks) {
      // The last bookmark in list order that holds the caret.
      if (before(r.Start.Pos, caret) && before(caret, r.End.Pos)) found = static_cast<int32_t>(i);
    } else if (before(r.Start.Pos, caret)) {
      // The entry nearest before the caret.
      TTextRange best;
      // The candidate is replaced when it starts no later than this entry, so the order of the
      // list does not matter and the later row wins a tie.
      if (found < 0 || (d.CopyFieldRange(Fields[static_cast<size_t>(found)], best) && before(best.Start.Pos, r.Start.Pos)))
        found = static_cast<int32_t>(i);
    }
  }
  return found;
}

// Rebuilds the rows from the document and repaints only if something shown has changed. Nothing is
// touched while a hover preview is shown.
void TNamesPanel::Update() {
  TDoc* d = ActiveDocument();
  if (!d || d->HoverShown) return;
  Hosted = false;
  Color = ToolbarColors().Background;
  BackgroundColor = Color;
  LockUpdate();
  std::vector<WideString> rows;
  std::vector<TField*> fields;
  if (Kind == pkBookmarks) {
    TStringList* list = d->GetBookmarkList();
    for (int i = 0; list && i < list->Count(); ++i) {
      rows.push_back(list->Get(i));
      // The string list carries the bookmark's field as the object of its string.
      fields.push_back(reinterpret_cast<TField*>(list->GetObject(i)));
    }
  } else {
    TList* list = d->GetIndexEntryFields();
    for (int32_t i = 0; list && i < list->Count; ++i) {
      TField* f = list->Get<TField>(i);
      TXEOptions o;
      ParseXEField(f->Code, o);
      rows.push_back(EntryText(o));
      fields.push_back(f);
    }
  }
  bool changed = false;
  if (rows.empty()) {
    Typed.clear();
    // An empty document shows one placeholder item in Items while Rows and Fields stay empty;
    // Empty tells that item from a real row.
    if (!Empty || Items.size() != 1) {
      Items = {MsgW(Kind == pkBookmarks ? SNoBookmarkInDocument : SNoIndexEntriesInDocument)};
      changed = true;
    }
    Rows.clear();
    Fields.clear();
    Marked.clear();
    Empty = true;
    SetItemIndex(-1);
    if (Enabled()) {
      // The focus moves to the document before the list is disabled, except while the panel's own
      // Delete key is being handled.
      if (!Deleting && d->Form && Focused()) d->Form->SetFocus();
      changed = true;
      SetEnabled(false);
    }
  } else {
    if (Empty) {
      Items.clear();
      changed = true;
    }
    Empty = false;
    // Marks belong to row numbers, so they are dropped when the number of rows changes.
    if (rows.size() != Items.size()) {
      Items.resize(rows.size());
      Marked.assign(rows.size(), false);
      changed = true;
    }
    for (size_t i = 0; i < rows.size(); ++i)
      if (Items[i] != rows[i]) {
        Items[i] = rows[i];
        changed = true;
      }
    // Rows and Fields must be in place before CurrentRowFor and RememberRow, which both look into
    // Fields.
    Rows = std::move(rows);
    Fields = std::move(fields);
    const int32_t current = CurrentRowFor(*d);
    if (current >= 0) RememberRow(current);
    int32_t& top = Kind == pkBookmarks ? d->BookmarkTopRow : d->IndexTopRow;
    if (current != ItemIndex()) changed = true;
    SetItemIndex(current);
    // The saved scroll position is applied after the selection, so it has the last word; reading
    // TopIndex back stores the position the list really took.
    if (top >= 0) SetTopIndex(top);
    top = TopIndex;
    if (changed) Typed.clear();
    if (!Enabled()) SetEnabled(true);
  }
  Deleting = false;
  ShownCount = static_cast<int32_t>(Items.size());
  UnlockUpdate();
  if (changed) Invalidate();
  Hosted = true;
}

// Drops the field pointers but keeps the length, so row numbers still fit Rows until the next
// Update. HighlightedFields skips the null entries.
void TNamesPanel::Forget() {
  Fields.assign(Fields.size(), nullptr);
  hoverRow_ = -1;
}

// Marked rows come first, and without any the current row stands in: marks on rows 1 and 3 give
// two fields even if row 5 is current. Commands use this list and not the marks directly.
std::vector<TField*> TNamesPanel::HighlightedFields() const {
  std::vector<TField*> out;
  if (Empty) return out;
  for (size_t i = 0; i < Fields.size() && i < Marked.size(); ++i)
    if (Marked[i] && Fields[i]) out.push_back(Fields[i]);
  if (out.empty() && ItemIndex() >= 0 && ItemIndex() < static_cast<int>(Fields.size()) && Fields[static_cast<size_t>(ItemIndex())])
    out.push_back(Fields[static_cast<size_t>(ItemIndex())]);
  return out;
}

int32_t TNamesPanel::HighlightedCount() const { return static_cast<int32_t>(HighlightedFields().size()); }

// Extends the typed prefix and selects the first row that starts with it.
void TNamesPanel::TypeAhead(char16_t c) {
  if (Empty) return;
  auto find = [this]() -> int32_t {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (StartsWithText(Rows[i], Typed)) return static_cast<int32_t>(i);
    return -1;
  };
  Typed += c;
  int32_t row = find();
  if (row < 0) {
    // No row fits the longer prefix, so the character begins a new one: after "ab", typing "c"
    // without a row "abc..." leaves "c". Typed keeps it even if that finds nothing.
    Typed.assign(1, c);
    row = find();
  }
  if (row >= 0 && row != ItemIndex()) {
    const int32_t current = ItemIndex();
    // A current row that still fits the prefix is kept, even when an earlier row fits too.
    if (current < 0 || !StartsWithText(Rows[static_cast<size_t>(current)], Typed)) {
      std::fill(Marked.begin(), Marked.end(), false);
      SetItemIndex(row);
      RememberRow(row);
      RequestUIUpdate();
    }
  }
  Invalidate();
}

void TNamesPanel::HoverRow(int32_t row) {
  TDoc* d = ActiveDocument();
  if (!d) return;
  // Previews need the option, an active window, an enabled list, no captured mouse and no header
  // or footer being edited.
  const bool allowed = (ViewOptions.Flags & kHoverPreviewsFlag) && !Application().Capture() &&
                       Application().ActiveWindow() && Enabled() && !d->ActiveHeaderFooter;
  TTextRange r;
  if (!allowed || Empty || row < 0 || row >= static_cast<int32_t>(Fields.size()) ||
      !d->CopyFieldRange(Fields[static_cast<size_t>(row)], r)) {
    // The fade is started only if this panel had a row hovered, so a highlight it did not start is
    // left alone.
    if (hoverRow_ >= 0 && d->HoverState != 0) d->StartHighlightFade(0);
    hoverRow_ = -1;
    return;
  }
  // While a preview is shown the user's caret is the saved one. A field that starts at the caret
  // gets no preview.
  const TLinePos caret = d->HoverShown ? d->HoverSavedCaret : d->Caret;
  if (caret.Pos == r.Start.Pos) {
    if (hoverRow_ >= 0 && d->HoverState != 0) d->StartHighlightFade(0);
    hoverRow_ = -1;
    return;
  }
  // Mouse moves within the same row do not restart the highlight.
  if (row == hoverRow_) return;
  hoverRow_ = row;
  // An empty range shows the characters round it.
  if (r.Start.Pos == r.End.Pos) {
    // A bookmark at offset 5 becomes the range 4 to 6. At offset 0 the start stays, and the end is
    // not moved beyond the paragraph length less one.
    if (r.Start.Pos.Offset > 0) --r.Start.Pos.Offset;
    if (r.End.Pos.Offset < d->ParLength(r.End.Pos.Par) - 1) ++r.End.Pos.Offset;
  }
  TCompoundFragment ranges;
  ranges.AddRangeRec(r);
  d->SetHoverHighlight(ranges, false);
}

void TNamesPanel::GoToRow(int32_t row) {
  TDoc* d = ActiveDocument();
  // A pending update is carried out first, so the row is checked against the current lists.
  UpdateUIIfRequested();
  if (!d || Empty || row < 0 || row >= static_cast<int32_t>(Fields.size())) return;
  d->AdvanceHoverHighlight();
  hoverRow_ = -1;
  if (Kind == pkBookmarks) {
    d->GoToBookmark(Rows[static_cast<size_t>(row)], true, nullptr);
  } else {
    // Header or footer editing is ended before the caret is placed, just behind the entry's field.
    if (d->ActiveHeaderFooter) ExecuteCommand(kEndHeaderFooterEditing);
    TTextRange r;
    if (d->CopyFieldRange(Fields[static_cast<size_t>(row)], r)) {
      d->SetCaret(r.End.Pos.Par, r.End.Pos.Offset, 0, -1);
      d->EnsureCaretVisible(0);
    }
  }
  if (d->Form) d->Form->SetFocus();
}

bool TNamesPanel::RowNeedsHint(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(Items.size())) return false;
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, FontPixels, false);
  WideString text = Items[static_cast<size_t>(row)];
  std::replace(text.begin(), text.end(), u'\r', u' ');
  // The text is measured as it is drawn, with a margin on both sides and without the scroll bar's
  // width. With margins of 2, a text of 190 needs 194, so a panel of 200 with a scroll bar of 17
  // leaves 183 and shows a hint.
  return c.TextWidth(text) + 2 * Scale(2) > Width() - (HasHiddenItems() ? ScrollBar().Width() : 0);
}

void TNamesPanel::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR:
      // Characters above the space are consumed by the type-ahead; space and control characters go
      // on to the list box.
      if (m.WParam > u' ') {
        TypeAhead(static_cast<char16_t>(m.WParam));
        return;
      }
      break;
    case WM_KEYDOWN:
      if (m.WParam == VK_DELETE) {
        // Deleting is set just for the duration of the command, so an Update within it does not
        // move the focus away from the panel.
        Deleting = true;
        ExecuteCommand(Kind == pkBookmarks ? 4533 : 5310);
        Deleting = false;
        return;
      }
      // VK_PRIOR to VK_HOME covers Page Up, Page Down, End and Home. Moving by key ends the typed
      // prefix and drops the marks; the list box then moves the row.
      if ((m.WParam >= VK_PRIOR && m.WParam <= VK_HOME) || m.WParam == VK_UP || m.WParam == VK_DOWN) {
        Typed.clear();
        std::fill(Marked.begin(), Marked.end(), false);
      }
      break;
    case WM_LBUTTONDOWN: {
      Typed.clear();
      const int row = ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
      if (row >= 0 && !Empty) {
        // From here on a mark exists for any row number of Items.
        Marked.resize(Items.size());
        const TShiftState shift = Application().ShiftState();
        // The base class has not seen the click yet, so ItemIndex() is still the row that was
        // current before. With row 2 current and nothing marked, Ctrl on row 5 marks 2 and 5,
        // while Ctrl on row 2 itself leaves nothing marked.
        if (shift & ssCtrl) {
          // Ctrl adds a row to the highlighted ones or takes it away.
          if (ItemIndex() >= 0 && std::none_of(Marked.begin(), Marked.end(), [](bool b) { return b; }))
            Marked[static_cast<size_t>(ItemIndex())] = true;
          Marked[static_cast<size_t>(row)] = !Marked[static_cast<size_t>(row)];
        } else if ((shift & ssShift) && ItemIndex() >= 0) {
          std::fill(Marked.begin(), Marked.end(), false);
          for (int i = std::min(row, ItemIndex()); i <= std::max(row, ItemIndex()); ++i) Marked[static_cast<size_t>(i)] = true;
        } else {
          std::fill(Marked.begin(), Marked.end(), false);
        }
        Invalidate();
      }
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_KILLFOCUS:
      Typed.clear();
      Invalidate();
      break;
    case WM_MOUSEMOVE:
      HoverRow(ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}));
      {
        const int row = ItemAt({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
        Hint = RowNeedsHint(row) ? Items[static_cast<size_t>(row)] : WideString();
        std::replace(Hint.begin(), Hint.end(), u'\r', u' ');
      }
      break;
    case CM_MOUSELEAVE:
      HoverRow(-1);
      break;
    default:
      break;
  }
  TNonFlickListBox::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// The bookmark commands

void TBookmarkPanel::RenameBookmark() {
  TDoc* d = ActiveDocument();
  const std::vector<TField*> fields = HighlightedFields();
  if (!d || fields.size() != 1) return;
  TField* field = fields.front();
  // The field came from Fields, so it is found there, and its position gives the name in Rows.
  const auto row = std::find(Fields.begin(), Fields.end(), field) - Fields.begin();
  const WideString old = Rows[static_cast<size_t>(row)];
  WideString name = old;
  StrEditMaxLength = kMaxBookmarkName;
  // The target is set around the dialog alone, because ValidateBookmarkName reads it there; left
  // set, it would exempt this field from later clash checks.
  RenameTarget() = field;
  const bool ok = ExecuteStrEditForm(MsgW(SRenameBookmark), MsgW(SRenameBookmark), name, ValidateBookmarkName);
  RenameTarget() = nullptr;
  if (!ok || name == old) return;
  d->SetLastBookmark(field);
  // The caption applies to operations run while it is set, and 255 is put back straight after.
  d->CaptionOverride = OpCaption(SOpCaptionFormatBookmarks);
  d->DoOperation2(okEditField, reinterpret_cast<TOpArg>(field), reinterpret_cast<TOpArg>(&name));
  d->CaptionOverride = 255;
  d->UpdateFieldIndex();
  // The links that led to the old name.
  std::vector<std::pair<TField*, WideString>> links;
  for (int32_t i = 0; i < d->FieldList->Count; ++i) {
    TField* f = d->FieldList->Get<TField>(i);
    if (!IsHyperlinkField(f)) continue;
    WideString target, location, tooltip;
    ParseHyperlinkField(f->Code, target, location, &tooltip);
    // A link without a target points into this document; links to other files are left alone even
    // if their location has the same name. The links are gathered before any is edited, so the
    // loop does not walk a list that is changing.
    if (target.empty() && SameTextW(location, old)) links.emplace_back(f, tooltip);
  }
  if (!links.empty() && ShowMessageDlg(Msg(STheBookmarkThatYouJust), mkConfirmation, mbYes | mbNo) == mrYes) {
    // The link edits are bundled into one operation with its own caption, separate from the rename
    // itself.
    TOperationGuard guard(*d);
    TOperation* op = d->BeginOperation(OpCaption(SOpCaptionFormatHyperlinks));
    guard.Hold(op);
    for (const auto& [link, tooltip] : links) {
      const WideString code = BuildHyperlinkField(WideString(), name, tooltip);
      d->EditField(reinterpret_cast<TOpArg>(link), reinterpret_cast<TOpArg>(&code));
    }
    d->PopOperation();
    guard.Release();
    FinishCommitOrDrop(*d, op);
  }
  RequestUIUpdate();
  d->CheckBookmarkHyperlinks();
}

void TBookmarkPanel::DeleteBookmarks() {
  TDoc* d = ActiveDocument();
  const std::vector<TField*> fields = HighlightedFields();
  if (!d || fields.empty()) return;
  // The row remembered next: the first one kept at or after the highlighted row, else the
  // nearest kept one before it.
  auto kept = [&](int32_t i) { return std::find(fields.begin(), fields.end(), Fields[static_cast<size_t>(i)]) == fields.end(); };
  const int32_t count = static_cast<int32_t>(Fields.size());
  int32_t next = -1;
  // With rows 0 to 4 and row 2 current, deleting 2 and 3 remembers row 4; deleting 2, 3 and 4
  // finds nothing onwards and falls back to row 1. If no row is kept, null is remembered.
  for (int32_t i = std::max(0, ItemIndex()); i < count && next < 0; ++i)
    if (kept(i)) next = i;
  for (int32_t i = std::min(ItemIndex(), count) - 1; i >= 0 && next < 0; --i)
    if (kept(i)) next = i;
  d->SetLastBookmark(next >= 0 ? Fields[static_cast<size_t>(next)] : nullptr);
  // The names are copied before the first removal, since the operations work by name and the
  // fields may be gone by the next round.
  std::vector<WideString> names;
  for (TField* f : fields) names.push_back(Rows[static_cast<size_t>(std::find(Fields.begin(), Fields.end(), f) - Fields.begin())]);
  bool first = true;
  for (const WideString& name : names) {
    const uint32_t serial = d->GetLastOperationSerial();
    d->CaptionOverride = OpCaption(SOpCaptionFormatBookmarks);
    d->DoOperation1(okRemoveBookmark, reinterpret_cast<TOpArg>(&name));
    d->CaptionOverride = 255;
    // An unchanged serial means the removal recorded no operation, so there is nothing to chain.
    // The first one recorded stays unchained and the later ones are tied to it.
    if (d->GetLastOperationSerial() == serial) continue;
    if (!first) d->MarkOperationChained();
    first = false;
  }
  d->UpdateFieldIndex();
  std::fill(Marked.begin(), Marked.end(), false);
  RequestUIUpdate();
  d->CheckBookmarkHyperlinks();
}

void TBookmarkPanel::LinkSelectionToBookmark() {
  TDoc* d = ActiveDocument();
  const std::vector<TField*> fields = HighlightedFields();
  if (!d || fields.size() != 1 || IsFragmentEmpty(d->Selection)) return;
  const WideString name = Rows[static_cast<size_t>(std::find(Fields.begin(), Fields.end(), fields.front()) - Fields.begin())];
  // An empty target with the bookmark as location makes a link within the document.
  const WideString code = BuildHyperlinkField(WideString(), name, WideString());
  std::vector<TField*> links;
  d->CollectFieldsInRanges(d->Selection, nullptr, fkField, ftHyperlink, links);
  const uint32_t serial = d->GetLastOperationSerial();
  // Existing links in the selection are removed first, so the new link is not laid over them.
  if (!links.empty()) {
    d->CaptionOverride = OpCaption(SOpCaptionFormatHyperlinks);
    d->DoOperation0(okRemoveSelectedHyperlinks);
    d->CaptionOverride = 255;
  }
  const bool deactivated = d->GetLastOperationSerial() != serial;
  const uint32_t before = d->GetLastOperationSerial();
  d->DoOperation2(okInsertHyperlink, reinterpret_cast<TOpArg>(&code), 0);
  // The insertion is chained only if a removal was recorded before it and the insertion itself was
  // recorded; otherwise it would be tied to an unrelated earlier operation.
  if (deactivated && d->GetLastOperationSerial() != before) d->MarkOperationChained();
  RequestUIUpdate();
}

int32_t SelectedBookmarkCount() { return BookmarkPanel() ? BookmarkPanel()->HighlightedCount() : 0; }
int32_t SelectedIndexEntryCount() { return IndexPanel() ? IndexPanel()->HighlightedCount() : 0; }

// Commands do nothing without an active document or without the panel they belong to.
void RunNamesPanelCommand(int32_t id) {
  TDoc* d = ActiveDocument();
  if (!d) return;
  TBookmarkPanel* bookmarks = BookmarkPanel();
  TIndexPanel* index = IndexPanel();
  switch (id) {
    case 4530:
      // Go to the highlighted bookmark.
      if (bookmarks && bookmarks->ItemIndex() >= 0) bookmarks->GoToRow(bookmarks->ItemIndex());
      break;
    case 4532:
      if (bookmarks) bookmarks->RenameBookmark();
      break;
    case 4533:
      if (bookmarks) bookmarks->DeleteBookmarks();
      break;
    case 4536:
      if (bookmarks) bookmarks->LinkSelectionToBookmark();
      break;
    case 5305:
      if (index && index->ItemIndex() >= 0) index->GoToRow(index->ItemIndex());
      break;
    case 5310: {
      if (!index) break;
      bool first = true;
      for (TField* f : index->HighlightedFields()) {
        TTextRange r;
        // The range is read anew for each entry, because removing the previous one may have
        // shifted the text.
        if (!d->CopyFieldRange(f, r)) continue;
        const uint32_t serial = d->GetLastOperationSerial();
        TCompoundFragment ranges;
        ranges.AddRangeRec(r);
        d->DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(&ranges), 0, 0, 0);
        if (d->GetLastOperationSerial() == serial) continue;
        if (!first) d->MarkOperationChained();
        first = false;
      }
      std::fill(index->Marked.begin(), index->Marked.end(), false);
      RequestUIUpdate();
      break;
    }
    case 5320:
      // Edit the highlighted entry: the caret goes to it, where the entry dialog finds it.
      if (index && index->ItemIndex() >= 0) index->GoToRow(index->ItemIndex());
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The bookmark picker

TBookmarkForm::TBookmarkForm() : TStdDlgForm(nullptr) {
  RegisterMethod("NameEdtChange", [this](TObject*) { NameEdtChange(); });
  RegisterMethod("NameLstBxClick", [this](TObject*) { NameLstBxClick(); });
  // The chosen name is copied into the edit before OK is clicked, because ConfirmOK checks the
  // edit and not the list.
  RegisterMethod("NameLstBxDblClick", [this](TObject*) {
    if (NameLstBx->ItemIndex() < 0) return;
    NameLstBxClick();
    if (TDlgButtons* buttons = DlgButtons())
      if (TDlgButton* ok = buttons->Button(dbOK)) ok->Click();
  });
  RegisterMethod("SortClick", [this](TObject*) { SortClick(); });
}

void TBookmarkForm::Loaded() {
  TStdDlgForm::Loaded();
  NameEdt = Need<TEdit>(*this, "NameEdt");
  NameLstBx = Need<TListBox>(*this, "NameLstBx");
  NBtn = Need<TRadioButton>(*this, "NBtn");
  LBtn = Need<TRadioButton>(*this, "LBtn");
}

void TBookmarkForm::Fill() {
  // The selected name is saved before the list is cleared and looked up again afterwards, since
  // its row changes with the sort order.
  const WideString keep = NameLstBx->ItemIndex() >= 0 ? NameLstBx->Items[static_cast<size_t>(NameLstBx->ItemIndex())] : WideString();
  NameLstBx->Items.clear();
  TStringList* list = Doc ? Doc->GetBookmarkList() : nullptr;
  int select = -1;
  for (int i = 0; list && i < list->Count(); ++i) {
    NameLstBx->Items.push_back(list->Get(i));
    if (!keep.empty() && SameTextW(list->Get(i), keep)) select = i;
  }
  NameLstBx->SetItemIndex(select);
  NameLstBx->Invalidate();
  // The settings' bit of the order: set means by name.
  const bool byLocation = !(GeneralOptions.Flags & 0x20000);
  // Checking the button of the order in force is no click of the user's.
  Ready = false;
  (byLocation ? LBtn : NBtn)->SetChecked(true);
  Ready = true;
}

// Selects the first listed name that starts with the typed text; without a match the previous
// selection stays.
void TBookmarkForm::NameEdtChange() {
  const WideString typed = NameEdt->Text();
  if (typed.empty()) return;
  for (size_t i = 0; i < NameLstBx->Items.size(); ++i)
    if (StartsWithText(NameLstBx->Items[i], typed)) {
      NameLstBx->SetItemIndex(static_cast<int>(i));
      NameLstBx->Invalidate();
      return;
    }
}

void TBookmarkForm::NameLstBxClick() {
  const int i = NameLstBx->ItemIndex();
  if (i >= 0) NameEdt->SetText(NameLstBx->Items[static_cast<size_t>(i)]);
}

void TBookmarkForm::SortClick() {
  if (!Ready) return;
  // The command changes the order first, and Fill then reads the list in that order. Typed text
  // selects its match anew.
  ExecuteCommand(NBtn->Checked() ? 4534 : 4535);
  const WideString typed = NameEdt->Text();
  Fill();
  if (!typed.empty()) NameEdtChange();
}

void TBookmarkForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // If the base class has not accepted the OK, there is nothing to check.
  if (ModalResult != mrOk) return;
  const WideString name = NameEdt->Text();
  if (name.empty()) {
    ShowError(Msg(SThisValueCannotBeBlank));
  } else if (!Doc || !Doc->FindBookmark(name)) {
    ShowErrorFmtW(Msg(STheBookmarkCouldNotBe), name);
  } else {
    return;
  }
  // Taking the result back keeps the dialog open for another try, with the focus on the name.
  ModalResult = mrNone;
  NameEdt->SetFocus();
}

bool ExecuteBookmarkForm(TDoc& doc, WideString& name) {
  InstallFormLoader();
  std::unique_ptr<TBookmarkForm> form = CreateForm<TBookmarkForm>();
  form->Doc = &doc;
  // Doc must be set before Fill, which shows an empty list without it.
  form->Fill();
  form->NameEdt->SetText(name);
  form->NameEdtChange();
  form->ActiveControl = form->NameEdt;
  // On Cancel the caller's name is left as it was.
  if (form->ShowModal() != mrOk) return false;
  name = form->NameEdt->Text();
  // The document's spelling of the name.
  for (const WideString& listed : form->NameLstBx->Items)
    if (SameTextW(listed, name)) name = listed;
  return true;
}
