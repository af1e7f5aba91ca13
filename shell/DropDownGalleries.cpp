// The drop-down menus with items of their own: the clipboard history, recent pictures and files,
// languages, date and time formats, underline kinds, column presets and the table gallery.
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/ItemHandlers.h"
#include "commands/Menus.h"
#include "commands/StandIns.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarImages.h"
#include "docwindow/Clipboard.h"
#include "docwindow/ContextMenus.h"
#include "document/LanguageLinks.h"
#include "document/CharFormat.h"
#include "document/FieldResults.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/DocPreview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/DateNames.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "shell/DropDowns.h"

// The order here is the order in the menu. Each value is used unchanged as the item's command
// number, compared with the selection's underline for the check mark, and passed as the parameter
// when the item is clicked.
const int32_t kUnderlineMenuKinds[18] = {0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};

namespace {

// Room of the borders of an open menu, above and below its items.
constexpr int kMenuBorder = 4;
// The widest path a recent-file item shows, before scaling.
constexpr int kRecentPathWidth = 400;
// The table gallery's previews, before scaling: the picture and the caption below it.
constexpr int kPreviewWidth = 250, kPreviewHeight = 100, kCaptionHeight = 30;

// The column presets: count, equal widths, and for two unequal columns the wider side.
struct TColumnPreset {
  int Caption;
  int32_t Count;
  bool Equal;
  // Read only when Equal is false; the presets with equal widths leave it false.
  bool WideRight;
};
// The entry at index 4 starts the menu's second column, so adding or moving presets also means
// looking at the break in FillColumnsMenu.
constexpr TColumnPreset kColumnPresets[8] = {
    {2810, 1, true, false}, {2811, 3, true, false}, {2812, 5, true, false}, {2813, 2, false, true},
    {2814, 2, true, false}, {2815, 4, true, false}, {2816, 6, true, false}, {2817, 2, false, false},
};

// Picks the monitor by the control's centre, so a control that straddles two monitors belongs to
// the one holding its middle. Without a match it falls back to the host's work area, then to the
// first monitor, and to 1920 by 1080 when no monitor is known.
TRect WorkAreaOf(const TRect& control) {
  const int cx = (control.left + control.right) / 2, cy = (control.top + control.bottom) / 2;
  for (const TMonitorMetrics& m : InterfaceMetrics().Monitors)
    if (m.Bounds.Contains(cx, cy)) return m.WorkArea;
  if (Application().Host()) return Application().Host()->WorkArea();
  return InterfaceMetrics().Monitors.empty() ? TRect{0, 0, 1920, 1080} : InterfaceMetrics().Monitors.front().WorkArea;
}

// Chooses the monitor as WorkAreaOf does but measures its full bounds, and has no step through the
// host.
int MonitorWidthOf(const TRect& control) {
  const int cx = (control.left + control.right) / 2, cy = (control.top + control.bottom) / 2;
  for (const TMonitorMetrics& m : InterfaceMetrics().Monitors)
    if (m.Bounds.Contains(cx, cy)) return m.Bounds.Width();
  return InterfaceMetrics().Monitors.empty() ? 1920 : InterfaceMetrics().Monitors.front().Bounds.Width();
}

TCanvas& MenuMeasure() {
  TCanvas& c = MeasureCanvas();
  // The font is set on every call, so that widths are measured with the font the menu items use,
  // whatever the canvas was last used for.
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, false);
  return c;
}

// The preview of a table template: white, the first page painted in, and its lower third fading
// into the window colour.
std::shared_ptr<TBitmap> MakeTablePreview(const WideString& path) {
  TDocPreviewer previewer;
  // A template that cannot be loaded has no picture; its gallery item then draws only the frame
  // and the caption.
  if (!previewer.Load(path, 7)) return nullptr;
  auto bitmap = std::make_shared<TBitmap>(ScaleByGuiFont(kPreviewWidth), ScaleByGuiFont(kPreviewHeight), pf32bit);
  bitmap->Canvas().FillRectColor({0, 0, bitmap->Width(), bitmap->Height()}, 0xFFFFFF);
  previewer.Paint(*bitmap, true);
  // At least 1, because fade() divides by it and a height below 3 would give 0.
  const int h = bitmap->Height(), third = std::max(1, h / 3);
  const TColor window = Theme::kWindow;
  auto fade = [](int c, int w, int d, int third) { return w + (c - w) * d / third; };
  for (int y = h - third; y < h; ++y) {
    // d counts down to 0 at the bottom row. With a height of 90 the fade covers 30 rows: row 60
    // keeps 29/30 of its distance from the window colour, and row 89 is the window colour itself.
    const int d = h - 1 - y;
    for (int x = 0; x < bitmap->Width(); ++x) {
      const TColor p = bitmap->GetPixel(x, y);
      // The three colour bytes are mixed one by one; mixing the packed value would carry from one
      // channel into the next.
      const TColor q = static_cast<TColor>(fade(p & 0xFF, window & 0xFF, d, third)) |
                       (static_cast<TColor>(fade((p >> 8) & 0xFF, (window >> 8) & 0xFF, d, third)) << 8) |
                       (static_cast<TColor>(fade((p >> 16) & 0xFF, (window >> 16) & 0xFF, d, third)) << 16);
      bitmap->SetPixel(x, y, q);
    }
  }
  return bitmap;
}

}  // namespace

TRect OpeningControlRect() {
  if (TCommandBarButton* b = OpenMenuButton()) {
    // Converting the screen's origin gives the button's negated screen position: a button at (300,
    // 40) yields (-300, -40), so the signs are turned back to get a screen rectangle.
    const TPoint o = b->ScreenToClient({0, 0});
    return {-o.x, -o.y, -o.x + b->Width(), -o.y + b->Height()};
  }
  // With no menu button open the callers get an empty rectangle at the screen's origin, and the
  // column count is then based on the room from there.
  return {0, 0, 0, 0};
}

std::pair<int, int> MenuColumnsFor(int count, const TRect& control, const TRect& work, int itemHeight) {
  // Returning here also keeps the division by columns below from dividing by zero.
  if (count <= 0) return {0, 0};
  const int below = work.bottom - control.bottom, above = control.top - work.top;
  const int space = std::max(below, above);
  // The roomier side of the control decides, and a column takes at least 12 items even if they
  // need more room. For a work area from 0 to 1040 and a control from 100 to 130, 910 pixels are
  // free below; items of 28 give 906 / 28 = 32 per column, so 40 items make 2 columns of 20 rows.
  const int perColumn = std::max(12, (space - kMenuBorder) / std::max(1, itemHeight));
  const int columns = (count + perColumn - 1) / perColumn;
  const int rows = (count + columns - 1) / columns;
  return {columns, rows};
}

// Starts a new column at each multiple of the row count, except at item 0. It sets Break on every
// item, clearing old breaks too, so it can run again after items were removed.
std::pair<int, int> ArrangeMenuColumns(TMenuItem* items, const TRect& control, int itemHeight) {
  const auto [columns, rows] = MenuColumnsFor(items->Count(), control, WorkAreaOf(control), itemHeight);
  for (int i = 0; i < items->Count(); ++i)
    items->Items(i)->Break = i > 0 && rows > 0 && i % rows == 0 ? mbBreak : mbNone;
  return {columns, rows};
}

void TDropDownMenus::FillPasteHistory() {
  TClipboardManager& clip = TClipboardManager::Instance();
  // With no history nothing is added, not even the separator, and the shared menu keeps the items
  // it already has.
  if (clip.History.empty()) return;
  TMenuItem* root = SharedMenu->Items();
  root->Add(u"-");
  for (size_t i = 0; i < clip.History.size(); ++i) {
    TMenuItem* item = root->Add(EscapeMenuCaption(clip.History[i]->Caption));
    // The index is looked up in the history at the click, so the item pastes whatever entry stands
    // there at that moment.
    item->Tag = static_cast<intptr_t>(i);
    item->OnClick = [](TObject* sender) {
      TClipboardManager::Instance().PasteHistoryItem(static_cast<int32_t>(static_cast<TMenuItem*>(sender)->Tag));
    };
  }
  root->Add(u"-");
  root->Add(MsgW(436), 355);
  BindMenuCommands(SharedMenu);
}

void TDropDownMenus::FillRecentFiles(bool pictures) {
  TFileList* list = RecentLists[pictures ? 5 : 4].get();
  if (!list) return;
  TCanvas& c = MenuMeasure();
  auto measure = [&c](const WideString& s) { return static_cast<int>(c.TextWidth(s)); };
  auto nameOf = [](const WideString& path) {
    const size_t slash = path.rfind(u'/');
    return slash == WideString::npos ? path : path.substr(slash + 1);
  };
  const int n = list->Count();
  for (int i = 0; i < n; ++i) {
    const WideString& path = list->Get(i);
    bool twin = false;
    // Finds another entry with the same file name, as with /a/report.rtf and /b/report.rtf, and
    // tells the shortening about it. Each name is compared with all the others, which is quadratic
    // in the length of the list.
    for (int j = 0; j < n && !twin; ++j) twin = j != i && SameTextW(nameOf(list->Get(j)), nameOf(path));
    const WideString shown = ShortenPathToWidth(path, measure, ScaleByGuiFont(kRecentPathWidth), twin);
    auto item = std::make_unique<TMenuItem>();
    item->Caption = EscapeMenuCaption(shown);
    item->Tag = i;
    // Although path is a reference, the capture copies the string, so the click does not depend on
    // the recent list staying as it is.
    item->OnClick = [pictures, path](TObject*) {
      TDoc* d = ActiveDocument();
      if (!d) return;
      if (pictures) {
        TPasteRequest request;
        request.Source = 1;
        request.Text = path;
        // The pointer becomes a TObject* before it becomes a plain argument, so the receiving side
        // has to turn it back into a TObject* first. The request lives on the stack and is valid
        // only during this call.
        d->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
      } else {
        InsertDocumentFile(*d, path, 7);
      }
    };
    // Inserting at i puts the files in list order ahead of the items the menu already holds.
    SharedMenu->Items()->Insert(i, std::move(item));
  }
}

void TDropDownMenus::FillUnderlineMenu() {
  TMenuItem* root = UnderlineMenu->Items();
  root->Clear();
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(12160, cf, pf);
  for (int32_t kind : kUnderlineMenuKinds) {
    TMenuItem* item = root->Add(u" ", kind);
    // If the underline obtained for the selection equals none of the listed kinds, no item is
    // checked.
    item->Checked = cf.Underline == kind;
    item->OnMeasureItem = [](TMenuItem*, TCanvas& c, int& width, int& height) {
      height = UiLineHeight(c) + 2 * 3;
      width = ScaleByGuiFont(100);
    };
    item->OnDrawItem = [kind](TMenuItem* it, TCanvas& c, const TRect& r, bool selected) {
      c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
      if (it->Checked) FrameRectColor(c, r, Theme::kAccent);
      const int inset = ScaleByGuiFont(5);
      DrawUnderlineSample(c, {r.left + inset, r.top, r.right - inset, r.bottom}, kind, false);
    };
    item->OnClick = [kind](TObject*) {
      // The command takes a pointer to a changeable value, and a captured copy is constant inside
      // the lambda, hence the local variable.
      int32_t k = kind;
      ExecuteCommandWithParam(212400, &k);
    };
  }
}

void TDropDownMenus::FillColumnsMenu() {
  TMenuItem* root = ColumnsMenu->Items();
  root->Clear();
  // Zeroed first, so that without a document the measuring code sees no page size and keeps a
  // square box. The items capture this copy, so their pictures and clicks use the page as it was
  // when the menu was filled.
  TPageParams page{};
  if (TDoc* d = ActiveDocument()) d->GetCaretPageParams(page);
  for (int i = 0; i < 8; ++i) {
    const TColumnPreset preset = kColumnPresets[i];
    TMenuItem* item = root->Add(MsgW(preset.Caption), 15600);
    if (i == 4) item->Break = mbBreak;
    item->OnMeasureItem = [page](TMenuItem* it, TCanvas& c, int& width, int& height) {
      const int box = ScaleByGuiFont(72);
      int w = box, h = box;
      // The longer side of the page fills the box and the other follows in proportion: a page of
      // 12000 by 16000 in a box of 72 becomes 54 by 72.
      if (page.Width > 0 && page.Height > 0) {
        if (page.Width > page.Height)
          h = MulDiv(box, page.Height, page.Width);
        else
          w = MulDiv(box, page.Width, page.Height);
      }
      width = std::max(w, static_cast<int>(c.TextWidth(StripAccelerator(it->Caption))) + ScaleByGuiFont(4));
      // The extra 30 is the caption's room and has to agree with the caption height in the drawing
      // handler below.
      height = h + ScaleByGuiFont(30);
    };
    item->OnDrawItem = [page, preset](TMenuItem* it, TCanvas& c, const TRect& r, bool selected) {
      c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
      const int caption = ScaleByGuiFont(30);
      TRect pic{r.left + 3, r.top + 3, r.right - 3, r.bottom - caption};
      TColumnSettings columns;
      columns.Count = preset.Count;
      columns.EqualWidths = preset.Equal ? 1 : 0;
      if (!preset.Equal) {
        // The gap of 720 comes off first, then the narrow column gets a third: a text width of
        // 9720 leaves 9000, split into 3000 and 6000. The second column is the remainder, so
        // rounding loses nothing.
        const int32_t text = std::max(0, page.TextWidth - 720);
        columns.Columns[0].Width = preset.WideRight ? text / 3 : text - text / 3;
        columns.Columns[0].SpacingAfter = 720;
        columns.Columns[1].Width = text - columns.Columns[0].Width;
      }
      // The clip keeps the page picture out of the caption; it has to be undone before the caption
      // is drawn, which lies below pic.
      const int saved = c.SaveState();
      c.IntersectClipRect(pic);
      DrawPagePreview(c, pic, page, ppFrame, 0, nullptr, &columns);
      c.RestoreState(saved);
      SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, false);
      const WideString text = StripAccelerator(it->Caption);
      DrawTextAt(c, r.left + (r.Width() - c.TextWidth(text)) / 2, r.bottom - caption + (caption - UiLineHeight(c)) / 2,
                 text, Theme::kText);
    };
    item->OnClick = [preset, page](TObject*) {
      TDoc* d = ActiveDocument();
      if (!d) return;
      TSectFormat format;
      format.BreakKind = 0xFF;
      format.Columns.Count = preset.Count;
      format.Columns.EqualWidths = preset.Equal ? -1 : 0;
      format.Columns.Spacing = 720;
      format.Columns.LineBetween = kUndefined32;
      // The same split as in the drawing handler; the two must change together, or the applied
      // columns would differ from the picture.
      if (!preset.Equal) {
        const int32_t text = std::max(0, page.TextWidth - 720);
        format.Columns.Columns[0].Width = preset.WideRight ? text / 3 : text - text / 3;
        format.Columns.Columns[0].SpacingAfter = 720;
        format.Columns.Columns[1].Width = text - format.Columns.Columns[0].Width;
      }
      const int32_t applyTo = d->FillApplyToChoices(nullptr, 29);
      // A negative choice is raised to 0 before the cast, as -1 would otherwise turn into 255.
      d->FormatSections(static_cast<uint8_t>(std::max(0, applyTo)), nullptr, &format, 1, 0);
    };
  }
}

std::vector<TTableTemplate> TDropDownMenus::ListTableTemplates() {
  std::vector<TTableTemplate> result;
  const std::string folder = WideToUtf8(ClipLibraryFolder()) + "Tables";
  std::error_code ec;
  // With the error code, a missing folder gives an empty range instead of an exception, and so an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    std::string ext = entry.path().extension().string();
    // The extension is compared in lower case, so .RTF counts too. The parameter is unsigned
    // because tolower is undefined for negative character values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext != ".rtf" && ext != ".doc" && ext != ".docx") continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed, while a folder named
    // like a document is not.
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    TTableTemplate t;
    t.Path = Utf8ToWide(entry.path().string());
    t.Caption = Utf8ToWide(entry.path().stem().string());
    t.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    t.Size = st.st_size;
    result.push_back(std::move(t));
  }
  // A directory is read in no fixed order. Sorting keeps the gallery steady and is needed by
  // FillTableGallery, which compares the new list with the cached one position by position.
  std::sort(result.begin(), result.end(), [](const TTableTemplate& a, const TTableTemplate& b) { return a.Path < b.Path; });
  return result;
}

void TDropDownMenus::FillTableGallery() {
  TMenuItem* root = InsertTableMenu->Items();
  root->Clear();
  std::vector<TTableTemplate> now = ListTableTemplates();
  if (now.empty()) {
    TableTemplates.clear();
    root->Add(MsgW(442))->Enabled = false;
    return;
  }
  // A template is drawn again only when its file changed: the cache is keyed on the full
  // modification time and the size.
  auto same = [](const TTableTemplate& a, const TTableTemplate& b) {
    return a.Path == b.Path && a.ModifiedNs == b.ModifiedNs && a.Size == b.Size;
  };
  // The sizes are compared first, because this form of std::equal reads as many elements from the
  // second list as the first one has.
  const bool cached = now.size() == TableTemplates.size() && std::equal(now.begin(), now.end(), TableTemplates.begin(), same);
  if (!cached) {
    // One difference anywhere, be it a changed, added or removed file, redraws the previews of all
    // templates.
    for (TTableTemplate& t : now) t.Preview = MakeTablePreview(t.Path);
    // Counts the rounds of drawing, not the single pictures.
    ++PreviewBuilds;
    TableTemplates = std::move(now);
  }
  const int itemWidth = ScaleByGuiFont(kPreviewWidth + 4);
  // Adds up the picture, its 2-pixel margins and the caption: 100 + 2 + 30 + 2 = 134 before
  // scaling.
  const int itemHeight = ScaleByGuiFont(kPreviewHeight + 2 + kCaptionHeight + 2);
  auto measure = [itemWidth, itemHeight](TMenuItem*, TCanvas&, int& width, int& height) {
    width = itemWidth;
    height = itemHeight;
  };
  for (size_t i = 0; i < TableTemplates.size(); ++i) {
    TMenuItem* item = root->Add(TableTemplates[i].Caption, 0);
    item->Tag = static_cast<intptr_t>(i);
    item->OnMeasureItem = measure;
    // The handler shares ownership of the bitmap, so the item can still draw it after
    // TableTemplates has been replaced.
    std::shared_ptr<TBitmap> preview = TableTemplates[i].Preview;
    item->OnDrawItem = [preview](TMenuItem* it, TCanvas& c, const TRect& r, bool selected) {
      c.FillRectColor(r, Theme::kFieldBack);
      const int pw = ScaleByGuiFont(kPreviewWidth), ph = ScaleByGuiFont(kPreviewHeight);
      const TRect pic{r.left + 2, r.top + 2, r.left + 2 + pw, r.top + 2 + ph};
      if (preview) c.Draw(pic.left, pic.top, *preview);
      if (selected) {
        FrameRectColor(c, {pic.left - 2, pic.top - 2, pic.right + 2, pic.bottom + 2}, Theme::kSelection);
        FrameRectColor(c, {pic.left - 1, pic.top - 1, pic.right + 1, pic.bottom + 1}, Theme::kSelection);
      } else {
        FrameRectColor(c, {pic.left - 1, pic.top - 1, pic.right + 1, pic.bottom + 1}, 0x808080);
      }
      SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, false);
      const WideString text = StripAccelerator(it->Caption);
      const int captionTop = pic.bottom + 2;
      DrawTextAt(c, r.left + (r.Width() - c.TextWidth(text)) / 2,
                 captionTop + (ScaleByGuiFont(kCaptionHeight) - UiLineHeight(c)) / 2, text, Theme::kText);
      TMenuItem* parent = it->Parent();
      // Looked up while drawing, not when the item is made, because the columns are arranged later
      // and may change as items are dropped. An item right before a column break gets no line
      // below it; the last item does.
      const int index = parent ? parent->IndexOf(it) : -1;
      const bool nextStartsColumn = parent && index + 1 < parent->Count() && parent->Items(index + 1)->Break != mbNone;
      if (!nextStartsColumn) DrawLine(c, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, Theme::kSeparator);
    };
    const WideString path = TableTemplates[i].Path;
    item->OnClick = [path](TObject*) {
      // The template is the current clip while Insert clip runs, whether or not the clip
      // library's panel shows a clip: the command would refuse without one.
      WideString& current = ClipLibraryCurrentFile();
      // This must be a copy: current refers to the library's own string, which is overwritten
      // below and put back after the command.
      const WideString previous = current;
      bool& clipCurrent = CommandNeighbours().ClipCurrent;
      const bool wasCurrent = clipCurrent;
      current = path;
      clipCurrent = true;
      ExecuteCommand(5200);
      clipCurrent = wasCurrent;
      current = previous;
    };
  }
  auto addLast = [&] {
    TMenuItem* last = root->Add(GetCommandCaption(5260, 2), 5260);
    last->OnMeasureItem = measure;
  };
  addLast();
  const TRect control = OpeningControlRect();
  // The number of previews that fit side by side on the monitor, for instance 1920 / 250 = 7
  // unscaled, and never less than 1.
  const int fit = std::max(1, MonitorWidthOf(control) / ScaleByGuiFont(kPreviewWidth));
  auto [columns, rows] = ArrangeMenuColumns(root, control, itemHeight);
  // Each round removes the closing command and the last template, then adds the command again, so
  // the menu shrinks by one item. It ends because 12 items or fewer always make one column. Only
  // menu items go; TableTemplates keeps its entries and their previews.
  while (columns > fit && root->Count() > 1) {
    root->Delete(root->Count() - 1);
    if (root->Count() > 1) root->Delete(root->Count() - 1);
    addLast();
    std::tie(columns, rows) = ArrangeMenuColumns(root, control, itemHeight);
  }
  BindMenuCommands(InsertTableMenu);
  UpdateMenuCommands(root);
}

void TDropDownMenus::FillLanguageMenu() {
  // A language with a dictionary shows the picture of the spelling button; the pictures follow
  // the button size, so the list is made afresh.
  constexpr int32_t kSpellingCommand = 800, kDictionaryImage = 10;
  if (std::unique_ptr<TBitmap> glyph = CreateToolbarGlyph(kSpellingCommand)) {
    languageImages_ = std::make_unique<TImageList>(glyph->Width(), glyph->Height());
    // Ten empty places come first, so that the glyph lands at index 10, the value of
    // kDictionaryImage.
    for (int32_t i = 0; i < kDictionaryImage; ++i) languageImages_->Add(nullptr);
    languageImages_->Add(std::move(glyph));
  }
  // Set again on each fill, because the list the menu pointed to is destroyed when a new one is
  // made. Without a new glyph the previous list stays in use.
  LanguageMenu->Images = languageImages_.get();
  TMenuItem* root = LanguageMenu->Items();
  root->Clear();
  LoadSharedMenu("LNGHIST");
  while (SharedMenu->Items()->Count() > 0) root->Add(SharedMenu->Items()->Extract(0));
  TList& history = LangManager()->History;
  // Walking backwards and inserting each item at the top leaves the history in its own order, with
  // entry 0 first and the loaded items after it.
  for (int32_t i = history.Count - 1; i >= 0; --i) {
    const int32_t language = static_cast<int32_t>(history[i]);
    // The command layer's handler reads the language from the run-time item's value.
    auto item = std::make_unique<TRunTimeMenuItem>();
    item->Caption = EscapeMenuCaption(GetLanguageName(static_cast<uint32_t>(language)));
    // Both the command and the value hold the negated language, so 1033 is stored as -1033 and a
    // reader has to turn the sign back.
    item->SetCommand(-language);
    item->Value = -language;
    if (SpellCheckerExists(language)) item->ImageIndex = kDictionaryImage;
    item->OnClick = LanguageItemClick;
    root->Insert(0, std::move(item));
  }
  BindMenuCommands(LanguageMenu);
  UpdateMenuCommands(root);
}

void TDropDownMenus::FillDateTimeFormats(bool time) {
  TDoc* d = ActiveDocument();
  // Without a document the formats are those of 0x0409, English (United States).
  const int32_t language = d ? d->GetSelectionLanguage() : 0x0409;
  const TDateTimeFormatInfo info = TDateTimeFormatInfo::GetLangInfo(language);
  const std::vector<TDateTimeFormat>& formats = time ? info.TimeFormats : info.DateFormats;
  const int32_t def = time ? info.DefaultTime : info.DefaultDate;
  // Taken once, so that all samples in the menu show the same moment.
  const double now = Now();
  for (const TDateTimeFormat& f : formats) {
    // The caption is the current date or time written in that format, and the command number
    // carries the choice: a format with Id 3 runs 4263.
    TMenuItem* item = SharedMenu->Items()->Add(EscapeMenuCaption(FormatDatePicture(f.Picture, now, language)), 4260 + f.Id);
    item->Checked = f.Id == def;
  }
}
