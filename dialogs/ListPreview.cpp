/*
 * Renders a list as a miniature: one row per level, or repeated rows of level 0 for a single-level
 * list, each with its marker and bars standing for text. LevelLooks first resolves what each used
 * level looks like, taking the level's own number format and filling its gaps from document text
 * or a named style. DrawListPreview then measures those looks, works out how many rows fit and
 * which level comes first, and paints through an off-screen bitmap. The style names come from the
 * options, so CollectListPreviewStyleNames has to run before drawing when they are wanted. The
 * metrics filled during drawing are what ListPreviewBoxHit later reads to decide whether a full
 * preview is offered, and DrawFullListPreview paints that one with the same routine.
 */
#include "dialogs/ListPreview.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "foundation/Messages.h"
#include "foundation/Resample.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr TColor kBarGrey = 0xC0C0C0;

int32_t Ppi() { return ScreenPixelsPerInch(); }
// A pixel size of the design at the screen's resolution.
int32_t Px(int32_t pixels) { return MulDiv(pixels, Ppi(), 96); }
// The pixel height of a font of a size in half-points.
int32_t FontPixels(int32_t halfPoints) { return MulDiv(halfPoints, Ppi(), 144); }

// Starts from a blank TLogFont so that nothing of the previously drawn row's font carries over.
// The negative height asks for a character height rather than a cell height: 20 half-points at 96
// pixels per inch give MulDiv(20, 96, 144) = 13, so Height is -13.
void UseFont(TCanvas& c, const WideString& face, int32_t halfPoints, bool bold, bool italic) {
  c.Font = TLogFont{};
  c.Font.FaceName = face;
  c.Font.Height = -FontPixels(halfPoints);
  c.Font.Weight = bold ? 700 : 400;
  c.Font.Italic = italic;
}

bool Defined(int32_t v) { return v != kUndefined32; }
// An undefined attribute counts as off, so it is drawn as plain text.
bool On(int32_t v) { return Defined(v) && v != 0; }

// One defined attribute is enough to make this false. LevelLooks uses it to find levels whose base
// format says nothing at all.
bool EntirelyUndefined(const TCharFormat& f) {
  for (int i = 0; i < kCharAttrCount; ++i)
    if (Defined(f.Get(i))) return false;
  return true;
}

// What a row of a level shows.
struct TLevelLook {
  // After LevelLooks this is the level's own format with its undefined attributes filled from the
  // base.
  TCharFormat Format;
  WideString Face;
  int32_t HalfPoints = 20;
  bool Bold = false, Italic = false;
  const TShape* Picture = nullptr;
  // PictureSize and TextHeight need a canvas and a size limit, so LevelLooks leaves them at their
  // defaults and DrawListPreview fills them in.
  TPoint PictureSize;
  int32_t TextHeight = 0;  // of "A" in the number font
  // In pixels and at a fifth of the real indent, to fit the miniature.
  int32_t Indent = 0;
  WideString Names;  // the style names at this level, joined
};

// The style a name in the options stands for.
const TStyle* NamedStyle(const TGenerateListPreviewOptions& options, TDoc* doc, const WideString& name) {
  // While a style is being edited, its own style list is searched instead of the document's, and a
  // name not found there falls back to the edited style itself.
  if (options.Style) {
    if (name != options.Style->DisplayName && options.StyleList) {
      const int32_t i = options.StyleList->IndexOfDisplayName(name);
      if (i >= 0) return options.StyleList->StyleAt(i);
    }
    return options.Style;
  }
  if (!doc || !doc->Styles) return nullptr;
  return doc->Styles->StyleAt(doc->Styles->IndexOfDisplayName(name));
}

// The character format at the end of the first paragraph of the document in the list at the level
// (any level of a single-level list); false when none is.
bool FormatOfFirstListedPar(TDoc& doc, const TAutoList& list, int32_t level, TCharFormat& out) {
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    const TPar* par = doc.Par(i);
    // Lists are compared by address, so a copy with equal contents does not match.
    if (!par || ListOfFormat(par->Format) != &list) continue;
    if (!list.SingleLevel && ListLevelOfFormat(list, par->Format) != level) continue;
    // The offset par->Length picks the format at the paragraph's end rather than that of its first
    // character.
    CharFormatAtParOffset(*par, par->Length, out);
    return true;
  }
  return false;
}

// The character format at the end of the first listed paragraph at the level (any level of a
// single-level list) in each range of the document's selection or the caret's paragraph, the last
// range's winning; false when no range holds one.
bool FormatOfSelectedListedPar(TDoc& doc, int32_t level, bool anyLevel, TCharFormat& out) {
  TPooledFragment ranges(doc.GetSelOrCaretParRanges());
  bool found = false;
  for (int32_t k = 0; k < ranges->Count(); ++k) {
    const TTextRange& r = *ranges->Ranges(k);
    // A range may run backwards, so its ends are sorted and then held within the document: Start
    // in paragraph 5 and End in paragraph 3 scan 3 to 5.
    const int32_t first = std::max(0, std::min(r.Start.Pos.Par, r.End.Pos.Par));
    const int32_t last = std::min(doc.ParCount() - 1, std::max(r.Start.Pos.Par, r.End.Pos.Par));
    for (int32_t i = first; i <= last; ++i) {
      const TPar* par = doc.Par(i);
      const TAutoList* list = par ? ListOfFormat(par->Format) : nullptr;
      // Unlike FormatOfFirstListedPar, a paragraph of whichever list will do; it need not belong
      // to the list being previewed.
      if (!list) continue;
      if (!anyLevel && !list->SingleLevel && ListLevelOfFormat(*list, par->Format) != level) continue;
      CharFormatAtParOffset(*par, par->Length, out);
      found = true;
      // Leaves only this range's scan; the next range may still overwrite the result.
      break;
    }
  }
  return found;
}

// The base formats of the used levels (the default format, the first listed paragraph's, or a
// named style's), then each level's own number format over it.
std::vector<TLevelLook> LevelLooks(const TAutoList& list, TDoc* doc, const TGenerateListPreviewOptions* options) {
  const int32_t used = list.UsedLevelCount();
  std::vector<TCharFormat> base(static_cast<size_t>(used), DefaultCharFormat);
  for (int32_t l = 0; l < used; ++l) {
    TCharFormat& f = base[static_cast<size_t>(l)];
    // A list given in the options is looked up through the whole document; otherwise the selection
    // decides. When neither finds a paragraph, the default format stays in place.
    if (doc && options && options->List)
      FormatOfFirstListedPar(*doc, *options->List, l, f);
    else if (doc)
      FormatOfSelectedListedPar(*doc, l, list.SingleLevel != 0, f);
    if (!options) continue;
    // The object stored with each name is its level. The first name at the level supplies the
    // format and the rest are ignored, so the order of StyleNames matters here.
    for (int k = 0; k < options->StyleNames.Count(); ++k) {
      if (options->StyleNames.GetObject(k) != l) continue;
      if (const TStyle* s = NamedStyle(*options, doc, options->StyleNames[k])) s->GetFormats(&f, nullptr, 0);
      break;
    }
  }
  // In an outline list, a level whose base holds nothing defined borrows the first base that does,
  // so a gap at one level does not leave its marker without a font or size.
  if (!list.SingleLevel) {
    const auto defined = std::find_if(base.begin(), base.end(), [](const TCharFormat& f) { return !EntirelyUndefined(f); });
    if (defined != base.end())
      for (TCharFormat& f : base)
        if (EntirelyUndefined(f)) f = *defined;
  }
  std::vector<TLevelLook> looks(static_cast<size_t>(used));
  for (int32_t l = 0; l < used; ++l) {
    const TListLevel& level = list.Levels[l];
    TLevelLook& look = looks[static_cast<size_t>(l)];
    look.Format = level.CharFormat;
    const bool bullet = list.IsLevelBullet(l);
    for (int i = 0; i < kCharAttrCount; ++i) {
      if (Defined(look.Format.Get(i))) continue;
      // A bullet does not inherit these text effects: in a bold paragraph an unset bold becomes 0
      // for a bullet, while a number takes the paragraph's bold. Font, size and colour are still
      // inherited.
      const bool zeroed = bullet && (i == caBold || i == caItalic || i == caStrike || i == caDoubleStrike ||
                                     i == caSmallCaps || i == caCaps || i == caVertPos || i == caSpacing ||
                                     i == caKerning);
      look.Format.Set(i, zeroed ? 0 : base[static_cast<size_t>(l)].Get(i));
    }
    const TRegFont* font = FontOfHandle(look.Format.Font);
    look.Face = font ? font->FaceName : WideString(u"Arial");
    // Text markers are capped at 36 half-points (18 points) to keep rows small; a missing or
    // non-positive size becomes 20.
    look.HalfPoints = Defined(look.Format.Size) && look.Format.Size > 0 ? std::min(36, look.Format.Size) : 20;
    look.Bold = On(look.Format.Bold);
    look.Italic = On(look.Format.Italic);
    look.Picture = level.Picture;
    const int32_t li = level.ParFormat.Get(TParFormat::LeftIndent), fi = level.ParFormat.Get(TParFormat::FirstIndent);
    // Each indent is divided on its own, truncating toward zero. With a left indent of 48 pixels
    // and a first-line indent of -24, the result is 9 - 4 = 5.
    look.Indent = TwipsToPixels(Defined(li) ? li : 0) / 5 + TwipsToPixels(Defined(fi) ? fi : 0) / 5;
    // HideStyleNames suppresses only the printed names; the formats of those styles were already
    // applied to the base above.
    if (options && !options->HideStyleNames)
      for (int k = 0; k < options->StyleNames.Count(); ++k)
        if (options->StyleNames.GetObject(k) == l) look.Names += (look.Names.empty() ? u"" : u", ") + options->StyleNames[k];
  }
  return looks;
}

// The level's sample label in the case its format shows.
WideString SampleText(const TAutoList& list, int32_t row, const TLevelLook& look) {
  // Small capitals are shown as full capitals. The width measurement and the drawing both use this
  // function, so the room reserved matches the converted text.
  WideString text = LevelLabelSample(list, row, nullptr);
  if (On(look.Format.SmallCaps) || On(look.Format.Caps))
    for (char16_t& ch : text) ch = CharUpperLang(0, ch);
  return text;
}

// Draws nothing for a shape without picture data. A metafile is scaled by its own drawing, a
// bitmap is resampled unless it already has the target size.
void DrawPicture(const TShape& shape, TCanvas& c, const TRect& r) {
  TDocGraphic* picture = shape.Picture.get();
  if (!picture || !picture->HasData()) return;
  const bool wasUnloaded = picture->Unloaded != 0;
  if (picture->Kind == pkMetafile) {
    TPictureDrawParams params;
    params.Canvas = &c;
    params.Target = r;
    picture->Draw(params);
  } else if (TBitmap* bitmap = picture->GetBitmap()) {
    if (bitmap->Width() == r.Width() && bitmap->Height() == r.Height()) {
      c.Draw(r.left, r.top, *bitmap);
    } else if (std::unique_ptr<TBitmap> sized = ResizeBitmap(*bitmap, r.Width(), r.Height(), false)) {
      c.Draw(r.left, r.top, *sized);
    }
  }
  // Drawing may have brought the data into memory, so a picture that was unloaded before is put
  // back into that state.
  if (wasUnloaded) picture->SetUnloaded(true);
}

}  // namespace

void CollectListPreviewStyleNames(TGenerateListPreviewOptions& options, const TAutoList& list, bool currentList,
                                  const TAutoList* associated, int32_t currentLevel, int32_t givenLevel, TDoc* doc) {
  // Cleared before the early return below, so without a style list the options end up with no
  // names rather than those of an earlier preview.
  options.StyleNames.Clear();
  auto levelOf = [&](const TAutoList& l, const TStyle& s) {
    return l.SingleLevel ? 0 : std::clamp(ListLevelOfFormat(l, s.ParFormat), 0, 8);
  };
  const TStyle* edited = options.Style;
  const TStyleList* styles = edited ? options.StyleList : doc && doc->Styles ? doc->Styles.get() : nullptr;
  if (!styles) return;
  // The list whose styles are named: for the dialog's current list of an edited style, the one
  // the style controls.
  const TAutoList* named = &list;
  // May come out null when neither controlled list exists. The loop then adds nothing, but the
  // edited style is still added after it.
  if (edited && currentList) named = associated ? associated : options.StyleControlledList;
  for (int32_t i = 0; named && i < styles->StyleCount(); ++i) {
    const TStyle* s = styles->StyleAt(i);
    // The edited style is skipped here because its level comes from the dialog's current choice,
    // not from its stored paragraph format.
    if (!s || s == edited || ListOfFormat(s->ParFormat) != named) continue;
    options.StyleNames.AddObject(s->DisplayName, levelOf(*named, *s));
  }
  if (edited && currentList) {
    // Added last: when another style shares this level, that style's name comes first and
    // LevelLooks takes its format.
    const int32_t level = list.SingleLevel ? 0 : std::clamp(options.UseGivenLevel ? givenLevel : currentLevel, 0, 8);
    options.StyleNames.AddObject(edited->DisplayName, level);
  }
}

TCharFormat ListPreviewNumberFormat(const TAutoList& list, int32_t level, TDoc* doc,
                                    const TGenerateListPreviewOptions* options) {
  // Builds the looks of all used levels and picks one. UsedLevel turns the level into an index
  // that fits them.
  return LevelLooks(list, doc, options)[static_cast<size_t>(list.UsedLevel(level))].Format;
}

TPoint PictureBulletSize(const TShape& picture, int32_t halfPoints, TPoint limit) {
  const int32_t shapeWidth = picture.ScaledWidth(), shapeHeight = picture.ScaledHeight();
  // A damaged picture without a size keeps the smallest size rather than dividing by nothing.
  if (shapeWidth <= 0 || shapeHeight <= 0) return {2, 2};
  // At 20 half-points and 96 pixels per inch the font is 13 pixels high, so h = 13 * 0.85 = 11.05.
  // A 40 by 20 picture then gets w = 22.1 and the result is 22 by 11.
  double h = FontPixels(halfPoints) * 85 / 100.0;
  double w = static_cast<double>(shapeWidth) * h / shapeHeight;
  if (w > limit.x || h > limit.y) {
    // Dividing both sides by the worse overshoot keeps the proportions: 120 by 30 within 60 by 60
    // has ratio 2 and becomes 60 by 15. The inner max avoids dividing by an empty limit.
    const double ratio = std::max(w / std::max(1, limit.x), h / std::max(1, limit.y));
    w /= ratio;
    h /= ratio;
  }
  return {std::max(2, static_cast<int32_t>(w + 0.5)), std::max(2, static_cast<int32_t>(h + 0.5))};
}

void DrawListPreview(TAutoList* list, int32_t level, TDoc* doc, TColor background, TListPreviewMetrics* metrics,
                     const TGenerateListPreviewOptions* options, uint8_t flags, int32_t lineCount, const TRect& rect,
                     TCanvas& canvas) {
  // Zeroed before the early returns, so an empty rectangle or a missing list reports nothing
  // clipped and ListPreviewBoxHit answers false.
  if (metrics) *metrics = TListPreviewMetrics{};
  const int32_t m = Px(7), b = Px(2);
  const int32_t W = rect.Width(), H = rect.Height();
  if (W <= 0 || H <= 0) return;
  TBitmap bitmap(W, H, pf32bit);
  TCanvas& c = bitmap.Canvas();
  c.FillRectColor({0, 0, W, H}, background);
  c.BkMode = bkTransparent;
  const bool singleBullet = (flags & lpSingleBullet) != 0;

  // Has to come before the first use of the list: kMixedListMarker is a marker address with no
  // object behind it.
  if (!list || list == kMixedListMarker) {
    const WideString text = MsgW(list ? SNone : SNoList);
    UseFont(c, u"Arial", 16, false, false);
    c.FontColor = static_cast<TColor>(GetPaletteColor(0));
    const TPoint size = c.TextExtent(text);
    c.TextOut((W - size.x) / 2, (H - size.y) / 2, text);
    canvas.Draw(rect.left, rect.top, bitmap);
    return;
  }

  const bool outline = !list->SingleLevel;
  const int32_t used = list->UsedLevelCount();
  std::vector<TLevelLook> looks = LevelLooks(*list, doc, options);
  const TPoint pictureLimit = singleBullet ? TPoint{W * 9 / 10, H * 9 / 10} : TPoint{Px(60), Px(60)};

  UseFont(c, u"Arial", 20, false, false);
  // All rows share one height, that of the tallest marker, with 10-point Arial as the minimum.
  int32_t h = c.TextHeight(u"A");
  for (TLevelLook& look : looks) {
    UseFont(c, look.Face, look.HalfPoints, look.Bold, look.Italic);
    look.TextHeight = c.TextHeight(u"A");
    h = std::max(h, look.TextHeight);
    if (look.Picture) {
      // Pictures use the uncapped size, unlike HalfPoints; pictureLimit is what keeps them small.
      const int32_t size = Defined(look.Format.Size) && look.Format.Size > 0 ? look.Format.Size : 20;
      look.PictureSize = PictureBulletSize(*look.Picture, size, pictureLimit);
      h = std::max(h, look.PictureSize.y);
    }
  }
  h = std::max(h, 1);

  bool clipped = false;
  int32_t n = lineCount;
  if (lineCount == kAutomaticLineCount) {
    // A row takes two lines of height h, one beside the marker and one below it. With H = 200, m =
    // 7 and h = 16, 186 / 32 gives 5 rows. At least 2 are drawn even if fewer fit, and the preview
    // then counts as clipped.
    n = (H - 2 * m) / (2 * h);
    clipped = n <= 1;
    n = std::clamp(n, 2, 9);
  }
  n = std::max(n, 1);
  // Spare height is spread over the lines and split above and below each. Continuing the example,
  // (186 - 160) / 10 = 2, so g and half are 1, R is 18 and five rows use 180 of the 186 pixels.
  int32_t g = std::max(0, (H - 2 * m - 2 * h * n) / (2 * n));
  int32_t half = 0;
  if (g > 1) {
    half = g / 2;
    g -= half;
  }
  const int32_t R = g + h + half;
  // Keeps the current level near the middle without running past level 8. With n = 5, level 4
  // starts at 2 and level 6 starts at 4. A clipped preview starts at the current level itself.
  const int32_t f = !outline || level < 0 ? 0 : clipped ? std::min(level, 8) : std::min(9 - n, std::max(0, level - n / 2));
  // A given line count above 9 makes 9 - n negative, which must not become a level index.
  const int32_t first = std::max(0, f);

  // Width of each level's marker and names.
  std::vector<int32_t> markerWidth(static_cast<size_t>(used)), namesWidth(static_cast<size_t>(used));
  for (int32_t l = 0; l < used; ++l) {
    const TLevelLook& look = looks[static_cast<size_t>(l)];
    if (look.Picture) {
      markerWidth[static_cast<size_t>(l)] = look.PictureSize.x;
    } else {
      UseFont(c, look.Face, look.HalfPoints, look.Bold, look.Italic);
      markerWidth[static_cast<size_t>(l)] = c.TextWidth(SampleText(*list, l, look));
    }
    if (!look.Names.empty()) {
      UseFont(c, u"Arial", 16, false, false);
      // The 8 pixels are the 5 before and 3 after the names in the drawing loop; change them
      // together.
      namesWidth[static_cast<size_t>(l)] = c.TextWidth(look.Names) + 8;
    }
  }
  if (metrics) {
    int32_t fullWidth = W;
    for (int32_t l = 0; l < used; ++l)
      fullWidth = std::max(fullWidth, 2 * m + looks[static_cast<size_t>(l)].Indent + markerWidth[static_cast<size_t>(l)] +
                                          namesWidth[static_cast<size_t>(l)]);
    const int32_t rows = outline ? 9 : std::max(2, n);
    const int32_t fullHeight = std::max(H, 2 * m + 2 * R * rows);
    // An outline list showing fewer than nine rows counts as clipped even if its width fits, since
    // some levels are left out.
    const bool isClipped = W < fullWidth || clipped || (outline && n < 9);
    metrics->Item = isClipped ? 1 : 0;
    metrics->Content = {0, 0, fullWidth + (isClipped ? 20 : 0), fullHeight};
    // Rows are 2 * R high, so with R = 18 and first = 4 the offset is 144.
    metrics->Offset = 2 * R * first;
  }

  const int32_t last = std::min(8, first + n - 1);
  for (int32_t i = first; i <= last; ++i) {
    // In a single-level list all rows take their look from level 0, while the row number i still
    // goes to SampleText.
    const int32_t l = outline ? i : 0;
    const TLevelLook& look = looks[static_cast<size_t>(l)];
    const TListLevel& record = list->Levels[l];
    const int32_t t = m + 2 * R * (i - first);
    const int32_t x0 = m + look.Indent;
    if (look.Picture) {
      const TPoint size = look.PictureSize;
      const int32_t left = singleBullet ? (W - size.x) / 2 : x0;
      const int32_t top = singleBullet ? (H - size.y) / 2 : t + g + (h - size.y) / 2;
      DrawPicture(*look.Picture, c, {left, top, left + size.x, top + size.y});
    } else {
      const WideString text = SampleText(*list, i, look);
      UseFont(c, look.Face, look.HalfPoints, look.Bold, look.Italic);
      const int32_t color = look.Format.Color;
      c.FontColor = static_cast<TColor>(!Defined(color) || color == kAutoColor ? GetPaletteColor(0)
                                                                                : ContrastToBackground(color));
      const TPoint size = c.TextExtent(text);
      if (singleBullet)
        c.TextOut((W - size.x) / 2, (H - size.y) / 2, text);
      else
        c.TextOut(x0, t + g + (h - size.y) / 2, text);
    }
    // Row selection ignores lpSingleBullet. With a line count of 1, an outline list gets first =
    // level, so the current level's marker is the one centred.
    if (singleBullet) continue;
    const TColor bar = static_cast<TColor>(ContrastToBackground(outline && i == level ? 0x000000 : kBarGrey));
    const int32_t right = W - m;
    // The bar starts one margin after the marker, or directly against it when Follow is 2.
    int32_t x1 = x0 + markerWidth[static_cast<size_t>(l)] + (record.Follow == 2 ? 0 : m);
    const int32_t barTop = t + (R - b) / 2;
    if (!look.Names.empty()) {
      UseFont(c, u"Arial", 16, false, false);
      c.FontColor = static_cast<TColor>(ContrastToBackground(kBarGrey));
      const TPoint size = c.TextExtent(look.Names);
      c.TextOut(x1 + 5, barTop + b / 2 - size.y / 2, look.Names);
      x1 += 5 + size.x + 3;
    }
    if (x1 < right) c.FillRectColor({x1, barTop, right, barTop + b}, bar);
    const int32_t li = record.ParFormat.Get(TParFormat::LeftIndent);
    // The lower bar starts at the left indent alone, without the first-line indent, so a hanging
    // indent shows as it would in wrapped text.
    const int32_t x2 = m + TwipsToPixels(Defined(li) ? li : 0) / 5;
    if (x2 < right) c.FillRectColor({x2, barTop + R, right, barTop + R + b}, bar);
  }

  if (flags & lpDefaultMarker) {
    static constexpr TColor kKindColors[3] = {0x0000FF, 0x008000, 0xFF0000};
    UseFont(c, u"Times New Roman", H < 120 ? 14 : 16, true, false);
    // The clamp keeps the list kind within the three-colour table.
    c.FontColor = static_cast<TColor>(ContrastToBackground(kKindColors[std::clamp(list->GetListKind(), 0, 2)]));
    const WideString d = MsgW(SD1903);
    c.TextOut(W - 3 - c.TextWidth(d), 1, d);
  }
  canvas.Draw(rect.left, rect.top, bitmap);
}

bool ListPreviewBoxHit(const TListPreviewMetrics& metrics, const TRect& box, TPoint& buttonPos, TPoint& anchor,
                       TListPreviewMetrics& record) {
  // Only the low byte of Item is the clipped flag. On false the output arguments are left as they
  // were.
  if ((metrics.Item & 0xFF) == 0) return false;
  buttonPos = {box.right - ScaleByGuiFont(32), box.bottom - ScaleByGuiFont(32)};
  anchor = {box.left, box.top};
  record = metrics;
  return true;
}

void DrawFullListPreview(TAutoList* list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                         uint8_t flags, const TRect& client, TCanvas& canvas) {
  // Leaves the 1-pixel frame around the window unpainted.
  const TRect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  DrawListPreview(list, level, doc, static_cast<TColor>(GetPaletteColor(3)), nullptr, options, flags,
                  kAutomaticLineCount, inner, canvas);
}
