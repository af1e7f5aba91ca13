// The parameterised commands: the handlers of the six 3000-id blocks from 200000 on, each run
// with the value its combo box, picker or caller hands over.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "commands/ParamCommands.h"
#include "commands/StandIns.h"
#include "dialogs/TabStops.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/GoTo.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/FormatBrush.h"
#include "document/Fragment.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"

namespace {

// The handlers here receive an untyped pointer, and the command id alone decides what it points
// to: a number, a string or a parameter struct. Those that work on a document first leave the
// overtype multi-selection, read the selection's common formats where they need them, and then run
// operations or change the view. Font and style choices go to the Format Brush instead while it
// takes the command. Zooming one document of a synchronized side-by-side pair sends the same
// command to the other, with the pair flag cleared meanwhile so that it does not come back.
constexpr int32_t kUndef = kUndefined32;
using PF = TParFormat;

TOpArg Arg(const void* p) { return reinterpret_cast<TOpArg>(p); }

void EnterTarget(TDoc& d) { d.DeactivateOvertypeMulSel(); }

// The selection's common formats (the caret's when nothing is selected).
void SelectionFormats(TDoc& d, TCharFormat& cf, PF& pf) {
  // At the caret the typing format stands in for the characters, and the paragraph format is asked
  // for with no selection and an extent collapsed to the caret.
  TTextRange extent;
  if (d.HasSelection()) {
    d.Selection->GetExtent(extent);
    d.GetRangesCharFormat(d.Selection, extent, cf);
  } else {
    extent.Start = extent.End = d.Caret;
    cf = d.TypingFormat;
  }
  d.GetRangesParFormat(d.HasSelection() ? d.Selection : nullptr, extent, pf);
}

bool Before(const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

// Whether a selected range takes in part of a cell (touching its start or end is not enough).
bool Overlaps(const TTextRange& a, const TTextRange& b) {
  // Both comparisons are strict, so ranges that only meet do not overlap: a selection ending at
  // paragraph 5, offset 0 misses a cell that starts there, because that position is not before
  // itself.
  return Before(a.Start.Pos, b.End.Pos) && Before(b.Start.Pos, a.End.Pos);
}

bool SideBySideSynchronized() {
  return (DocOpenFlags() & kDocOpenSideBySide) && SideBySide().Synchronized;
}

// The other document of the side-by-side pair when the document is one of it; else none.
TDoc* PairPartner(TDoc* d, bool& inPair) {
  TSideBySideState& pair = SideBySide();
  // The result can be null although inPair is true, when the other place of the pair is empty, so
  // callers test the pointer and the flag separately.
  inPair = pair.Docs[0] == d || pair.Docs[1] == d;
  if (!inPair) return nullptr;
  return pair.Docs[0] == d ? pair.Docs[1] : pair.Docs[0];
}

// Zooms the partner of a synchronized pair to the same values.
void ZoomPartner(TDoc* d, int32_t percent, uint8_t kind) {
  bool inPair = false;
  TDoc* other = PairPartner(d, inPair);
  if (!other || !SideBySideSynchronized()) return;
  TZoomCommandParams params;
  params.Percent = static_cast<int16_t>(percent);
  params.Kind = kind;
  TCommandTargetScope scope(other);
  // The nested command reaches ZoomPartner again for the other document. With the flag cleared it
  // returns there; otherwise the two documents would zoom each other without end. The flag was set
  // on entry, as the synchronized test shows, so setting it afterwards restores it.
  DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenSideBySide);
  CommandManager()->ExecuteWithParam(206100, &params);
  DocOpenFlags() |= kDocOpenSideBySide;
}

void RememberSideBySideZoom(TDoc* d, int32_t percent, uint8_t kind) {
  bool inPair = false;
  PairPartner(d, inPair);
  // The zoom is remembered for both documents of a pair, whether or not the pair is synchronized.
  if (!inPair) return;
  GeneralOptions.SideBySide_Zoom = percent;
  GeneralOptions.SideBySide_ZoomKind = kind;
}

void ArrangeWindow(TDoc& d) {
  if (d.Form) d.Form->ArrangeControls(d.Form->ClientRect());
}

}  // namespace

WideString FavoritesFolder() { return WithTrailingBackslash(GetDataFilePath(u"Favorites")); }

bool AddFavorite(const TFavoriteParams& favorite) {
  WideString name = favorite.Name;
  // A favourite without a name is called after its target, so report.txt becomes report. The
  // checks below apply to this derived name too.
  if (name.empty()) name = WithoutExtension(FileNameOfPath(favorite.Target));
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != WideString::npos ||
      name.find(u'\0') != WideString::npos || !IsValidFileName(name)) {
    ShowErrorFmtW(Msg(SFavoriteNameNotAFileName), name);
    return false;
  }
  WideString folder = FavoritesFolder();
  if (!favorite.Folder.empty()) {
    // A folder of the favourites only: never one that leads out of it.
    const WideString& sub = favorite.Folder;
    // Two dots anywhere in the subfolder are refused, even inside a name such as a..b. The test
    // for a leading slash may read the first character because the subfolder is not empty here.
    if (sub.find(u"..") != WideString::npos || sub.front() == u'/') {
      ShowErrorFmtW(Msg(SFavoriteNameNotAFileName), sub);
      return false;
    }
    folder = WithTrailingBackslash(folder + sub);
  }
  // Name and subfolder have both been checked by now, so a refused favourite leaves no folder
  // behind.
  if (!ForceDirectories(folder)) return false;
  const WideString target = EncodeFolderPath(favorite.Target);
  if (!CreateShellLink(folder + name + u".desktop", target, nullptr, nullptr, WideString())) return false;
  // Set only once the link exists, so a failed attempt does not ask for the favourites to be read
  // again.
  CommandStateFlags() |= kCmdReadFavorites;
  return true;
}

void StepZoom(TDoc& d, const TZoomAtParams& params) {
  const int32_t step = params.ZoomIn ? params.Step : -params.Step;
  // A step past the limit is cut to it: 495 plus 10 gives 500. A further step in gives 500 again,
  // and then only the controls are refreshed.
  const int32_t percent = std::clamp(d.Zoom + step, 10, 500);
  if (percent != d.Zoom) {
    // An explicit percentage ends the fit mode. The old mode is kept because the window's controls
    // need arranging only if one was active.
    const uint8_t oldKind = d.FitMode;
    d.FitMode = 0;
    // The document point under the pointer stays under it.
    const TPoint keep{d.ScrollX + params.X, d.ScrollY + params.Y};
    d.SetZoomAt(percent, &keep);
    if (oldKind != 0) ArrangeWindow(d);
    ZoomPartner(&d, percent, 0);
  }
  RequestUIUpdate();
}

int32_t FindOrCreateStyle(TDoc& d, const WideString& name) {
  // A result of -1 tells the caller that there is nothing to apply: the name was empty, the user
  // declined, or the new style was not found afterwards.
  if (name.empty()) {
    InvokeBandCommand(209050);
    return -1;
  }
  // The displayed name is tried before the internal one, so a style shown under the typed name
  // wins over one that merely carries it internally.
  int32_t index = d.Styles->IndexOfDisplayName(name);
  if (index < 0) index = d.Styles->IndexOfName(name);
  if (index >= 0) return index;
  if (!AskYesNo(FormatMsg(SAddStyleFromSelection, {WideToUtf8(name)}))) return -1;
  TCharFormat cf;
  PF pf;
  SelectionFormats(d, cf, pf);
  auto info = std::make_unique<TFormatStyleListInfo>();
  // The new style is added to a copy of the style table, and the operation brings it into the
  // document. Each copied style notes its old index, and the added one gets -1 as having none.
  info->Styles->Assign(*d.Styles);
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  TStyle* style = info->Styles->AddNewStyle();
  style->IndexScratch = -1;
  style->Name = style->DisplayName = name;
  style->CharFormat = cf;
  style->ParFormat = pf;
  const int32_t base = pf.Get(PF::Style);
  // The new style is based on the selection's common style; with mixed styles, or an index that
  // names none, it is based on nothing.
  style->BasedOn = base != kUndef && d.Styles->StyleAt(base) ? base : -1;
  if (TAutoList* list = ListOfFormat(pf)) {
    // A list that paragraphs outside the selection share stays theirs: the style takes a copy.
    if (d.ListUsedOutsideSelection(list)) list = d.AddList(CloneAutoList(*list));
    style->ParFormat.Set(PF::List, static_cast<int32_t>(list->Handle));
  } else {
    style->ParFormat.Set(PF::List, kUndef);
    style->ParFormat.Set(PF::ListLevel, kUndef);
  }
  info->Styles->RenumberStyles();
  d.DoOperation1(okFormatStyleList, Arg(info.release()));
  StyleManager()->IdentifyBuiltinStyles(*d.Styles);
  // Looked up by name again, because renumbering may have moved the style away from the place
  // where it was added.
  index = d.Styles->IndexOfName(name);
  return index;
}

void ApplyStyleCommand(TDoc& d, const WideString& name) {
  const bool brush = IsFormatBrushCommand(209050);
  // An empty name would make FindOrCreateStyle go to the styles band, which is of no use to the
  // brush.
  if (brush && name.empty()) return;
  const int32_t index = FindOrCreateStyle(d, name);
  if (index < 0) return;
  if (brush) {
    FormatBrush().ParFormat.Set(PF::Style, index);
    // The brush's character attributes are dropped so that they do not lie on top of the new
    // style; its other paragraph attributes stay.
    FormatBrush().CharFormat = UndefinedCharFormat;
    RefreshCommandControls();
    return;
  }
  d.DoOperation2(okApplyStyle, index, 1);
  StyleManager()->IdentifyBuiltinStyles(*d.Styles);
}

void ApplyOutlineLevel(TDoc& d, int32_t level) {
  TPooledFragment ranges(d.GetSelOrCaretParRanges());
  // The guard holds the operation while paragraphs change, so leaving early through an exception
  // does not leave it open. It is released only after the operation has been popped, and the
  // commit then takes over.
  TOperationGuard guard(d);
  TOperation* op = d.BeginOperation(SOpCaptionFormatParagraph - 1020);
  guard.Hold(op);
  for (int32_t r = 0; r < ranges->Count(); ++r) {
    const TTextRange& range = *ranges->Ranges(r);
    for (int32_t p = range.Start.Pos.Par; p <= range.End.Pos.Par && p < d.ParCount();) {
      const PF& f = d.Par(p)->Format;
      auto key = [&](int32_t q) {
        const PF& g = d.Par(q)->Format;
        return std::pair{g.Get(PF::OutlineLevel), ListOfFormat(g) != nullptr};
      };
      // Neighbours with the same level and the same answer to having a list are handled in one
      // call. With levels 1, 1, 2 on paragraphs 4 to 6 and target 2, one call covers 4 and 5, and
      // 6 is skipped because it already has the level.
      int32_t q = p;
      while (q + 1 <= range.End.Pos.Par && q + 1 < d.ParCount() && key(q + 1) == key(p)) ++q;
      if (f.Get(PF::OutlineLevel) != level) d.ApplyHeadingLevel(p, q, level);
      p = q + 1;
    }
  }
  d.PopOperation();
  guard.Release();
  FinishCommitOrDrop(d, op);
}

void TCommandManager::RunLinkCommand(TCommandId id, void* param) {
  if (!param) return;
  // The id decides the type behind param, so a caller must pair the two correctly; the cast itself
  // checks nothing.
  if (id == 200600) AddFavorite(*static_cast<const TFavoriteParams*>(param));
  if (id == 202500) OpenLink(*static_cast<const WideString*>(param));
  RequestUIUpdate();
}

void TCommandManager::RunNavigationCommand(TCommandId id, void* param) {
  TDoc* d = ActiveDocument();
  if (d) EnterTarget(*d);
  if (id == 203600) {
    ShowGoToForm();
    // The kind is the parameter's low byte.
    if (param && GoToForm()) GoToForm()->SelectKind(*static_cast<const uint8_t*>(param));
  }
  if (id == 204500 && d) {
    const WideString folder = param ? *static_cast<const WideString*>(param) : WideString();
    std::vector<WideString> files;
    if (ExecuteOpenPictureDialog(folder, files))
      for (const WideString& file : files) {
        // Each chosen file is pasted by its own operation. The request lives on the stack until
        // that operation returns, and it is cast to TObject first so that the number holds the
        // address of that base.
        TPasteRequest request;
        request.Source = 1;
        request.Text = file;
        d->DoOperation1(okPaste, Arg(static_cast<TObject*>(&request)));
      }
  }
  RequestUIUpdate();
}

void TCommandManager::ApplyZoomCommand(TCommandId id, void* param) {
  TDoc* d = ActiveDocument();
  // The step around a point zooms the window the point lies in, active or not.
  if (id == kZoomAtCommand && param && static_cast<const TZoomAtParams*>(param)->Doc)
    d = static_cast<const TZoomAtParams*>(param)->Doc;
  if (!d || !param) return;
  EnterTarget(*d);
  if (id == 206100) {
    const auto& zoom = *static_cast<const TZoomCommandParams*>(param);
    const uint8_t oldKind = d->FitMode;
    // Kind 0 carries an explicit percentage, limited to 10 to 500. With any other kind the
    // percentage is ignored and the fit mode determines the zoom.
    if (zoom.Kind == 0) {
      d->FitMode = 0;
      d->SetZoom(std::clamp<int32_t>(zoom.Percent, 10, 500));
    } else {
      d->SetZoomMode(zoom.Kind);
    }
    if (d->FitMode != oldKind) ArrangeWindow(*d);
    // The partner gets the values that resulted, not the ones requested: a request for 900 is set
    // as 500 here and passed on as 500.
    ZoomPartner(d, d->Zoom, d->FitMode);
    RememberSideBySideZoom(d, d->Zoom, d->FitMode);
    RequestUIUpdate();
  } else if (id == 206200) {
    StepZoom(*d, *static_cast<const TZoomAtParams*>(param));
  }
}

void TCommandManager::RunStyleCommand(TCommandId id, void* param) {
  TDoc* d = ActiveDocument();
  if (!d) return;
  EnterTarget(*d);
  if (id == 209050 && param) {
    ApplyStyleCommand(*d, *static_cast<const WideString*>(param));
  } else if (id == 209100) {
    // This command may come without a parameter, unlike the other two here; it then behaves as if
    // given an undefined position.
    const int32_t preselect = param ? *static_cast<const int32_t*>(param) : kUndef;
    TCharFormat cf;
    PF pf;
    SelectionFormats(*d, cf, pf);
    int32_t table = pf.Get(PF::TabTable);
    // Paragraphs with differing tab tables, or with none, open the dialog on table 0.
    if (table == kUndef || table < 0) table = 0;
    int32_t width = d->DefaultTabInterval;
    if (ExecuteEditTabsForm(width, table, preselect < 0 ? -1 : preselect))
      d->DoOperation2(okFormatTabs, width, table);
  } else if (id == 209150 && param) {
    ApplyOutlineLevel(*d, *static_cast<const int32_t*>(param));
  }
  RequestUIUpdate();
}

void TCommandManager::ApplyFontCommand(TCommandId id, void* param) {
  TDoc* d = ActiveDocument();
  if (!d || !param) return;
  EnterTarget(*d);
  const bool brush = IsFormatBrushCommand(id);
  // Starting from the brush's own format keeps the font attributes that this command does not
  // touch; for the document, p begins with everything undefined.
  TCharFormat p = brush ? FormatBrush().CharFormat : UndefinedCharFormat;
  const int32_t value = *static_cast<const int32_t*>(param);
  TCharFormat current;
  PF unusedPar;
  SelectionFormats(*d, current, unusedPar);
  switch (id) {
    case 212100: {
      // A font choice is a font handle of the font manager; one that names no font is none.
      const int32_t font = brush && value == 0 ? kUndef : value;
      // A handle that no longer names a font becomes undefined. In the document nothing is then
      // left to apply, and no operation runs.
      p.Font = font != kUndef && FontOfHandle(font) != nullptr ? font : kUndef;
      break;
    }
    case 212200: p.Size = value; break;
    // The value -1 stands for no choice and is stored as undefined, so the underline of the text
    // is left alone rather than set to -1.
    case 212400: p.Underline = value == -1 ? kUndef : value; break;
    case 212500: p.UnderlineColor = value == -1 ? kUndef : value; break;
    default: return;
  }
  if (brush) {
    FormatBrush().CharFormat = p;
    RequestUIUpdate();
    ForgetBrushPaletteEntry();
    return;
  }
  // Without this, choosing the size the text already has would still run an operation. After it p
  // is empty and the call is skipped.
  ClearEqualCharAttrs(p, current);
  if (!IsCharFormatUndefined(p))
    d->DoOperation4(okFormatFont, Arg(d->Selection), 0, Arg(&p), 0);
  RequestUIUpdate();
}

void TCommandManager::RunTableParamCommand(TCommandId id, void* param) {
  TDoc* d = ActiveDocument();
  if (!d || !param || id != 215100) return;
  EnterTarget(*d);
  const uint32_t color = *static_cast<const uint32_t*>(param);
  TTextRange table;
  std::vector<TTableRow*> rows;
  d->GetSelectionTableRows(table, &rows);
  if (rows.empty()) return;
  TFormatRowsArgs args;
  args.TablePar = table.Start.Pos.Par;
  const bool caret = !d->HasSelection();
  // Holds the first paragraph of the row being walked; each row-end paragraph closes a row. For a
  // table from 10 with row ends at 13 and 17, the rows start at 10 and 14.
  int32_t first = table.Start.Pos.Par;
  for (int32_t p = table.Start.Pos.Par; p <= table.End.Pos.Par && p < d->ParCount(); ++p) {
    if (!d->IsRowEndPar(p)) continue;
    const int32_t rowFirst = first;
    // Moved on before the test for a missing row, so that a skipped row does not shift the start
    // of the next one.
    first = p + 1;
    TTableRow* row = d->GetTableRow(p);
    if (!row) continue;
    // A copy: the row in the document keeps its shading until the operation applies the new
    // formats.
    TRowFormat format = row->Format;
    bool touched = false;
    for (int32_t c = 0; c < format.CellCount; ++c) {
      TTextRange cell;
      d->GetCellRangeByIndex(rowFirst, c, cell);
      bool hit = false;
      // A caret has no extent and the strict overlap test would miss it at the edge of a cell, so
      // its paragraph is compared with the cell's first and last paragraphs, both included.
      if (caret) {
        hit = d->Caret.Pos.Par >= cell.Start.Pos.Par && d->Caret.Pos.Par <= cell.End.Pos.Par;
      } else {
        for (int32_t r = 0; r < d->Selection->Count() && !hit; ++r) hit = Overlaps(*d->Selection->Ranges(r), cell);
      }
      if (hit) {
        format.Cells[c].Shading = color;
        touched = true;
      }
    }
    (void)touched;
    // Rows and formats are matched by position, so both are added together. Rows without a
    // selected cell go in as well, with their format unchanged.
    args.Rows.push_back(row);
    args.Formats.push_back(format);
  }
  d->DoOperation1(okFormatRows, Arg(&args));
  RequestUIUpdate();
}
