// The saved searches travel in the settings as an RTF document written and read by the
// program's own RTF writer and reader, so that their formats keep every attribute the writer
// knows, undefined ones included (a style's own formats are written apart from its effective
// ones).
#include "panels/SavedSearches.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "dialogs/StrEditForm.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "files/Dispatcher.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Languages.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "panels/FindWindow.h"
#include "panels/FormatDescriptions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"

namespace {

// The search direction is not among these bits: SnapshotSearch drops whatever lies outside them,
// and ApplySavedSearch leaves those other bits of FindTextFlags as they are.
constexpr uint8_t kSavedOptionBits = foExactMatch | foWholeWords | foWildcards;
// The flag digits written, in order: exact match, whole words, use wildcards, with replace.
constexpr int kFlagDigits = 4;

// Meaningful only while Loaded() is true. Callers go through SavedSearches(), which fills the list
// first.
std::vector<TSavedSearch>& List() {
  static std::vector<TSavedSearch> list;
  return list;
}
bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

// Empty until SetSilentReplaceAll installs a function; RunBatch gives up without touching a
// document while it is.
TSilentReplaceAll& SilentReplaceAll() {
  static TSilentReplaceAll run;
  return run;
}

bool SameFormat(const TSearchFormat& a, const TSearchFormat& b) {
  return a.Style == b.Style && SameCharFormat(a.Char, b.Char) && SameParFormat(a.Par, b.Par);
}

// ----- Writing

void AddFormatStyle(TDoc& doc, const TSearchFormat& f, char16_t letter, size_t n) {
  // An empty format gets no style. FormatFromStyle then finds none under that number and returns a
  // format that holds the style name alone.
  if (f.IsEmpty()) return;
  TStyle* s = doc.Styles->AddNewStyle();
  // The name ties the style to its search: the second entry of the list owns "f2" for what is
  // found and "r2" for what replaces it.
  s->Name = WideString(1, letter) + Utf8ToWide(std::to_string(n));
  s->DisplayName = s->Name;
  const int32_t index = doc.Styles->StyleCount() - 1;
  s->CharFormat = f.Char;
  s->ParFormat = f.Par;
  // Must follow the copy of the paragraph format, which would overwrite it. The index has a
  // meaning only inside this temporary document, so FormatFromStyle clears it again.
  s->ParFormat.Set(TParFormat::Style, index);
  s->BasedOn = -1;
  s->NextStyle = index;
}

// Replaces every paragraph break the writer makes (a backslash before CR or CR LF) by "\par ",
// which the settings file keeps on one line.
std::string ParBreaksAsWords(const std::string& rtf) {
  std::string out;
  out.reserve(rtf.size());
  for (size_t i = 0; i < rtf.size(); ++i) {
    // Example: "a", backslash, CR, LF, "b" becomes "a\par b". The index steps over the CR here and
    // over an LF if one follows, so neither reaches the output.
    if (rtf[i] == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\r') {
      out += "\\par ";
      ++i;
      if (i + 1 < rtf.size() && rtf[i + 1] == '\n') ++i;
      continue;
    }
    if (rtf[i] == '\\' && i + 1 < rtf.size()) {
      // An escaped character stays as it is (a backslash before a backslash is no break).
      out += rtf[i];
      out += rtf[++i];
      continue;
    }
    out += rtf[i];
  }
  return out;
}

// ----- Reading

WideString ParText(TDoc& doc, int32_t par) {
  TPar* p = doc.Par(par);
  TPlainText plain(*p);
  // Length counts the paragraph mark, which is left off; the lower bound of 0 keeps a length of 0
  // from turning into a huge size.
  return WideString(plain.Text, static_cast<size_t>(std::max(0, p->Length - 1)));
}

// The reading side of AddFormatStyle: the letter and number give the style that carries the
// attributes, while styleName is the style the user searches for or applies. The two are
// unrelated, and styleName is kept even when no carrying style exists.
TSearchFormat FormatFromStyle(TDoc& doc, char16_t letter, size_t n, const WideString& styleName) {
  TSearchFormat f;
  f.Style = styleName;
  const WideString name = WideString(1, letter) + Utf8ToWide(std::to_string(n));
  const int32_t index = doc.Styles ? doc.Styles->IndexOfName(name) : -1;
  if (index < 0) return f;
  const TStyle* s = doc.Styles->StyleAt(index);
  f.Char = s->CharFormat;
  f.Par = s->ParFormat;
  ClearParAttr(f.Par, TParFormat::Style);
  ClearParAttr(f.Par, TParFormat::List);
  return f;
}

// Reads an entry's first paragraph: the flag count D (4 to 9), D flag digits and the name.
bool ReadFlags(const WideString& text, TSavedSearch& s) {
  // Six characters are the least an entry can have: the count, four flags and one character of a
  // name. A higher count needs the second check below.
  if (text.size() < 6 || text[0] < u'4' || text[0] > u'9') return false;
  const size_t count = static_cast<size_t>(text[0] - u'0');
  if (text.size() < 1 + count) return false;
  // Flags are read by position and those past the fourth are skipped, so a longer row still reads.
  // "41001Name" gives exact match, with replace and "Name"; in "6100100Name" the last two digits
  // are ignored and the name starts at index 7.
  auto flag = [&](size_t k) { return text[1 + k] == u'1'; };
  s.Options = static_cast<uint8_t>((flag(0) ? foExactMatch : 0) | (flag(1) ? foWholeWords : 0) |
                                   (flag(2) ? foWildcards : 0));
  s.WithReplace = flag(3) ? 1 : 0;
  s.Name = text.substr(1 + count);
  return true;
}

// The newest entry of a history, and a text moved to its top (an equal entry removed first).
WideString Newest(const std::vector<WideString>& h) { return h.empty() ? WideString() : h.front(); }
void PutOnTop(std::vector<WideString>& h, const WideString& text, bool exact) {
  if (text.empty()) return;
  h.erase(std::remove_if(h.begin(), h.end(),
                         [&](const WideString& e) { return exact ? e == text : SameTextW(e, text); }),
          h.end());
  // The cut comes after the insertion, so the new text is never the one dropped. The limit stays
  // within 1 to 30 whatever the setting holds: 0 counts as 1.
  h.insert(h.begin(), text);
  const size_t limit = static_cast<size_t>(std::clamp(GeneralOptions.Histories, 1, 30));
  if (h.size() > limit) h.resize(limit);
}

// Splits at CR and LF alike and drops empty lines. In "a\r\nb" the LF ends an empty piece, which
// is not added, so the result is "a" and "b".
std::vector<WideString> SplitLines(const WideString& text) {
  std::vector<WideString> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == WideString::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The name is left out on purpose of the comparison: SaveCurrentSearch uses it to find the same
// criteria stored under another name.
bool SameSearch(const TSavedSearch& a, const TSavedSearch& b) {
  return a.WithReplace == b.WithReplace && a.Options == b.Options && a.FindText == b.FindText &&
         a.ReplaceText == b.ReplaceText && SameFormat(a.FindFormat, b.FindFormat) &&
         SameFormat(a.ReplaceFormat, b.ReplaceFormat);
}

// Each search becomes five paragraphs: flags with the name, find text, find style, replace text
// and replace style. The attributes travel beside them as numbered styles. DecodeSavedSearches
// counts on this order and on the group of five, so both must change together.
std::string EncodeSavedSearches(const std::vector<TSavedSearch>& list) {
  if (list.empty()) return {};
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Styles->EnsureDefaultStyle();
  WideString text;
  for (size_t i = 0; i < list.size(); ++i) {
    const TSavedSearch& s = list[i];
    const size_t n = i + 1;
    // The digit count goes first so that the reader knows where the name begins, even if the name
    // itself starts with digits. kFlagDigits has to match the number of flags appended below.
    WideString flags = Utf8ToWide(std::to_string(kFlagDigits));
    flags += (s.Options & foExactMatch) ? u'1' : u'0';
    flags += (s.Options & foWholeWords) ? u'1' : u'0';
    flags += (s.Options & foWildcards) ? u'1' : u'0';
    flags += s.WithReplace ? u'1' : u'0';
    // Separates the entries: the last paragraph of one has no mark of its own until the next
    // begins or the final mark is added after the loop.
    if (i > 0) text += u'\r';
    text += flags + s.Name + u'\r' + s.FindText + u'\r' + s.FindFormat.Style + u'\r' + s.ReplaceText + u'\r' +
            s.ReplaceFormat.Style;
    AddFormatStyle(*doc, s.FindFormat, u'f', n);
    AddFormatStyle(*doc, s.ReplaceFormat, u'r', n);
  }
  // Every text ends with a paragraph mark: the body's own last paragraph follows, empty.
  text += u'\r';
  // Typed texts hold no fonts of their own: no fallback faces are chosen for them.
  doc->InsertString(text, TTextPos{0, 0}, 0x10000);
  // Paragraph ends as a backslash and a CR, which become "\par " below.
  doc->CompactRtf = true;
  TMemory m;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &m;
  o.Format = dfRtf;
  o.Flags = sfCopy;
  doc->SetRangeToMainPart(o.Range);
  if (doc->WriteFile(o)) return {};
  return ParBreaksAsWords(std::string(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.Size)));
}

// Loads the text into a windowless document and takes it apart five paragraphs at a time. Empty
// text, text too long for the 32-bit size, a failed load or a paragraph count that is no multiple
// of five all give an empty list.
std::vector<TSavedSearch> DecodeSavedSearches(const std::string& rtf) {
  std::vector<TSavedSearch> list;
  if (rtf.empty() || rtf.size() > INT32_MAX) return list;
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  // The formats are criteria: an attribute equal to the default one ("not italic") is no less
  // looked for than any other, and the language is one of them.
  struct TOpenFlags {
    // The flags are shared by all document loads, so the earlier value is kept and the destructor
    // puts it back on every way out, the early returns and the exception included.
    uint16_t Saved = DocOpenFlags();
    TOpenFlags() { DocOpenFlags() |= kDocOpenKeepStyleOwnFormats | kDocOpenKeepStyleLanguage; }
    ~TOpenFlags() { DocOpenFlags() = Saved; }
  } flags;
  try {
    if (!doc->Load(options)) return list;
  } catch (...) {
    return list;
  }
  const int32_t pars = doc->StoryCounts[0];
  if (pars % 5 != 0) return list;
  for (int32_t p = 0; p < pars; p += 5) {
    TSavedSearch s;
    // Entries read before a malformed one are kept; the rest are given up.
    if (!ReadFlags(ParText(*doc, p), s)) break;
    // Numbers start at 1 as in the writer: paragraph 5 opens entry 2, whose styles are "f2" and
    // "r2". The styles are matched by place in the document, so sorting has to wait until all
    // entries are read.
    const size_t n = static_cast<size_t>(p / 5 + 1);
    s.FindText = ParText(*doc, p + 1);
    s.FindFormat = FormatFromStyle(*doc, u'f', n, ParText(*doc, p + 2));
    s.ReplaceText = ParText(*doc, p + 3);
    s.ReplaceFormat = FormatFromStyle(*doc, u'r', n, ParText(*doc, p + 4));
    list.push_back(std::move(s));
  }
  SortSavedSearches(list);
  return list;
}

// Stable, so entries whose names compare equal keep their order.
void SortSavedSearches(std::vector<TSavedSearch>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TSavedSearch& a, const TSavedSearch& b) { return CompareTextW(a.Name, b.Name) < 0; });
}

// Gives the live list, not a copy. A change reaches the settings only through SaveSavedSearches,
// and a change of names needs SortSavedSearches before that.
std::vector<TSavedSearch>& SavedSearches() {
  LoadSavedSearches();
  return List();
}

void LoadSavedSearches() {
  if (Loaded()) return;
  // Set before decoding, so settings that cannot be read are not decoded again at each access;
  // ForgetSavedSearches allows another try.
  Loaded() = true;
  List() = DecodeSavedSearches(GeneralOptions.SavedSearches);
}

// Goes through SavedSearches() rather than List(), so a save before the first use loads the stored
// searches instead of overwriting them with an empty list.
void SaveSavedSearches() { GeneralOptions.SavedSearches = EncodeSavedSearches(SavedSearches()); }

// Drops the list, unsaved changes included. The next access decodes GeneralOptions.SavedSearches
// anew.
void ForgetSavedSearches() {
  Loaded() = false;
  List().clear();
}

// Gives the index of the first match or -1. The index holds only until the list is sorted or
// changed, so callers that rename or add look the name up again.
int32_t FindSavedSearch(const std::vector<TSavedSearch>& list, const WideString& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameTextW(list[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}
int32_t FindSavedSearch(const WideString& name) { return FindSavedSearch(SavedSearches(), name); }

// The current search is read from the shared find state: the newest history entries stand for the
// texts in use, and a nonzero FindSize means with replace. Without replace the replacing text and
// format stay empty, so leftovers from an earlier replace do not make two equal searches differ.
// The name is left for the caller to set.
TSavedSearch SnapshotSearch() {
  TConfigLinks& l = ConfigLinks();
  TSavedSearch s;
  s.WithReplace = l.FindSize ? 1 : 0;
  s.Options = l.FindTextFlags & kSavedOptionBits;
  s.FindText = Newest(l.FindHistory);
  s.FindFormat = FindFormat();
  if (s.WithReplace) {
    s.ReplaceText = Newest(l.ReplaceHistory);
    s.ReplaceFormat = ReplaceFormat();
  }
  return s;
}

// The counterpart of SnapshotSearch: writes the search into the shared find state, from where the
// next search takes it. As the texts enter the histories, a caller that must leave no trace has to
// restore those itself, as RunBatch does.
void ApplySavedSearch(const TSavedSearch& s) {
  TConfigLinks& l = ConfigLinks();
  l.FindSize = s.WithReplace ? 1 : 0;
  l.FindTextFlags = static_cast<uint8_t>((l.FindTextFlags & ~kSavedOptionBits) | (s.Options & kSavedOptionBits));
  const bool exact = s.Options & foExactMatch;
  PutOnTop(l.FindHistory, s.FindText, exact);
  PutOnTop(l.ReplaceHistory, s.ReplaceText, exact);
  // An empty text is searched for (or put) as such: it stands first without entering the list.
  if (s.FindText.empty()) l.FindHistory.insert(l.FindHistory.begin(), WideString());
  if (s.ReplaceText.empty()) l.ReplaceHistory.insert(l.ReplaceHistory.begin(), WideString());
  FindFormat() = s.FindFormat;
  ReplaceFormat() = s.ReplaceFormat;
  // Comes last, so that whoever is told finds texts, options and formats already in place.
  FindStateChanged(true);
}

// Checks a name for a saved search or a batch and shows why it is refused; an empty one is refused
// silently. The bar is banned because it separates the names within a batch line: a search called
// "a|b" would read as two.
bool AcceptSearchName(const WideString& name, const std::vector<WideString>& others, bool batch) {
  if (name.empty()) return false;
  int message = 0;
  if (name.find(u'|') != WideString::npos)
    message = SBarNotAllowed;
  else
    for (const WideString& o : others)
      if (SameTextW(o, name)) message = batch ? SBatchNameExists : SNameUsedBySavedSearch;
  if (message) ShowInfo(Msg(message));
  return message == 0;
}

// Returns true only when the search was stored. The two questions are separate: the first concerns
// equal criteria under any name, the second an equal name with any criteria. Refusing either, or
// leaving the prompt, keeps the list as it was.
bool SaveCurrentSearch() {
  std::vector<TSavedSearch>& list = SavedSearches();
  TSavedSearch s = SnapshotSearch();
  for (const TSavedSearch& e : list)
    if (SameSearch(e, s)) {
      if (!AskYesNo(FormatMsg(STheCurrentSearchHasAlready, {e.Name}))) return false;
      break;
    }
  // The find text is offered as the name.
  WideString name = s.FindText;
  // A name in use is asked about below: here only what no name may be.
  const TStrEditAccept accept = [](const WideString& text) { return AcceptSearchName(TrimW(text), {}, false); };
  if (!ExecuteStrEditForm(MsgW(SSaveSearchAs), MsgW(SSearchNameLabel), name, accept)) return false;
  s.Name = TrimW(name);
  const int32_t existing = FindSavedSearch(list, s.Name);
  if (existing >= 0) {
    if (!AskYesNo(Msg(SNameUsedReplaceSavedSearch))) return false;
    list.erase(list.begin() + existing);
  }
  // An entry of the same name is already gone by now, so names stay unique.
  list.push_back(std::move(s));
  SortSavedSearches(list);
  SaveSavedSearches();
  return true;
}

// Collects lines and joins them with CR: find text and format, replace text and format, then the
// options. Parts that are empty or undefined give no line, and trailing breaks and other control
// characters are cut at the end.
WideString DescribeSavedSearch(const TSavedSearch& s) {
  std::vector<WideString> lines;
  auto formatLines = [&](const TSearchFormat& f, bool replace) {
    TCharFormat cf = f.Char;
    const int32_t language = cf.Language;
    // Taken out of the format because the language has a line of its own; left in, a search for a
    // language alone would also count as a defined character format.
    cf.Language = kUndefined32;
    if (!IsCharFormatUndefined(cf))
      lines.push_back(FormatMsgW(replace ? SFormatFoundTextWith : SSearchFor, {DescribeFormat(&cf, nullptr, u", ", 0)}));
    if (language != kUndefined32)
      lines.push_back(FormatMsgW(replace ? SMarkFoundTextWithLanguage : SSearchForLanguage,
                                 {GetLanguageName(static_cast<uint32_t>(language))}));
    TParFormat pf = f.Par;
    // The style is reported by name from f.Style in its own line.
    ClearParAttr(pf, TParFormat::Style);
    if (!IsParFormatUndefined(pf))
      lines.push_back(FormatMsgW(replace ? SFormatFoundTextWith : SSearchFor, {DescribeFormat(nullptr, &pf, u", ", 0)}));
    if (!f.Style.empty()) lines.push_back(FormatMsgW(replace ? SApplyStyleToFoundText : SSearchForStyle, {f.Style}));
  };
  if (!s.FindText.empty()) {
    lines.push_back(MsgW(SFindWhatLabel));
    lines.push_back(s.FindText);
  }
  formatLines(s.FindFormat, false);
  if (!s.ReplaceText.empty()) {
    lines.push_back(WideString());
    lines.push_back(MsgW(SReplaceWithLabel));
    lines.push_back(s.ReplaceText);
  }
  formatLines(s.ReplaceFormat, true);
  std::vector<WideString> options;
  // Whole words is not listed beside wildcards, even if both bits are set.
  if ((s.Options & foWholeWords) && !(s.Options & foWildcards)) options.push_back(MsgW(SOptionWholeWords));
  if (s.Options & foExactMatch) options.push_back(MsgW(SOptionExactMatch));
  if (s.Options & foWildcards) options.push_back(MsgW(SOptionUseWildcards));
  if (!options.empty()) {
    WideString joined;
    for (size_t i = 0; i < options.size(); ++i) joined += (i ? u", " : u"") + options[i];
    lines.push_back(WideString());
    lines.push_back(FormatMsgW(SSearchOptionsList, {joined}));
  }
  WideString text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? u"\r" : u"") + lines[i];
  while (!text.empty() && text.back() < 0x20) text.pop_back();
  return text;
}

// ----- Batches

std::vector<WideString> BatchLines() {
  // The setting holds one batch per line, the batch name followed by the names of its searches:
  // "Cleanup|Spaces|Quotes".
  std::vector<WideString> lines = SplitLines(GeneralOptions.BFR);
  std::sort(lines.begin(), lines.end(), [](const WideString& a, const WideString& b) { return CompareTextW(a, b) < 0; });
  return lines;
}

void SetBatchLines(std::vector<WideString> lines) {
  std::sort(lines.begin(), lines.end(), [](const WideString& a, const WideString& b) { return CompareTextW(a, b) < 0; });
  WideString text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? u"\r\n" : u"") + lines[i];
  GeneralOptions.BFR = text;
}

// The first part is the batch name, the others its searches. There is always at least one part, an
// empty line giving one empty part, so callers may take the front unchecked. Empty parts are kept:
// "A|" gives "A" and "".
std::vector<WideString> SplitBatchLine(const WideString& line) {
  std::vector<WideString> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find(u'|', start);
    parts.push_back(line.substr(start, bar == WideString::npos ? WideString::npos : bar - start));
    if (bar == WideString::npos) break;
    start = bar + 1;
  }
  return parts;
}

// Undoes SplitBatchLine exactly as long as no part contains a bar, which AcceptSearchName sees to
// for names typed in.
WideString JoinBatchLine(const std::vector<WideString>& parts) {
  WideString line;
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? u"|" : u"") + parts[i];
  return line;
}

void SetSilentReplaceAll(TSilentReplaceAll run) { SilentReplaceAll() = std::move(run); }

TBatchHost& BatchHost() {
  static TBatchHost host;
  return host;
}

// Runs the searches of one batch line, in their order, over each document the host gives. The
// result is the number of replacements, or nothing if a search is missing, no runner or host is
// installed, or the user cancelled. The find state is borrowed for the run and put back
// afterwards.
std::optional<int32_t> RunBatch(const WideString& line) {
  const std::vector<WideString> parts = SplitBatchLine(line);
  std::vector<TSavedSearch> searches;
  // All names are resolved, and the searches copied, before any document is touched: a missing one
  // stops the batch with nothing half done. The batch editor then opens on the missing item, whose
  // index is one less because part 0 is the batch name.
  for (size_t i = 1; i < parts.size(); ++i) {
    const int32_t k = FindSavedSearch(parts[i]);
    if (k < 0) {
      ShowInfo(FormatMsg(SNoSavedSearchNamed, {parts[i]}));
      if (BatchHost().EditBatch) BatchHost().EditBatch(parts[0], static_cast<int32_t>(i) - 1);
      return std::nullopt;
    }
    searches.push_back(SavedSearches()[static_cast<size_t>(k)]);
  }
  const TSilentReplaceAll& replaceAll = SilentReplaceAll();
  if (!replaceAll || !BatchHost().Documents) return std::nullopt;
  const TSavedSearch remembered = SnapshotSearch();
  const uint8_t direction = ConfigLinks().FindTextFlags & foBackward;
  const std::vector<WideString> findHistory = ConfigLinks().FindHistory;
  const std::vector<WideString> replaceHistory = ConfigLinks().ReplaceHistory;
  // Each search has to run forward from the start of the document. ApplySavedSearch does not touch
  // the direction, so clearing it once serves the whole run.
  ConfigLinks().FindTextFlags &= static_cast<uint8_t>(~foBackward);
  int32_t total = 0;
  bool cancelled = false;
  for (TDoc* d : BatchHost().Documents()) {
    if (BatchHost().Activate) BatchHost().Activate(*d);
    // Example: with 4 before and operations 5, 6 and 7 added, 6 and 7 are chained while 5 stays
    // unmarked as the start of the undo step. This is also done after a cancel, so what was
    // replaced up to then is undone together.
    const int32_t before = d->HistoryIndex;
    for (const TSavedSearch& s : searches) {
      ApplySavedSearch(s);
      d->SetCaret(0, 0, 0, -1);
      total += replaceAll(*d, cancelled);
      if (cancelled) break;
    }
    // Whatever the batch added after its first operation goes with it in one undo step.
    if (d->History)
      for (int32_t i = before + 2; i <= d->HistoryIndex && i < d->History->Count; ++i)
        d->History->Get<TOperation>(i)->Flags |= ofChained;
    if (cancelled) break;
  }
  ApplySavedSearch(remembered);
  // Follows ApplySavedSearch, which itself puts texts into the histories. The snapshot knows only
  // the newest entries, so the full lists are copied back to remove those the batch brought in.
  ConfigLinks().FindHistory = findHistory;
  ConfigLinks().ReplaceHistory = replaceHistory;
  ConfigLinks().FindTextFlags = static_cast<uint8_t>((ConfigLinks().FindTextFlags & ~foBackward) | direction);
  ClearFindHighlights();
  // Replacements made before the cancel stay in the documents; only the count is withheld.
  if (cancelled) return std::nullopt;
  ShowInfo(FormatMsg(SSearchCompleteReplacedOccurrenceS, {total}));
  return total;
}

// ----- The saved-search editor

TEditSavedSearchForm::TEditSavedSearchForm() : TStdDlgForm(nullptr) {
  RegisterMethod("CtrlClick", [this](TObject* sender) { CtrlClick(sender); });
  // A double click confirms only when choosing. While editing it does nothing, so the list cannot
  // be closed by accident with changes.
  RegisterMethod("LstBxDblClick", [this](TObject*) {
    if (choose_ && LstBx->ItemIndex() >= 0) {
      ModalResult = mrOk;
      ConfirmOK(LstBx);
    }
  });
}

void TEditSavedSearchForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = Find<TListBox>("LstBx");
  RenBtn = Find<TButton>("RenBtn");
  DelBtn = Find<TButton>("DelBtn");
  DescMemo = Find<TMemo>("DescMemo");
  if (!LstBx || !RenBtn || !DelBtn || !DescMemo) throw Exception("The saved-search editor lacks a control");
}

// Works on its own copy of the list, so cancelling the dialog leaves the saved searches alone.
// Needs the controls that Loaded looks up.
void TEditSavedSearchForm::Prepare(std::vector<TSavedSearch> list, bool choose, int32_t selected) {
  List = std::move(list);
  choose_ = choose;
  SetCaption(MsgW(choose ? SChooseSavedSearch : SEditSavedSearches));
  if (choose) {
    // Only as wide as the list.
    for (const char* name : {"RenBtn", "DelBtn", "DescLbl", "DescMemo"})
      if (auto* c = Find<TControl>(name)) c->SetVisible(false);
    SetClientSize(LstBx->Left() + LstBx->Width() + 8 + (Width() - ClientRect().Width()), Height());
  }
  Fill(selected);
}

// Rebuilds the list box from List and selects the nearest valid entry; call it after every change
// of List so that box indexes and List indexes agree. With two entries left, a request for index 2
// selects 1; an empty list selects nothing and disables both buttons.
void TEditSavedSearchForm::Fill(int32_t selected) {
  LstBx->Items.clear();
  for (const TSavedSearch& s : List) LstBx->Items.push_back(s.Name);
  const int32_t n = static_cast<int32_t>(List.size());
  LstBx->SetItemIndex(-1);
  LstBx->SetItemIndex(n == 0 ? -1 : std::clamp(selected, 0, n - 1));
  LstBx->Invalidate();
  RenBtn->SetEnabled(n > 0);
  DelBtn->SetEnabled(n > 0);
  const int i = LstBx->ItemIndex();
  DescMemo->SetText(i >= 0 ? DescribeSavedSearch(List[static_cast<size_t>(i)]) : WideString());
}

void TEditSavedSearchForm::CtrlClick(TObject* sender) {
  const int i = LstBx->ItemIndex();
  if (sender == RenBtn && i >= 0) {
    std::vector<WideString> others;
    // The entry's own name is not counted as used, so it can be confirmed unchanged or with other
    // capitals.
    for (size_t k = 0; k < List.size(); ++k)
      if (static_cast<int>(k) != i) others.push_back(List[k].Name);
    WideString name = List[static_cast<size_t>(i)].Name;
    const TStrEditAccept accept = [&](const WideString& text) { return AcceptSearchName(TrimW(text), others, false); };
    if (!ExecuteStrEditForm(MsgW(SRenameSearch), MsgW(SSearchNameLabel), name, accept)) return;
    List[static_cast<size_t>(i)].Name = TrimW(name);
    const WideString renamed = List[static_cast<size_t>(i)].Name;
    SortSavedSearches(List);
    // Sorting may have moved the entry, so it is found again by its new name.
    Fill(FindSavedSearch(List, renamed));
  } else if (sender == DelBtn && i >= 0) {
    List.erase(List.begin() + i);
    // The next one, or the previous when the last went.
    Fill(i);
  } else {
    Fill(i);
  }
}

// Choosing gives the index picked, editing gives 0 once the changes are saved, and either gives
// nothing when cancelled.
std::optional<int32_t> ExecuteEditSavedSearchesForm(TSavedSearchFormMode mode, int32_t selected) {
  std::unique_ptr<TEditSavedSearchForm> f = CreateForm<TEditSavedSearchForm>();
  f->Prepare(SavedSearches(), mode == ssfChoose, selected);
  if (f->ShowModal() != mrOk) return std::nullopt;
  if (mode == ssfChoose) {
    // Valid as an index into SavedSearches(): choosing hides the rename and delete buttons, so the
    // copy keeps its order.
    const int i = f->LstBx->ItemIndex();
    if (i < 0) return std::nullopt;
    return i;
  }
  SavedSearches() = std::move(f->List);
  SaveSavedSearches();
  return 0;
}

// ----- The batch editor

TBFRForm::TBFRForm() : TStdDlgForm(nullptr) {
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
}

void TBFRForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = Find<TListBox>("LstBx");
  NewBtn = Find<TButton>("NewBtn");
  RenBtn = Find<TButton>("RenBtn");
  DupBtn = Find<TButton>("DupBtn");
  DelBtn = Find<TButton>("DelBtn");
  LstBx2 = Find<TListBox>("LstBx2");
  AddBtn = Find<TButton>("AddBtn");
  UpBtn = Find<TButton>("UpBtn");
  DnBtn = Find<TButton>("DnBtn");
  DelBtn2 = Find<TButton>("DelBtn2");
  if (!LstBx || !NewBtn || !RenBtn || !DupBtn || !DelBtn || !LstBx2 || !AddBtn || !UpBtn || !DnBtn || !DelBtn2)
    throw Exception("The batch editor lacks a control");
}

// Runs parallel to Lines, so an index into the batch list box is also an index into Lines.
std::vector<WideString> TBFRForm::Names() const {
  std::vector<WideString> names;
  for (const WideString& line : Lines) names.push_back(SplitBatchLine(line).front());
  return names;
}

void TBFRForm::Prepare(std::vector<WideString> lines, const WideString& batch, int32_t included) {
  Lines = std::move(lines);
  std::sort(Lines.begin(), Lines.end(), [](const WideString& a, const WideString& b) { return CompareTextW(a, b) < 0; });
  // An unknown or empty batch name falls back to the first batch.
  int32_t at = 0;
  const std::vector<WideString> names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextW(names[i], batch)) at = static_cast<int32_t>(i);
  Fill(at, included);
}

// Item 0 is part 1 of the line, as part 0 names the batch. The batch is taken from the list box
// selection, so Fill may call this only after setting it.
WideString TBFRForm::IncludedHint(int32_t item) const {
  const int i = LstBx->ItemIndex();
  if (i < 0) return WideString();
  const std::vector<WideString> parts = SplitBatchLine(Lines[static_cast<size_t>(i)]);
  if (item < 0 || item + 1 >= static_cast<int32_t>(parts.size())) return WideString();
  const WideString& name = parts[static_cast<size_t>(item) + 1];
  const int32_t k = FindSavedSearch(name);
  if (k < 0) return FormatMsgW(SNoSavedSearchNamed, {name});
  return DescribeSavedSearch(SavedSearches()[static_cast<size_t>(k)]);
}

// Brings both lists and all buttons in line with Lines; both indexes are clamped, so callers may
// pass one that has just been deleted. Of three searches, the last can move up but not down, the
// first down but not up.
void TBFRForm::Fill(int32_t batch, int32_t included) {
  const std::vector<WideString> names = Names();
  LstBx->Items = names;
  const int32_t n = static_cast<int32_t>(names.size());
  LstBx->SetItemIndex(-1);
  LstBx->SetItemIndex(n == 0 ? -1 : std::clamp(batch, 0, n - 1));
  LstBx->Invalidate();
  const int i = LstBx->ItemIndex();
  std::vector<WideString> parts = i >= 0 ? SplitBatchLine(Lines[static_cast<size_t>(i)]) : std::vector<WideString>{};
  LstBx2->Items.clear();
  for (size_t k = 1; k < parts.size(); ++k) LstBx2->Items.push_back(parts[k]);
  const int32_t m = static_cast<int32_t>(LstBx2->Items.size());
  LstBx2->SetItemIndex(-1);
  LstBx2->SetItemIndex(m == 0 ? -1 : std::clamp(included, 0, m - 1));
  LstBx2->Invalidate();
  const int j = LstBx2->ItemIndex();
  LstBx2->Hint = IncludedHint(j);
  const bool has = i >= 0;
  RenBtn->SetEnabled(has);
  DupBtn->SetEnabled(has);
  DelBtn->SetEnabled(has);
  AddBtn->SetEnabled(has);
  UpBtn->SetEnabled(has && j > 0);
  DnBtn->SetEnabled(has && j >= 0 && j + 1 < m);
  DelBtn2->SetEnabled(has && j >= 0);
}

// Handles every button and list. Each edit splits the selected line, changes its parts, joins them
// back into Lines and refills. Nothing reaches the settings until ExecuteBFRForm gets an OK.
void TBFRForm::ControlChange(TObject* sender) {
  const int i = LstBx->ItemIndex();
  const int j = LstBx2->ItemIndex();
  // The name of a batch, asked through the prompt; others: the names in use besides the one renamed.
  auto askName = [this](int caption, WideString& name, int except) {
    std::vector<WideString> others;
    const std::vector<WideString> names = Names();
    for (size_t k = 0; k < names.size(); ++k)
      if (static_cast<int>(k) != except) others.push_back(names[k]);
    const TStrEditAccept accept = [&](const WideString& text) { return AcceptSearchName(TrimW(text), others, true); };
    if (!ExecuteStrEditForm(MsgW(caption), MsgW(SSearchNameLabel), name, accept)) return false;
    name = TrimW(name);
    return true;
  };
  // A new or changed name can move the line when sorted, so the batch is found again by name, not
  // by its old index.
  auto select = [this](const WideString& name, int32_t included) {
    std::sort(Lines.begin(), Lines.end(), [](const WideString& a, const WideString& b) { return CompareTextW(a, b) < 0; });
    const std::vector<WideString> names = Names();
    int32_t at = 0;
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) at = static_cast<int32_t>(k);
    Fill(at, included);
  };
  std::vector<WideString> parts = i >= 0 ? SplitBatchLine(Lines[static_cast<size_t>(i)]) : std::vector<WideString>{};
  if (sender == NewBtn) {
    WideString name;
    if (!askName(SNewBatch, name, -1)) return;
    Lines.push_back(name);
    select(name, -1);
  } else if (sender == RenBtn && i >= 0) {
    WideString name = parts.front();
    if (!askName(SRenameBatch, name, i)) return;
    parts.front() = name;
    Lines[static_cast<size_t>(i)] = JoinBatchLine(parts);
    select(name, j);
  } else if (sender == DupBtn && i >= 0) {
    WideString name = parts.front();
    // No name is exempt here: the original stays, so its own name, offered as the start, is
    // refused until changed.
    if (!askName(SDuplicateBatchAs, name, -1)) return;
    parts.front() = name;
    Lines.push_back(JoinBatchLine(parts));
    select(name, j);
  } else if (sender == DelBtn && i >= 0) {
    Lines.erase(Lines.begin() + i);
    Fill(i, 0);
  } else if (sender == AddBtn && i >= 0) {
    if (SavedSearches().empty()) {
      ShowInfo(Msg(SNoSavedSearchesAvailable));
      return;
    }
    const std::optional<int32_t> chosen = ExecuteEditSavedSearchesForm(ssfChoose);
    if (!chosen || *chosen >= static_cast<int32_t>(SavedSearches().size())) return;
    parts.push_back(SavedSearches()[static_cast<size_t>(*chosen)].Name);
    Lines[static_cast<size_t>(i)] = JoinBatchLine(parts);
    // The added search is last: with the batch name and two searches there are three parts, and
    // its item index is 3 - 2 = 1.
    Fill(i, static_cast<int32_t>(parts.size()) - 2);
  } else if ((sender == UpBtn || sender == DnBtn || sender == DelBtn2) && i >= 0 && j >= 0) {
    // Skips the batch name in part 0. Moving up asks for j > 0, so the swap never reaches that
    // name.
    const size_t at = static_cast<size_t>(j) + 1;
    int32_t next = j;
    if (sender == UpBtn && j > 0) {
      std::swap(parts[at], parts[at - 1]);
      next = j - 1;
    } else if (sender == DnBtn && at + 1 < parts.size()) {
      std::swap(parts[at], parts[at + 1]);
      next = j + 1;
    } else if (sender == DelBtn2) {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at));
    }
    Lines[static_cast<size_t>(i)] = JoinBatchLine(parts);
    Fill(i, next);
  } else {
    // Another batch selected starts at its first search; a click among the searches keeps the one
    // clicked and updates buttons and hint.
    Fill(i, sender == LstBx ? 0 : j);
  }
}

// The base method decides first whether the dialog would close. Only then is each batch checked
// for at least one search, all of them still saved; the first failure takes the OK back.
void TBFRForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  for (size_t i = 0; i < Lines.size(); ++i) {
    const std::vector<WideString> parts = SplitBatchLine(Lines[i]);
    // Stays -1 for a batch without searches, where there is no item to select.
    int32_t bad = -1;
    WideString message;
    if (parts.size() < 2) {
      message = MsgW(SBatchNeedsSearches);
    } else {
      for (size_t k = 1; k < parts.size() && bad < 0; ++k)
        if (FindSavedSearch(parts[k]) < 0) {
          bad = static_cast<int32_t>(k) - 1;
          message = FormatMsgW(SNoSavedSearchNamed, {parts[k]});
        }
    }
    if (message.empty()) continue;
    // The offending batch and item selected; the dialog stays.
    Fill(static_cast<int32_t>(i), bad);
    ModalResult = mrNone;
    ShowInfo(WideToUtf8(message));
    return;
  }
}

// The arguments tell which batch and which of its searches to show first, as when RunBatch reports
// a missing one through its host. Returns true once the lines are stored.
bool ExecuteBFRForm(const WideString& batch, int32_t included) {
  std::unique_ptr<TBFRForm> f = CreateForm<TBFRForm>();
  f->Prepare(BatchLines(), batch, included);
  if (f->ShowModal() != mrOk) return false;
  SetBatchLines(f->Lines);
  return true;
}
