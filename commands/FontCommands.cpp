// The font commands: character attributes toggled or stepped on the selection in one undoable
// operation, or on the Format Brush while the brush takes the command.
#include <cstdint>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "commands/StandIns.h"
#include "dialogs/FontFormat.h"
#include "dialogs/ListHelpers.h"
#include "dialogs/ParFormat.h"
#include "dialogs/SmallDialogs.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Managers.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "files/Dispatcher.h"
#include "panels/FindWindow.h"
#include "panels/SearchEngine.h"

namespace {

constexpr int32_t kUndef = kUndefined32;

// The attribute that an on/off attribute clears when it is switched on.
void ClearContrary(TCharFormat& p, int attr) {
  // The toggle calls this only when attr has just become 1, and the opposite is written as 0, not
  // as undefined, so that applying p really switches it off in the text. An attribute without a
  // case here, such as bold, has no opposite.
  switch (attr) {
    case caSmallCaps: p.Caps = 0; break;
    case caCaps: p.SmallCaps = 0; break;
    case caStrike: p.DoubleStrike = 0; break;
    case caDoubleStrike: p.Strike = 0; break;
    case caShadow: p.Emboss = p.Engrave = 0; break;
    default: break;
  }
}

}  // namespace

// Repeated use on the brush goes round three states: undefined, 1, 0, undefined. Without the brush
// an undefined value becomes 1 and then alternates between 0 and 1. The last line relies on the
// value being 0 or 1.
int32_t ToggledAttrValue(int32_t current, bool brush) {
  if (current == kUndef) return 1;
  if (brush && current == 0) return kUndef;
  return current ^ 1;
}

// True means that the id belongs here, not that something changed: a cancelled dialog also returns
// true.
bool RunFindCriterionCommand(int32_t id) {
  int side;
  switch (id) {
    case 9001: case 9301: case 12001: case 12441: side = 0; break;
    case 9002: case 9302: case 12002: case 12442: side = 1; break;
    default: return false;
  }
  TFormatNeighbours& n = FormatNeighbours();
  TSearchFormat& f = side == 0 ? FindFormat() : ReplaceFormat();
  bool ok = false;
  if (id == 12001 || id == 12002) {
    // The language has a command of its own: the font dialog leaves it as it was.
    TCharFormat font = f.Char;
    const int32_t language = font.Language;
    ok = ExecuteFontFormatForm(font, side == 0 ? ffMixed | ffAnyHighlight : ffMixed, 9000);
    if (ok) {
      font.Language = language;
      f.Char = font;
    }
  } else if (id == 9001 || id == 9002) {
    // The dialog works on a copy, so cancelling leaves the criterion as it was.
    TParFormat par = f.Par;
    ok = ExecuteParFormatForm(par, 0, 10000);
    if (ok) f.Par = par;
  } else if (id == 9301 || id == 9302) {
    // The chooser lists the active document's styles; the format keeps the style's display name.
    TDoc* d = ActiveDocument();
    int32_t style = d && !f.Style.empty() ? d->Styles->IndexOfDisplayName(f.Style) : -1;
    // ChooseFindStyle is a link that may be unset; ok then stays false and the style is kept.
    ok = n.ChooseFindStyle && n.ChooseFindStyle(style, side == 1);
    if (ok) {
      const TStyle* chosen = d && style >= 0 ? d->Styles->StyleAt(style) : nullptr;
      f.Style = chosen ? chosen->DisplayName : WideString();
    }
  } else {
    // 0 is no language.
    int32_t language = f.Char.Language == kUndefined32 ? 0 : f.Char.Language;
    ok = ExecuteChooseLangForm(language, 0, MsgW(SLanguage), 16000);
    // The way back of the mapping above: 0 from the dialog is stored as undefined, so the language
    // drops out of the criterion.
    if (ok) f.Char.Language = language == 0 ? kUndefined32 : language;
  }
  // What the find side looks for changed: its highlights no longer show matches.
  if (ok && side == 0) ClearFindHighlights();
  FindStateChanged();
  return true;
}

// Each case either acts at once or fills p and sets apply, and the block at the end then applies p
// to the brush or the selection. c stays the format as it was, against which the toggles and the
// final comparison work.
void TCommandManager::ExecuteFontCommand(TCommandId id) {
  // Tested before the document is needed, as the search criteria can be edited with none open.
  if (RunFindCriterionCommand(id)) return;
  TDoc* d = ActiveDocument();
  // The commands that need no document.
  if (id == 12600) {
    LangManager()->History.Clear();
    RequestUIUpdate();
    return;
  }
  if (id == 12445) {
    ++FormatNeighbours().DefaultLanguageFormRuns;
    RequestUIUpdate();
    return;
  }
  if (!d) return;
  d->DeactivateOvertypeMulSel();

  const bool brush = IsFormatBrushCommand(id);
  TCharFormat c;
  TParFormat unusedPar;
  CommandFormats(id, c, unusedPar);
  // The brush is replaced as a whole at the end, so p starts from what it already carries. For a
  // selection p starts undefined, so that only what a case sets is changed.
  TCharFormat p = brush ? FormatBrush().CharFormat : UndefinedCharFormat;
  bool apply = false;
  uint8_t opFlags = 0;
  int event = 0;

  auto toggle = [&](int attr) {
    const int32_t v = ToggledAttrValue(c.Get(attr), brush);
    p.Set(attr, v);
    if (v == 1) ClearContrary(p, attr);
    apply = true;
  };
  // Runs its own operation straight away and leaves apply false, so the block at the end has
  // nothing more to do for these ids.
  auto grow = [&](int attr, int32_t step) {
    d->DoOperation2(okGrowShrinkAttr, attr, step);
  };

  switch (id) {
    case 12000: {
      p = c;
      p.Language = kUndef;
      apply = ExecuteFontFormatForm(p, brush ? ffMixed : 0, brush ? 9100 : 9000);
      break;
    }
    case 12020:
      SetCopiedCharFormat(c);
      FontFormatCopied() = true;
      RequestUIUpdate();
      ForgetBrushPaletteEntry();
      ++FormatNeighbours().FormatCopyRefreshes;
      break;
    case 12040:
      if (const TCharFormat* copied = CopiedCharFormat()) {
        p = *copied;
        apply = true;
      }
      break;
    case 12060: InvokeBandCommand(212100); break;
    case 12080: InvokeBandCommand(212200); break;
    case 12120: toggle(caBold); event = 4200; break;
    case 12140: toggle(caItalic); event = 4220; break;
    case 12170: toggle(caStrike); break;
    case 12171: toggle(caDoubleStrike); break;
    case 12210: toggle(caSmallCaps); break;
    case 12215: toggle(caCaps); break;
    case 12285: toggle(caShadow); break;
    case 12180:
    case 12200: {
      const int32_t value = id == 12180 ? 1 : 2;
      // With the brush, 12180 goes from undefined to 1, then 0, then undefined again. On a
      // selection it switches between 1 and 0, and text at 2 goes directly to 1.
      if (brush)
        p.VertPos = c.VertPos == 0 ? kUndef : c.VertPos == value ? 0 : value;
      else
        p.VertPos = c.VertPos != value ? value : 0;
      apply = true;
      break;
    }
    case 12220: grow(caSize, -2); break;
    case 12240: grow(caSize, 2); break;
    case 12260: grow(caSize, -2000); break;
    case 12280: grow(caSize, 2000); break;
    case 12300: {
      int32_t percent = 100;
      // The percentage travels inside the step: 150 is passed as 2150.
      if (ExecuteScaleFontForm(percent)) grow(caSize, 2000 + percent);
      break;
    }
    case 12310:
      LeaveHeaderFooter();
      d->DoOperation0(okShrinkOnePage);
      break;
    case 12320: d->DoOperation3(okReapplyStyles, reinterpret_cast<TOpArg>(d->Selection), 0, 1); break;
    case 12340: grow(caSpacing, -2); break;
    case 12360: grow(caSpacing, 2); break;
    case 12380: grow(caRaise, 1); break;
    case 12400: grow(caRaise, -1); break;
    case 12440: {
      int32_t language = d->GetSelectionLanguage();
      if (ExecuteChooseLangForm(language, 0, MsgW(SLanguage), 16000)) {
        p.Language = language;
        d->CaptionOverride = 38;
        apply = true;
      }
      break;
    }
    case 12500: {
      const auto color = static_cast<int32_t>(GeneralOptions.HiliteCol);
      // A second use on a selection that already has the colour takes it off again. Without a
      // selection the colour is set each time.
      p.BackColor = d->HasSelection() && c.BackColor == color ? kAutoColor : color;
      opFlags |= 1;
      apply = true;
      break;
    }
    case 12520: {
      const auto color = static_cast<int32_t>(GeneralOptions.FontCol);
      p.Color = (brush || d->HasSelection()) && c.Color == color ? kAutoColor : color;
      apply = true;
      break;
    }
    default:
      if (id >= 12160 && id <= 12169) {
        // The same kind again removes the underline, while another kind replaces it directly. On
        // the brush, 0 first becomes undefined, as with the on/off attributes.
        const int32_t kind = UnderlineKindOfCommand(id);
        if (c.Underline == kUndef)
          p.Underline = kind;
        else if (brush && c.Underline == 0)
          p.Underline = kUndef;
        else
          p.Underline = c.Underline == kind ? 0 : kind;
        apply = true;
        event = 4240;
      }
      break;
  }

  if (apply) {
    if (brush) {
      FormatBrush().CharFormat = p;
      RequestUIUpdate();
      RefreshCommandControls();
      ForgetBrushPaletteEntry();
    } else {
      ClearEqualCharAttrs(p, c);
      // Only 12440 may change the language of the text; a format pasted by 12040 would otherwise
      // bring its own along.
      if (id != 12440) p.Language = kUndef;
      // When nothing defined is left in p, no operation is run. p is a local passed by its
      // address, so the operation can use it only until this method returns.
      if (!IsCharFormatUndefined(p))
        d->DoOperation4(okFormatFont, reinterpret_cast<TOpArg>(d->Selection), 0, reinterpret_cast<TOpArg>(&p),
                        opFlags);
      d->CaptionOverride = 255;
    }
  }
  if (event) PlayEventSound(event);
  RequestUIUpdate();
}
