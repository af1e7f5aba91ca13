// Drop caps: the enlarged first character of a paragraph, sized from the paragraph's fonts and
// line spacing, kept through edits at the paragraph start and removed when edits break it.
#include <algorithm>
#include <climits>
#include <vector>

#include "document/Fonts.h"
#include "document/Operations.h"
#include "foundation/Units.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/MathUtil.h"

namespace {

// Fonts measure at 16 times their size, so lengths are sixteenths of a screen pixel.
std::shared_ptr<TFontHandle> MeasuringFont(const TCharFormat& f, int32_t halfPoints) {
  TLogFont log;
  TRegFont* entry = FontOfHandle(f.Font);
  // A log font face name holds at most 31 characters; a handle without a registry entry is
  // measured with the fallback face.
  log.FaceName = entry ? entry->FaceName.substr(0, 31) : WideString(u"Times New Roman");
  log.Height = Layout96::HalfPointsToFontHeight(16 * halfPoints);
  log.Weight = f.Bold == 1 ? 700 : 400;
  log.Italic = f.Italic == 1;
  return GetFont(log);
}

// In half-points: a zero or negative size counts as 24, which is 12 points.
int32_t SizeOf(const TCharFormat& f) { return f.Size > 0 ? f.Size : 24; }

// Callers give the index of the character itself, and the lookup is made one position further on.
TCharFormat RawFormatAt(TDoc& doc, int32_t par, int32_t offset) {
  TFlagScope raw(doc, dsRawCharFormat);
  TCharFormat f;
  doc.GetCharFormat(par, offset + 1, f);
  return f;
}

}  // namespace

// Tries sizes upwards in half-points and keeps the last one whose ink height, a above the baseline
// plus b below it, is still less than Target. If even the first size reaches Target, Size and
// RaisePoints stay those of capFormat and Found is not set.
TDropCapSize MeasureDropCap(const std::vector<TCharFormat>& lineFormats, int32_t lineSpacing, bool multiple,
                            int32_t lines, const TCharFormat& capFormat, WideStringView capital) {
  TDropCapSize out;
  out.Size = capFormat.Size;
  out.RaisePoints = capFormat.Raise;
  int32_t L = 0, D = 0, IL = 0;
  for (const TCharFormat& f : lineFormats) {
    const TTextMetrics& tm = MeasuringFont(f, SizeOf(f))->TextMetrics();
    L = std::max(L, tm.Height);
    D = tm.Descent;
    IL = tm.InternalLeading;
  }
  int32_t pitch;
  if (multiple) {
    // 240 is single spacing: with L at 300 and a spacing of 360 the pitch is 300 + 300 * 120 / 240
    // = 450. The lower bound keeps the pitch positive for tiny spacings.
    pitch = std::max(1, L + MulDiv(L, lineSpacing - 240, 240));
  } else if (lineSpacing >= 0) {
    // A positive length is a minimum, so taller fonts still win; the factor 16 matches the
    // measuring fonts.
    L = std::max(L, Layout96::TwipsToPixels(16 * lineSpacing));
    pitch = L;
  } else {
    // A negative length is exact and replaces the font height, even a larger one.
    L = Layout96::TwipsToPixels(16 * -lineSpacing);
    pitch = L;
  }
  // Three lines with pitch and L at 300, D at 60 and IL at 40 give 2 * 300 + 300 - 60 - 40 = 800.
  out.Target = (std::max(1, lines) - 1) * pitch + L - D - IL;
  for (int32_t size = 2; size <= 2000; ++size) {
    auto font = MeasuringFont(capFormat, size);
    int32_t a = INT_MIN, b = INT_MIN;
    for (char16_t ch : capital) {
      if (!font->HasGlyph(ch)) continue;
      TGlyphMetrics g = font->GlyphBox(ch);
      a = std::max(a, g.Origin.y);
      b = std::max(b, g.BlackBoxY - g.Origin.y);
    }
    // Without a glyph for the text, zeros keep the sum below from overflowing on two INT_MIN
    // values.
    if (a == INT_MIN) a = b = 0;
    if (a + b >= out.Target) break;
    const int32_t e = IL + a + b + D / 2;
    out.Size = size;
    out.A = a;
    out.B = b;
    // 320 is the measuring scale of 16 times 20 twips to the point; RaiseTwips stays in twips, so
    // only the 16 is divided out.
    out.RaisePoints = MulDiv(Layout96::PixelsToTwips(D / 2 + b - PercentOf(e, 20)), 1, 320);
    out.RaiseTwips = -(Layout96::PixelsToTwips(e) / 16);
    out.Found = true;
  }
  return out;
}

// Gives the cap the format of the first character after it, read before the field goes.
// ApplyDropCap and SaveDropCapForEdit copy the record before they call this.
void TDoc::RemoveDropCap(TField* dropCap) {
  TTextRange r;
  if (!CopyFieldRange(dropCap, r)) return;
  TCharFormat after = RawFormatAt(*this, r.End.Pos.Par, r.End.Pos.Offset);
  RemoveField(dropCap);
  FormatFont(nullptr, &r, &after, 0);
}

// Changes an existing cap, keeping its length and each setting the options leave open, or makes a
// new one of one character. Only visible paragraphs of the first story qualify.
void TDoc::ApplyDropCap(int32_t par, const TDropCapOptions& options) {
  if (par < 0 || par >= StoryCounts[0] || IsParHidden(par)) return;
  TDropCap record;
  int32_t length = 1;
  TCharFormat capFormat = UndefinedCharFormat;
  if (TField* old = GetParDropCap(par)) {
    TTextRange r;
    if (!CopyFieldRange(old, r)) return;
    length = r.End.Pos.Offset;
    if (old->DropCap) record = *old->DropCap;
    RemoveDropCap(old);
    // Read after the removal, so this is the format of the body text and the old enlarged size and
    // raise do not carry over.
    capFormat = RawFormatAt(*this, par, 0);
    if (options.Position != kDropCapKeep) record.Position = options.Position;
    if (options.Lines != kDropCapKeep) record.Lines = options.Lines;
    if (options.Distance >= 0) record.Distance = static_cast<uint16_t>(options.Distance);
    if (!options.FontName.empty()) capFormat.Font = FontHandle(FindInstalledFont(options.FontName, 0));
  } else {
    if (ParLength(par) < 2) return;
    TPlainText text(*Par(par));
    // A space or control character cannot become a cap.
    if (text.Text[0] < 33) return;
    record.Position = options.Position == kDropCapKeep ? 1 : options.Position;
    record.Lines = options.Lines == kDropCapKeep ? 3 : options.Lines;
    record.Distance = static_cast<uint16_t>(std::max(0, options.Distance));
    capFormat = RawFormatAt(*this, par, 0);
    if (!options.FontName.empty()) capFormat.Font = FontHandle(FindInstalledFont(options.FontName, 0));
  }
  if (length >= ParLength(par)) return;
  // The fonts of the rest of the paragraph give the line height.
  std::vector<TCharFormat> formats;
  const int32_t n = ParLength(par);
  for (int32_t o = length; o < n; ++o) {
    TCharFormat f = RawFormatAt(*this, par, o);
    // Neighbouring characters with the same format are measured once.
    if (formats.empty() || memcmp(&formats.back(), &f, sizeof f) != 0) formats.push_back(f);
  }
  const TParFormat& pf = Par(par)->Format;
  int32_t spacing = pf.Get(TParFormat::LineSpacing), rule = pf.Get(TParFormat::LineSpacingRule);
  if (spacing == kUndefined32) spacing = 240;
  WideString capital;
  {
    TPlainText text(*Par(par));
    capital.assign(text.Text, static_cast<size_t>(length));
  }
  TDropCapSize size = MeasureDropCap(formats, spacing, rule == 1 || rule == kUndefined32, record.Lines, capFormat, capital);
  if (size.Found) {
    capFormat.Size = size.Size;
    capFormat.Raise = size.RaisePoints;
    record.Raise = size.RaiseTwips;
  }
  TField* field = TField::CreateKind(fkDropCap);
  field->DropCap = std::make_unique<TDropCap>(record);
  InsertFieldCodes(field, TTextPos{par, 0}, TTextPos{par, length});
  // Only font, size and raise are set here; the other attributes stay undefined.
  TCharFormat apply = UndefinedCharFormat;
  apply.Font = capFormat.Font;
  apply.Size = capFormat.Size;
  apply.Raise = capFormat.Raise;
  TTextRange r = TextRange(par, 0, par, length);
  FormatFont(nullptr, &r, &apply, 0);
}

// A nonzero a2 applies caps to the paragraphs of the fields in a1, or of the selection or caret
// when a1 is null; zero removes the selected caps. A null a3 means default options.
void TDoc::FormatDropCaps(TOpArg a1, TOpArg a2, TOpArg a3) {
  auto* records = reinterpret_cast<TList*>(a1);
  const auto* options = reinterpret_cast<const TDropCapOptions*>(a3);
  TDropCapOptions none;
  if (!options) options = &none;
  if (a2) {
    // Paragraph numbers are collected first because ApplyDropCap removes the very fields that the
    // list points to.
    std::vector<int32_t> pars;
    if (records) {
      for (int32_t i = 0; i < records->Count; ++i) {
        TTextRange r;
        if (CopyFieldRange(records->Get<TField>(i), r)) pars.push_back(r.Start.Pos.Par);
      }
    } else if (!IsFragmentEmpty(Selection)) {
      for (int32_t i = 0; i < Selection->Count(); ++i) pars.push_back(Selection->Ranges(i)->Start.Pos.Par);
    } else {
      pars.push_back(Caret.Pos.Par);
    }
    for (int32_t p : pars) ApplyDropCap(p, *options);
    return;
  }
  RefreshSelectionObjectLists(255);
  // Works on a copy of the list, from last to first, so a removal cannot disturb the iteration.
  std::vector<TField*> caps;
  for (int32_t i = 0; i < SelectionObjects[solDropCaps]->Count; ++i) caps.push_back(SelectionObjects[solDropCaps]->Get<TField>(i));
  StoreSelectionInPostActions();
  for (auto it = caps.rbegin(); it != caps.rend(); ++it) RemoveDropCap(*it);
}

// Takes the cap off when the edit position lies inside it and keeps what RestoreDropCapAfterEdit
// needs. For a one-character cap, offset 0 qualifies and offset 1 does not.
void TDoc::SaveDropCapForEdit(const TTextPos& pos) {
  DropCapEdit.reset();
  if (pos.Par < 0 || pos.Par >= ParCount() || !(Par(pos.Par)->Flags & pfDropCap)) return;
  TField* cap = GetParDropCap(pos.Par);
  TTextRange r;
  if (!cap || !CopyFieldRange(cap, r) || r.End.Pos.Offset <= pos.Offset) return;
  auto state = std::make_unique<TDropCapEdit>();
  state->Par = pos.Par;
  state->Length = r.End.Pos.Offset;
  if (cap->DropCap) state->Record = *cap->DropCap;
  // Must come before RemoveDropCap, which overwrites this format with that of the following text.
  state->Format = RawFormatAt(*this, pos.Par, 0);
  RemoveDropCap(cap);
  DropCapEdit = std::move(state);
}

void TDoc::RestoreDropCapAfterEdit() {
  // Moving the state out leaves nothing pending, so a second call does nothing.
  std::unique_ptr<TDropCapEdit> state = std::move(DropCapEdit);
  if (!state) return;
  const int32_t par = state->Par;
  if (par < 0 || par >= StoryCounts[0] || ParLength(par) <= state->Length) return;
  TField* field = TField::CreateKind(fkDropCap);
  field->DropCap = std::make_unique<TDropCap>(state->Record);
  // The cap covers the first Length characters as they now stand: typing X before a one-character
  // cap makes X the cap.
  InsertFieldCodes(field, TTextPos{par, 0}, TTextPos{par, state->Length});
  TTextRange r = TextRange(par, 0, par, state->Length);
  FormatFont(nullptr, &r, &state->Format, 0);
}

void TDoc::RemoveInvalidDropCaps(int32_t par) {
  if (par < 0 || par >= ParCount()) return;
  const int32_t len = ParLength(par);
  std::vector<TField*> invalid;
  bool seen = false;
  for (TField* f : GetFieldsAt(TextRange(par, 0, par, len))) {
    if (f->Kind != fkDropCap) continue;
    TTextRange r;
    if (!CopyFieldRange(f, r)) continue;
    // At least one character must lie between the cap and the last character of the paragraph:
    // with len 3 a cap may end at 1 but not at 2. A second cap in the same paragraph is invalid
    // too.
    bool bad = r.Start.Pos.Offset != 0 || r.Start.Pos.Par != r.End.Pos.Par || r.End.Pos.Offset >= len - 1 ||
               GetStoryOfPar(r.Start.Pos.Par) != 0 || IsTablePar(r.Start.Pos.Par) || seen;
    if (!bad && r.Start.Pos.Par == par) {
      TPlainText text(*Par(par));
      for (int32_t i = 0; i < r.End.Pos.Offset && !bad; ++i) {
        const char16_t c = text.Text[i];
        // Control characters up to 13 break a cap, except the tab, which is 9.
        bad = c < 9 || (c >= 10 && c <= 13);
      }
    }
    if (r.Start.Pos.Par == par) seen = true;
    if (bad) invalid.push_back(f);
  }
  for (auto it = invalid.rbegin(); it != invalid.rend(); ++it) RemoveDropCap(*it);
}
