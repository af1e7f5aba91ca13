// Page content of an exported PDF: the operators of text runs with their spacing corrections,
// fills, clips, wavy lines and JPEG pictures, in the painting's device pixels converted to points.
#include "formats/PdfContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/Fonts.h"
#include "document/Pictures.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/JpegCodec.h"

namespace {

std::string Fmt(const char* format, auto... args) {
  char buffer[256];
  // A negative result, which is how snprintf reports an error, becomes an empty string.
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Coordinates to a thousandth of a point: finer than any device, and short in the file.
// Appended as the digits of the integer number of thousandths, with what PdfNumber writes for
// them, since a page holds hundreds of thousands of numbers.
void AppendNum(std::string& out, double v) {
  // Rounding comes first so that sign, whole part and fraction all come from one integer: -0.0004
  // rounds to zero and is written as 0 without a minus.
  const double thousandths = std::round(v * 1000);
  // The limit also keeps the cast below within the range of int64_t.
  if (!(std::fabs(thousandths) < 1e15)) {  // and not a number
    out += PdfNumber(thousandths / 1000);
    return;
  }
  int64_t n = static_cast<int64_t>(thousandths);
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n / 1000).ptr;
  out.append(buffer, end);
  // A whole number gets no decimal point. For 12.25 n is 12250: 12 is already written, the
  // fraction 250 gives .250, and the loop trims it to .25. The loop must stop at a digit because
  // the fraction is not zero.
  if (const int fraction = static_cast<int>(n % 1000)) {
    const char digits[4] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                            static_cast<char>('0' + fraction % 10)};
    size_t length = 4;
    while (digits[length - 1] == '0') --length;
    out.append(digits, length);
  }
}

std::string Num(double v) {
  std::string out;
  AppendNum(out, v);
  return out;
}

void AppendInt(std::string& out, int64_t v) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Larger pictures go in as the picture layer renders them, at its capped size.
constexpr int32_t kPdfMaxPictureSide = 4000;

// Whether a JPEG's frame has one component.
bool JpegIsGrey(std::string_view data) {
  const auto* d = reinterpret_cast<const uint8_t*>(data.data());
  // Starts behind the two-byte start-of-image marker and walks from segment to segment until a
  // frame header turns up. Data that ends or breaks off before one counts as not grey.
  size_t i = 2;
  while (i + 4 <= data.size()) {
    if (d[i] != 0xFF) return false;
    const uint8_t marker = d[i + 1];
    // A marker may be preceded by extra FF bytes, so step one byte and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const size_t length = size_t(d[i + 2]) << 8 | d[i + 3];
    // C0 to CF are frame headers except C4, C8 and CC. The component count follows the marker (2
    // bytes), length (2), precision (1), height (2) and width (2), hence offset 9.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return i + 9 < data.size() && d[i + 9] == 1;
    // The stored length counts its own two bytes but not the marker's two.
    i += 2 + length;
  }
  return false;
}

}  // namespace

std::string PDFColorOperator(TColor color, bool stroke) {
  return PdfNumber(GetRValue(color) / 255.0) + " " + PdfNumber(GetGValue(color) / 255.0) + " " +
         PdfNumber(GetBValue(color) / 255.0) + (stroke ? " RG\n" : " rg\n");
}

// Needed because several operators, such as the Q of RestoreState, are left without a newline, and
// the next one would run into them.
void TPDFDoc::EnsureLineStart() {
  std::string& c = PageContent();
  if (!c.empty() && c.back() != '\n') c += '\n';
}

void TPDFDoc::SaveState() {
  EnsureLineStart();
  PageContent() += "q\n";
}

void TPDFDoc::RestoreState() {
  EnsureLineStart();
  PageContent() += "Q";
}

// Only builds the path; the caller must follow it with a painting or clipping operator. The re
// operator takes the lower left corner, so the rectangle's bottom gives the y.
void TPDFDoc::AddRectPath(const TRect& r) {
  EnsureLineStart();
  std::string& c = PageContent();
  AppendNum(c, ToPoints(r.left));
  c += ' ';
  AppendNum(c, ToPointsY(*CurrentPage, r.bottom));
  c += ' ';
  AppendNum(c, ToPoints(r.right - r.left));
  c += ' ';
  AppendNum(c, ToPoints(r.bottom - r.top));
  c += " re\n";
}

// The colour is set inside the saved state, so it ends with the fill. DrawTextRun relies on this:
// it writes no colour for black text.
void TPDFDoc::FillRect(const TRect& r, TColor color) {
  SaveState();
  PageContent() += PDFColorOperator(color & 0xFFFFFF, false);
  AddRectPath(r);
  PageContent() += "f";
  RestoreState();
}

// Leaves the saved state open on purpose: the clip holds until a matching RestoreState. The n ends
// the path without painting it.
void TPDFDoc::PushClipRect(const TRect& r) {
  SaveState();
  AddRectPath(r);
  PageContent() += "W\nn\n";
}

void TPDFDoc::DrawWavyLine(int32_t x1, int32_t x2, int32_t y, int32_t step, int32_t amplitude, int32_t lineWidth,
                           TColor color) {
  step = std::max(step, 2);  // a zero step would never reach x2
  SaveState();
  std::string& c = PageContent();
  // The clip runs from the page's left edge to x2 over the whole height, so it cuts the last wave,
  // which may overshoot, exactly at x2.
  c += "0 0 " + Num(ToPoints(x2)) + " " + std::to_string(CurrentPage->Height) + " re\nW\nn\n" +
       Num(ToPoints(lineWidth)) + " w\n1 j\n" + PDFColorOperator(color & 0xFFFFFF, true) + Num(ToPoints(x1)) + " " +
       Num(ToPointsY(*CurrentPage, y - amplitude)) + " m\n";
  // Each pass draws one stroke to the lower point and one back up. From 0 to 10 with a step of 4
  // the points lie at 0, 2, 4, 6, 8, 10 and 12, and the clip hides what is beyond 10.
  for (int32_t x = x1; x < x2; x += step) {
    c += Num(ToPoints(x + step / 2)) + " " + Num(ToPointsY(*CurrentPage, y + amplitude)) + " l\n";
    c += Num(ToPoints(x + step)) + " " + Num(ToPointsY(*CurrentPage, y - amplitude)) + " l\n";
  }
  c += "S\n";
  RestoreState();
}

void TPDFDoc::DrawJpeg(const TRect& r, std::string&& jpeg, int32_t width, int32_t height, bool grey) {
  TPDFObject* image = nullptr;
  // A picture used again shares one object. The search compares the whole data, newest first, and
  // the bytes are moved out of the argument only when nothing matches.
  for (auto it = ImageObjects.rbegin(); it != ImageObjects.rend(); ++it) {
    if (*(*it)->Data == jpeg) {
      image = *it;
      break;
    }
  }
  if (!image) {
    image = NewObject(false);
    image->Flags |= pofUncompressed;
    // The colour space has to agree with the number of components in the JPEG, which is why the
    // caller passes grey.
    image->Dict = std::string("/Type/XObject/ColorSpace/") + (grey ? "DeviceGray" : "DeviceRGB") +
                  "/Subtype/Image/Filter/DCTDecode";
    image->AddInteger("Width", width);
    image->AddInteger("Height", height);
    image->AddInteger("BitsPerComponent", 8);
    image->StreamData() = std::move(jpeg);
    ImageObjects.push_back(image);
  }
  PlaceImage(r, image);
}

void TPDFDoc::DrawMaskedImage(const TRect& r, std::string&& rgb, std::string&& alpha, int32_t width,
                              int32_t height) {
  TPDFObject* image = nullptr;
  // Both pixels and alpha must match, since the same pixels under another mask make a different
  // picture.
  for (auto it = MaskedImages.rbegin(); it != MaskedImages.rend() && !image; ++it)
    if (*it->first->Data == rgb && *it->second->Data == alpha) image = it->first;
  if (!image) {
    // The mask is created before the image because the image's dictionary refers to it by number.
    TPDFObject* mask = NewObject(false);
    mask->Dict = "/Type/XObject/ColorSpace/DeviceGray/Subtype/Image";
    mask->AddInteger("Width", width);
    mask->AddInteger("Height", height);
    mask->AddInteger("BitsPerComponent", 8);
    mask->StreamData() = std::move(alpha);
    image = NewObject(false);
    image->Dict = "/Type/XObject/ColorSpace/DeviceRGB/Subtype/Image";
    image->AddInteger("Width", width);
    image->AddInteger("Height", height);
    image->AddInteger("BitsPerComponent", 8);
    image->AddRef("SMask", mask->Number);
    image->StreamData() = std::move(rgb);
    MaskedImages.emplace_back(image, mask);
  }
  PlaceImage(r, image);
}

void TPDFDoc::PlaceImage(const TRect& r, TPDFObject* image) {
  // The resource name is the image's place in this list, counted from 1, so entries must keep
  // their order once content refers to them. A picture repeated on the page keeps its name.
  auto& images = CurrentPage->Images;
  auto at = std::find(images.begin(), images.end(), image);
  if (at == images.end()) {
    images.push_back(image);
    // push_back may move the list's storage, so the iterator is taken anew.
    at = images.end() - 1;
  }
  SaveState();
  // An image is painted into the unit square; the matrix stretches that to the rectangle's size
  // and moves it to its lower left corner.
  PageContent() += Num(ToPoints(r.right - r.left)) + " 0 0 " + Num(ToPoints(r.bottom - r.top)) + " " +
                   Num(ToPoints(r.left)) + " " + Num(ToPointsY(*CurrentPage, r.bottom)) + " cm\n" +
                   Fmt("/Img%d Do\n", static_cast<int>(at - images.begin() + 1));
  RestoreState();
}

// Writes the run as glyph numbers in one TJ array, with corrections where the font's widths drift
// from the wanted ones. The caller must first set Advances, one entry per UTF-16 unit, in
// thousandths of the em.
void TPDFDoc::DrawTextRun(const WideString& face, bool symbol, int32_t style, const WideString& docName,
                          double emPixels, int32_t scale, TColor color, const char16_t* text, int32_t count, int32_t x,
                          int32_t y) {
  if (count <= 0) return;
  TPDFFont* font = FontForRun(face, symbol, style, docName, text, count);
  if (!font) return;
  auto& fonts = CurrentPage->Fonts;
  auto at = std::find(fonts.begin(), fonts.end(), font);
  if (at == fonts.end()) {
    fonts.push_back(font);
    at = fonts.end() - 1;
  }
  const int resource = static_cast<int>(at - fonts.begin() + 1);
  if (scale <= 0) scale = 100;
  color &= 0xFFFFFF;
  EnsureLineStart();
  std::string& c = PageContent();
  // A style is imitated only when it is asked for and the font file itself lacks it.
  const bool synthBold = (style & 1) && !(font->FileStyle & 1);
  const bool synthItalic = (style & 2) && !(font->FileStyle & 2);
  const double size = ToPoints(1) * emPixels;  // the em in points
  bool saved = false;
  if (synthBold) {
    // Bold is imitated by stroking the outlines as well, at a thirtieth of the size: 0.4 points
    // for 12-point text. Line width and text mode outlast ET, so the state is saved.
    c += "q\n" + Num(size / 30) + " w\n";
    saved = true;
  }
  // Black is the initial colour and needs no operator; any other is set within a saved state so
  // that later black text stays black.
  if (color != 0 && !saved) {
    c += "q\n";
    saved = true;
  }
  c += synthBold ? "BT\n2 Tr\n/F" : "BT\n/F";
  AppendInt(c, resource);
  c += ' ';
  AppendNum(c, size);
  c += " Tf\n";
  if (scale == 100)
    c += '1';
  else
    c += PdfNumber(scale * 0.01);
  // The slant lies in the text matrix: a point one unit above the baseline moves right by .1763.
  c += synthItalic ? " 0 0 .1763 1 " : " 0 0 1 ";
  AppendNum(c, ToPoints(x));
  c += ' ';
  AppendNum(c, ToPointsY(*CurrentPage, y));
  c += " Tm\n";
  if (color != 0) {
    c += PDFColorOperator(color, false);
    // The stroked outline uses the stroke colour, which is separate from the fill colour.
    if (synthBold) c += PDFColorOperator(color, true);
  }
  c += '[';
  int32_t n = 0, d = 0;
  // The advances rounded on their running sum, so that rounding does not add up along the run.
  double sum = 0;
  int64_t previous = 0;
  // Must be called once per unit, in order, since it carries the sum. Three advances of 500.4 give
  // 500, 501 and 500, together 1501, where rounding each alone would give 1500.
  const auto advance = [&](int32_t i) {
    sum += i < static_cast<int32_t>(Advances.size()) ? Advances[static_cast<size_t>(i)] : 0;
    const int64_t now = std::llround(sum);
    const int32_t a = static_cast<int32_t>(now - previous);
    previous = now;
    return a;
  };
  for (int32_t i = 0; i < count; ++i) {
    // d is how far the glyphs so far are wider than wanted. TJ subtracts its numbers, so at scale
    // 100 a glyph of 600 with an advance of 580 writes 20 and pulls the next one back. Differences
    // below 10 are not dropped but carried on.
    if (n > 0 && std::abs(d) >= 10) {
      c += '>';
      AppendInt(c, d);
      c += '<';
      d = 0;
      n = 0;
    } else if (n == 0) {
      c += '<';
    }
    uint32_t cp = text[i];
    int32_t adv = advance(i);
    // A surrogate pair is one glyph: D83D DE00 becomes 1F600. The second unit's advance is fetched
    // too, which keeps the running sum in step with the text.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
      adv += advance(i);
    }
    // Symbol characters in the F000 range are looked up by their low byte: F041 becomes 41.
    if (font->Symbol && cp > 0xF000 && cp <= 0xF0FF) cp -= 0xF000;
    const uint32_t glyph = font->File->GlyphOf(cp);
    int32_t width = glyph ? font->File->Width(glyph) : 1000;
    width = width * scale / 100;
    static const char digits[] = "0123456789abcdef";
    // Each glyph takes exactly four hex digits, so glyph 42 is written as 002a.
    const char hex[4] = {digits[(glyph >> 12) & 15], digits[(glyph >> 8) & 15], digits[(glyph >> 4) & 15],
                         digits[glyph & 15]};
    c.append(hex, 4);
    ++n;
    d += width - adv;
  }
  // A correction left after the last glyph is not written, because the next run sets its own
  // position.
  c += ">] TJ\nET";
  if (saved) RestoreState();
}

// ---- The painting's target

void TPDFPageTarget::BeginPage(int32_t index, int32_t widthPoints, int32_t heightPoints) {
  // Has to come before any drawing on the page: the drawing methods write through CurrentPage and
  // convert with the height and resolution set here.
  TPDFObject* page = Pdf.Page(index);
  Pdf.CurrentPage = page;
  page->Height = heightPoints;
  page->AddArray("MediaBox", "0 0 " + std::to_string(widthPoints) + " " + std::to_string(heightPoints));
  PageHeightPoints = heightPoints;
  Pdf.Resolution = Resolution;
  Annotations.clear();
}

void TPDFPageTarget::TextOut(const TCharFormat& format, int32_t count, const char16_t* text, int32_t x,
                             int32_t baselineY) {
  WideString face, docName;
  bool symbol = false;
  if (TRegFont* reg = format.Font ? FontOfHandle(format.Font) : nullptr) {
    docName = reg->FaceName;
    face = reg->FaceName;
  }
  if (RunFace) {
    face = RunFace->FamilyName();
    symbol = RunFace->IsSymbolFont();
  }
  const int32_t style = (format.Bold ? 1 : 0) | (format.Italic ? 2 : 0);
  // Without a given em the size is converted: size 24 at a resolution of 96 gives 16 pixels.
  const double em = RunEmPixels > 0 ? RunEmPixels : format.Size * Resolution / 144.0;
  if (!RunFace || !RunFace->Recodes()) {
    // DrawTextRun reads the advances from this member, so it is set before each call.
    Pdf.Advances = GlyphWidths;
    Pdf.DrawTextRun(face, symbol, style, docName, em, format.Scale, RunColor, text, count, x, baselineY);
    return;
  }
  // A face of the symbol code page shown through other faces: each stretch that one face shows
  // goes out as a run of that face, with the Unicode characters the drawing showed.
  double before = 0;  // the advances of the stretches before, in thousandths of the em
  for (int32_t i = 0; i < count;) {
    const WideString* family = nullptr;
    WideString shown;
    std::vector<double> advances;
    double width = 0;
    while (i < count) {
      uint32_t cp = text[i];
      int32_t units = 1;
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        units = 2;
      }
      const WideString& showing = RunFace->ShownFamily(cp);
      // The character that needs another face is not consumed; it opens the next stretch. The
      // first character of a stretch never breaks, so every pass moves on.
      if (family && showing != *family) break;
      family = &showing;
      double advance = 0;
      for (int32_t k = 0; k < units; ++k)
        if (static_cast<size_t>(i + k) < GlyphWidths.size()) advance += GlyphWidths[static_cast<size_t>(i + k)];
      const uint32_t c = RunFace->ShownChar(cp);
      // A character beyond FFFF becomes two units again, with the whole advance on the first and 0
      // on the second, to keep one advance per unit.
      if (c > 0xFFFF) {
        shown += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        shown += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        advances.push_back(advance);
        advances.push_back(0);
      } else {
        shown += static_cast<char16_t>(c);
        advances.push_back(advance);
      }
      width += advance;
      i += units;
    }
    Pdf.Advances = std::move(advances);
    // Each stretch is placed from x by the unrounded sum, so rounding does not build up: 1500
    // thousandths at an em of 20 is 30 pixels.
    const int32_t at = x + static_cast<int32_t>(std::lround(before * em / 1000));
    Pdf.DrawTextRun(*family, false, style, docName, em, format.Scale, RunColor, shown.data(),
                    static_cast<int32_t>(shown.size()), at, baselineY);
    before += width;
  }
}

void TPDFPageTarget::DrawPicture(const TRect& r, TDocGraphic& picture) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  std::string data;
  int32_t width = 0, height = 0;
  bool grey = false;
  if (picture.Kind == pkJPEG && picture.HasData()) {
    data = picture.ReadData();
    // A JPEG whose size can be read goes in unchanged. Otherwise data is cleared, and empty data
    // is what sends the picture to the rendering below.
    if (ReadJpegSize(reinterpret_cast<const uint8_t*>(data.data()), data.size(), width, height))
      grey = JpegIsGrey(data);
    else
      data.clear();
  }
  if (data.empty() && picture.Kind == pkPNG && picture.HasData()) {
    // A PNG with transparency keeps its pixels and its alpha as a soft mask, so that what lies
    // under it (the page, a shading) shows through; an opaque one goes the JPEG way below.
    const std::string png = picture.ReadData();
    TPngRgba rgba;
    if (DecodePngRgba(reinterpret_cast<const uint8_t*>(png.data()), png.size(), rgba) && !rgba.Alpha.empty() &&
        rgba.Width <= kPdfMaxPictureSide && rgba.Height <= kPdfMaxPictureSide) {
      Pdf.DrawMaskedImage(r, std::string(rgba.Rgb.begin(), rgba.Rgb.end()),
                          std::string(rgba.Alpha.begin(), rgba.Alpha.end()), rgba.Width, rgba.Height);
      return;
    }
  }
  if (data.empty()) {
    // Any other kind goes in as its rendering, encoded as JPEG.
    std::unique_ptr<TBitmap> bitmap = picture.RenderBitmap();
    if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return;
    width = bitmap->Width();
    height = bitmap->Height();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t col = 0; col < width; ++col) {
        const TColor p = bitmap->GetPixel(col, row);
        uint8_t* o = rgb.data() + (static_cast<size_t>(row) * width + col) * 3;
        o[0] = GetRValue(p);
        o[1] = GetGValue(p);
        o[2] = GetBValue(p);
      }
    }
    std::vector<uint8_t> jpeg;
    // A picture that cannot be encoded is left out, like one without a rendering.
    if (!EncodeJpeg(rgb.data(), width, height, 90, jpeg)) return;
    data.assign(jpeg.begin(), jpeg.end());
  }
  Pdf.DrawJpeg(r, std::move(data), width, height, grey);
}

void TPDFPageTarget::AddLinkAnnotation(const TPdfLinkAnnotation& annotation) {
  // Kept in two places: this list covers the current page only and is emptied by BeginPage, while
  // the document gets its own call.
  Annotations.push_back(annotation);
  Pdf.AddLinkAnnotation(annotation);
}
