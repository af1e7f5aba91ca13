// Updating fields: each field of an updatable type is evaluated and its result (the text between
// its codes) replaced, in place when only letters or digits of the same count change, else with
// the codes taken out and put back around the new text.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include "document/FieldCodes.h"
#include "document/Lists.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Statistics.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

// Type numbers compared with TField::Type and used as bit positions in TFieldTypeSet: 33 is bit 1
// of byte 4. Meets compares sixteen bytes, so a number must stay below 128.
enum : uint8_t {
  ftStyleRef = 10,
  ftTitle = 15,
  ftSubject = 16,
  ftAuthor = 17,
  ftKeywords = 18,
  ftComments = 19,
  ftLastSavedBy = 20,
  ftCreateDate = 21,
  ftSaveDate = 22,
  ftPrintDate = 23,
  ftNumPages = 26,
  ftNumChars = 28,
  ftFileName = 29,
  ftDate = 31,
  ftTime = 32,
  ftPage = 33,
  ftSection = 65,
  ftSectionPages = 66,
  ftFileSize = 69,
};

// Counted in UTF-16 units and applied by Evaluate as its last step, after the case switch may have
// changed the length.
constexpr size_t kMaxResultLength = 256;
constexpr int32_t kEnglishUS = 0x409;

TFieldTypeSet SetOf(std::initializer_list<uint8_t> types) {
  TFieldTypeSet s;
  for (uint8_t t : types) s.Add(t);
  return s;
}

// True when the two sets share at least one type. UpdateFields uses it to find out whether a
// layout is needed before evaluating.
bool Meets(const TFieldTypeSet& a, const TFieldTypeSet& b) {
  for (int i = 0; i < 16; ++i)
    if (a.Bits[i] & b.Bits[i]) return true;
  return false;
}

// Only ASCII letters and digits pass. An accented letter, blank or punctuation mark sends the
// field down the slower path that takes the codes out.
bool IsPlainAlnum(const WideString& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  });
}

bool HasSwitch(WideStringView code, char16_t letter) {
  // The token must be exactly a backslash and one letter. The letter is passed in lower case,
  // because subtracting 32 gives its capital: 'p' (112) also matches 'P' (80).
  for (const WideString& t : TokenizeFieldCode(code))
    if (t.size() == 2 && t[0] == u'\\' && (t[1] == letter || t[1] == letter - 32)) return true;
  return false;
}

// The characters of a range (object codes as the characters they stand for, other codes left out).
WideString RangeText(TDoc& doc, const TTextRange& r) {
  WideString out;
  for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    // Only the first and last paragraphs are cut at the range's offsets; those between are taken
    // whole, marks included. The clamping below keeps the offsets inside the paragraph and turns a
    // reversed range into empty text.
    int32_t from = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
    int32_t to = p == r.End.Pos.Par ? r.End.Pos.Offset : par.Length;
    from = std::clamp(from, 0, par.Length);
    to = std::clamp(to, from, par.Length);
    TPlainText t(par);
    out.append(t.Text + from, t.Text + to);
  }
  return out;
}

// The paragraph's text without its mark.
WideString ParText(TDoc& doc, int32_t par) {
  TPar& p = *doc.Par(par);
  // Length counts the paragraph mark, so a length of 1 means there is no text.
  if (p.Length <= 1) return WideString();
  TPlainText t(p);
  return WideString(t.Text, static_cast<size_t>(p.Length - 1));
}

// The field codes in the gap before pos.
int32_t FieldCodesAt(const TPar& p, int32_t pos) {
  int32_t b = GapByteOfPos(p, pos), n = 0;
  // An inline code begins with two zero bytes and has its kind in the third. An object code stands
  // for a character and so ends the gap. Codes that belong to no field are stepped over without
  // being counted, and the size test comes first so that no read passes the end of the text.
  while (b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 && !IsObjectCodeKind(p.Text.Data[b + 2])) {
    if (IsFieldCodeKind(p.Text.Data[b + 2])) ++n;
    b += kInlineCodeSize;
  }
  return n;
}

// Takes out (insert false) or puts in (insert true) one code of the field: part 1 is the start
// code, part 2 the end code. The skip says how many field codes of the same gap stay in front of
// it.
void RecordCode(TDoc& doc, TField* f, uint8_t part, bool insert, const TTextPos& at, int32_t skip) {
  RecordFieldCodes(doc, f, part, insert, at, at, skip, skip);
}

int32_t LanguageOr(int32_t language) {
  // Undefined, zero and negative languages fall back to English, so that dates can still be
  // formatted.
  return language == kUndefined32 || language <= 0 ? kEnglishUS : language;
}

// The values computed once per update.
struct TUpdateRun {
  bool HaveStatistics = false;
  int32_t Words = 0, Chars = 0;
};

}  // namespace

// Each type listed here has a case in TEvaluator::Evaluate. A type added without one would
// evaluate to an empty result, which UpdateFields replaces with the SNone message.
TFieldTypeSet UpdatableFieldTypes() {
  return SetOf({ftStyleRef, ftTitle, ftSubject, ftAuthor, ftKeywords, ftComments, ftLastSavedBy, ftCreateDate,
                ftSaveDate, ftPrintDate, ftNumPages, ftNumWords, ftNumChars, ftFileName, ftDate, ftTime, ftPage,
                ftPageRef, ftSection, ftSectionPages, ftFileSize, ftNoteRef});
}

TFieldTypeSet PrintCheckFieldTypes() {
  TFieldTypeSet s = UpdatableFieldTypes();
  // Clears a single bit: 33 >> 3 picks byte 4 and 33 & 7 picks bit 1. The section type, 65, is bit
  // 1 of byte 8.
  s.Bits[ftPage >> 3] &= static_cast<uint8_t>(~(1u << (ftPage & 7)));
  s.Bits[ftSection >> 3] &= static_cast<uint8_t>(~(1u << (ftSection & 7)));
  return s;
}

// Types whose value may depend on where text falls on pages. Asking UpdateFields for one of them
// makes it format all pages first, except while painting headers or putting results back.
TFieldTypeSet LayoutFieldTypes() { return SetOf({ftStyleRef, ftNumPages, ftPage, ftPageRef, ftSectionPages, ftNoteRef}); }

// The types that CollectPageFields gathers and that are rewritten outside the history.
TFieldTypeSet PageFieldTypes() { return SetOf({ftNumPages, ftPage, ftPageRef, ftSectionPages}); }

TFieldTypeSet StatisticsFieldTypes() { return SetOf({ftNumWords, ftNumChars}); }

namespace {

// The evaluation's view of the document: page numbers, sections and styles.
class TEvaluator {
 public:
  TEvaluator(TDoc& doc, TUpdateRun& run) : d(doc), run_(run) {}

  void Evaluate(TField* f, TField_UpdatedValue_Info& info);

 private:
  TDoc& d;
  TUpdateRun& run_;

  // Counted from 0, so the section field adds 1; with no section the -1 turns into a displayed 0.
  // The ranges are updated first because Number is read straight afterwards.
  int32_t SectionIndex(const TSection* s) const {
    if (!s) return -1;
    d.UpdateSectionRanges();
    return s->Number;
  }
  // Pages count from 0 here, while RelativePage expects a page counted from 1; callers add the 1
  // in between.
  int32_t PageOf(const TTextPos& pos) { return d.Layout->PageOfPos(d, pos); }
  int32_t RelativePage(int32_t absolute, TSection* s) { return d.DisplayedPageNumber(absolute, s); }
  // Uses the section's own page number format, or format 0 when there is no section.
  WideString PageText(int32_t number, TSection* s, const TField* f) {
    WideString out;
    f->FormatNumberResult(number, s ? s->PageNumFormat : 0, out);
    return out;
  }
  void StyleRef(TField* f, TField_UpdatedValue_Info& info, bool& message);
  void PageRef(TField* f, TField_UpdatedValue_Info& info);
  int32_t ParLanguage(int32_t par) {
    TCharFormat cf;
    d.GetCharFormat(par, std::min(1, d.ParLength(par)), cf);
    return cf.Language;
  }
};

void TEvaluator::StyleRef(TField* f, TField_UpdatedValue_Info& info, bool& message) {
  int32_t style = -1;
  bool number = false;
  WideString name;
  // The parser returns whether the search on a painted page runs from its last paragraph; outside
  // header painting that answer is not used. With number set, the paragraph's list label is wanted
  // instead of its text.
  bool last = ParseStyleRefField(d.Styles.get(), f->Code, style, number, name);
  // Only main body paragraphs of the style count. An empty one is passed over, unless the label is
  // wanted and the paragraph is numbered.
  auto qualifies = [&](int32_t p) {
    if (p < 0 || p >= d.ParCount() || d.GetStoryOfPar(p) != 0) return false;
    TPar& par = *d.Par(p);
    if (par.Format.Get(TParFormat::Style) != style) return false;
    return par.Length > 1 || (number && par.IsNumbered());
  };
  // With an empty body this is -1, and both searches below then find nothing.
  const int32_t bodyEnd = std::min(d.StoryCounts[0], d.ParCount()) - 1;
  int32_t found = -1;
  if (style >= 0) {
    // Searches backward for the nearest match. A start beyond the body, as for a field in another
    // story, is pulled back to the last body paragraph.
    auto before = [&](int32_t from) {
      for (int32_t p = std::min(from, bodyEnd); p >= 0; --p)
        if (qualifies(p)) return p;
      return -1;
    };
    auto after = [&](int32_t from) {
      for (int32_t p = std::max(from, 0); p <= bodyEnd; ++p)
        if (qualifies(p)) return p;
      return -1;
    };
    if (d.Flag(dsHeaderFooterRefresh)) {
      // The body paragraphs of the painted page.
      int32_t firstOnPage = -1, lastOnPage = -1;
      for (int32_t p = 0; p <= bodyEnd; ++p) {
        // A paragraph belongs to the page on which it begins, so one that merely continues onto
        // the painted page is not counted. The loop stops at the first later page, which relies on
        // pages not going down as paragraphs go on.
        int32_t page = PageOf(TTextPos{p, 0});
        if (page > d.PaintedPage) break;
        if (page == d.PaintedPage || (page < d.PaintedPage && firstOnPage < 0 && false)) {
          if (firstOnPage < 0) firstOnPage = p;
          lastOnPage = p;
        }
      }
      if (firstOnPage < 0) {
        found = after(0);
      } else {
        // If paragraphs 10 to 14 begin on the page, they are searched first, from 14 down when
        // last is set and from 10 up otherwise. Then come 9 down to 0, and finally 15 onward.
        if (last) {
          for (int32_t p = lastOnPage; p >= firstOnPage && found < 0; --p)
            if (qualifies(p)) found = p;
        } else {
          for (int32_t p = firstOnPage; p <= lastOnPage && found < 0; ++p)
            if (qualifies(p)) found = p;
        }
        if (found < 0) found = before(firstOnPage - 1);
        if (found < 0) found = after(lastOnPage + 1);
      }
    } else {
      // The search starts outside the field's own paragraphs, so a field standing in a paragraph
      // of the wanted style does not pick itself.
      found = before(info.Range.Start.Pos.Par - 1);
      if (found < 0) found = after(info.Range.End.Pos.Par + 1);
    }
  }
  // An unknown style also ends here, because no search was made and found is still -1.
  if (found < 0) {
    info.Result = FormatMsgW(SNoParagraphWithStyleCould, {name});
    message = true;
    return;
  }
  if (number) {
    TPar& par = *d.Par(found);
    WideString label = par.IsNumbered() ? par.GetListLabelText() : WideString();
    // The blank that stands for what follows the number is not part of it.
    const TAutoList* list = ListOfFormat(par.Format);
    // Follow value 2 means that nothing follows the number, so a trailing blank then belongs to
    // the label. Otherwise the blank goes, and the next loop strips dots and control characters:
    // "3. " becomes "3".
    if (list && list->Level(ListLevelOfFormat(*list, par.Format)).Follow != 2 && !label.empty() && label.back() == u' ')
      label.pop_back();
    while (!label.empty() && (label.back() < 32 || label.back() == u'.')) label.pop_back();
    // A label made only of dots and control characters is empty by now and counts as having no
    // number.
    if (label.empty()) {
      info.Result = FormatMsgW(STheClosestParagraphWithStyle2266, {name});
      message = true;
      return;
    }
    info.Result = label;
  } else {
    info.Result = ParText(d, found);
  }
  // Passes on the language of the text found. If it differs from the language at the field,
  // UpdateFields sees a format change and applies it even when the text is the same.
  info.Format.Language = ParLanguage(found);
}

void TEvaluator::PageRef(TField* f, TField_UpdatedValue_Info& info) {
  // Stays as the result when the bookmark does not exist or lies outside the main body.
  info.Result = u"?";
  bool hyperlink = false, position = false;
  WideString name;
  ParsePageRefField(f->Code, &hyperlink, &position, name);
  TField* bookmark = d.FindBookmark(name);
  TTextRange br;
  if (!bookmark || !d.CopyFieldRange(bookmark, br)) return;
  // Only body text has a page of its own to refer to. The flag set here is cleared at the start of
  // each UpdateFields run, so it tells about the latest run.
  if (d.GetStoryOfPar(br.Start.Pos.Par) != 0) {
    d.PageRefTargetMissing = true;
    return;
  }
  int32_t page = PageOf(br.Start.Pos);
  TSection* section = d.GetParSection(br.Start.Pos.Par);
  WideString number = PageText(RelativePage(page + 1, section), section, f);
  // The wording relative to the field is skipped in headers and footers, which fall through to the
  // plain page number.
  if (position && d.GetStoryOfPar(info.Range.Start.Pos.Par) != 3) {
    if (PageOf(info.Range.Start.Pos) == page) {
      // On one page the text order stands for the order from top to bottom.
      info.Result = MsgW(CompareTextPos(br.Start.Pos, info.Range.Start.Pos) < 0 ? SAbove : SBelow);
    } else {
      info.Result = FormatMsgW(SOnPage, {number});
    }
    return;
  }
  info.Result = number;
}

// Fills info from the document without editing any text. UpdateFields and RefreshPageFieldResults
// both cut the result at the first paragraph break and replace an empty one afterwards.
void TEvaluator::Evaluate(TField* f, TField_UpdatedValue_Info& info) {
  info.Field = f;
  info.Result.clear();
  // An undefined attribute means that nothing is to be changed. Only the style and note reference
  // cases set any.
  info.Format = UndefinedCharFormat;
  d.CopyFieldRange(f, info.Range);
  // The saved text is returned before the case switch and the length limit, so putting back does
  // not alter it a second time.
  if (d.Flag(dsPuttingBackResults)) {
    info.Result = f->SavedResult;
    return;
  }
  const TTextPos start = info.Range.Start.Pos;
  const bool inHeaders = d.GetStoryOfPar(start.Par) == 3;
  const TDocFieldValues& v = d.FieldValues;
  const TDocProps& props = d.DocProps;
  // UpdateSection takes priority because a header's own text position does not tell which
  // section's page is being painted; UpdateHeaderFooterFields sets it from the page.
  TSection* section = d.UpdateSection ? d.UpdateSection : d.GetParSection(start.Par);
  bool message = false;
  auto number = [&](int32_t n) { f->FormatNumberResult(n, 0, info.Result); };
  // Month and day names follow the language of the text at the field's start.
  auto date = [&](double value) {
    TCharFormat cf;
    d.GetCharFormat(start.Par, std::min(start.Offset + 1, d.ParLength(start.Par)), cf);
    f->FormatDateResult(LanguageOr(cf.Language), info.Result, value);
  };
  switch (f->Type) {
    case ftStyleRef:
      StyleRef(f, info, message);
      break;
    case ftTitle:
      info.Result = props.Title;
      break;
    case ftSubject:
      info.Result = props.Subject;
      break;
    case ftAuthor:
      info.Result = props.Author;
      break;
    case ftKeywords:
      info.Result = props.Keywords;
      break;
    case ftComments:
      info.Result = props.Comments;
      break;
    case ftLastSavedBy:
      // A document that was never saved shows the empty name, not the author. The author stands in
      // only for a saved document without a recorded name.
      info.Result = !v.LastSavedBy.empty() || d.Flag(dsNeverSaved) ? v.LastSavedBy : props.Author;
      break;
    case ftCreateDate:
      date(d.CreatedAt);
      break;
    case ftSaveDate:
      date(v.SavedAt);
      break;
    case ftPrintDate:
      date(v.PrintedAt);
      break;
    case ftDate:
    case ftTime:
      date(Now());
      break;
    case ftNumPages:
      // Headers, footers and dsUseStoredCounts take the stored count; everything else asks the
      // current layout.
      number(d.Flag(dsUseStoredCounts) || inHeaders ? d.StoredPageCount : d.PageCount());
      break;
    case ftNumWords:
    case ftNumChars:
      // Headers and footers use the stored counts, so painting them does not count the whole body
      // again.
      if (inHeaders) {
        number(f->Type == ftNumWords ? d.StoredWordCount : d.StoredCharCount);
        break;
      }
      if (!run_.HaveStatistics) {
        d.GetStatistics(run_.Words, run_.Chars);
        run_.HaveStatistics = true;
      }
      number(f->Type == ftNumWords ? run_.Words : run_.Chars);
      break;
    case ftFileName: {
      WideString name = d.FileName;
      // Without the p switch only the part after the last slash or backslash remains: "docs/a.rtf"
      // gives "a.rtf". A name without either is left as it is.
      if (!HasSwitch(f->Code, u'p')) {
        size_t slash = name.find_last_of(u"/\\");
        if (slash != WideString::npos) name.erase(0, slash + 1);
      }
      info.Result = name;
      break;
    }
    case ftPage: {
      // Counted from 1. While a header is painted it is the painted page, in a header at other
      // times the last page, and in other text the page where the field starts.
      int32_t absolute;
      if (d.Flag(dsHeaderFooterRefresh))
        absolute = d.PaintedPage + 1;
      else if (inHeaders)
        absolute = d.PageCount();
      else
        absolute = PageOf(start) + 1;
      info.Result = PageText(RelativePage(absolute, section), section, f);
      break;
    }
    case ftPageRef:
      PageRef(f, info);
      break;
    case ftSection:
      number(SectionIndex(section) + 1);
      break;
    case ftSectionPages: {
      int32_t i = SectionIndex(section);
      if (d.Flag(dsUseStoredCounts) || inHeaders) {
        // A section that has no stored count, or no section at all, shows 0.
        number(i >= 0 && i < static_cast<int32_t>(d.StoredSectionPages.size()) ? d.StoredSectionPages[static_cast<size_t>(i)] : 0);
        break;
      }
      int32_t first = section ? section->FirstPar : 0;
      // Keeps the last paragraph at or after the first and inside the document before either is
      // used to find a page.
      int32_t last = std::clamp(section ? section->LastPar : d.StoryCounts[0] - 1, first, d.ParCount() - 1);
      // Both end pages count: a section from page index 3 to 5 has 3 pages. A page shared by two
      // sections counts in each of them.
      number(PageOf(TTextPos{last, std::max(0, d.ParLength(last) - 1)}) - PageOf(TTextPos{first, 0}) + 1);
      break;
    }
    case ftFileSize: {
      // This is the size of the file on disk, so edits not yet saved do not show. An unnamed
      // document or an unreadable file gives 0.
      struct stat st {};
      int64_t size = 0;
      if (!d.FileName.empty() && stat(WideToUtf8(d.FileName).c_str(), &st) == 0) size = static_cast<int64_t>(st.st_size);
      // The shifts drop the remainder: 1535 bytes are 1 with the k switch and 1023 bytes are 0. If
      // both switches are present, k wins.
      if (HasSwitch(f->Code, u'k'))
        size >>= 10;
      else if (HasSwitch(f->Code, u'm'))
        size >>= 20;
      // Sizes beyond 2^31 - 1 units are written in full, not wrapped.
      if (size > INT32_MAX)
        f->ApplyCaseSwitch(AsciiToWide(std::to_string(size)), info.Result);
      else
        number(static_cast<int32_t>(size));
      break;
    }
    case ftNoteRef: {
      // Stays as the result when no target is found.
      info.Result = MsgW(SNoteReferenceNotFound);
      if (TField* mark = f->FindNoteRefTarget(d)) {
        // An automatically numbered mark shows its current number; another mark shows the text
        // kept in its Code.
        info.Result = (mark->Flags & ffAutoNumbered) ? mark->NoteNumberText : mark->Code;
        bool hyperlink = false, format = false;
        WideString name;
        ParseNoteRefField(f->Code, &hyperlink, &format, name);
        TTextRange mr;
        // With the format switch the result takes the look of the mark itself. Otherwise it takes
        // the format at the field's start, which is what UpdateFields compares with, so no format
        // change is found.
        if (format && d.CopyFieldRange(mark, mr))
          d.GetCharFormat(mr.Start.Pos.Par, std::min(mr.Start.Pos.Offset + 1, d.ParLength(mr.Start.Pos.Par)), info.Format);
        else
          d.GetCharFormat(start.Par, std::min(start.Offset + 1, d.ParLength(start.Par)), info.Format);
      }
      break;
    }
    default:
      break;
  }
  // Numbers and dates took the case switch already; converting again changes nothing.
  if (!message) {
    // Messages skip this, so a field's case switch does not change their wording.
    WideString cased;
    f->ApplyCaseSwitch(info.Result, cased);
    info.Result = std::move(cased);
  }
  if (info.Result.size() > kMaxResultLength) info.Result.resize(kMaxResultLength);
}

}  // namespace

// Turns a page counted from 1 through the whole document into the number shown in section s, using
// the nearest section at or before s that restarts the numbering.
int32_t TDoc::DisplayedPageNumber(int32_t absolute, TSection* s) {
  UpdateSectionRanges();
  // Earlier sections are followed while they continue the numbering.
  for (TSection* at = s; at;) {
    // The value -1 means that the section continues the numbering of the one before it.
    int32_t start = at->PageNumStart;
    if (start != -1) {
      int32_t first = at->FirstPar;
      if (first < 0 || first >= ParCount()) return absolute - PageCount() + start;
      // If the section begins on page index 4 and starts at 1, absolute page 7 gives 7 - 1 - 4 + 1
      // = 3. The sum is made in 64 bits and clamped, so an extreme start value cannot overflow.
      int64_t n = static_cast<int64_t>(absolute) - 1 - Layout->PageOfPos(*this, TTextPos{first, 0}) + start;
      return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    }
    // The previous section is found through the paragraph just before this one. The first section
    // has none, and getting the same section back ends the loop instead of repeating it for ever.
    TSection* before = at->FirstPar > 0 ? GetParSection(at->FirstPar - 1) : nullptr;
    at = before == at ? nullptr : before;
  }
  // No section restarts the numbering, so the absolute page is shown.
  return absolute;
}

// Each call has its own run, so word counts are made afresh. No pages are formatted here; page
// results rest on the layout as it stands.
void TDoc::EvaluateField(TField* field, TField_UpdatedValue_Info& info) {
  TUpdateRun run;
  TEvaluator(*this, run).Evaluate(field, info);
}

// A result is complex when it spans paragraphs or holds another field, an object or one of the
// special characters 2 to 5. UpdateFields leaves such results alone in headers and footers.
bool TDoc::FieldHasComplexResult(TField* field) {
  TTextRange r;
  if (!CopyFieldRange(field, r)) return false;
  if (r.Start.Pos.Par != r.End.Pos.Par) return true;
  TPar& p = *Par(r.Start.Pos.Par);
  bool complex = false;
  int32_t from = ByteOfPos(p, r.Start.Pos.Offset);
  ForEachInlineCode(p.Text, from, r.Start.Pos.Offset, [&](uint8_t kind, int32_t value, int32_t pos) {
    if (pos >= r.End.Pos.Offset) return;
    // The field's own start code may turn up at the first position, so its handle is exempt.
    if ((kind == icFieldStart && value != static_cast<int32_t>(field->Handle)) || (kind > icSpecialChar && kind <= icShape) ||
        (kind == icSpecialChar && value >= 2 && value <= 5))
      complex = true;
  });
  return complex;
}

void TDoc::GetStatistics(int32_t& words, int32_t& chars) {
  words = chars = 0;
  // Only the main body counts; headers, footers and notes are left out.
  const int32_t body = std::min(StoryCounts[0], ParCount());
  for (int32_t p = 0; p < body; ++p) {
    const TParCounts c = CountParagraph(*Par(p));
    words += c.Words;
    chars += c.Chars;
  }
}

// Works in three steps: evaluate all fields, drop results nested in others, then replace from the
// end of the text towards its start. No result is therefore computed from text that this run has
// half changed. The arguments are addresses passed as integers, and a null set of types does
// nothing.
void TDoc::UpdateFields(TOpArg fragmentArg, TOpArg rangeArg, TOpArg typesArg) {
  const auto* types = reinterpret_cast<const TFieldTypeSet*>(typesArg);
  if (!types) return;
  // The ranges: the list given, else the one range, else the selection or the caret.
  const auto* given = reinterpret_cast<const TCompoundFragment*>(fragmentArg);
  const auto* one = reinterpret_cast<const TTextRange*>(rangeArg);
  // The run works on ranges of its own, so changes to the selection during replacement do not
  // alter what is updated.
  TPooledFragment ranges(given                         ? CloneFragment(*given)
                         : one                         ? AcquireFragmentWithRange(*one)
                         : !IsFragmentEmpty(Selection) ? CloneFragment(*Selection)
                                                       : AcquireFragmentWithRange(TextRange(
                                                             Caret.Pos.Par, Caret.Pos.Offset, Caret.Pos.Par, Caret.Pos.Offset)));
  if (ranges->Count() == 0) return;

  bool viewSwitched = false;
  // While a header is painted the layout is already in use, and putting results back computes
  // nothing, so neither formats pages. Other views are switched to the paged view 0 for the time
  // being, because page results need pages.
  if (Meets(*types, LayoutFieldTypes()) && !Flag(dsHeaderFooterRefresh) && !Flag(dsPuttingBackResults)) {
    if (ViewKind != 0) {
      BeginTemporaryView(0, false);
      viewSwitched = true;
    }
    FormatAllPages();
  }
  PageRefTargetMissing = false;

  // Evaluation, last range first and last record first, each record once.
  TUpdateRun run;
  TEvaluator evaluator(*this, run);
  std::vector<TField_UpdatedValue_Info> pending;
  // Ranges can overlap, and a field touching two of them must not be queued twice.
  std::vector<TField*> done;
  const bool storyHeaders = GetStoryOfPar(ranges->Ranges(0)->Start.Pos.Par) == 3;
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    const TTextRange range = *ranges->Ranges(i);
    std::vector<TField*> fields = GetFieldsAt(range);
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      TField* f = *it;
      // The bounds are tested before the cast to a byte; otherwise a type such as 271 would wrap
      // to 15 and pass as a title.
      if (f->Kind != fkField || f->Type < 0 || f->Type >= kWordFieldTypeCount || !types->Has(static_cast<uint8_t>(f->Type)))
        continue;
      if (std::find(done.begin(), done.end(), f) != done.end()) continue;
      TTextRange fr;
      if (!CopyFieldRange(f, fr)) continue;
      // Touching is enough: a caret standing exactly at a field's start or end still updates that
      // field.
      if (CompareTextPos(fr.End.Pos, range.Start.Pos) < 0 || CompareTextPos(range.End.Pos, fr.Start.Pos) < 0) continue;
      done.push_back(f);
      if (GetStoryOfPar(fr.Start.Pos.Par) == 3 && FieldHasComplexResult(f)) continue;
      TSection* sectionBefore = UpdateSection;
      // Set for this one evaluation and put back on both ways out, so an error leaves no section
      // behind for the next update.
      if (!UpdateSection) UpdateSection = GetParSection(fr.Start.Pos.Par);
      TField_UpdatedValue_Info info;
      try {
        evaluator.Evaluate(f, info);
      } catch (...) {
        UpdateSection = sectionBefore;
        throw;
      }
      UpdateSection = sectionBefore;
      // The result must stay within one paragraph, because its new end is computed later as start
      // offset plus length in the start paragraph.
      size_t cr = info.Result.find(u'\r');
      if (cr != WideString::npos) info.Result.resize(cr);
      if (info.Result.empty()) info.Result = MsgW(SNone);
      WideString old = RangeText(*this, fr);
      bool formatDiffers = false;
      {
        TCharFormat first;
        GetCharFormat(fr.Start.Pos.Par, std::min(fr.Start.Pos.Offset + 1, ParLength(fr.Start.Pos.Par)), first);
        // Only attributes that the evaluation defined are compared, and only with the format at
        // the start of the old result.
        for (int a = 0; a < kCharAttrCount && !formatDiffers; ++a)
          formatDiffers = info.Format.Get(a) != kUndefined32 && info.Format.Get(a) != first.Get(a);
      }
      // An unchanged field is left out entirely, so it causes no edit.
      if (old == info.Result && !formatDiffers) continue;
      // Equal length within one paragraph means that no position moves, so the codes can stay. A
      // format change rules this out, because the fast path replaces text only.
      info.InPlace = old.size() == info.Result.size() && fr.Start.Pos.Par == fr.End.Pos.Par && IsPlainAlnum(old) &&
                     IsPlainAlnum(info.Result) && !formatDiffers;
      info.Range = fr;
      pending.push_back(std::move(info));
    }
  }
  // An outer result replaces the results nested in it.
  std::vector<TField_UpdatedValue_Info> kept;
  for (size_t i = 0; i < pending.size(); ++i) {
    bool inner = false;
    for (size_t j = 0; j < pending.size() && !inner; ++j) {
      if (i == j) continue;
      const TTextRange& a = pending[i].Range;
      const TTextRange& b = pending[j].Range;
      // A result over 5 to 9 is dropped when another covers 3 to 12; two identical ranges both
      // stay. Only changed results are compared, so a field nested in an unchanged outer one is
      // still updated.
      inner = CompareTextPos(b.Start.Pos, a.Start.Pos) <= 0 && CompareTextPos(a.Start.Pos, b.End.Pos) < 0 &&
              CompareTextPos(a.End.Pos, b.End.Pos) <= 0 && !SameTextRange(a, b);
    }
    if (!inner) kept.push_back(std::move(pending[i]));
  }

  // Replacement, in the order of evaluation (the later text first), so that earlier ranges stay.
  StoreSelectionInPostActions();
  // A working copy, adjusted for each replacement and handed to the post actions at the end.
  TLinePos caret = Caret;
  TPostActions& pa = GetPostActions();
  for (TField_UpdatedValue_Info& info : kept) {
    // Fetched again because an earlier replacement may have moved or removed this field.
    TTextRange fr;
    if (!CopyFieldRange(info.Field, fr)) continue;  // removed meanwhile
    const TTextPos start = fr.Start.Pos;
    // Tested again against the fresh range: the text may no longer have the length it had when it
    // was evaluated.
    if (info.InPlace && fr.Start.Pos.Par == fr.End.Pos.Par &&
        fr.End.Pos.Offset - start.Offset == static_cast<int32_t>(info.Result.size())) {
      auto* op = new TFastReplaceOp();
      op->Doc = this;
      op->Par = start.Par;
      op->Offset = start.Offset;
      op->Text = info.Result;
      op->Execute();
      continue;
    }
    const TTextPos end = fr.End.Pos;
    // The value -1 marks a result that spanned paragraphs. Caret and selection are then not
    // shifted, since offsets in different paragraphs cannot be subtracted.
    const int32_t oldLength = end.Par == start.Par ? end.Offset - start.Offset : -1;
    TField* f = info.Field;
    // The codes go out, the text is replaced, the codes come back around the new text.
    // Where the codes stood among the codes of their gaps, so that nesting is kept.
    auto skipOf = [&](const TTextPos& at, uint8_t kind) {
      // Counts the field codes standing before this field's own code, which is recognised by its
      // kind and by the handle stored after the kind byte.
      int32_t skip = 0;
      TPar& p = *Par(at.Par);
      for (int32_t b = GapByteOfPos(p, at.Offset);
           b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 && !IsObjectCodeKind(p.Text.Data[b + 2]);
           b += kInlineCodeSize) {
        uint8_t k = p.Text.Data[b + 2];
        if (k == kind && static_cast<THandle32>(GetLE32s(p.Text.Data + b + 3)) == f->Handle) break;
        if (IsFieldCodeKind(k)) ++skip;
      }
      return skip;
    };
    const int32_t startSkip = skipOf(start, icFieldStart);
    // With an empty result both codes share one gap, and the field's own start code was counted
    // too. It is taken out as well, so it must not count.
    const int32_t endSkip = skipOf(end, icFieldEnd) - (start == end ? 1 : 0);
    // Both codes leave before the text is replaced, so the replacement acts on the text alone.
    RecordCode(*this, f, 2, false, end, 0);
    RecordCode(*this, f, 1, false, start, 0);
    TCharFormat first;
    GetCharFormat(start.Par, std::min(start.Offset + 1, ParLength(start.Par)), first);
    TCharFormat keep = UndefinedCharFormat;
    bool anyKept = false;
    for (int a = 0; a < kCharAttrCount; ++a)
      if (info.Format.Get(a) != kUndefined32 && info.Format.Get(a) != first.Get(a)) {
        // Holds only the attributes that differ, so applying it leaves the rest of the new text's
        // format alone.
        keep.Set(a, info.Format.Get(a));
        anyKept = true;
      }
    {
      TFlagScope keepLink(*this, dsKeepHyperlink);
      ReplaceRangeText(start, end, 2, info.Result);
    }
    const TTextPos newEnd{start.Par, start.Offset + static_cast<int32_t>(info.Result.size())};
    if (anyKept) ApplyCharFormat(TextRange(start.Par, start.Offset, newEnd.Par, newEnd.Offset), keep);
    // If the text at 10 to 12 becomes five characters long, a caret at 20 moves to 23 and one at
    // 12 stays. If the text shrinks, a caret inside it is pulled back to the new end.
    if (caret.Pos.Par == start.Par && oldLength >= 0) {
      if (caret.Pos.Offset > start.Offset && caret.Pos.Offset <= end.Offset)
        caret.Pos.Offset = std::min(caret.Pos.Offset, newEnd.Offset);
      else if (caret.Pos.Offset > end.Offset)
        caret.Pos.Offset += newEnd.Offset - end.Offset;
    }
    // The stored selection follows the text in the same way, unless text is being moved or nothing
    // is selected.
    if (oldLength >= 0 && !Flag(dsMovingText) && !IsFragmentEmpty(pa.Selection))
      ShiftFragmentAfterInsert(*pa.Selection, start, oldLength, static_cast<int32_t>(info.Result.size()));
    // The start code goes in first. The skip is limited to the field codes now in the gap, since
    // the replacement may have left fewer of them.
    RecordCode(*this, f, 1, true, start, std::min(startSkip, FieldCodesAt(*Par(start.Par), start.Offset)));
    // If the new text is empty, the start code just put back sits in this same gap, and the added
    // 1 keeps the end code behind it.
    RecordCode(*this, f, 2, true, newEnd,
               std::min(std::max(0, endSkip) + (newEnd == start ? 1 : 0), FieldCodesAt(*Par(newEnd.Par), newEnd.Offset)));
  }
  if (storyHeaders) FieldPositionsChanged(ranges->Ranges(0)->Start.Pos.Par, ranges->Ranges(ranges->Count() - 1)->End.Pos.Par);
  caret.Pos.Par = std::clamp(caret.Pos.Par, 0, ParCount() - 1);
  // Length - 1 keeps the caret before the paragraph mark; a paragraph without text gives 0.
  caret.Pos.Offset = std::clamp(caret.Pos.Offset, 0, std::max(0, ParLength(caret.Pos.Par) - 1));
  pa.Caret = caret;
  if (ActiveHeaderFooter) pa.Selection->Reset();
  if (viewSwitched) EndTemporaryView(true);
}

// Runs the update as an operation, unlike the callers below that go to UpdateFields directly. If
// both arguments are given, UpdateFields takes the fragment and ignores the single range.
void TDoc::UpdateAllFields(const TCompoundFragment* ranges, const TTextRange* range) {
  if (Fields->Count == 0) return;
  // Without ranges: the whole document.
  TTextRange all;
  if (!ranges && !range) {
    SetRangeToAll(all);
    range = &all;
  }
  // Page results need a current layout, and the new results can move text, so the pages are
  // formatted before and after.
  FormatAllPages();
  TFieldTypeSet types = UpdatableFieldTypes();
  // The arguments are plain addresses, partly of locals here, and are valid only until this
  // function returns.
  DoOperation3(okUpdateFields, reinterpret_cast<TOpArg>(ranges), reinterpret_cast<TOpArg>(range),
               reinterpret_cast<TOpArg>(&types));
  FormatAllPages();
}

// ---------------------------------------------------------------------------------------------
// Field states: the results of the updatable fields in the header or footer being edited, which
// painting refreshes outside the history. Undo and redo put back the results their operation
// saw before they exchange anything.

void TOperation::CollectFieldState(TStringList& list) {
  // Each entry is a result's text with the field record's address as its object, the form in which
  // RestoreFieldState reads it. Nothing is added unless a header or footer is being edited.
  TField* container = Doc->ActiveHeaderFooter;
  int32_t first = 0, last = -1;
  if (!container || !Doc->ContainerParRange(container, first, last)) return;
  const TFieldTypeSet updatable = UpdatableFieldTypes();
  for (int32_t p = first; p <= last && p < Doc->ParCount(); ++p) {
    std::vector<TField*> starts;
    ForEachInlineCode(Doc->Par(p)->Text, 0, 0, [&](uint8_t kind, int32_t value, int32_t) {
      if (kind != icFieldStart) return;
      TField* f = HandleTo<TField>(static_cast<THandle32>(value));
      if (f && f->Kind == fkField && f->Type >= 0 && f->Type < kWordFieldTypeCount &&
          updatable.Has(static_cast<uint8_t>(f->Type)))
        starts.push_back(f);
    });
    // The codes are gathered first and the ranges looked up only after the walk over the
    // paragraph's bytes has ended.
    for (TField* f : starts) {
      TTextRange r;
      if (Doc->CopyFieldRange(f, r)) list.AddObject(RangeText(*Doc, r), reinterpret_cast<intptr_t>(f));
    }
  }
}

void TOperation::RestoreFieldState(TStringList* list, TField* field) {
  if (!list || list->Count() == 0) return;
  // Running backward lets the earliest entry win if a field is listed twice.
  for (int i = list->Count() - 1; i >= 0; --i) {
    auto* f = reinterpret_cast<TField*>(list->GetObject(i));
    // A record the history no longer holds is not touched.
    if (Doc->Fields->IndexOf(f) >= 0) f->SavedResult = list->Get(i);
  }
  TTextRange range;
  if (!field || !Doc->CopyFieldRange(field, range)) return;
  TFieldTypeSet types = UpdatableFieldTypes();
  // With this flag Evaluate returns each field's SavedResult, so the usual update replaces the
  // text without computing anything.
  Doc->PushFlag(dsPuttingBackResults);
  // A null operation keeps the replacement out of the history. It is popped before the flag, in
  // reverse order, also when the update throws.
  Doc->PushOperation(nullptr);
  try {
    Doc->UpdateFields(0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
  } catch (...) {
    Doc->PopOperation();
    Doc->PopFlag();
    throw;
  }
  Doc->PopOperation();
  Doc->PopFlag();
}

namespace {

// Rewrites the page fields in ranges outside the history, with the flag pushed; then runs before
// the update's operation is popped.
template <class TThen>
void UpdatePageFieldsAside(TDoc& doc, TCompoundFragment& ranges, TStateFlag flag, TThen then) {
  TFieldTypeSet types = PageFieldTypes();
  doc.PushFlag(flag);
  doc.PushOperation(nullptr);
  // The destructor pops on normal return and on an exception alike, and only after then() has run.
  // That lets then() still read the post actions of this operation.
  struct TPop {
    TDoc& Doc;
    ~TPop() {
      Doc.PopOperation();
      Doc.PopFlag();
    }
  } pop{doc};
  doc.UpdateFields(reinterpret_cast<TOpArg>(&ranges), 0, reinterpret_cast<TOpArg>(&types));
  then();
}

}  // namespace

void TDoc::CollectPageFields(std::vector<std::pair<TField*, TTextRange>>& out) {
  out.clear();
  if (!Fields || Fields->Count == 0) return;
  // The loop below reads the ranges kept in the records, so the index must be current.
  UpdateFieldIndex();
  const TFieldTypeSet types = PageFieldTypes();
  // A field inside another's result (a table of contents' page references) is the outer field's
  // to rewrite, by its own update: rewriting it here would leave the outer field's range behind.
  TTextPos outerEnd{-1, 0};
  auto before = [](const TTextPos& a, const TTextPos& b) {
    return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
  };
  // The index lists the fields in the text in text order.
  for (int32_t i = 0; i < FieldList->Count; ++i) {
    TField* f = FieldList->Get<TField>(i);
    if (f->Kind != fkField) continue;
    // If an outer field covers offsets 5 to 90, a page reference starting at 20 lies before its
    // end and counts as nested. Fields of every type move outerEnd, which is why this comes before
    // the test of the type.
    const bool nested = before(f->Range.Start.Pos, outerEnd);
    if (!nested) outerEnd = f->Range.End.Pos;
    if (nested || f->Type < 0 || f->Type >= kWordFieldTypeCount ||
        !types.Has(static_cast<uint8_t>(f->Type)))
      continue;
    TTextRange r = f->Range;
    r.Start.Page = r.Start.Line = r.End.Page = r.End.Line = 0;
    // Headers and footers show the page they are painted on.
    if (GetStoryOfPar(r.Start.Pos.Par) == 3) continue;
    out.emplace_back(f, r);
  }
}

// Pairs each page field with its present text, in the form RestorePageFieldTexts takes back.
TPageFieldTexts TDoc::PageFieldTexts() {
  TPageFieldTexts out;
  if (!Fields || Fields->Count == 0) return out;
  std::vector<std::pair<TField*, TTextRange>> fields;
  CollectPageFields(fields);
  out.reserve(fields.size());
  for (const auto& [f, r] : fields) out.emplace_back(f, RangeText(*this, r));
  return out;
}

void TDoc::RestorePageFieldTexts(const TPageFieldTexts& texts) {
  std::vector<std::pair<TField*, TTextRange>> fields;
  CollectPageFields(fields);
  if (fields.empty()) return;
  // Every page field puts back its own text unless the list names another.
  TPooledFragment ranges;
  bool differs = false;
  for (const auto& [f, r] : fields) {
    // A field saved with its own text evaluates to what it already shows, so UpdateFields passes
    // over it.
    f->SavedResult = RangeText(*this, r);
    // Entries are matched by record address, so one whose field is no longer in the text has no
    // effect.
    for (const auto& [g, text] : texts)
      if (g == f && text != f->SavedResult) {
        f->SavedResult = text;
        differs = true;
      }
    ranges->AddRangeRec(r);
  }
  // If every text already matches, nothing is pushed or formatted.
  if (!differs) return;
  UpdatePageFieldsAside(*this, *ranges, dsPuttingBackResults, [] {});
}

// Returns whether any result was rewritten. The comparison uses the present layout.
bool TDoc::RefreshPageFieldResults() {
  std::vector<std::pair<TField*, TTextRange>> fields;
  CollectPageFields(fields);
  if (fields.empty()) return false;
  // Only the fields whose result would change are rewritten.
  TUpdateRun run;
  TEvaluator evaluator(*this, run);
  TPooledFragment ranges;
  bool any = false;
  for (const auto& [f, r] : fields) {
    TField_UpdatedValue_Info info;
    evaluator.Evaluate(f, info);
    // The same trimming as in UpdateFields. If the two differed, a field could look changed on
    // every refresh.
    size_t cr = info.Result.find(u'\r');
    if (cr != WideString::npos) info.Result.resize(cr);
    if (info.Result.empty()) info.Result = MsgW(SNone);
    if (info.Result == RangeText(*this, r)) continue;
    ranges->AddRangeRec(r);
    any = true;
  }
  if (!any) return false;
  // Only the first refresh stores the earlier texts. Later ones keep them, so they remain the
  // state before any refresh until the flag is cleared.
  if (!PageFieldsRefreshed) {
    PageFieldsBeforeRefresh = PageFieldTexts();
    PageFieldsRefreshed = true;
  }
  const bool selected = !IsFragmentEmpty(Selection);
  UpdatePageFieldsAside(*this, *ranges, dsKeepSelectedShapes, [&] {
    // The caret and the selection keep their places in the text around results of a new length.
    TPostActions& pa = GetPostActions();
    // Taken over here because these post actions belong to the operation that is popped right
    // after this callback.
    Caret.Pos = pa.Caret.Pos;
    if (selected && !IsFragmentEmpty(pa.Selection)) Selection->Assign(*pa.Selection);
  });
  return true;
}

// Paints the results for one page, counted from 0, into a header or footer that several pages may
// share. The painted page, section, caret and flags are put back afterwards, also when the update
// throws.
void TDoc::UpdateHeaderFooterFields(int32_t page, TTextRange& range) {
  PushFlag(dsHeaderFooterRefresh);
  PushFlag(dsNoSpellCheckRestart);
  PushFlag(dsKeepSelectedShapes);
  const int32_t paintedBefore = PaintedPage;
  TSection* sectionBefore = UpdateSection;
  PaintedPage = page;
  // The section comes from the page, since the header's own text position cannot tell which page
  // is being painted.
  UpdateSection = GetSectionOfPage(page);
  TLinePos caret = Caret;
  // Not recorded: the refresh belongs to painting, not to the history.
  PushOperation(nullptr);
  TFieldTypeSet types = UpdatableFieldTypes();
  try {
    UpdateFields(0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&types));
  } catch (...) {
    PopOperation();
    PaintedPage = paintedBefore;
    UpdateSection = sectionBefore;
    Caret = caret;
    PopFlags(3);
    throw;
  }
  // The results may have changed the length, so the caller's range is stretched or cut to end just
  // before the last paragraph mark.
  range.End.Pos.Offset = std::max(0, ParLength(range.End.Pos.Par) - 1);
  PopOperation();
  PaintedPage = paintedBefore;
  UpdateSection = sectionBefore;
  Caret = caret;
  PopFlags(3);
}
