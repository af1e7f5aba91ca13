/*
 * Shows what a chosen file holds, in a panel for file dialogs and in enlarged modal windows.
 * UpdatePreview loads the file into a property list, a windowless document or a picture; ShowState
 * then sets the controls to match and PaintPreview draws the result. The view mode lives in
 * GeneralOptions, so the combo box, the loading and the painting share one setting. ShowEnlarged
 * lends the panel's own picture or document to TImagePreviewForm or TDocPreviewForm, which hold
 * only references and need it alive until they close. Arrange has to run once before ModeChange
 * reacts.
 */
#include "dialogs/Previews.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "controls/FileTypeIcon.h"
#include "controls/ValEdit.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/PictureFileLoad.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Resample.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

constexpr TColor kPropertyLabelColor = 0x800000, kNoneColor = 0xC0C0C0;
constexpr int kMsgModes = 3660;  // 3660-3662: the three preview modes after "No preview"

// True for folders as well, so callers that need a file have to test for that themselves.
bool PathExists(const WideString& path) {
  struct stat st {};
  return stat(WideToUtf8(path).c_str(), &st) == 0;
}

bool HasWildcards(const WideString& path) { return path.find_first_of(u"*?") != WideString::npos; }

// A table with absolute cell edges wider than the reflowed text is narrowed to it, every row of
// it by the same factor so that its columns stay in line; otherwise its right-hand columns would
// lie beyond the panel. Tables within the width keep their edges.
void FitTablesToWidth(TDoc& doc, int32_t width) {
  // Each table is handled once, at its first row end: all its rows are fetched, the widest right
  // edge among them is found, and one factor is applied to the whole table.
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsRowEndPar(p)) continue;
    TTextRange table{};
    std::vector<TTableRow*> rows;
    doc.GetTableRows(p, table, &rows);
    int32_t right = 0;
    for (TTableRow* row : rows)
      if (row->Format.CellCount > 0 && row->Format.PreferredWidth == 0)
        right = std::max(right, row->Format.Cells[row->Format.CellCount - 1].RightEdge);
    if (right > width)
      for (TTableRow* row : rows) {
        TRowFormat& f = row->Format;
        // Rows with a preferred width did not count towards the widest edge and are not scaled
        // either.
        if (f.PreferredWidth != 0) continue;
        auto scale = [&](int32_t& edge) {
          // The product can exceed 32 bits, so it is formed in 64. With a widest edge of 12000 and
          // a width of 6000, an edge at 4000 moves to 2000. Edges marked kNotPlaced hold no
          // position and keep the mark.
          if (edge != kNotPlaced) edge = static_cast<int32_t>(static_cast<int64_t>(edge) * width / right);
        };
        scale(f.LeftEdge);
        for (int32_t i = 0; i < f.CellCount; ++i) scale(f.Cells[i].RightEdge);
        f.ChangedSinceLayout = 1;
      }
    // Continues behind the table, so its other rows do not start the work again. The max keeps the
    // loop from ever moving backwards.
    p = std::max(p, table.End.Pos.Par);
  }
}

// Holds the loads quiet for a scope: a preview never asks (for a password or anything else).
class TQuietLoads {
 public:
  // The earlier setting is kept and put back by the destructor, so scopes can nest and a load that
  // throws still restores it.
  TQuietLoads() : saved_(QuietLoads()) { QuietLoads() = true; }
  ~TQuietLoads() { QuietLoads() = saved_; }

 private:
  bool saved_;
};

std::unique_ptr<TDoc> LoadForPreview(const WideString& path, int32_t format, bool propertiesOnly) {
  // Lives until the function returns, so the setting covers the whole load. A load that fails or
  // throws an Exception gives null, which the panel shows as no preview.
  TQuietLoads quiet;
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  doc->ReadPropertiesOnly = propertiesOnly ? 1 : 0;
  TDocOpeningOptions options;
  options.Path = path;
  // Only 0 to 6 name a format; the panel's hint of 7 leaves the options at their default.
  if (format >= 0 && format < 7) options.Format = format;
  try {
    if (!doc->Load(options)) return nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
  // The document may stay in the panel for long, so the file is not held open meanwhile.
  doc->CloseFileHandle();
  return doc;
}

WideString DateTimeText(TDateTime t) {
  // A date of zero means none; the empty text is later painted as "(None)".
  if (t == 0) return WideString();
  const time_t seconds = static_cast<time_t>(DateTimeToSeconds(t));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &tm);
  return Utf8ToWide(buffer);
}

}  // namespace

// Shrinks to the area but never enlarges. The larger of the two ratios rules: 800 by 400 in 200 by
// 200 gives factors 4 and 2, so the result is 200 by 100. Very flat pictures keep at least 2
// pixels: 1000 by 1 in 100 by 100 becomes 100 by 2.
TPoint FittedPictureSize(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight) {
  if (width <= 0 || height <= 0) return {0, 0};
  if (width <= areaWidth && height <= areaHeight) return {width, height};
  const double f = std::max({1.0, static_cast<double>(width) / std::max(1, areaWidth),
                             static_cast<double>(height) / std::max(1, areaHeight)});
  return {std::max(2, static_cast<int32_t>(std::lround(width / f))),
          std::max(2, static_cast<int32_t>(std::lround(height / f)))};
}

// ---- TFilePreviewPanel

TFilePreviewPanel::TFilePreviewPanel(TComponent* owner) : TPanel(owner) {
  BevelOuter = bvNone;
  ModeCombo = new TComboBox(this);
  ModeCombo->SetParent(this);
  ModeCombo->SetStyle(csDropDownList);
  ModeCombo->OnSelect = [this](TObject*) { ModeChange(); };
  CaptionLabel = new TLabel(this);
  CaptionLabel->SetParent(this);
  CaptionLabel->ShowAccelChar = false;
  EnlargeButton = new TButton(this);
  EnlargeButton->SetParent(this);
  EnlargeButton->SetCaption(MsgW(198));
  EnlargeButton->OnClick = [this](TObject*) { ShowEnlarged(); };
  ViewPanel = new TPanel(this);
  ViewPanel->SetParent(this);
  ViewPanel->BevelOuter = bvLowered;
  PaintBox = new TPaintBox(ViewPanel);
  PaintBox->SetParent(ViewPanel);
  // Painting goes through PaintPreview with the box's canvas; when there is no canvas nothing is
  // drawn.
  PaintBox->OnPaint = [this](TObject*) {
    if (PaintBox->Canvas()) PaintPreview(*PaintBox->Canvas());
  };
  ScrollBar = new TScrollBar95(ViewPanel);
  ScrollBar->SetParent(ViewPanel);
  ScrollBar->SetKind(sbVertical);
  // Scrolling moves nothing by itself: PaintPreview reads the bar's position at the next paint.
  ScrollBar->OnChange = [this](TObject*) { PaintBox->Invalidate(); };
  PaintBox->SetHandler(WM_LBUTTONDBLCLK, [this](TMessage&) { ShowEnlarged(); });
}

TFilePreviewPanel::~TFilePreviewPanel() = default;

// The mode is also the position in the combo box. A stored value above 3 has no entry there and
// counts as 1.
uint8_t TFilePreviewPanel::Mode() {
  const uint8_t m = GeneralOptions.ODlgData[0];
  return m <= 3 ? m : 1;
}

void TFilePreviewPanel::Arrange(const TRect& r) {
  SetBounds(r.left, r.top, r.Width(), r.Height());
  // The list is filled on the first call only. ModeChange ignores selections until Arranged is
  // set, so setting the initial entry cannot start a load.
  if (!Arranged) {
    ModeCombo->ClearItems();
    ModeCombo->AddItem(MsgW(328));
    for (int i = 0; i < 3; ++i) ModeCombo->AddItem(MsgW(kMsgModes + i));
    ModeCombo->SetItemIndex(Mode());
    Arranged = true;
  }
  const int w = Width(), h = Height();
  ModeCombo->SetBounds(0, 0, w, 22);
  ModeCombo->SetVisible(!PictureKind);
  // Pictures have no view modes, so the combo box is hidden and the rest moves up by 28 pixels. In
  // a document panel 300 high the view starts at 56 and is 244 high.
  const int top = PictureKind ? 0 : 28;
  CaptionLabel->SetBounds(0, top + 4, std::max(10, w - 70), 18);
  EnlargeButton->SetBounds(std::max(0, w - 66), top, 66, 22);
  ViewPanel->SetBounds(0, top + 28, w, std::max(10, h - top - 28));
  const int bar = InterfaceMetrics().ScrollBarWidth;
  ScrollBar->SetBounds(ViewPanel->Width() - 2 - bar, 2, bar, std::max(10, ViewPanel->Height() - 4));
  PaintBox->SetBounds(2, 2, std::max(4, ViewPanel->Width() - 4 - (PictureKind ? 0 : bar)),
                      std::max(4, ViewPanel->Height() - 4));
  // The same path again normally keeps the loaded preview; for a picture the call remakes the
  // thumbnail if the area has changed.
  if (!LastPath.empty()) UpdatePreview(LastPath);
}

TRect TFilePreviewPanel::PaintArea() const {
  // The view without its border of 2 pixels on each side. The scroll bar's width is still
  // included, so the reflow in UpdatePreview subtracts it itself.
  return {0, 0, std::max(1, ViewPanel->Width() - 4), std::max(1, ViewPanel->Height() - 4)};
}

void TFilePreviewPanel::SetFormatHint(const std::vector<TFileFilter>& filters, int32_t filterIndex) {
  // The type names one document format only when it lists that format's files alone; "all
  // files", pictures and groups of types leave it to the content. Dialogs list different
  // formats at the same index (a save dialog only the writable ones), so the index says nothing.
  FormatHint = 7;
  if (filterIndex < 0 || filterIndex >= static_cast<int32_t>(filters.size())) return;
  const std::string patterns = AsciiLower(filters[static_cast<size_t>(filterIndex)].Patterns);
  // The whole pattern text has to be equal, so a filter that lists two patterns matches no format
  // and the hint stays 7.
  for (int32_t f = dfRtf; f <= dfTxt; ++f)
    if (patterns == "*" + DocFormatExtension(f)) FormatHint = f;
}

void TFilePreviewPanel::FreeDocs() {
  PreviewDoc.reset();
  Properties.clear();
  HasPreview = false;
}

// Rebuilds the preview only when the path changed, nothing is shown yet or the file is gone. Busy
// turns away calls made while a load is running; such a call does not record its path.
void TFilePreviewPanel::UpdatePreview(const WideString& path) {
  if (Busy) return;
  Busy = true;
  const TRect area = PaintArea();
  const uint8_t mode = Mode();
  const bool changed = CompareTextW(path, LastPath) != 0;
  // Nothing is loaded in this case. With a path and no preview mode the path is still remembered
  // below, so that ModeChange can load it once a mode is chosen.
  if ((mode == fpmNone && !PictureKind) || path.empty()) {
    if (path.empty() && !PictureKind) HasPreview = false;
    if (path.empty() && PictureKind) {
      Picture.reset();
      Thumbnail.reset();
      HasPreview = false;
    }
  } else if (!changed && HasPreview && PathExists(path)) {
    // The preview stands.
  } else if (!PictureKind) {
    FreeDocs();
    WideString target = path;
    // A shortcut is previewed through the file it leads to, while LastPath keeps the shortcut's
    // own path for the comparison on the next call.
    if (IsShortcutFile(path)) target = ResolveShortcut(path);
    struct stat st {};
    const bool folder = stat(WideToUtf8(target).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!HasWildcards(path) && PathExists(target) && !folder) {
      ++Builds;
      std::unique_ptr<TDoc> doc = LoadForPreview(target, FormatHint, mode == fpmProperties);
      if (doc && mode == fpmProperties) {
        const TDocProps& p = doc->DocProps;
        // Documents of format 6 list only their creation date; the text properties, the revision
        // and the version are left out.
        if (doc->Format != 6) {
          const WideString* values[] = {&p.Title,   &p.Subject,  &p.Author,   &p.Manager,
                                        &p.Company, &p.Category, &p.Keywords, &p.Comments};
          // The messages from 329 on are the labels in the order of the array above, so the two
          // have to stay in step.
          for (int i = 0; i < 8; ++i) Properties.emplace_back(MsgW(329 + i), *values[i]);
        }
        TDateTime created = p.Auto.Created;
        // A document without a creation date of its own shows that of the file.
        if (created == 0) created = GetFileCreatedTime(target);
        Properties.emplace_back(MsgW(337), DateTimeText(created));
        if (doc->Format != 6) {
          // A revision date equal to the creation date says nothing new and is left out, and the
          // last author goes with it.
          if (p.Auto.Revised != 0 && p.Auto.Revised != p.Auto.Created) {
            Properties.emplace_back(MsgW(338), DateTimeText(p.Auto.Revised));
            if (!p.Auto.Last.empty()) Properties.emplace_back(MsgW(339), p.Auto.Last);
          }
          if (p.Auto.Version > 0) Properties.emplace_back(MsgW(340), Utf8ToWide(std::to_string(p.Auto.Version)));
        }
        HasPreview = true;
      } else if (doc) {
        if (mode == fpmReadable) {
          // The text reflowed to the panel: every section a page as wide as the panel and 22
          // inches high, without margins.
          const int32_t width = PixelsToTwips(std::max(40, area.Width() - InterfaceMetrics().ScrollBarWidth - 20));
          for (int32_t i = 0; doc->Sections && i < doc->Sections->Count; ++i) {
            TPageParams& page = doc->Sections->Get<TSection>(i)->Page;
            page.Width = page.TextWidth = width;
            page.Height = 31680;
            page.MarginLeft = page.MarginRight = page.MarginTop = page.MarginBottom = 0;
          }
          // Pages and tables get their new widths before the document receives its form and is
          // handed to the previewer.
          FitTablesToWidth(*doc, width);
        }
        doc->SetFlag(dsOffScreen, true);
        doc->CentreDraftStrip = 1;
        doc->Form = CreateDocForm(doc.get());
        doc->SetFlag(dsHasWindow, true);
        PreviewDoc = std::make_unique<TDocPreviewer>();
        // The previewer owns the document from here on and doc is null, so what needs doc has to
        // be done above.
        PreviewDoc->Doc = std::move(doc);
        PreviewDoc->Loaded = 1;
        HasPreview = true;
      }
    }
  } else {
    Thumbnail.reset();
    Picture.reset();
    HasPreview = false;
    if (PathExists(path) && !HasWildcards(path)) {
      ++Builds;
      Picture = LoadPictureFile(path, true);
      // A picture without width could not be scaled, so it counts as no preview.
      if (Picture && Picture->GetWidth() > 0) {
        MakeThumbnail();
        HasPreview = true;
      } else {
        Picture.reset();
      }
    }
  }
  LastPath = path;
  // The panel's size changed: the thumbnail is made again from the full picture, since scaling the
  // old thumbnail would lose detail.
  if (PictureKind && Picture && !(area == LastRect)) {
    LastRect = area;
    MakeThumbnail();
  }
  LastRect = area;
  ShowState();
  Busy = false;
}

void TFilePreviewPanel::ShowState() {
  // A loaded document stays in memory when previews are switched off; it is the mode that hides it
  // here.
  const bool shown = HasPreview && (PictureKind || Mode() != fpmNone);
  if (!shown) {
    CaptionLabel->SetCaption(WideString());
    EnlargeButton->SetVisible(false);
    PaintBox->SetVisible(false);
    ScrollBar->SetVisible(false);
    ViewPanel->SetCaption(MsgW(195));
    ViewPanel->Invalidate();
    return;
  }
  // A property list has nothing to enlarge, and ShowEnlarged refuses it as well.
  EnlargeButton->SetVisible(Mode() != fpmProperties || PictureKind);
  ViewPanel->SetCaption(WideString());
  if (PictureKind && Picture)
    CaptionLabel->SetCaption(FormatMsgW(197, {Picture->GetWidth(), Picture->GetHeight(), FileSizeText(LastPath)}));
  else
    CaptionLabel->SetCaption(WideString());
  PaintBox->SetVisible(true);
  ScrollBar->SetVisible(!PictureKind);
  // The range is three times the height of the area. PaintPreview uses the full position for
  // properties but a quarter of it for a page: at a height of 400 the range is 1200 and the page
  // moves up by at most 300 pixels.
  if (!PictureKind) ScrollBar->SetParams(0, 0, std::max(0, PaintArea().Height() * 3));
  PaintBox->Invalidate();
}

void TFilePreviewPanel::MakeThumbnail() {
  // The old thumbnail goes first, so an early return leaves none behind and PaintPreview falls
  // back to the picture itself.
  Thumbnail.reset();
  if (!Picture) return;
  const TRect area = PaintArea();
  const int32_t w = Picture->GetWidth(), h = Picture->GetHeight();
  const TPoint size = FittedPictureSize(w, h, area.Width(), area.Height());
  // A picture that fits is drawn as it is.
  if (size.x == w && size.y == h) return;
  TBitmap full;
  full.SetPixelFormat(pf32bit);
  full.SetSize(w, h);
  // The white ground shows through where the picture is transparent.
  full.Canvas().FillRectColor({0, 0, w, h}, 0xFFFFFF);
  Picture->Draw(full.Canvas(), {0, 0, w, h});
  Thumbnail = ResizeBitmap(full, size.x, size.y, false);
  ++Resamples;
}

void TFilePreviewPanel::PaintPreview(TCanvas& c) {
  const TRect r = PaintBox->ClientRect();
  if (PictureKind) {
    c.FillRectColor(r, Theme::kButtonFace);
    TGraphic* g = Thumbnail ? static_cast<TGraphic*>(Thumbnail.get()) : Picture.get();
    if (!g || g->GetWidth() == 0) return;
    // The size is fitted once more to the box as it is now and then centred: 200 by 100 in a box
    // of 300 by 200 is drawn at 50, 50.
    const TPoint size = FittedPictureSize(g->GetWidth(), g->GetHeight(), r.Width(), r.Height());
    const int x = (r.Width() - size.x) / 2, y = (r.Height() - size.y) / 2;
    c.StretchDraw({x, y, x + size.x, y + size.y}, *g);
    return;
  }
  c.FillRectColor(r, 0xFFFFFF);
  if (!Properties.empty()) {
    // Label in bold and colour, a tab, the value or "(None)" in grey, a blank line after each.
    int y = 7 - ScrollBar->Position();
    for (const auto& [label, value] : Properties) {
      SetUiFont(c, FontPixels, true);
      DrawTextAt(c, 7, y, label, kPropertyLabelColor);
      SetUiFont(c, FontPixels, false);
      // MulDiv gives 115, so values start at 122 pixels. In a box narrower than 244 they start at
      // its middle, which leaves them room beside the labels.
      const int valueX = std::min(r.Width() / 2, 7 + MulDiv(1728, 96, 1440));
      DrawTextAt(c, valueX, y, value.empty() ? MsgW(195) : value, value.empty() ? kNoneColor : TColor(0));
      y += 2 * UiLineHeight(c);
    }
    return;
  }
  if (!PreviewDoc || !PreviewDoc->Loaded) return;
  // The page is painted into a bitmap of the box's size and then drawn shifted, so scrolling does
  // not change the document's layout.
  TBitmap page;
  page.SetPixelFormat(pf32bit);
  page.SetSize(r.Width(), r.Height());
  PreviewDoc->Paint(page, true);
  c.Draw(0, -ScrollBar->Position() / 4, page);
}

void TFilePreviewPanel::ModeChange() {
  if (!Arranged) return;
  const int mode = ModeCombo->ItemIndex();
  if (mode < 0) return;
  // Clearing HasPreview here and LastPath below makes UpdatePreview load the file again, since the
  // old result was built for the other mode. The path is copied first because LastPath is emptied.
  if (mode != GeneralOptions.ODlgData[0]) HasPreview = false;
  GeneralOptions.ODlgData[0] = static_cast<uint8_t>(mode);
  const WideString path = LastPath;
  LastPath.clear();
  UpdatePreview(path);
  // The two scrollable modes give the focus to the bar, so that the keys scroll the preview at
  // once.
  if (mode == fpmReadable || mode == fpmPageLayout) ScrollBar->SetFocus();
}

void TFilePreviewPanel::ShowEnlarged() {
  if (!HasPreview) return;
  if (PictureKind) {
    if (Picture) ShowImagePreview(*Picture, LastPath, true);
    return;
  }
  if (Mode() == fpmProperties || !PreviewDoc || !PreviewDoc->Doc) return;
  // Every page at 100 %; the panel's next paint fits its page again.
  TDoc& doc = *PreviewDoc->Doc;
  doc.PaintFirstPageOnly = 0;
  doc.FitMode = 0;
  doc.SetZoom(100);
  doc.FormatAllPages();
  ShowDocPreview(doc);
}

// ---- TImagePreviewForm

namespace {
// The enlarged previews show the icon of the file they show, as the task list names them.
void SetFileTypeIcon(TUiHost& host, TWindow& w, const WideString& path) {
  if (path.empty()) return;
  const std::shared_ptr<TBitmap> icon = FileTypeIcon(path, 32, Theme::kButtonFace);
  host.SetWindowIcon(&w, icon.get());
}
}  // namespace

namespace {
// The picture is never shown narrower than this in a sizeable window; its height follows from the
// proportions.
constexpr int32_t kMinShownWidth = 120;
}

TImagePreviewForm::TImagePreviewForm(TGraphic& picture, bool sizeable)
    : TFormEx(nullptr), Picture(picture), Sizeable(sizeable), Margin(sizeable ? 6 : 0) {
  // Margin is the sum of both sides: 6 means a frame of 3 pixels around a sizeable picture. Box
  // and Image exist only in the full screen form, so other code tests Box before using it.
  CenterOnScreen = false;
  // The window takes the keys itself: it has no control that could.
  ActiveControl = this;
  KeyPreview = true;
  const auto close = [this](TMessage&) { ModalResult = mrCancel; };
  if (!Sizeable) {
    // Full screen: the picture at its own size in a scroll box, which scrolls twice as far down
    // as across per step.
    Box = new TScrollBox(this);
    Box->SetParent(this);
    Box->Color = 0;
    Box->HorzIncrement = 16;
    Box->VertIncrement = 32;
    Box->SetHandler(WM_LBUTTONDOWN, close);
    Image = new TPaintBox(this);
    Image->SetParent(Box);
    Image->OnPaint = [this](TObject*) {
      if (TCanvas* c = Image->Canvas()) c->StretchDraw(Image->ClientRect(), Picture);
    };
    Image->SetHandler(WM_LBUTTONDOWN, close);
    // The wheel over the picture scrolls the box it lies in.
    Image->SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) { Box->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam); });
  }
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
    // Without a scroll box the movement keys do nothing, yet they are still consumed.
    const int32_t x = Box ? Box->ScrollX() : 0, y = Box ? Box->ScrollY() : 0;
    const int32_t stepX = Box ? Box->HorzIncrement : 0, stepY = Box ? Box->VertIncrement : 0;
    switch (key) {
      case VK_ESCAPE:
        ModalResult = mrCancel;
        break;
      case VK_PRIOR:
      case VK_HOME:
        if (Box) Box->ScrollTo(x, 0);
        break;
      case VK_NEXT:
      case VK_END:
        if (Box) Box->ScrollTo(x, Picture.GetHeight());
        break;
      case VK_LEFT:
        if (Box) Box->ScrollTo(x - stepX, y);
        break;
      case VK_RIGHT:
        if (Box) Box->ScrollTo(x + stepX, y);
        break;
      case VK_UP:
        if (Box) Box->ScrollTo(x, y - stepY);
        break;
      case VK_DOWN:
        if (Box) Box->ScrollTo(x, y + stepY);
        break;
      default:
        // Returning here skips the reset of key, so keys this window does not use pass on.
        return;
    }
    key = 0;
  };
  SetHandler(WM_LBUTTONDOWN, close);
}

// Gives the client size and tells whether the picture had to be shrunk. On a work area of 1280 by
// 1024 with a margin of 6, a picture of 2448 by 1000 has factor 2 and gives 1230 by 506 and true.
// One of 60 by 30 is widened to the minimum and gives 126 by 66 and false.
bool TImagePreviewForm::InitialSize(const TRect& workArea, TPoint& client) const {
  const int32_t pw = Picture.GetWidth(), ph = Picture.GetHeight();
  if (pw <= 0 || ph <= 0) {
    client = {kMinShownWidth + Margin, kMinShownWidth + Margin};
    return false;
  }
  const int32_t availW = std::max(1, workArea.Width() - Margin - 50);
  const int32_t availH = std::max(1, workArea.Height() - Margin - 50);
  const double f = std::max({1.0, static_cast<double>(pw) / availW, static_cast<double>(ph) / availH});
  const int32_t w = std::max(kMinShownWidth, static_cast<int32_t>(std::lround(pw / f)));
  const double g = static_cast<double>(pw) / w;
  client = {w + Margin, static_cast<int32_t>(std::lround(ph / g)) + Margin};
  // Compared in whole percent, so a reduction too small to change the percentage does not count as
  // shrunk.
  return std::lround(f * 100) > 100;
}

TPoint TImagePreviewForm::SizeForDrag(int32_t clientWidth, int32_t clientHeight) const {
  const int32_t pw = std::max(1, Picture.GetWidth()), ph = std::max(1, Picture.GetHeight());
  const TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  // The width follows the drag; the height keeps the proportions. A drag that mostly changed the
  // height leads instead.
  int32_t shownW = std::max(1, clientWidth - Margin), shownH = std::max(1, clientHeight - Margin);
  // For a picture of 400 by 200 shown in 206 by 106, a drag to 306 by 106 changes only the width,
  // which leads: the result is 306 by 156.
  const int32_t fromHeight = MulDiv(shownH, pw, ph);
  if (std::abs(fromHeight - shownW) > 0 && std::abs(clientHeight - Height()) > std::abs(clientWidth - Width()))
    shownW = fromHeight;
  shownW = std::max(kMinShownWidth, shownW);
  // Within the screen.
  const int32_t maxW = std::max(kMinShownWidth, std::min(wa.Width() - Margin, MulDiv(wa.Height() - Margin, pw, ph)));
  shownW = std::min(shownW, maxW);
  // The height is computed last, from the final width, so the limits above cannot break the
  // proportions.
  shownH = MulDiv(shownW, ph, pw);
  return {shownW + Margin, shownH + Margin};
}

bool TImagePreviewForm::AspectRange(double& low, double& high) const {
  const int32_t pw = Picture.GetWidth(), ph = Picture.GetHeight();
  if (pw <= 0 || ph <= 0) return false;
  // The frame around the picture makes the window's proportions those of the picture only when
  // large: every size the drag rule can give lies between the smallest and the picture's own, so
  // the window manager never refuses a size we ask for.
  const double picture = static_cast<double>(pw) / ph;
  const double smallest =
      static_cast<double>(kMinShownWidth + Margin) / (static_cast<double>(kMinShownWidth) * ph / pw + Margin);
  low = std::min(picture, smallest);
  high = std::max(picture, smallest);
  return true;
}

TRect TImagePreviewForm::MaximizedRect(const TRect& wa) {
  // Computed once: later calls return the first rectangle, whatever work area they pass.
  if (maxDone_) return maxRect_;
  const int32_t pw = std::max(1, Picture.GetWidth()), ph = std::max(1, Picture.GetHeight());
  int32_t w = wa.Width() - Margin, h = MulDiv(w, ph, pw);
  // The full width is tried first; when the height would not fit, the height leads instead. A
  // picture of 400 by 200 on 1280 by 1024 gives a window of 1280 by 643, centred.
  if (h > wa.Height() - Margin) {
    h = wa.Height() - Margin;
    w = MulDiv(h, pw, ph);
  }
  w += Margin;
  h += Margin;
  const int32_t left = wa.left + (wa.Width() - w) / 2, top = wa.top + (wa.Height() - h) / 2;
  maxRect_ = {left, top, left + w, top + h};
  maxDone_ = true;
  return maxRect_;
}

int32_t TImagePreviewForm::Zoom() const {
  const int32_t pw = Picture.GetWidth();
  if (pw <= 0) return 100;
  // The frame is not part of the picture: a window 206 wide with a margin of 6 shows a picture of
  // 400 at 50 percent. Full screen is always 100.
  const int32_t shown = Sizeable ? Width() - Margin : pw;
  return MulDiv(shown, 100, pw);
}

void TImagePreviewForm::UpdateCaption() { SetCaption(FormatMsgW(341, {Zoom()})); }

void TImagePreviewForm::Resized() {
  TFormEx::Resized();
  if (Sizeable) {
    // The host reports every size the user drags to: the proportions come back at once.
    // A pixel off is the window manager's rounding of the same ratio: asking again would only
    // start a tug of war with it.
    const TPoint want = SizeForDrag(Width(), Height());
    if (std::abs(want.x - Width()) > 1 || std::abs(want.y - Height()) > 1) {
      SetBounds(Left(), Top(), want.x, want.y);
      return;
    }
  }
  if (Box) {
    // A picture smaller than the screen sits in its middle.
    const int32_t pw = Picture.GetWidth(), ph = Picture.GetHeight();
    // The position computed below holds for an unscrolled box, so the scrolling goes back to the
    // start first.
    Box->ScrollTo(0, 0);
    Box->SetBounds(0, 0, Width(), Height());
    // A picture 800 wide on a screen of 1280 starts at 240; a larger one starts at 0 and is
    // reached by scrolling.
    Image->SetBounds(pw < Width() ? (Width() - pw) / 2 : 0, ph < Height() ? (Height() - ph) / 2 : 0, pw, ph);
    Box->Realign();
  }
  UpdateCaption();
}

void TImagePreviewForm::Paint(TCanvas& c) {
  const TRect r = ClientRect();
  // On the full screen only the ground is filled here, because the paint box in the scroll box
  // draws the picture.
  c.FillRectColor(r, Sizeable ? Theme::kButtonFace : TColor(0));
  if (Sizeable) {
    const int32_t b = Margin / 2;
    c.StretchDraw({b, b, r.right - b, r.bottom - b}, Picture);
    return;
  }
}

void ShowImagePreview(TGraphic& picture, const WideString& path, bool sizeable) {
  TImagePreviewForm f(picture, sizeable);
  // Without a host a fixed area stands in, so the sizes can still be computed.
  const TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  if (!sizeable) {
    f.SetBounds(wa.left, wa.top, wa.Width(), wa.Height());
  } else {
    TPoint client;
    // A picture that had to be shrunk opens as large as the work area allows; others open centred
    // at their own or the minimum width.
    if (f.InitialSize(wa, client)) {
      const TRect m = f.MaximizedRect(wa);
      f.SetBounds(m.left, m.top, m.Width(), m.Height());
    } else {
      f.SetBounds(wa.left + (wa.Width() - client.x) / 2, wa.top + (wa.Height() - client.y) / 2, client.x, client.y);
    }
  }
  f.UpdateCaption();
  if (TUiHost* host = Application().Host()) {
    if (sizeable) {
      // Both stay unset when AspectRange returns false, so they may be used only after true.
      double low, high;
      if (f.AspectRange(low, high)) host->SetAspectRange(&f, low, high);
    } else {
      host->SetFullScreen(&f, true, false);
    }
    SetFileTypeIcon(*host, f, path);
  }
  // Blocks until the window closes. The bounds, caption and host settings have to be in place
  // before, and the picture is used until this returns.
  f.ShowModal();
}

// ---- TDocPreviewForm

TDocPreviewForm::TDocPreviewForm(TDoc& doc) : TFormEx(nullptr), Doc(doc) {
  CenterOnScreen = false;
  VertBar = new TScrollBar95(this);
  VertBar->SetParent(this);
  VertBar->SetKind(sbVertical);
  // The bars only ask for a repaint; Paint carries their positions over to the document.
  VertBar->OnChange = [this](TObject*) { Invalidate(); };
  HorzBar = new TScrollBar95(this);
  HorzBar->SetParent(this);
  HorzBar->SetKind(sbHorizontal);
  HorzBar->OnChange = [this](TObject*) { Invalidate(); };
  ActiveControl = this;
  KeyPreview = true;
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
    switch (key) {
      case VK_ESCAPE:
        ModalResult = mrCancel;
        break;
      case VK_PRIOR:
        // The step sizes used by the keys come from Resized, which derives them from the window's
        // size.
        VertBar->SetPosition(VertBar->Position() - VertBar->LargeChange);
        break;
      case VK_NEXT:
        VertBar->SetPosition(VertBar->Position() + VertBar->LargeChange);
        break;
      case VK_HOME:
        VertBar->SetPosition(0);
        break;
      case VK_END:
        VertBar->SetPosition(VertBar->Max());
        break;
      case VK_LEFT:
        HorzBar->SetPosition(HorzBar->Position() - HorzBar->SmallChange);
        break;
      case VK_RIGHT:
        HorzBar->SetPosition(HorzBar->Position() + HorzBar->SmallChange);
        break;
      case VK_UP:
        VertBar->SetPosition(VertBar->Position() - VertBar->SmallChange);
        break;
      case VK_DOWN:
        VertBar->SetPosition(VertBar->Position() + VertBar->SmallChange);
        break;
      default:
        return;
    }
    key = 0;
  };
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) { ModalResult = mrCancel; });
}

TDocPreviewForm::~TDocPreviewForm() = default;

void TDocPreviewForm::Resized() {
  TFormEx::Resized();
  const int bar = InterfaceMetrics().ScrollBarWidth;
  // The document gets the window without the strips for the two bars; Paint has to use the same
  // size.
  const int w = std::max(1, Width() - bar), h = std::max(1, Height() - bar);
  VertBar->SetBounds(w, 0, bar, h);
  HorzBar->SetBounds(0, h, w, bar);
  // Without a form the document cannot be arranged, and the bars keep their earlier ranges.
  if (!Doc.Form) return;
  Doc.Form->SetExtent(w, h);
  {
    // The flag is set only while the pages are arranged; the scope ends before the extents are
    // read.
    TFlagScope arranging(Doc, dsPreviewDocument);
    Doc.ArrangePages();
  }
  // A document smaller than the window counts as filling it, which makes the range 0. With a
  // height of 1000 and an extent of 3500 the bar runs to 2500, and an old position beyond that is
  // pulled back.
  const int32_t totalH = std::max(h, Doc.ExtentY), totalW = std::max(w, Doc.ExtentX);
  VertBar->SetParams(std::min(VertBar->Position(), totalH - h), 0, std::max(0, totalH - h));
  HorzBar->SetParams(std::min(HorzBar->Position(), totalW - w), 0, std::max(0, totalW - w));
  // A small step is a twentieth of the window and a large one nine tenths, so a tenth stays
  // visible as context: 50 and 900 at a height of 1000.
  VertBar->SmallChange = std::max(1, h * 5 / 100);
  VertBar->LargeChange = std::max(1, h * 90 / 100);
  HorzBar->SmallChange = std::max(1, w * 5 / 100);
  HorzBar->LargeChange = std::max(1, w * 90 / 100);
}

void TDocPreviewForm::Paint(TCanvas& c) {
  const int bar = InterfaceMetrics().ScrollBarWidth;
  const int w = std::max(1, Width() - bar), h = std::max(1, Height() - bar);
  if (!offscreen_) {
    offscreen_ = std::make_unique<TBitmap>();
    offscreen_->SetPixelFormat(pf32bit);
  }
  // The bitmap is kept between paints and resized only when the window has changed. Drawing
  // everything there and copying it once avoids flicker.
  if (offscreen_->Width() != w || offscreen_->Height() != h) offscreen_->SetSize(w, h);
  TCanvas& b = offscreen_->Canvas();
  b.FillRectColor({0, 0, w, h}, GetPaletteColor(6));
  // The scroll position has to reach the document before it paints.
  Doc.ScrollX = HorzBar->Position();
  Doc.ScrollY = VertBar->Position();
  b.BkMode = bkTransparent;
  Doc.Paint(0, nullptr, &b);
  c.Draw(0, 0, *offscreen_);
}

void ShowDocPreview(TDoc& doc) {
  // The form only borrows the document, and ShowModal returns before the caller can release it.
  TDocPreviewForm f(doc);
  const TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  f.SetBounds(wa.left, wa.top, wa.Width(), wa.Height());
  if (TUiHost* host = Application().Host()) {
    host->SetFullScreen(&f, true, false);
    SetFileTypeIcon(*host, f, doc.FileName);
  }
  f.ShowModal();
}
