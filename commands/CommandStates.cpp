// The checked states of commands: 0 off, 1 on, 2 mixed. Format commands read a character and a
// paragraph format (the Format Brush's, the defaults, or the selection's); the others read the
// settings and the command target's state.
#include "commands/Command.h"
#include "commands/DocBarCommands.h"
#include "commands/FindCommands.h"
#include "commands/NoteFieldCommands.h"
#include "commands/ViewCommands.h"
#include "commands/StandIns.h"
#include "commands/ToolCommands.h"
#include "controls/ToolbarLayouts.h"
#include "document/CharFormat.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/FormatBrush.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "docwindow/Clipboard.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"

namespace {

// This is the lowest int32 value, so it is both negative and non-zero. Any test such as v != 0
// must come after the check for it, otherwise an attribute that differs across the selection would
// read as on.
constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

// Callers pass masked flag words as well as comparisons. The bool parameter turns any non-zero
// mask into 1, so SCFlags & 0x80 gives 1 and not 128, which matters because 2 means mixed.
int32_t Bit(bool on) { return on ? 1 : 0; }
// A state read from an attribute: mixed when the attribute is undefined.
int32_t FromAttr(int32_t value, bool on) { return value == kUndefined ? 2 : Bit(on); }

}  // namespace

// The sources are tried in a fixed order: the brush, the defaults, this refresh's cached formats,
// then the document. The brush commands are answered before a document is looked for, so they have
// a state even when none is open.
void CommandFormats(TCommandId id, TCharFormat& cf, TParFormat& pf) {
  if (IsFormatBrushCommand(id)) {
    cf = FormatBrush().CharFormat;
    pf = FormatBrush().ParFormat;
    return;
  }
  TDoc* d = ActiveDocument();
  // Selected objects put the text formats out of question, so the defaults are reported just as
  // they are with no document.
  if (!d || (d->SelectedObjects && d->SelectedObjects->Count > 0)) {
    cf = DefaultCharFormat;
    pf = DefaultParFormat;
    return;
  }
  // One refresh asks some forty format commands about the same selection: its formats are
  // gathered once per refresh.
  static TDoc* cachedDoc = nullptr;
  // The cache belongs to one document and one refresh pass. The document pointer beside it is
  // compared but not followed here, so an old value can do no more than fail to match.
  static int32_t cachedPass = -1;
  static TCharFormat cachedChar;
  static TParFormat cachedPar;
  // A negative pass number must not match, because -1 is also what gets stored when the function
  // runs outside a refresh. Without the first test, two such calls would share formats even if the
  // selection changed between them.
  if (SelectionFactsRefreshPass() >= 0 && cachedDoc == d && cachedPass == SelectionFactsRefreshPass()) {
    cf = cachedChar;
    pf = cachedPar;
    return;
  }
  TTextRange extent;
  if (d->HasSelection()) {
    d->Selection->GetExtent(extent);
    d->GetRangesCharFormat(d->Selection, extent, cf);
  } else {
    // With no selection the paragraph query still needs a place, so the extent collapses to the
    // caret. The character format is then the one that typing would use, not that of a
    // neighbouring character.
    extent.Start = extent.End = d->Caret;
    cf = d->TypingFormat;
  }
  d->GetRangesParFormat(d->HasSelection() ? d->Selection : nullptr, extent, pf);
  // The key is stored together with both formats, after both have been gathered. The brush and
  // default paths return earlier, so their formats do not enter the cache.
  cachedDoc = d;
  cachedPass = SelectionFactsRefreshPass();
  cachedChar = cf;
  cachedPar = pf;
}

namespace {

// These ranges are wider than the cases FormatState handles. An id inside them without a case,
// such as 12130, gets 0 from its default branch and does not reach the switch in CommandState.
bool IsFormatCommand(TCommandId id) {
  return (id >= 12120 && id <= 12285) || (id >= 9080 && id <= 9083) || id == 9180 || id == 9200 || id == 9220 ||
         (id >= 9270 && id <= 9274) || (id >= 9320 && id <= 9322);
}

int32_t FormatState(TCommandId id) {
  TCharFormat cf = DefaultCharFormat;
  TParFormat pf = DefaultParFormat;
  CommandFormats(id, cf, pf);
  // This serves attributes where any non-zero value counts as on. The undefined value is filtered
  // out by FromAttr before the result of v != 0 is used.
  auto nonZero = [](int32_t v) { return FromAttr(v, v != 0); };
  switch (id) {
    case 12120: return nonZero(cf.Bold);
    case 12140: return nonZero(cf.Italic);
    case 12170: return nonZero(cf.Strike);
    case 12171: return nonZero(cf.DoubleStrike);
    case 12210: return nonZero(cf.SmallCaps);
    case 12215: return nonZero(cf.Caps);
    case 12285: return nonZero(cf.Shadow);
    // 12180 and 12200 read the same attribute, so at most one of them is on: value 1 checks the
    // first, value 2 the second. An undefined value makes both mixed.
    case 12180: return FromAttr(cf.VertPos, cf.VertPos == 1);
    case 12200: return FromAttr(cf.VertPos, cf.VertPos == 2);
    case 9080: case 9081: case 9082: case 9083: {
      const int32_t a = pf.Get(TParFormat::Alignment);
      // The alignment value equals the id's distance from 9080, so value 2 checks 9082 and leaves
      // the other three off.
      return FromAttr(a, a == id - 9080);
    }
    case 9180: case 9200: case 9220: {
      const int32_t rule = pf.Get(TParFormat::LineSpacingRule), value = pf.Get(TParFormat::LineSpacing);
      if (rule == kUndefined || value == kUndefined) return 2;
      // Rule and value must both agree. With rule 1 and value 360, 9200 is on; the value 360 under
      // another rule leaves all three commands off.
      const int32_t want = id == 9180 ? 240 : id == 9200 ? 360 : 480;
      return Bit(rule == 1 && value == want);
    }
    case 9270: case 9271: case 9272: case 9273: case 9274: {
      // The order of this table must follow the ids 9270 to 9274, since the id's offset is the
      // index.
      static constexpr int kAttr[] = {TParFormat::KeepWithNext, TParFormat::KeepTogether, TParFormat::PageBreakBefore,
                                      TParFormat::WidowControl, TParFormat::ContextualSpacing};
      return nonZero(pf.Get(kAttr[id - 9270]));
    }
    case 9320: case 9321: case 9322: {
      const int32_t list = pf.Get(TParFormat::List);
      if (list == kUndefined) return 2;
      TDoc* d = ActiveDocument();
      // The document's list is looked up when the attribute names one, that is, when it is above
      // 0. No list means 0 for all three commands.
      const TAutoList* current = d && list > 0 ? d->CurrentList() : nullptr;
      if (!current) return 0;
      // This is answered before the level is read, so a selection that spans several levels still
      // gives 9322 a definite state.
      if (id == 9322) return Bit(!current->SingleLevel);
      // Paragraphs of several levels may be bulleted at one and numbered at another.
      const int32_t level = pf.Get(TParFormat::ListLevel);
      if (level == kUndefined) return 2;
      const bool bulleted = IsBulletNumberStyle(static_cast<uint8_t>(current->Level(level).NumberStyle));
      return Bit(id == 9320 ? bulleted : !bulleted);
    }
    default:
      if (id >= 12160 && id <= 12169) return FromAttr(cf.Underline, cf.Underline == UnderlineKindOfCommand(id));
      return 0;
  }
}

// The wrapping or anchoring of the selected pictures: 2 when they differ.
int32_t PictureLayoutState(TDoc& d, TCommandId id) {
  // The list is borrowed and goes back through ReleaseList below. The loop therefore leaves by its
  // condition and contains no return, and a new early exit would have to release the list too.
  TList* list = AcquireList();
  d.CollectSelectedObjects(list, nullptr, 1);
  // The id selects which of three questions is asked of every picture: its place, its anchoring or
  // its wrapping. Each picture is then turned into the one command id that describes it.
  const bool anchoring = id == 15095 || id == 15096, position = id >= 15097;
  TCommandId shared = 0;
  bool differ = false;
  for (int32_t i = 0; i < list->Count && !differ; ++i) {
    const TShapeProps& p = list->Get<TShape>(i)->Props;
    TCommandId own;
    if (position) {
      // Only pictures the text flows around have a place of the nine.
      if (p.WrapType != 2 && p.WrapType != 4 && p.WrapType != 5) continue;
      const int32_t h = p.GetProp(spPosH), v = p.GetProp(spPosV);
      if (h < 1 || h > 3 || v < 1 || v > 3) continue;
      // The nine places run down each column first. A horizontal value of 2 and a vertical value
      // of 3 give 15097 + 3 + 2 = 15102.
      own = 15097 + (h - 1) * 3 + (v - 1);
    } else if (anchoring) {
      if (p.WrapType == 0) continue;  // in line: no anchoring of its own
      const int32_t rel = p.GetProp(spPosRelV);
      own = rel == 2 || rel == 3 ? 15095 : 15096;
    } else {
      // The index is the wrap type, and the ids are not in rising order: type 1 is 15083 and type
      // 2 is 15082. Types outside 0 to 5 are skipped before the lookup.
      static constexpr TCommandId kByWrap[] = {15081, 15083, 15082, 15085, 15086, 15087};
      if (p.WrapType < 0 || p.WrapType > 5) continue;
      own = kByWrap[p.WrapType];
      // Wrap type 3 covers two commands, and the property decides between them: set, it turns
      // 15085 into 15084.
      if (own == 15085 && p.HasProp(spBehindDocument) && p.GetProp(spBehindDocument)) own = 15084;
    }
    // A zero in shared means that no picture has counted yet, so the first one cannot differ.
    // Skipped pictures leave shared alone and so do not make the state mixed.
    differ = shared && own != shared;
    shared = own;
  }
  ReleaseList(list);
  // Once two pictures differ, every command of the group asked about reads 2, even one that fits
  // neither picture. If none counted, shared is still 0 and matches no id.
  return differ ? 2 : Bit(shared == id);
}

}  // namespace

// The table covers 12160 to 12168, so 12163 gives kind 4. Any other id gives 27, which is how
// 12169 gets its kind; callers have to check the range themselves.
int32_t UnderlineKindOfCommand(TCommandId id) {
  static constexpr int32_t kKinds[] = {1, 2, 3, 4, 7, 9, 11, 39, 43};
  return id >= 12160 && id <= 12168 ? kKinds[id - 12160] : 27;
}

// The document may be null, so cases that read it test d first and answer 0 without one. Ids that
// nobody recognises also end in 0.
int32_t CommandState(TCommandId id) {
  if (IsFormatCommand(id)) return FormatState(id);
  TDoc* d = ActiveDocument();
  const uint32_t view = ViewOptions.Flags;
  if (id >= 1500 && id <= 1506) {
    // The options of the current toolbar layout.
    const TToolbarManager* manager = ToolbarManager();
    if (!manager) return 0;
    const TToolbarSettings& s = const_cast<TToolbarManager*>(manager)->ActiveSettings();
    switch (id) {
      case 1500: return Bit(s.CompactSpacing);
      case 1501: return Bit(s.ToolbarNames);
      case 1502: case 1503: case 1504: return Bit(s.TooltipMode == id - 1502);
      default: return Bit(s.ShowPreviews);
    }
  }
  switch (id) {
    case 121: return Bit(d && d->IsReadOnly());
    case 290: return Bit(d && d->PreviewMode);
    case 825: return Bit(GeneralOptions.SCFlags & 0x80);
    case 828: return Bit(GeneralOptions.SCFlags & 0x100);
    case 1430: {
      int32_t on = 0, off = 0;
      for (TDoc* o : OpenDocumentList()) {
        // Only the selected documents count, and the collector is left out. Some read-only and
        // some writable ones give mixed; none at all gives off.
        if (!IsDocumentSelected(o) || o->Flag(dsClipboardCollector)) continue;
        (o->IsReadOnly() ? on : off)++;
      }
      return on && off ? 2 : Bit(on > 0);
    }
    // The sort orders are one flag each: set sorts bookmarks by name, index entries alphabetically.
    case 4534: case 4535: return Bit(((GeneralOptions.Flags & kSortBookmarksByName) != 0) == (id == 4534));
    case 5315: case 5316: return Bit(((GeneralOptions.Flags & kSortIndexAlphabetically) != 0) == (id == 5315));
    // 5800 and 5803 are on while their "off" bit is clear.
    case 5800: case 5801: case 5802: case 5803: {
      // The four option bits lie next to each other in id order, so 5802 tests kInstancesOff
      // shifted left by 2.
      const bool set = EditOptions.Flags & (kInstancesOff << (id - 5800));
      return Bit(id == 5800 || id == 5803 ? !set : set);
    }
    case 875: return Bit(d && (d->HyphenationOptions[0] & 1));
    case 3485: return Bit(ClippyBankCollects != 0);
    case 3486: return Bit(EditOptions.Flags & 0x200);
    // Whole words mean nothing to a wildcard search.
    case 3670: return Bit((ConfigLinks().FindTextFlags & (kFindWholeWords | kFindWildcards)) == kFindWholeWords);
    case 3671: return Bit(ConfigLinks().FindTextFlags & kFindExactMatch);
    case 3672: return Bit(ConfigLinks().FindTextFlags & kFindWildcards);
    case 3673: return Bit(GeneralOptions.FlagsDOn & 0x400000);
    case 3675: return Bit(EditOptions.Flags & 0x200000);
    case 6586: return Bit(GeneralOptions.FlagsDOn & 0x200000);
    case 6587: return Bit(GeneralOptions.FlagsDOff & 0x100000);
    case 6000: return Bit(view & kViewSpecialSymbols);
    case 6020: return Bit(view & kViewMarginBorders);
    case 6141: return Bit(view & kStatusBarMaxWidth);
    case 6510: return Bit(view & kHoverPreviews);
    case 8131: return Bit(view & kDimInactivePane);
    case 8132: return Bit(view & kFollowLinksIntoNextPane);
    case 6140: return Bit(ViewSwitches()[3] != 0);
    case 7300: return Bit(d && d->HideBodyText);
    case 90400: return Bit(SideBySide().Docs[0] && SideBySide().Docs[1]);
    case 90401: return Bit(SideBySide().Synchronized);
    case 90402: case 90403: return Bit(SideBySide().Stacked == (id == 90402));
    case 8110: return Bit(view & kViewWhiteSpaceHidden);
    case 16100: return Bit(view & kViewGridlines);
    case 6060: return Bit(ViewSwitches()[0] != 0);
    case 6065: return Bit(ViewSwitches()[1] != 0);
    // Here the value 3 means both: 1 checks 6080, 2 checks 6081, and 3 checks the two together.
    case 6080: return Bit(ViewSwitches()[2] == 1 || ViewSwitches()[2] == 3);
    case 6081: return Bit(ViewSwitches()[2] == 2 || ViewSwitches()[2] == 3);
    // Each of these three groups shows one choice out of several. The array index does not follow
    // the ids: 6075 to 6077 read element 2, while 6078 and 6079 read element 1.
    case 6070: case 6071: case 6072: return Bit(ViewOptions.Toolbars[0] == id - 6070);
    case 6075: case 6076: case 6077: return Bit(ViewOptions.Toolbars[2] == id - 6075);
    case 6078: case 6079: return Bit(ViewOptions.Toolbars[1] == id - 6078);
    case 6100: return Bit(ViewOptions.DocBar[0] != 0);
    case 6500: return Bit(ViewOptions.ControlBoard[0] != 0);
    case 6505: case 6506: case 6507: return Bit(ViewOptions.ControlBoard[1] == id - 6505);
    // Fit modes start at 1, hence the 6169: 6170 stands for mode 1 and 6173 for mode 4. Mode 0
    // means no fitting, which is why 6174 asks for it besides a zoom of 100.
    case 6170: case 6171: case 6172: case 6173: return Bit(d && d->FitMode == id - 6169);
    case 6174: return Bit(d && d->FitMode == 0 && d->Zoom == 100);
    case 6400:
      // Checked while the collector's window is shown, as its switch reads it.
      for (TDoc* o : OpenDocumentList())
        if (o->Flag(dsClipboardCollector) && o->Form && o->Form->Visible()) return 1;
      return 0;
    case 7000: return Bit(FullScreenMode());
    case 7200: return Bit(d && d->ActiveHeaderFooter);
    case 8100: return Bit(d && d->ViewKind == 1);
    case 8101: return Bit(d && d->ViewKind == 0);
    case 8102: return Bit(d && d->ViewKind == 2);
    case 8120: return Bit(d && d->IsSpotlightOn());
    case 8125: return Bit(d && d->SplitOn);
    // One pane above the other, or side by side, as the split was last switched on.
    case 8129: return Bit(d && d->SplitOrientation == 0);
    case 8130: return Bit(d && d->SplitOrientation == 1);
    case 8139: return Bit(ColorModeBytes[1] != 0);
    case 8140: case 8141: case 8142:
      // While the automatic mode is set and available, none of the three fixed modes is checked,
      // whatever the stored mode is.
      if (ColorModeBytes[1] && CommandNeighbours().AutoColorModeAvailable) return 0;
      return Bit(ColorModeBytes[0] == id - 8140);
    case 15830: return Bit(MouseToolMode() == 2);
    case 15088: return Bit(d && EditingWrapPoints(*d));
    case 15081: case 15082: case 15083: case 15084: case 15085: case 15086: case 15087:
    case 15095: case 15096: case 15097: case 15098: case 15099: case 15100: case 15101: case 15102: case 15103:
    case 15104: case 15105: return d ? PictureLayoutState(*d, id) : 0;
    case 16190: {
      // A disabled command reads as off, and the selected rows are not gathered for it.
      if (!d || !IsCommandEnabled(16190)) return 0;
      int32_t header = 0, plain = 0;
      for (const TTableRow* row : d->GetSelectedRows()) (row->Format.HeaderRow ? header : plain)++;
      return header && plain ? 2 : Bit(header > 0);
    }
    case 5350:
      // The null tests are part of the loop condition, so no document or no field list simply ends
      // in 0.
      for (int32_t i = 0; d && d->FieldList && i < d->FieldList->Count; ++i)
        if (d->FieldList->Get<TField>(i)->Kind == fkLockedRange) return 1;
      return 0;
    case 7340: {
      // Same as previous: the header or footer shown is not one of the page's section's own.
      if (!d || !d->ActiveHeaderFooter) return 0;
      TSection* page = d->GetSectionOfPage(d->HeaderFooterPage);
      int slot = -1;
      // The owner can be an earlier section whose header or footer this page shows. If the page's
      // section owns the slot itself, or no owner is found, the command is off.
      TSection* owner = page ? d->SlotOwner(page, d->ActiveHeaderFooter, slot) : nullptr;
      return Bit(owner && owner != page);
    }
    default:
      if (id >= 700 && id <= 706) return Bit(MouseToolMode() == id - 700);
      if (id >= 4230 && id <= 4242) return Bit(GeneralOptions.NavObjType == id - 4230);
      if (id >= 6120 && id <= 6125) return Bit(ViewOptions.DocBar[1] == id - 6120);
      // Minus one means that the id does not belong to the helper. It cannot use 0 for that, since
      // 0 is the valid answer for an option that is off.
      if (const int32_t docBar = DocBarCommandState(id); docBar >= 0) return docBar;
      if (const int32_t autocorrect = AutocorrectOptionState(id); autocorrect >= 0) return autocorrect;
      if (id >= 6520 && id <= 6528) return Bit(ViewOptions.DocMapLvls == id - 6520);
      if (id >= 6420 && id <= 6430) {
        // A tab counts as shown when neither mask has its bit. For 6423 the bit is 1 << 3 = 8;
        // 6453 tests the same bit in CBTabs2 alone.
        const uint32_t bit = 1u << (id - 6420);
        return Bit(!(ViewOptions.DisCBTabs & bit) && !(ViewOptions.CBTabs2 & bit));
      }
      if (id >= 6450 && id <= 6460) return Bit(ViewOptions.CBTabs2 & (1u << (id - 6450)));
      return 0;
  }
}
