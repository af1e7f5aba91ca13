// The tips of the document window: where a link leads, the start of a note, and the hint over
// the band above a page.
#include <algorithm>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"

namespace {

constexpr uint32_t kWhiteSpaceHidden = 0x8;     // View Flags
constexpr uint32_t kCtrlClickFollows = 0x8000;  // Edit Flags
constexpr size_t kBookmarkTipLength = 128;
constexpr size_t kNoteTipLength = 1024;
constexpr int32_t kNoteTipParagraphs = 16;
constexpr uint32_t kLinkReshow = 50, kGapReshow = 200;

// Strips spaces only; tabs and paragraph breaks stay. Text made up of spaces gives an empty
// string.
WideString Trimmed(WideString s) {
  const size_t first = s.find_first_not_of(u' ');
  if (first == WideString::npos) return {};
  return s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

// The paragraph's last position is left out: a length of 6 reads offsets up to 5, and a length of
// 1 yields an empty string without a call to GetText.
WideString ParText(TDoc& d, int32_t par, int32_t from) {
  WideString out;
  const int32_t to = d.ParLength(par) - 1;
  if (to > from) d.GetText(TTextRange{TLinePos{TTextPos{par, from}, 0, 0}, TLinePos{TTextPos{par, to}, 0, 0}}, 1, out);
  return out;
}

// The text at a bookmark: its sentence, to the paragraph's end when that is near.
WideString BookmarkText(TDoc& d, const WideString& name) {
  // The index is refreshed first, so that the name is looked up among current bookmarks.
  d.UpdateFieldIndex();
  const int index = d.BookmarkNames ? d.BookmarkNames->IndexOf(name) : -1;
  if (index < 0) return {};
  const auto* mark = reinterpret_cast<const TField*>(d.BookmarkNames->GetObject(index));
  TTextRange range;
  if (!mark || !d.CopyFieldRange(mark, range)) return {};
  TTextRange sentence;
  d.GetSentenceAt(range.Start, sentence);
  const int32_t par = sentence.Start.Pos.Par;
  if (par < 0 || par >= d.ParCount()) return {};
  const int32_t last = d.ParLength(par) - 1;
  // With the paragraph's last offset at 150, a sentence starting at 40 is extended to the end, as
  // 110 is within 128; one starting at 10 keeps its own end. An empty sentence is never extended.
  if (CompareTextPos(sentence.Start.Pos, sentence.End.Pos) != 0 && last - sentence.Start.Pos.Offset <= 128)
    sentence.End = TLinePos{TTextPos{par, last}, 0, 0};
  WideString text;
  d.GetText(sentence, 1, text);
  if (sentence.Start.Pos.Offset == 0) text = d.Par(par)->GetListLabelText() + text;
  text = Trimmed(text);
  if (text.size() > kBookmarkTipLength) text.resize(kBookmarkTipLength);
  return text;
}

}  // namespace

// A result of 1 means no tip and is set before the cases are told apart; a case with something to
// show resets it to 0. The early returns leave both the result and the hint text as they came.
void TDocForm::CMHintShow(TMessage& m) {
  auto& info = *reinterpret_cast<THintInfo*>(m.LParam);
  TDoc* doc = Doc;
  if (!doc) return;
  TDoc& d = *doc;
  const TPoint p = ScreenToClient(Application().CursorPos());
  THitTestRec hit;
  HitTest(*this, p.x, p.y, hit);
  TWindow* capture = Application().Capture();
  if (CustomizingToolbars() || d.IsBusy() || MouseToolMode() != 0 || (capture && capture != this)) return;
  WideString tip;
  m.Result = 1;
  info.ReshowTimeout = 0;
  // INT32_MIN as the paragraph means that the point hit no text position.
  if (hit.Pos.Pos.Par == INT32_MIN || d.IsParInactive(hit.Pos.Pos.Par)) {
    if (!hit.Box && hit.OnPageGap) {
      tip = MsgW((ViewOptions.Flags & kWhiteSpaceHidden) ? SDoubleClickToShowWhiteSpace : SDoubleClickToHideWhiteSpace);
      m.Result = 0;
      info.ReshowTimeout = kGapReshow;
    }
    info.HintStr = tip;
    return;
  }
  TField* link = LinkFieldAt(hit.Pos.Pos);
  TField* noteRef = link && link->Type == ftNoteRef ? link : nullptr;
  // A note reference is found as a link but shows the note's text, so it is taken out of the link
  // case here.
  if (noteRef) link = nullptr;
  TField* noteMark = noteRef ? nullptr : d.FindFieldAt(hit.Pos.Pos, nullptr, nullptr, 255, fkNoteMark);
  if (link) {
    if (!d.HasSelection()) {
      WideString target, location, tooltip;
      if (link->Type == ftHyperlink) {
        ParseHyperlinkField(link->Code, target, location, &tooltip);
      } else {
        bool hyperlink = false;
        ParsePageRefField(link->Code, &hyperlink, nullptr, location);
      }
      info.HintData = link;
      tip = tooltip;
      // The link's own tooltip wins, then the target, with the bookmark appended if there is one.
      // A bookmark alone shows the text it marks, or its name, such as "#Intro", when no text is
      // found.
      if (tip.empty()) {
        if (location.empty()) {
          tip = target;
        } else if (!target.empty()) {
          tip = target;
          AppendBookmarkToAddress(tip, location);
        } else {
          tip = BookmarkText(d, location);
          if (tip.empty()) tip = u"#" + location;
        }
      }
      if ((EditOptions.Flags & kCtrlClickFollows) && !tip.empty())
        tip = FormatMsgW(SUseCtrlClickToFollowHyperlink, {tip});
    }
    m.Result = 0;
    info.ReshowTimeout = kLinkReshow;
  } else if (noteMark || noteRef) {
    // A reference is first followed to the note's mark; the mark's LinkedField then spans the text
    // of the note.
    TField* mark = noteMark ? noteMark : noteRef->FindNoteRefTarget(d);
    TTextRange note;
    if (mark && mark->LinkedField && d.CopyFieldRange(mark->LinkedField, note)) {
      const int32_t first = note.Start.Pos.Par;
      tip = ParText(d, first, 0);
      if (!tip.empty() && d.FindFieldOfTypeAt(note.Start.Pos, ftSymbol, nullptr)) tip.erase(0, 1);
      // The first paragraph is already in the tip, so up to 16 more make 17 at most.
      const int32_t last = std::min(note.End.Pos.Par, first + kNoteTipParagraphs);
      for (int32_t par = first + 1; par <= last; ++par) tip += u'\r' + ParText(d, par, 0);
      tip = Trimmed(tip);
      if (tip.size() > kNoteTipLength) {
        tip.resize(kNoteTipLength);
        tip += u"...";
      }
      info.HintData = mark;
    }
    m.Result = tip.empty() ? 1 : 0;
    info.ReshowTimeout = tip.empty() ? 0 : kLinkReshow;
  }
  info.HintStr = tip;
}

// Identifies what lies under the pointer by address and restarts the tip when that changes. Its
// cases must match those of CMHintShow, or a tip could outlast its target.
void TDocForm::TrackTipTarget(int32_t x, int32_t y) {
  if (!Doc || (StateFlags & kDocCancelMask)) return;
  THitTestRec hit;
  HitTest(*this, x, y, hit);
  const void* target = nullptr;
  if (hit.Pos.Pos.Par == INT32_MIN || Doc->IsParInactive(hit.Pos.Pos.Par)) {
    // The page gap has no field to stand for it, so the member's own address serves as a distinct
    // value.
    if (!hit.Box && hit.OnPageGap) target = &TipTarget;
  } else if (TField* link = LinkFieldAt(hit.Pos.Pos)) {
    target = link;
  } else {
    target = Doc->FindFieldAt(hit.Pos.Pos, nullptr, nullptr, 255, fkNoteMark);
  }
  // TipTarget is only compared here, never read through.
  if (target == TipTarget) return;
  TipTarget = target;
  // Another link or note under the pointer: the tip starts over, as on entering a control.
  CancelHint();
  HintMouseInput(this, WM_MOUSEMOVE, ClientToScreenPoint(TPoint{x, y}));
}
