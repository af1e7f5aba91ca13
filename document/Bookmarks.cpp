// Bookmarks (names, unique names, inserting and visiting them), hyperlinks (inserting, removing,
// showing their addresses, selecting broken ones, following them) and the link history.
#include <algorithm>

#include "document/CommandLinks.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kFollowLinkSound = 10140;

// The settings: bookmarks listed by name (else in document order).
bool BookmarksSortedByName() { return GeneralOptions.Flags & 0x20000; }

bool IsHyperlink(const TField* f) { return f && f->Kind == fkField && f->Type == ftHyperlink; }

int CompareNames(WideStringView a, WideStringView b) { return CompareStringUserDefault(a, b, cfIgnoreCase); }

// An address with a scheme of its own ("http:", "mailto:", "javascript:"; not a drive letter).
bool HasScheme(const WideString& t) {
  size_t i = 0;
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (t.empty() || !letter(t[0])) return false;
  while (i < t.size() && (letter(t[i]) || (t[i] >= u'0' && t[i] <= u'9') || t[i] == u'+' || t[i] == u'-' || t[i] == u'.'))
    ++i;
  // At least two characters must stand before the colon: "C:\a.txt" stops at i = 1 and is no
  // scheme, "http:" stops at i = 4 and is one.
  return i >= 2 && i < t.size() && t[i] == u':';
}

// A file target made absolute against the folder of the document (the process's current
// directory is never consulted or changed).
WideString AbsoluteTarget(const TDoc& doc, WideString target) {
  std::replace(target.begin(), target.end(), u'\\', u'/');
  if (!target.empty() && target[0] == u'/') return target;
  // With a document "/home/u/d.rtf" the target "img\a.png" becomes "/home/u/img/a.png". A document
  // name that is not an absolute path gives no folder, and the target then stays relative.
  size_t slash = doc.FileName.rfind(u'/');
  if (slash == WideString::npos || doc.FileName[0] != u'/') return target;
  return doc.FileName.substr(0, slash + 1) + target;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bookmarks

TStringList* TDoc::GetBookmarkList() {
  UpdateFieldIndex();
  return BookmarksSortedByName() ? BookmarkNamesSorted.get() : BookmarkNames.get();
}

// The binary search needs BookmarkNamesSorted to be in the order of CompareNames; it finds the
// first name that does not sort before the one wanted. Names that compare equal in the locale's
// order can still be different strings, so the run of equals is walked until SameTextW accepts
// one.
TField* TDoc::FindBookmark(const WideString& name) {
  UpdateFieldIndex();
  const TStringList& l = *BookmarkNamesSorted;
  int lo = 0, hi = l.Count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (CompareNames(l.Get(mid), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (int i = lo; i < l.Count() && CompareNames(l.Get(i), name) == 0; ++i)
    if (SameTextW(l.Get(i), name)) return reinterpret_cast<TField*>(l.GetObject(i));
  return nullptr;
}

bool TDoc::HasBookmarkNamed(const WideString& name) { return FindBookmark(name) != nullptr; }

WideString TDoc::MakeUniqueBookmarkName(const TTextRange& range0) {
  TTextRange range = range0;
  // An empty range is replaced by the sentence at the caret, cut at both ends to the caret's
  // paragraph so that no text of a neighbour gets into the name.
  if (IsTextRangeEmpty(range)) {
    GetSentenceAt(Caret, range);
    int32_t p = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
    if (CompareTextPos(range.Start.Pos, TTextPos{p, 0}) < 0) range.Start.Pos = TTextPos{p, 0};
    if (CompareTextPos(TTextPos{p, ParLength(p)}, range.End.Pos) < 0) range.End.Pos = TTextPos{p, ParLength(p)};
  }
  WideString text;
  GetRangeText(range, tcPlain, text);
  if (text.size() > 40) text.resize(40);
  if (text.empty() && range.Start.Pos.Par >= 0 && range.Start.Pos.Par < ParCount()) {
    text = Par(range.Start.Pos.Par)->GetListLabelText();
    if (text.size() > 40) text.resize(40);
  }
  WideString name = BookmarkNameFromText(text);
  if (!name.empty() && !HasBookmarkNamed(name)) return name;
  // A taken name gets the first free number: with "Intro" and "Intro_1" in the document the result
  // is "Intro_2". The number comes on top of the cut to 40 characters.
  for (int32_t n = 1;; ++n) {
    WideString candidate = name.empty() ? Utf8ToWide(FormatMsg(SBookmark2238, {n})) : name + u"_" + IntToStrW(n);
    if (!HasBookmarkNamed(candidate)) return candidate;
  }
}

TField* TDoc::InsertBookmarks(TOpArg nameArg, TField*) {
  const auto* name = reinterpret_cast<const WideString*>(nameArg);
  if (!name || name->empty()) return nullptr;
  TPooledFragment ranges(IsFragmentEmpty(Selection) ? AcquireFragmentWithRange(TextRange(
                                                          Caret.Pos.Par, Caret.Pos.Offset, Caret.Pos.Par, Caret.Pos.Offset))
                                                    : CloneFragment(*Selection));
  TField* last = nullptr;
  int32_t suffix = 2;
  for (int32_t i = 0; i < ranges->Count(); ++i) {
    const TTextRange& r = *ranges->Ranges(i);
    if (r.Start.Pos.Par < 0 || r.End.Pos.Par >= ParCount()) continue;
    WideString own = *name;
    // The ranges after the first need names of their own. With three ranges, the name "a" and an
    // "a_2" already present, they become "a", "a_3" and "a_4"; suffix runs on from range to range.
    if (i > 0) {
      while (HasBookmarkNamed(*name + u"_" + IntToStrW(suffix))) ++suffix;
      own = *name + u"_" + IntToStrW(suffix++);
    }
    TField* f = TField::CreateWithCode(own);
    InsertFieldCodes(f, r.Start.Pos, r.End.Pos);
    last = f;
  }
  StoreSelectionInPostActions();
  return last;
}

void TDoc::RemoveBookmarkNamed(TOpArg nameArg) {
  const auto* name = reinterpret_cast<const WideString*>(nameArg);
  if (TField* f = name ? FindBookmark(*name) : nullptr) RemoveField(f);
}

void TDoc::GoToBookmark(const WideString& name, bool select, TField* link) {
  TField* bookmark = FindBookmark(name);
  TTextRange r;
  if (!bookmark || !CopyFieldRange(bookmark, r)) return;
  // Story 3 is the header and footer text. Its editing ends before the caret goes to a bookmark in
  // another story.
  if (ActiveHeaderFooter && GetStoryOfPar(r.Start.Pos.Par) != 3) EditHeaderFooter(false, 0, nullptr);
  // The end first, then the start, so that the whole bookmark comes into view.
  MoveCaretTo(r.End, 0);
  MoveCaretTo(r.Start, 0);
  if (select)
    SelectRangeRec(r, 0);
  else
    DropSelection(0);
  Caret = r.Start;
  // Reached once the bookmark has been found, so a link whose bookmark is missing leaves no
  // history entry.
  if (link) PushLinkHistory(link);
  SetLastBookmark(bookmark);
}

// Uses the list in document order, whatever order the user has set for the names, because the scan
// stops at the first bookmark that starts behind the caret or the first selected range. With
// starts at 5, 20 and 40 in one paragraph, a caret at 20 goes to 40; from 40 nothing is found and
// the search wraps to 5.
void TDoc::GoToNextBookmark() {
  TStringList& names = *BookmarkNames;
  UpdateFieldIndex();
  if (names.Count() == 0) return;
  TTextPos from = IsFragmentEmpty(Selection) ? Caret.Pos : Selection->Ranges(0)->End.Pos;
  int chosen = 0;
  for (int i = 0; i < names.Count(); ++i)
    if (CompareTextPos(reinterpret_cast<TField*>(names.GetObject(i))->Range.Start.Pos, from) > 0) {
      chosen = i;
      break;
    }
  GoToBookmark(names.Get(chosen), false, nullptr);
}

// The mirror of GoToNextBookmark, but it compares ends, so a bookmark that still surrounds the
// caret is passed over. If none ends before the caret, the last one is taken.
void TDoc::GoToPreviousBookmark() {
  TStringList& names = *BookmarkNames;
  UpdateFieldIndex();
  if (names.Count() == 0) return;
  TTextPos from = IsFragmentEmpty(Selection) ? Caret.Pos : Selection->Ranges(0)->Start.Pos;
  int chosen = names.Count() - 1;
  for (int i = names.Count() - 1; i >= 0; --i)
    if (CompareTextPos(reinterpret_cast<TField*>(names.GetObject(i))->Range.End.Pos, from) < 0) {
      chosen = i;
      break;
    }
  GoToBookmark(names.Get(chosen), false, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks

void TDoc::InsertHyperlink(TOpArg codeArg, TOpArg textArg) {
  const auto* code = reinterpret_cast<const WideString*>(codeArg);
  const auto* text = reinterpret_cast<const WideString*>(textArg);
  if (!code) return;
  TPooledFragment ranges(IsFragmentEmpty(Selection) ? AcquireFragmentWithRange(TextRange(
                                                          Caret.Pos.Par, Caret.Pos.Offset, Caret.Pos.Par, Caret.Pos.Offset))
                                                    : CloneFragment(*Selection));
  TCharFormat look = UndefinedCharFormat;
  look.Underline = EditOptions.HLinkULine;
  look.Color = static_cast<int32_t>(EditOptions.HLinkColor);
  TTextPos caret = Caret.Pos;
  bool first = true;
  // Runs from the last range to the first, since replacing text can change its length and shift
  // the positions of ranges behind it.
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    TTextRange r = *ranges->Ranges(i);
    if (r.Start.Pos.Par < 0 || r.End.Pos.Par >= ParCount()) continue;
    // Text that was passed in replaces that of the range. Without it a range keeps its own text,
    // and an empty range shows the address from the code; if there is no address either, the range
    // gets no link.
    if (IsTextRangeEmpty(r) || (text && !text->empty())) {
      WideString shown = text && !text->empty() ? *text : GetHyperlinkAddress(*code);
      if (shown.empty()) continue;
      TFlagScope linkText(*this, dsHyperlinkTextEdit);
      UpdateInsertionFormat(r.Start, 0);
      if (IsTextRangeEmpty(r))
        InsertString(shown, r.Start.Pos, 0);
      else
        ReplaceRangeText(r.Start.Pos, r.End.Pos, 0, shown);
      // The insertion leaves its caret behind the new text, which gives the end of the range that
      // the link must enclose.
      r.End.Pos = GetPostActions().Caret.Pos;
    }
    if (IsTextRangeEmpty(r)) continue;
    TField* link = TField::CreateType(ftHyperlink);
    link->Code = *code;
    InsertFieldCodes(link, r.Start.Pos, r.End.Pos);
    ApplyCharFormat(r, look);
    if (first) caret = r.End.Pos;  // after the last link
    first = false;
  }
  TPostActions& pa = GetPostActions();
  pa.Selection->Reset();
  pa.Caret.Pos = caret;
  pa.Caret.Line = 0;
}

void TDoc::RemoveHyperlink(TField* link) {
  TTextRange r;
  if (!IsHyperlink(link) || !CopyFieldRange(link, r)) return;
  RemoveField(link);
  if (IsTextRangeEmpty(r)) return;
  // The underline and colour of the text around the link come back.
  TCharFormat around;
  const int32_t sp = r.Start.Pos.Par, ep = r.End.Pos.Par;
  // A link that fills its paragraphs up to the last mark takes the look of the paragraph style:
  // "Hello" with its mark has length 6, so a link from 0 to 5 counts as full. A link at the
  // paragraph's start takes the look of the text behind it, other links the one found at their
  // start.
  if (r.Start.Pos.Offset == 0 && r.End.Pos.Offset >= ParLength(ep) - 1) {
    around = DefaultCharFormat;
    if (TStyle* style = Par(sp)->GetStyle()) style->GetFormats(&around, nullptr, 0);
  } else if (r.Start.Pos.Offset == 0) {
    CharFormatAtParOffset(*Par(ep), r.End.Pos.Offset + 1, around);
  } else {
    CharFormatAtParOffset(*Par(sp), r.Start.Pos.Offset, around);
  }
  TCharFormat restore = UndefinedCharFormat;
  restore.Underline = around.Underline;
  restore.Color = around.Color;
  ApplyCharFormat(r, restore);
}

void TDoc::RemoveHyperlinkAtCaret() {
  if (TField* link = FindFieldOfTypeAtCaret(ftHyperlink, nullptr)) RemoveHyperlink(link);
}

void TDoc::RemoveSelectedHyperlinks() {
  RefreshSelectionObjectLists(255);
  std::vector<TField*> links;
  TList& l = *SelectionObjects[solHyperlinks];
  for (int32_t i = 0; i < l.Count; ++i) links.push_back(l.Get<TField>(i));
  for (auto it = links.rbegin(); it != links.rend(); ++it) RemoveHyperlink(*it);
  StoreSelectionInPostActions();
}

void TDoc::ShowHyperlinkAddresses() {
  RefreshSelectionObjectLists(255);
  std::vector<TField*> links;
  TList& l = *SelectionObjects[solHyperlinks];
  for (int32_t i = 0; i < l.Count; ++i) links.push_back(l.Get<TField>(i));
  // From the last link to the first, so that an address longer or shorter than the old text does
  // not shift links still to be done.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    TTextRange r;
    if (!CopyFieldRange(*it, r) || IsTextRangeEmpty(r)) continue;
    // A note's last position cannot be replaced.
    std::vector<TField*> notes;
    CollectFieldsInRanges(nullptr, &r, fkNoteBody, -1, notes);
    // The end of a range is exclusive: a note that ends at offset 10 has its last position at 9. A
    // link that covers it is refused with a message, and the loop goes on.
    bool coversNoteEnd = std::any_of(notes.begin(), notes.end(), [&](TField* n) {
      TTextPos last{n->Range.End.Pos.Par, n->Range.End.Pos.Offset - 1};
      return last.Offset >= 0 && IsPosInRange(last, r);
    });
    if (coversNoteEnd) {
      ShowInfo(Msg(SThisOperationIsNotPossible));
      continue;
    }
    WideString text, address = GetHyperlinkAddress((*it)->Code);
    GetRangeText(r, tcPlain, text);
    if (text == address || address.empty()) continue;
    TFlagScope keep(*this, dsKeepHyperlink);
    TFlagScope linkText(*this, dsHyperlinkTextEdit);
    ReplaceRangeText(r.Start.Pos, r.End.Pos, 0, address);
  }
}

void TDoc::CheckBookmarkHyperlinks() {
  UpdateFieldIndex();
  // A link counts as broken when it has no target address and its location names no bookmark of
  // the document. Links in headers and footers are not looked at.
  std::vector<TTextRange> broken;
  for (int32_t i = 0; i < FieldList->Count; ++i) {
    TField* f = FieldList->Get<TField>(i);
    if (!IsHyperlink(f) || GetStoryOfPar(f->Range.Start.Pos.Par) == 3) continue;
    WideString target, location;
    ParseHyperlinkField(f->Code, target, location, nullptr);
    if (target.empty() && !HasBookmarkNamed(location)) broken.push_back(f->Range);
  }
  if (broken.empty()) return;
  if (ShowMessageDlg(Msg(SOneOrSeveralHyperlinksIn), mkConfirmation, mbYes | mbNo) != mrYes) return;
  // The links lie in the body or the notes: header and footer editing ends first.
  if (ActiveHeaderFooter) ExecuteCommand(7200);
  Selection->SetCount(0);
  for (const TTextRange& r : broken) Selection->AddRangeRec(r);
  Selection->Normalize();
  SelectionChanged();
  Caret = Selection->Ranges(0)->Start;
  MoveCaretTo(Caret, 0);
  EnsureCaretVisible(0);
}

void TDoc::FollowHyperlink(TField* link) {
  if (!link) return;
  WideString target, location;
  ParseHyperlinkField(link->Code, target, location, nullptr);
  if (target.empty() && !location.empty()) {
    GoToBookmark(location, true, link);
    return;
  }
  PlayEventSound(kFollowLinkSound);
  if (target.empty()) return;
  // "file:" would pass HasScheme too, so it is set apart first: the bookmark of a file is looked
  // up in the opened document instead of being added to the address.
  const bool fileAddress = target.size() >= 5 && SameTextAsciiW(WideStringView(target).substr(0, 5), u"file:");
  if (!fileAddress && (HasScheme(target) || IsLinkText(target))) {
    WideString address = target;
    AppendBookmarkToAddress(address, location);
    OpenLink(address);
    return;
  }
  // A file: relative targets are taken from the document's folder.
  WideString path = fileAddress ? target : AbsoluteTarget(*this, target);
  OpenLink(path);
  if (location.empty()) return;
  if (fileAddress) StripFileScheme(path);
  // The bookmark is shown if the file is now open as a document here. Null for the link keeps it
  // out of that document's history.
  if (TDoc* other = FindDocByPath(path)) other->GoToBookmark(location, true, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The link history

void TDoc::PushLinkHistory(TField* link) {
  // While LinkHistoryForward follows a link nothing is added; otherwise that step would cut off
  // the entries still ahead of it.
  if (LinkHistoryNavigating || !link) return;
  if (LinkHistoryIndex >= 0 && LinkHistoryIndex < static_cast<int32_t>(LinkHistory.size()) &&
      LinkHistory[LinkHistoryIndex] == link)
    return;
  // The index names the last link followed, or is -1. A new link drops the entries ahead: with A,
  // B, C and index 0, pushing D leaves A, D and index 1.
  LinkHistory.resize(static_cast<size_t>(LinkHistoryIndex + 1));
  LinkHistory.push_back(link);
  LinkHistoryIndex = static_cast<int32_t>(LinkHistory.size()) - 1;
}

void TDoc::RemoveFromLinkHistory(const TField* link) {
  // Walks from the back so that erasing does not disturb the entries still to be checked; a link
  // may be listed more than once. Removing A from A, B, A with index 2 leaves B with index 0.
  for (int32_t i = static_cast<int32_t>(LinkHistory.size()) - 1; i >= 0; --i) {
    if (LinkHistory[i] != link) continue;
    LinkHistory.erase(LinkHistory.begin() + i);
    if (i <= LinkHistoryIndex) --LinkHistoryIndex;
  }
}

// Goes back to the place of the link itself, not to its target. Links no longer in the document
// are stepped over but stay listed.
void TDoc::LinkHistoryBack() {
  while (LinkHistoryIndex >= 0 && !IsFieldInDocument(LinkHistory[LinkHistoryIndex])) --LinkHistoryIndex;
  if (LinkHistoryIndex < 0) return;
  TTextRange r;
  if (CopyFieldRange(LinkHistory[LinkHistoryIndex], r) && GetStoryOfPar(r.Start.Pos.Par) != 3) {
    DropSelection(0);
    Caret = r.Start;
    MoveCaretTo(Caret, 0);
  }
  // Steps down even if the caret stayed, as for a link in a header. After A and B, going back
  // twice shows B, then A, and leaves -1; forward then follows A again.
  --LinkHistoryIndex;
}

void TDoc::LinkHistoryForward() {
  int32_t next = LinkHistoryIndex + 1;
  while (next < static_cast<int32_t>(LinkHistory.size()) && !IsFieldInDocument(LinkHistory[next])) ++next;
  if (next >= static_cast<int32_t>(LinkHistory.size())) return;
  TField* f = LinkHistory[next];
  LinkHistoryNavigating = true;
  try {
    bool hyperlink = false;
    WideString bookmark;
    if (f->Kind == fkField && f->Type == ftPageRef) {
      ParsePageRefField(f->Code, &hyperlink, nullptr, bookmark);
      if (hyperlink) GoToBookmark(bookmark, false, nullptr);
    } else if (f->Kind == fkField && f->Type == ftNoteRef) {
      ParseNoteRefField(f->Code, &hyperlink, nullptr, bookmark);
      TTextRange r;
      if (TField* mark = hyperlink ? f->FindNoteRefTarget(*this) : nullptr; mark && CopyFieldRange(mark, r)) {
        Caret = r.Start;
        MoveCaretTo(Caret, 0);
      }
    } else {
      FollowHyperlink(f);
    }
  } catch (...) {
    // Without this reset a failed jump would leave the flag on, and PushLinkHistory would ignore
    // the links followed later.
    LinkHistoryNavigating = false;
    throw;
  }
  LinkHistoryNavigating = false;
  LinkHistoryIndex = next;
}
