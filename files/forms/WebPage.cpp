/*
 * Writes a document, or just its selection for the clipboard, as a web page with separate picture
 * files. SaveDocAsWebPage chooses the path, runs the form and ends in WriteWebPageOf, which
 * publishes a TWebPageExport through gExport, names the pictures in text order and hands the
 * writing to WriteDocCopy. The form stores background and folder choices directly in the global
 * SaveAsWebOptions, so the command keeps copies to undo them on cancel. Scope objects put back the
 * temporary changes to layout, background and export state.
 */
#include "files/forms/WebPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "controls/ColorPal.h"
#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/DocSave.h"
#include "files/NewDocs.h"
#include "files/SaveCommands.h"
#include "files/ClipboardFolder.h"
#include "files/PictureFileLoad.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/GifImage.h"
#include "foundation/JpegImage.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/ShellHelpers.h"
#include "foundation/SvgImage.h"
#include "foundation/Utils.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

namespace {

// Points at a local of WriteWebPageOf and is set only while a TExportScope lives. The scope resets
// it to null, not to an earlier value, so exports must not be nested.
TWebPageExport* gExport = nullptr;
WideString gBrowserPreviewFolder;

// The last preview's folder goes when the program ends.
struct TBrowserPreviewCleanup {
  // This object is defined after the folder string and is therefore destroyed before it, so the
  // string is still valid here.
  ~TBrowserPreviewCleanup() { DeleteBrowserPreviewFolder(); }
} gBrowserPreviewCleanup;

// The picture folder of a page, relative to it: "<name>_files/".
WideString PictureFolderOf(const WideString& pagePath) {
  WideString folder = FormatMsgW(SFiles1831, {FileNameOfPath(WithoutExtension(pagePath))});
  // The message may end in a backslash, a slash or neither; the result ends in a slash in each
  // case, because file names are appended to it directly.
  if (!folder.empty() && folder.back() == u'\\') folder.back() = u'/';
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

// A name this feature gives its pictures: the picture-name prefix, digits and one of the
// picture extensions (or the background picture's).
bool IsExportPictureName(const std::string& name, const std::string& prefix, const std::string& backgroundExt) {
  // With the prefix "Img", "Img000012.png" matches, while "Img.png" has no digits and "Img12a.png"
  // has more than an extension after them. The digit count is free, so the longer clipboard names
  // match too.
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = prefix.size();
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == prefix.size()) return false;
  const std::string ext = name.substr(i);
  return ext == ".png" || ext == ".jpg" || ext == ".svg" || (!backgroundExt.empty() && ext == backgroundExt);
}

// The text of the picture-name message before its first parameter ("Img").
std::string ExportPicturePrefix() {
  // A pattern without a parameter is returned whole, since find then gives npos.
  const std::string pattern = Msg(SImg);
  return pattern.substr(0, pattern.find('%'));
}

struct TExportScope {
  explicit TExportScope(TWebPageExport* e) { gExport = e; }
  // Runs on exceptions as well, so a failed export does not leave gExport pointing at a dead
  // local.
  ~TExportScope() { gExport = nullptr; }
};

bool CanExport(const TShape* shape) {
  return shape && !shape->IsDeleted() && shape->Picture && shape->Picture->HasData();
}

void NameShape(TWebPageExport& e, const TShape* shape) {
  // A shape met again keeps its first name, so a bullet picture shared by many paragraphs is
  // written under one name.
  if (!CanExport(shape) || e.PictureIndex.count(shape)) return;
  e.ExportPictureNames.push_back(NameExportPicture(shape, nullptr));
  // The value is the position in ExportPictureNames. With a background at 0, the first shape gets
  // 1.
  e.PictureIndex[shape] = static_cast<int32_t>(e.ExportPictureNames.size()) - 1;
}

// Names the pictures of the paragraphs in text order: a picture bullet of the paragraph's list
// level, then each inline picture and anchored picture.
void NamePictures(TDoc& doc, TWebPageExport& e, int32_t first, int32_t last) {
  // Both ends are inclusive and are clamped to the paragraphs that exist.
  for (int32_t p = std::max(first, 0); p <= last && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    if (TAutoList* list = ListOfFormat(par.Format)) NameShape(e, list->Level(ListLevelOfFormat(*list, par.Format)).Picture);
    const TMemory& text = par.Text;
    // Offsets are in bytes: a plain character takes two, and an inline code is stepped over whole
    // so that its value is not read as text.
    for (int32_t b = 0; b < text.Size;) {
      if (!IsInlineCodeAt(text, b)) {
        b += 2;
        continue;
      }
      const uint8_t kind = InlineCodeKind(text, b);
      const int32_t value = InlineCodeValue(text, b);
      if (kind == icShape) {
        NameShape(e, HandleTo<TShape>(static_cast<THandle32>(value)));
      } else if (kind == icFieldStart) {
        const TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        if (f && f->Kind == fkAnchoredObject) NameShape(e, f->Object);
      }
      b += kInlineCodeSize;
    }
  }
}

// Restores the document after an export that expanded its headings and moved its notes below the
// text: the note placements of the sections, the collapsed headings, the folds and the layout.
class TExportLayoutScope {
 public:
  explicit TExportLayoutScope(TDoc& doc) : doc_(doc) {}
  ~TExportLayoutScope() { Restore(); }
  TExportLayoutScope(const TExportLayoutScope&) = delete;
  TExportLayoutScope& operator=(const TExportLayoutScope&) = delete;

  void Expand() {
    const int32_t bodyEnd = std::min(doc_.GetStoryLastPar(0), doc_.ParCount() - 1);
    for (int32_t p = 0; p <= bodyEnd; ++p)
      if (ParAttr(*doc_.Par(p), TParFormat::Collapsed, 0) != 0) collapsed_.push_back(doc_.Par(p));
    const bool notes = doc_.StoryCounts[1] > 0 || doc_.StoryCounts[2] > 0;
    // With no notes and no collapsed headings the layout is already fit for export, and two full
    // relayouts are saved.
    if (!notes && collapsed_.empty()) return;
    // Set before the first change, so an exception part way through still leads to a restore.
    changed_ = true;
    for (int32_t i = 0; i < doc_.Sections->Count; ++i) {
      TSection* s = doc_.Sections->Get<TSection>(i);
      placements_.push_back({s->FootnoteOptions.Location, s->EndnoteOptions.Location});
      s->FootnoteOptions.Location = 0;
      s->EndnoteOptions.Location = 0;
    }
    for (TPar* par : collapsed_) par->Format.Set(TParFormat::Collapsed, 0);
    doc_.FoldsStale = 1;
    doc_.RelayoutAll();
  }

  void Restore() {
    if (!changed_) return;
    changed_ = false;
    // The placements are matched to sections by index; the second bound covers a list left shorter
    // by an interrupted Expand.
    for (int32_t i = 0; i < doc_.Sections->Count && i < static_cast<int32_t>(placements_.size()); ++i) {
      TSection* s = doc_.Sections->Get<TSection>(i);
      s->FootnoteOptions.Location = placements_[static_cast<size_t>(i)].first;
      s->EndnoteOptions.Location = placements_[static_cast<size_t>(i)].second;
    }
    for (TPar* par : collapsed_) par->Format.Set(TParFormat::Collapsed, 1);
    doc_.FoldsStale = 1;
    doc_.RelayoutAll();
  }

 private:
  TDoc& doc_;
  bool changed_ = false;
  std::vector<std::pair<int32_t, int32_t>> placements_;
  std::vector<TPar*> collapsed_;
};

}  // namespace

// ---- Export state and names

TWebPageExport* CurrentWebPageExport() { return gExport; }

WideString NameExportPicture(const TShape* picture, const WideString* sourcePath) {
  if (!gExport) throw std::logic_error("NameExportPicture outside a web-page export");
  TWebPageExport& e = *gExport;
  WideString ext;
  if (sourcePath) {
    // The background keeps the extension of its source file. Document pictures become .jpg or .svg
    // by kind, and other kinds, a missing picture included, become .png.
    ext = ExtensionOfPath(*sourcePath);
  } else {
    const uint8_t kind = picture && picture->Picture ? picture->Picture->Kind : uint8_t(pkUnknown);
    ext = kind == pkJPEG ? u".jpg" : kind == pkSVG ? u".svg" : u".png";
  }
  const std::string folder = WideToUtf8(e.PageFolder + e.ExportPictureFolder);
  for (;;) {
    char digits[16];
    // The counter advances on each try, so two pictures of one export get different names even
    // before their files exist. Counter 7 gives "000007"; in clipboard mode a tick count of 4512
    // in front makes it "4512000007".
    snprintf(digits, sizeof digits, "%.6d", e.Counter++);
    std::string number = digits;
    if (e.ClipboardMode) number = std::to_string(GetTickCount()) + number;
    const WideString name = FormatMsgW(SImg, {Utf8ToWide(number), ext});
    // Any entry of that name counts, a link that leads nowhere included.
    if (!SysPathExists(folder + WideToUtf8(name))) return name;
  }
}

const WideString& BrowserPreviewFolder() { return gBrowserPreviewFolder; }

void DeleteBrowserPreviewFolder() {
  // The name is cleared after deletion, so a second call does nothing.
  if (gBrowserPreviewFolder.empty()) return;
  DeleteFolderTree(gBrowserPreviewFolder, false);
  gBrowserPreviewFolder.clear();
}

// ---- Writing

bool WriteWebPage(TSaveAsWebForm* form, const WideString& path) { return WriteWebPageOf(*form->Doc, path); }

bool WriteWebPageOf(TDoc& doc, const WideString& path) {
  TWebPageExport e;
  e.PageFolder = FolderOfPath(path);
  e.ClipboardMode = ClipboardCopyMode();
  e.BackgroundColor = SaveAsWebOptions.BkClr;
  const WideString background = SaveAsWebOptions.BkImg;
  if (SaveAsWebOptions.SepFldr) {
    e.ExportPictureFolder = PictureFolderOf(path);
    // Only the files this feature writes go: whatever else the folder holds stays.
    const std::string prefix = ExportPicturePrefix();
    const std::string backgroundExt = WideToUtf8(ExtensionOfPath(background));
    // Old pictures go before new ones are named. NameExportPicture skips names already taken, so
    // without this step each save to the same page would leave its old pictures behind and add a
    // new set.
    SysRemoveMatchingFiles(WideToUtf8(e.PageFolder + e.ExportPictureFolder), [&](const std::string& name) {
      return IsExportPictureName(name, prefix, backgroundExt);
    });
  }
  // Must precede the first NameExportPicture, which throws without a current export. Being
  // declared after e, the scope also ends before e is destroyed.
  TExportScope scope(&e);
  if (!background.empty() && FileExists(background)) {
    e.BackgroundPicture = background;
    // Named before the document's pictures so that it takes index 0. A background file that no
    // longer exists is left out without an error.
    e.ExportPictureNames.push_back(NameExportPicture(nullptr, &background));
    e.BackgroundIndex = 0;
  }
  const bool selectionOnly = e.ClipboardMode && doc.HasSelection();
  if (selectionOnly) {
    TTextRange r;
    doc.GetSelectionExtent(r);
    NamePictures(doc, e, r.Start.Pos.Par, r.End.Pos.Par);
  } else {
    // The range runs to the end of story 2, so pictures in the notes get names as well as those in
    // the body.
    NamePictures(doc, e, 0, doc.GetStoryLastPar(2));
  }
  return WriteDocCopy(doc, path, 1);
}

// ---- The form

TSaveAsWebForm::TSaveAsWebForm(TDoc* doc) : TFormEx(nullptr), Doc(doc) {
  // Ready stays false until UpdateControls has run once, so filling the check box in Init cannot
  // write back to the settings.
  RegisterMethod("SepFldrChkBxClick", [this](TObject*) {
    if (Ready) SaveAsWebOptions.SepFldr = SepFldrChkBx->Checked();
  });
  RegisterMethod("BkPreviewImagePaint", [this](TObject*) {
    if (TCanvas* c = BkPreviewImage->Canvas(); c && Preview) c->Draw(0, 0, *Preview);
  });
  RegisterMethod("BkColorCmbBxSelect", [this](TObject*) { ColorSelect(); });
  RegisterMethod("BrowseClick", [this](TObject*) { BrowseClick(); });
  RegisterMethod("ClearPictBtnClick", [this](TObject*) { ClearClick(); });
  RegisterMethod("PagePreviewBtnClick", [this](TObject*) { PreviewInBrowser(); });
  RegisterMethod("SaveBtnClick", [this](TObject*) { SaveClick(); });
}

TSaveAsWebForm::~TSaveAsWebForm() = default;

void TSaveAsWebForm::Loaded() {
  TFormEx::Loaded();
  TitleEdt = Find<TEdit>("TitleEdt");
  KeywordsEdt = Find<TEdit>("KeywordsEdt");
  AuthorEdt = Find<TEdit>("AuthorEdt");
  SepFldrChkBx = Find<TCheckBox>("SepFldrChkBx");
  BkGrndGrpBx = Find<TGroupBox>("BkGrndGrpBx");
  BkPreviewImage = Find<TPaintBox>("BkPreviewImage");
  BkColorCmbBx = Find<TColorPalComboBox>("BkColorCmbBx");
  PictEdit = Find<TEdit>("PictEdit");
  ClearPictBtn = Find<TButton>("ClearPictBtn");
  if (!TitleEdt || !KeywordsEdt || !AuthorEdt || !SepFldrChkBx || !BkGrndGrpBx || !BkPreviewImage || !BkColorCmbBx ||
      !PictEdit || !ClearPictBtn)
    throw std::runtime_error("The web page form lacks its controls");
  SetHelpId(HelpContext);
}

void TSaveAsWebForm::Init() {
  const TDoc::TSaveAsWeb_Info& info = Doc->SaveAsWeb_Info;
  WideString title = info.Title, keywords = info.Keywords, author = info.Author;
  // A title still equal to the default means that nothing has been stored for this document yet.
  // The document properties then supply all three texts, and an empty title falls back to the
  // first words of the document.
  if (info.Title == TDoc::TSaveAsWeb_Info().Title) {
    title = Doc->DocProps.Title;
    if (title.empty()) title = FileNameFromFirstWords(Doc, WideString(), true);
    keywords = Doc->DocProps.Keywords;
    author = Doc->DocProps.Author;
  }
  TitleEdt->SetText(title);
  KeywordsEdt->SetText(keywords);
  AuthorEdt->SetText(author);
  SepFldrChkBx->SetChecked(SaveAsWebOptions.SepFldr);
  // The document palette with "(None)" as its entry.
  BkColorCmbBx->Palette()->Entries[0] = {kNoWebBackground, kNoSwatchColor, MsgW(SNone), true};
  // The bitmap must exist before UpdateControls, whose DrawPreview returns early without one. Its
  // sides are at least 1 even for a collapsed paint box.
  Preview = std::make_unique<TBitmap>(std::max(1, BkPreviewImage->Width()), std::max(1, BkPreviewImage->Height()));
  UpdateControls();
}

// Shows the background settings again after each change to them. The controls hold no state of
// their own here: colour, path, button and preview are all taken from SaveAsWebOptions.
void TSaveAsWebForm::UpdateControls() {
  BkColorCmbBx->SetSelectedColor(SaveAsWebOptions.BkClr);
  const WideString& picture = SaveAsWebOptions.BkImg;
  PictEdit->SetText(picture.empty() ? MsgW(SNone) : picture);
  ClearPictBtn->SetEnabled(!picture.empty());
  DrawPreview();
  BkPreviewImage->Invalidate();
  Ready = true;
}

void TSaveAsWebForm::DrawPreview() {
  if (!Preview) return;
  TBitmap& bmp = *Preview;
  const int w = bmp.Width(), h = bmp.Height();
  TCanvas& c = bmp.Canvas();
  const uint32_t color = SaveAsWebOptions.BkClr;
  // The "no background" value is not a colour, so the normal field colour stands in for it; from
  // other values only the low 24 bits are used.
  const TColor back = color == kNoWebBackground ? Theme::kFieldBack : (color & 0xFFFFFF);
  c.FillRectColor(TRect{0, 0, w, h}, back);
  bool tiled = false;
  const WideString& picture = SaveAsWebOptions.BkImg;
  if (!picture.empty() && FileExists(picture)) {
    if (std::unique_ptr<TGraphic> g = LoadPictureFile(picture)) {
      // At the document's pixels per inch, tiled from the top-left corner.
      const int tw = std::max(1, MulDiv(g->GetWidth(), Doc->PixelsPerInchX, 96));
      // A picture 200 pixels high at 120 pixels per inch becomes 250 high. The minimum of 1 also
      // keeps the tiling loops moving, since a step of 0 would never end.
      const int th = std::max(1, MulDiv(g->GetHeight(), Doc->PixelsPerInchY, 96));
      // The tile is no larger than the preview: a 4000 by 3000 picture in a 150 by 100 preview
      // needs only a 150 by 100 bitmap. StretchDraw still scales to the full size, so just the
      // top-left part lands in it.
      TBitmap tile(std::min(tw, std::max(w, 1)), std::min(th, std::max(h, 1)));
      tile.Canvas().StretchDraw(TRect{0, 0, tw, th}, *g);
      for (int y = 0; y < h; y += th)
        for (int x = 0; x < w; x += tw) c.Draw(x, y, tile);
      tiled = true;
    }
  }
  // A tiled picture has no single colour to contrast with, so the plain text colour is used over
  // it.
  const TColor ink = tiled ? Theme::kText : EnsureColorContrast(Theme::kText, back, 32);
  SetUiFont(c, InterfaceMetrics().InterfaceFont.Pixels);
  const WideString word = MsgW(SPreview);
  const int lineHeight = UiLineHeight(c);
  const int wordWidth = c.TextWidth(word);
  // Six lines of the word, with every second one moved 5 pixels right: in a width of 150, a word
  // 50 wide starts at 50, then 55.
  for (int i = 0, y = 5; i < 6; ++i, y += lineHeight)
    DrawTextAt(c, (w - wordWidth) / 2 + (i % 2 ? 5 : 0), y, word, ink);
  FrameRectColor(c, TRect{0, 0, w, h}, ink);
}

// Used by both saving and the browser preview. The texts go into the document only after the
// picture check passes, so a preview stores them too, and SaveDocAsWebPage puts the old ones back
// if the dialog is then cancelled.
bool TSaveAsWebForm::ValidateForm() {
  const WideString& picture = SaveAsWebOptions.BkImg;
  if (!picture.empty() && !FileExists(picture)) {
    ShowErrorFmtW(Msg(SCannotOpenFile), picture);
    PictEdit->SetFocus();
    return false;
  }
  Doc->SaveAsWeb_Info = {TitleEdt->Text(), KeywordsEdt->Text(), AuthorEdt->Text()};
  return true;
}

void TSaveAsWebForm::SaveClick() {
  if (ValidateForm()) ModalResult = mrOk;
}

void TSaveAsWebForm::BrowseClick() {
  if (!Ready) return;
  TFileDialogRequest r;
  r.Title = Msg(SChooseBackgroundPicture);
  r.FileName = WideToUtf8(SaveAsWebOptions.BkImg);
  r.Filters.push_back({Msg(SPictureFileType), "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.svg"});
  if (!ExecuteFileDialog(r)) return;
  SaveAsWebOptions.BkImg = Utf8ToWide(r.Path);
  UpdateControls();
}

void TSaveAsWebForm::ClearClick() {
  if (!Ready) return;
  SaveAsWebOptions.BkImg.clear();
  UpdateControls();
}

void TSaveAsWebForm::ColorSelect() {
  if (!Ready) return;
  SaveAsWebOptions.BkClr = BkColorCmbBx->SelectedColor();
  UpdateControls();
}

void TSaveAsWebForm::PreviewInBrowser() {
  if (!Ready || !ValidateForm()) return;
  // The previous preview is deleted only now, not after opening its page, because the browser may
  // still be reading the files. If creating the new folder fails, the stored name stays empty.
  DeleteBrowserPreviewFolder();
  try {
    gBrowserPreviewFolder = CreateTempSubfolder();
  } catch (const EFCreateError& err) {
    ShowError(err.what());
    return;
  }
  // The folder path is joined without a separator, so it must already end in one.
  const WideString page = gBrowserPreviewFolder + FileNameOfPath(FileName);
  if (WriteWebPage(this, page)) OpenLink(page);
}

// ---- The command

void SaveDocAsWebPage(TDoc* Doc) {
  if (!Doc) return;
  const bool clipboard = ClipboardCopyMode();
  // Declared before anything can return, so a cancelled file dialog or form also gets its layout
  // restored.
  TExportLayoutScope layout(*Doc);
  WideString path;
  if (clipboard) {
    path = ResetClipboardWorkingFolder() + u"clip.htm";
  } else {
    layout.Expand();
    // Pages are formatted after Expand, so that the opened headings and moved notes are included.
    Doc->FormatAllPages();
    path = WithoutExtension(Doc->FileName) + u".htm";
  }
  TFileDialogRequest request;
  request.Save = true;
  request.Title = Msg(SSaveAsWebPage);
  request.FileName = WideToUtf8(path);
  request.Filters.push_back({Msg(SWebPageFileType), "*.htm;*.html"});
  if (Doc->HasVisibleShapes()) Doc->FormatAllPages();
  if (!clipboard) {
    if (!ExecuteFileDialog(request)) return;
    path = Utf8ToWide(request.Path);
  }

  // Taken before the form exists, because its controls and its preview change both records while
  // it is open.
  const TSaveAsWebOptions options = SaveAsWebOptions;
  const TDoc::TSaveAsWeb_Info info = Doc->SaveAsWeb_Info;
  // The clipboard's page never has a background; the settings get theirs back afterwards.
  struct TBackgroundBack {
    bool on;
    uint32_t color;
    WideString picture;
    // Acts only for the clipboard; after a normal save the background chosen in the dialog remains
    // in the settings.
    ~TBackgroundBack() {
      if (!on) return;
      SaveAsWebOptions.BkClr = color;
      SaveAsWebOptions.BkImg = picture;
    }
  } background{clipboard, options.BkClr, options.BkImg};
  if (clipboard) {
    // Comes after the copies above were taken, as they are what the background is restored from.
    SaveAsWebOptions.BkClr = kNoWebBackground;
    SaveAsWebOptions.BkImg.clear();
  }

  InstallFormLoader();
  std::unique_ptr<TSaveAsWebForm> form = CreateForm<TSaveAsWebForm>(Doc);
  form->FileName = path;
  form->Init();
  // The clipboard path shows no dialog, yet the form is still created, since WriteWebPage takes
  // the document from it.
  if (!clipboard && form->ShowModal() != mrOk) {
    // Undoes everything the dialog wrote directly, the folder choice included, and nothing is
    // exported.
    SaveAsWebOptions = options;
    Doc->SaveAsWeb_Info = info;
    return;
  }
  WriteWebPage(form.get(), path);
}
