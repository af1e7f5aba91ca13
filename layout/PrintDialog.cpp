/*
 * Asks for the destination, pages, copies and sheet layout of a print job and turns the controls
 * into a TPrintChoices record. MakePrintDialog loads the form and fills it through Init;
 * ShowPrintDialog then runs it, while TakeOpeningPrintChoices accepts its opening state without
 * showing it. Both ways end in Accept, which makes its checks before it writes the record. Accept
 * also updates PrintOptions and PrintDriverSettings, from which the next dialog starts.
 * gOpenDialog gives the timer and outside callers access to the form being shown.
 */
#include "layout/PrintDialog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/StdControls.h"
#include "foundation/FormBase.h"
#include "foundation/MessageDlgs.h"

// A program with its own file dialog sets this; while it is nil, the Browse button opens the
// chooser form below. The path goes in as the proposal and is used again only when the result is
// true.
bool (*ChoosePdfOutputFile)(WideString& path) = nullptr;

// ----- Page ranges ------------------------------------------------------------------------------

namespace {

// A run of decimal digits, saturated at the largest 32-bit value; anything else is 0.
int32_t PageNumber(WideStringView s) {
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char16_t ch : s) {
    if (ch < u'0' || ch > u'9') return 0;
    // The cap after each digit keeps the 64-bit value from overflowing however long the run is.
    v = std::min<int64_t>(v * 10 + (ch - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// Fills pairs with zero-based first and last pages: in a document of ten pages, "1-3; 5" gives 0,
// 2, 4, 4. One bad item makes the whole text invalid and leaves no pairs.
bool ParsePageRanges(WideStringView text, int32_t pageCount, std::vector<int32_t>& pairs) {
  pairs.clear();
  constexpr size_t kMaxChars = 1024;
  WideString s;
  // Text after the first 1024 characters is ignored. Blanks are dropped before the items are
  // split, so "1 2" reads as page 12.
  for (char16_t ch : text.substr(0, std::min(text.size(), kMaxChars))) {
    if (ch == u' ' || ch == u'\t' || ch == 0xA0) continue;
    s += ch == u';' ? u',' : ch;
  }
  // Items as lines of a list: a separator at the very end opens no further item.
  if (!s.empty() && s.back() == u',') s.pop_back();
  // Empty text is valid and leaves pairs empty.
  if (s.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(u',', start);
    WideStringView item = WideStringView(s).substr(start, end == WideString::npos ? WideString::npos : end - start);
    size_t dash = item.find(u'-');
    // PageNumber answers 0 for anything that is not a plain number, and the test below refuses 0.
    // This is how "5-", "-5", "2-4-6" and the empty item in "1,,3" are all turned down.
    int32_t first = PageNumber(item.substr(0, dash));
    int32_t last = dash == WideStringView::npos ? first : PageNumber(item.substr(dash + 1));
    if (first < 1 || first > pageCount || last < 1 || last > pageCount || last < first) {
      pairs.clear();
      return false;
    }
    pairs.push_back(first - 1);
    pairs.push_back(last - 1);
    if (end == WideString::npos) break;
    start = end + 1;
  }
  return true;
}

// ----- Two-sided options of each printer --------------------------------------------------------

std::vector<std::string> SplitPrinterDuplexInfo(const std::string& setting) {
  std::vector<std::string> list;
  if (setting.empty()) return list;
  // Empty items are kept, because names stand at even and codes at odd positions and a dropped
  // item would shift all that follow.
  size_t start = 0;
  for (;;) {
    size_t bar = setting.find("||", start);
    list.push_back(setting.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  return list;
}

std::string JoinPrinterDuplexInfo(const std::vector<std::string>& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) {
    // The bars go only between items; one at the end would come back from the split as an extra
    // empty item.
    if (i) s += "||";
    s += list[i];
  }
  return s;
}

// Each character is read on its own, and a missing or too large one counts as 0: "192" gives
// Duplex 1, Binding 0 and Flags 2.
TDuplexInfo DecodeDuplexCode(std::string_view code) {
  auto digit = [&](size_t i, int max) -> uint8_t {
    if (i >= code.size() || code[i] < '0' || code[i] > '0' + max) return 0;
    return static_cast<uint8_t>(code[i] - '0');
  };
  return {digit(0, 1), digit(1, 1), digit(2, 3)};
}

// Writes exactly the three characters DecodeDuplexCode reads; Duplex 1, Binding 0 and Flags 3
// become "103".
std::string EncodeDuplexCode(const TDuplexInfo& info) {
  return {static_cast<char>('0' + (info.Duplex ? 1 : 0)), static_cast<char>('0' + (info.Binding ? 1 : 0)),
          static_cast<char>('0' + (info.Flags & 3))};
}

bool FindPrinterDuplexInfo(const std::vector<std::string>& list, const std::string& printer, TDuplexInfo& info) {
  // Cleared first, so a printer that is not found leaves all options at 0 along with the false
  // result.
  info = {};
  // Names stand at even positions; a name at the very end has no code and reads as "000".
  for (size_t i = 0; i < list.size(); i += 2)
    if (list[i] == printer) {
      info = DecodeDuplexCode(i + 1 < list.size() ? std::string_view(list[i + 1]) : std::string_view());
      return true;
    }
  return false;
}

// The printer's old pair is taken out and the new one goes to the front, so the list runs from the
// latest stored printer to the oldest.
void StorePrinterDuplexInfo(std::vector<std::string>& list, const std::string& printer, const TDuplexInfo& info) {
  for (size_t i = 0; i < list.size(); i += 2)
    if (list[i] == printer) {
      // The upper bound matters for a name at the very end without a code, where only one item can
      // be erased.
      list.erase(list.begin() + i, list.begin() + std::min(list.size(), i + 2));
      break;
    }
  list.insert(list.begin(), {printer, EncodeDuplexCode(info)});
}

// ----- The dialog -------------------------------------------------------------------------------

int32_t PagesPerSheetOfIndex(int index) {
  // The index is the item data that FillPagesPerSheet stores, not the row shown; an index outside
  // the table counts as one page.
  static const int32_t kPages[6] = {1, 2, 4, 6, 8, 16};
  return index >= 0 && index < 6 ? kPages[index] : 1;
}

namespace {

// Stands for the last row of the booklet size list, which sets no limit in multiples of four.
constexpr int32_t kBookletMax = 2147483647;
constexpr uint32_t kCollateTimer = 1;
constexpr uint32_t kAcceptAtOnce = WM_USER + 1;

// Item and FindItem compare these values with the Tag of the form's components, so they have to
// agree with the form's description.
enum : int {
  idAllPages = 1056,
  idCurrentPage = 1065,
  idSelection = 1057,
  idPages = 1066,
  idPagesEdit = 1161,
  idReverse = 1049,
  idFilter = 1150,
  idTwoSided = 1051,
  idTwoSidedOptions = 1036,
  idBooklets = 1050,
  idBookletSize = 1149,
  idCutLines = 1053,
  idPagesPerSheetLabel = 1103,
  idPagesPerSheet = 1151,
  idPaperSize = 1148,
  idCopies = 1154,
  idCollate = 1041,
};

// The medium and paper source of a destination.
class TPrinterPropertiesForm : public TStdDlgForm {
 public:
  TPrinterPropertiesForm() : TStdDlgForm(nullptr) {}
  const char* ClassName() const override { return "TPrinterPropertiesForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPrinterPropertiesForm"}; }
};

// The file chooser the dialog offers when the program has no file dialogs of its own: the
// folders and PDF files of one folder, and a file name.
class TPdfFileChooserForm : public TStdDlgForm {
 public:
  TPdfFileChooserForm() : TStdDlgForm(nullptr) {
    RegisterMethod("FilesLstClick", [this](TObject*) {
      int i = List()->ItemIndex();
      // Only a file's name is copied to the edit; clicking a folder leaves the typed name alone.
      if (i >= 0 && !isFolder_[i]) Find<TEdit>("NameEdt")->SetText(List()->Items[i]);
    });
    RegisterMethod("FilesLstDblClick", [this](TObject*) { OpenSelected(); });
  }
  const char* ClassName() const override { return "TPdfFileChooserForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPdfFileChooserForm"}; }
  TListBox* List() const { return Find<TListBox>("FilesLst"); }

  // Lists the parent entry, then the folders, then the PDF files, each group sorted. Items and
  // isFolder_ are filled side by side, and the same index must mean the same entry in both.
  void Fill(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    folder_ = folder;
    std::vector<WideString> folders, files;
    std::error_code ec;
    // The error code form ends the listing quietly when the folder cannot be read, where the other
    // form would throw.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      // A code of its own, so that an entry whose type cannot be read does not end the whole loop.
      std::error_code ec2;
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      if (it->is_directory(ec2))
        folders.push_back(Utf8ToWide(name));
      else if (AsciiLower(it->path().extension().string()) == ".pdf")
        files.push_back(Utf8ToWide(name));
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    TListBox* list = List();
    list->Items.clear();
    isFolder_.clear();
    if (folder.has_parent_path() && folder != folder.root_path()) {
      list->Items.push_back(u"..");
      isFolder_.push_back(true);
    }
    for (WideString& f : folders) {
      // The slash marks a folder for the user; OpenSelected cuts it off again before it builds the
      // path.
      list->Items.push_back(f + u"/");
      isFolder_.push_back(true);
    }
    for (WideString& f : files) {
      list->Items.push_back(f);
      isFolder_.push_back(false);
    }
    list->TopIndex = 0;
    list->SetItemIndex(-1);
    list->Invalidate();
    Find<TLabel>("FolderLbl")->SetCaption(Utf8ToWide(folder.string()));
  }

  // Enters the selected folder; false when a file (or nothing) is selected.
  bool OpenSelected() {
    int i = List()->ItemIndex();
    if (i < 0 || !isFolder_[i]) return false;
    // A copy is needed, because Fill clears the list the text comes from.
    WideString item = List()->Items[i];
    if (item == u"..")
      Fill(folder_.parent_path());
    else
      Fill(folder_ / WideToUtf8(item.substr(0, item.size() - 1)));
    return true;
  }

  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult != mrOk) return;
    // OK pressed while a folder is selected in the focused list enters that folder, and mrNone
    // keeps the chooser open.
    if (List()->Focused() && OpenSelected()) {
      ModalResult = mrNone;
      return;
    }
    std::string name = WideToUtf8(TrimW(Find<TEdit>("NameEdt")->Text()));
    if (name.empty()) {
      ModalResult = mrNone;
      Find<TEdit>("NameEdt")->SetFocus();
      return;
    }
    // Joining paths this way lets an absolute name replace the folder. The extension is added only
    // where there is none: "report" becomes "report.pdf", while "report.txt" stays.
    std::filesystem::path p = folder_ / name;
    if (!p.has_extension()) p += ".pdf";
    Chosen = p.string();
  }

  std::string Chosen;

 private:
  std::filesystem::path folder_;
  std::vector<bool> isFolder_;
};

// Starts in the folder of the given path, else in HOME, else in the current directory. The path is
// changed only when the user confirms.
bool ChooseOwnPdfFile(WideString& path) {
  namespace fs = std::filesystem;
  std::unique_ptr<TPdfFileChooserForm> f = CreateForm<TPdfFileChooserForm>();
  if (!f->List() || !f->Find<TEdit>("NameEdt") || !f->Find<TLabel>("FolderLbl"))
    throw Exception("The file chooser form lacks its controls");
  fs::path current(WideToUtf8(path));
  std::error_code ec;
  fs::path folder = current.parent_path();
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    const char* home = std::getenv("HOME");
    folder = home && *home ? fs::path(home) : fs::current_path(ec);
  }
  f->Fill(folder);
  f->Find<TEdit>("NameEdt")->SetText(Utf8ToWide(current.filename().string()));
  f->ActiveControl = f->Find<TEdit>("NameEdt");
  if (f->ShowModal() != mrOk) return false;
  path = Utf8ToWide(f->Chosen);
  return true;
}

class TPrintDialogForm;
// ShowPrintDialog sets this for as long as its form runs; a form that is only filled and accepted
// never appears here.
TPrintDialogForm* gOpenDialog = nullptr;

class TPrintDialogForm : public TStdDlgForm {
 public:
  TPrintDialogForm(const TPrintDialogInput& input, TPrintChoices& choices)
      : TStdDlgForm(nullptr), in_(input), out_(choices) {
    RegisterMethod("PrinterCmbSelect", [this](TObject*) { DestinationChanged(); });
    RegisterMethod("PropertiesBtnClick", [this](TObject*) { EditProperties(); });
    RegisterMethod("BrowseBtnClick", [this](TObject*) { BrowseOutputFile(); });
    RegisterMethod("PagesRadClick", [this](TObject*) {
      if (ready_) Item<TEdit>(idPagesEdit)->SetFocus();
    });
    RegisterMethod("TwoSidedChkClick", [this](TObject*) {
      if (ready_) SetPagesPerSheetLabel();
    });
    RegisterMethod("TwoSidedOptionsBtnClick", [this](TObject*) {
      if (ready_) EditPrinterDuplexInfo();
    });
    RegisterMethod("BookletsChkClick", [this](TObject*) {
      if (ready_) BookletsClicked();
    });
    RegisterMethod("PagesPerSheetCmbSelect", [this](TObject*) {
      if (!ready_) return;
      ApplyPagesPerSheetRule();
      Item<TComboBox>(idPagesPerSheet)->SetFocus();
    });
    // The tick goes through gOpenDialog and so reaches the dialog shown last, not necessarily the
    // form that owns this handler.
    SetHandler(WM_TIMER, [](TMessage& m) {
      if (m.WParam == kCollateTimer) UpdateCollateState();
    });
    SetHandler(kAcceptAtOnce, [this](TMessage&) {
      if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->Click();
    });
  }
  ~TPrintDialogForm() override {
    if (gOpenDialog == this) gOpenDialog = nullptr;
  }
  const char* ClassName() const override { return "TPrintDialogForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPrintDialogForm"}; }

  // The tag and the type must both fit; a component with the right tag but another type is passed
  // over. A missing control throws, so callers use the result without a test.
  template <class T = TWindow>
  T* Item(int id) const {
    for (size_t i = 0; i < ComponentCount(); ++i)
      if (Components(i)->Tag == id)
        if (auto* c = dynamic_cast<T*>(Components(i))) return c;
    throw Exception("The print dialog has no control " + IntToStr(id));
  }
  // Unlike Item, this answers nil when there is no such control, and it looks no further than the
  // first component with the tag.
  TWindow* FindItem(int id) const {
    for (size_t i = 0; i < ComponentCount(); ++i)
      if (Components(i)->Tag == id) return dynamic_cast<TWindow*>(Components(i));
    return nullptr;
  }

  // Envelope pages are counted in PageCount but are not pages of the document proper.
  int32_t DocPages() const { return std::max(0, in_.PageCount - in_.EnvelopePageCount); }

  void Init() {
    ready_ = false;
    SetHelpId(4100);
    duplexList_ = SplitPrinterDuplexInfo(PrintOptions.PrnDuplexInfoEx);
    FillDestinations();
    // Bit 1 is collation, 2 two-sided printing and 4 cut lines; Accept writes the same bits back.
    uint8_t flags = static_cast<uint8_t>(PrintOptions.Flags);
    Item<TRadioButton>(idAllPages)->SetCaption(FormatMsgW(SAllPages, {DocPages()}));
    auto* current = Item<TRadioButton>(idCurrentPage);
    current->SetCaption(FormatMsgW(SCurrentPage, {in_.CurrentPage + 1}));
    // CurrentPage is zero-based, so it equals DocPages() on the first page beyond the document's
    // own, and the choice is then disabled.
    current->SetEnabled(in_.CurrentPage < DocPages());
    Item<TRadioButton>(idSelection)->SetEnabled(in_.HasSelection);
    Item<TRadioButton>(idAllPages)->SetChecked(true);
    auto* filter = Item<TComboBox>(idFilter);
    filter->ClearItems();
    for (int id : {SAllPagesInRange, SOddPagesOnly, SEvenPagesOnly}) filter->AddItem(MsgW(id));
    filter->SetItemIndex(0);
    Item<TCheckBox>(idTwoSided)->SetChecked(flags & 2);
    auto* booklet = Item<TComboBox>(idBookletSize);
    booklet->ClearItems();
    for (int k = 1; k <= 16; ++k) booklet->AddItem(IntToStrW(4 * k));
    booklet->AddItem(MsgW(SMax));
    int32_t size = PrintOptions.BookletSize;
    // Row k holds 4 * (k + 1) pages: a stored 32 gives (32 - 4) / 4 = row 7. Other sizes are
    // clamped to rows 0 to 15, and row 16 is the maximum.
    booklet->SetItemIndex(size == kBookletMax ? 16 : std::clamp((size - 4) / 4, 0, 15));
    booklet->SetEnabled(false);
    auto* cut = Item<TCheckBox>(idCutLines);
    cut->SetChecked(flags & 4);
    cut->SetEnabled(false);
    Item<TCheckBox>(idBooklets)->SetChecked(false);
    Item<TEdit>(idCopies)->SetText(u"1");
    auto* collate = Item<TCheckBox>(idCollate);
    collate->SetEnabled(DocPages() > 1);
    // A click toggles the box, so it is sent only when the state differs from the stored flag.
    if (collate->Checked() != ((flags & 1) != 0)) collate->Click();
    SetPagesPerSheetLabel();
    FillPagesPerSheet(false);
    Item<TComboBox>(idPagesPerSheet)->SetItemIndex(0);
    auto* paper = Item<TComboBox>(idPaperSize);
    paper->ClearItems();
    // This entry takes row 0, so row n of the list is paper row n - 1 of the table.
    paper->AddItem(MsgW(SSameAsDocumentPageSize));
    for (int row = 0; row < kCustomPaperRow; ++row) paper->AddItem(Utf8ToWide(PaperSizeName(row, false)));
    paper->SetItemIndex(0);
    // Entering the page-range edit chooses page ranges.
    Item<TEdit>(idPagesEdit)->OnEnter = [this](TObject*) {
      if (ready_) Item<TRadioButton>(idPages)->SetChecked(true);
    };
    savedCollate_ = collate->Checked();
    ready_ = true;
    // Posted and not called, so OK is clicked when the form handles its messages, after Init has
    // returned.
    if (in_.AcceptAtOnce) Post(kAcceptAtOnce);
  }

  // ---- destinations

  void FillDestinations() {
    dests_ = GetPrintDestinations();
    auto* cmb = Item<TComboBox>(1139);
    cmb->ClearItems();
    for (const TPrintDestination& d : dests_) cmb->AddItem(Utf8ToWide(d.Name));
    // The destination of the last accepted dialog while it still exists, else the default one.
    const bool named = !in_.Destination.empty();
    // A destination named by the caller comes first, then the one accepted last. If neither is in
    // the list, the default printer is tried, and at the end row 0.
    std::string want = named ? in_.Destination : PrintDriverSettings ? PrintDriverSettings->Destination : std::string();
    int index = -1;
    for (int i = 0; i < static_cast<int>(dests_.size()); ++i)
      if (dests_[i].Name == want) index = i;
    // False only when the caller named a destination that is not in the list;
    // TakeOpeningPrintChoices then refuses, while the shown dialog goes on with the fallback.
    destinationFound_ = !named || index >= 0;
    // The remembered medium belongs to one destination, so it is taken over only when that same
    // one is selected.
    if (index >= 0 && PrintDriverSettings && PrintDriverSettings->Destination == want) {
      settings_ = *PrintDriverSettings;
    } else {
      if (index < 0) {
        std::string def = DefaultPrinterName();
        for (int i = 0; i < static_cast<int>(dests_.size()); ++i)
          if (dests_[i].Name == def) index = i;
      }
      settings_ = {};
    }
    cmb->SetItemIndex(std::max(index, 0));
    ShowDestination();
    Item<TEdit>(1152)->SetText(ProposedPdfPath(in_.DocumentName));
  }

  // Points into dests_, so it holds only until the list is filled again; nil when no row is
  // selected.
  const TPrintDestination* Destination() const {
    int i = Item<TComboBox>(1139)->ItemIndex();
    return i >= 0 && i < static_cast<int>(dests_.size()) ? &dests_[i] : nullptr;
  }

  void ShowDestination() {
    const TPrintDestination* d = Destination();
    bool pdf = d && d->IsPdf;
    Item<TLabel>(1141)->SetCaption(d ? Utf8ToWide(pdf ? std::string("PDF file") : d->Uri) : WideString());
    Item<TEdit>(1152)->SetEnabled(pdf);
    if (TButton* browse = Find<TButton>("BrowseBtn")) browse->SetEnabled(pdf);
    Item<TButton>(1025)->SetEnabled(d != nullptr);
  }

  void DestinationChanged() {
    const TPrintDestination* d = Destination();
    // A medium chosen for another destination must not follow to the new one; selecting the same
    // destination again keeps it.
    if (d && d->Name != settings_.Destination) settings_ = {};
    ShowDestination();
  }

  // Edits settings_ only on OK, and those settings reach the job and the next dialog through
  // Accept.
  void EditProperties() {
    const TPrintDestination* d = Destination();
    if (!d) return;
    std::vector<TPrintMedium> media;
    std::string error;
    GetDestinationMedia(d->Name, media, &error);
    std::unique_ptr<TPrinterPropertiesForm> f = CreateForm<TPrinterPropertiesForm>();
    f->SetCaption(Utf8ToWide(d->Name));
    auto* mediumCmb = f->Find<TComboBox>("MediumCmb");
    auto* sourceCmb = f->Find<TComboBox>("SourceCmb");
    if (!mediumCmb || !sourceCmb) throw Exception("The printer properties form lacks its lists");
    // The destination's default first; "Print to PDF" takes the size of each page.
    mediumCmb->AddItem(u"(Default)");
    // Row 0 is the default, so row i stands for media[i - 1]. A remembered medium that is no
    // longer offered falls back to row 0.
    int sel = 0;
    for (const TPrintMedium& m : media) {
      // Sizes are in hundredths of a millimetre: 21000 is shown as 210 mm.
      mediumCmb->AddItem(Utf8ToWide(m.Name + "  (" + IntToStr(m.Width / 100) + " x " + IntToStr(m.Length / 100) + " mm)"));
      if (m.Name == settings_.Medium) sel = mediumCmb->Count() - 1;
    }
    mediumCmb->SetItemIndex(sel);
    sourceCmb->AddItem(u"Automatically select");
    sourceCmb->SetItemIndex(0);
    if (f->ShowModal() != mrOk) return;
    settings_.Destination = d->Name;
    int i = mediumCmb->ItemIndex();
    if (i > 0) {
      settings_.Medium = media[i - 1].Name;
      settings_.PaperWidth = media[i - 1].Width;
      settings_.PaperLength = media[i - 1].Length;
    } else {
      settings_.Medium.clear();
      settings_.PaperWidth = settings_.PaperLength = 0;
    }
  }

  void BrowseOutputFile() {
    auto* edit = Item<TEdit>(1152);
    WideString path = edit->Text();
    if (ChoosePdfOutputFile ? ChoosePdfOutputFile(path) : ChooseOwnPdfFile(path)) edit->SetText(path);
  }

  // ---- the rules between the controls

  void SetPagesPerSheetLabel() {
    Item<TLabel>(idPagesPerSheetLabel)
        ->SetCaption(MsgW(Item<TCheckBox>(idTwoSided)->Checked() ? SPagesPerSheetSide : SPagesPerSheet));
  }

  // Booklets offer only 2, 4, 8 and 16 pages. The item data keeps the index of the full list, so
  // in the short list row 2 carries 4, which is 8 pages.
  void FillPagesPerSheet(bool booklets) {
    auto* cmb = Item<TComboBox>(idPagesPerSheet);
    cmb->ClearItems();
    for (int i = 0; i < 6; ++i)
      if (!booklets || i == 1 || i == 2 || i == 4 || i == 5) cmb->AddItem(MsgW(S1Page + i), i);
  }

  // Reads the item data, as the row alone means different counts with and without booklets. No
  // selection counts as 0, one page per sheet.
  int PagesPerSheetData() const {
    auto* cmb = Item<TComboBox>(idPagesPerSheet);
    return cmb->ItemIndex() >= 0 ? static_cast<int>(cmb->ItemData(cmb->ItemIndex())) : 0;
  }

  // Booklets force two-sided printing and shorten the pages list; the user's two settings are kept
  // and return when booklets are switched off.
  void BookletsClicked() {
    auto* booklets = Item<TCheckBox>(idBooklets);
    auto* twoSided = Item<TCheckBox>(idTwoSided);
    auto* cmb = Item<TComboBox>(idPagesPerSheet);
    bool on = booklets->Checked();
    Item<TComboBox>(idBookletSize)->SetEnabled(on);
    Item<TCheckBox>(idCutLines)->SetEnabled(on);
    if (on) {
      // Read before the list is filled again, which loses the selection. A saved 6 pages is not
      // offered for booklets, so the first row, 2 pages, is selected, and 6 comes back later.
      savedPagesPerSheet_ = PagesPerSheetData();
      FillPagesPerSheet(true);
      int i = cmb->IndexOfData(savedPagesPerSheet_);
      cmb->SetItemIndex(i >= 0 ? i : 0);
      savedTwoSided_ = twoSided->Checked();
      twoSided->SetChecked(true);
    } else {
      FillPagesPerSheet(false);
      cmb->SetItemIndex(std::max(0, cmb->IndexOfData(savedPagesPerSheet_)));
      twoSided->SetChecked(savedTwoSided_);
    }
    // The label depends on the two-sided box and the collate rule on the new page count, so both
    // follow the changes above.
    SetPagesPerSheetLabel();
    twoSided->SetEnabled(!on);
    ApplyPagesPerSheetRule();
    booklets->SetFocus();
  }

  // More than one page per sheet forces collation. The box's enabled state tells whether its check
  // mark is the user's or was forced.
  void ApplyPagesPerSheetRule() {
    auto* collate = Item<TCheckBox>(idCollate);
    if (PagesPerSheetData() > 0) {
      // Only the user's own choice is kept, not the one forced here.
      if (collate->Enabled()) savedCollate_ = collate->Checked();
      collate->SetChecked(true);
      collate->SetEnabled(false);
    } else {
      // Only a disabled box holds a forced mark; an enabled one already shows the user's choice.
      if (!collate->Enabled()) collate->SetChecked(savedCollate_);
      collate->SetEnabled(true);
    }
  }

  // ---- two-sided options

  std::string PrinterName() const {
    WideString name = Item<TComboBox>(1139)->Text().substr(0, 256);
    return WideToUtf8(name);
  }

  // Changes only the form's own list, and only when the options are confirmed; Accept writes the
  // list to PrintOptions, so cancelling the dialog drops them.
  void EditPrinterDuplexInfo() {
    std::string name = PrinterName();
    TDuplexInfo info;
    FindPrinterDuplexInfo(duplexList_, name, info);
    if (EditTwoSidedOptions(info, Utf8ToWide(name))) StorePrinterDuplexInfo(duplexList_, name, info);
  }

  // Without two-sided printing the options stay 0. A printer with no stored options opens their
  // editor, and leaving it without confirming gives false, which keeps the dialog open.
  bool GetPrinterDuplexInfo() {
    std::string name = PrinterName();
    duplexInfo_ = {};
    if (!Item<TCheckBox>(idTwoSided)->Checked()) return true;
    if (!FindPrinterDuplexInfo(duplexList_, name, duplexInfo_)) {
      ShowInfo(FormatMsg(STheTwoSidedPrintingOptionsAre, {name}));
      EditPrinterDuplexInfo();
      if (!FindPrinterDuplexInfo(duplexList_, name, duplexInfo_)) return false;
    }
    return true;
  }

  // True means the user wants to go back and pick a paper size; Accept then opens the paper list.
  bool CheckTwoSidedPaperSize() const {
    int row = FindPaperSize(in_.FirstPageWidth, in_.FirstPageHeight, 0, kCustomPaperRow);
    int32_t paper = PaperSizes[row].PaperNumber;
    if (paper == 1 || paper == 9) return false;  // US Letter and A4 sit in every tray
    return ShowMessageDlg(Msg(SQuorvaleHasDetectedPotentialProblems), mkInformation, mbNoIgnore) == mrNo;
  }

  // Typed ranges are checked against all pages, while "all pages" stops before the envelope pages:
  // with 12 pages, 2 of them envelope pages, it gives 0 to 9 but page 12 can be typed. A selection
  // leaves pairs empty.
  bool PageRangesValid(std::vector<int32_t>& pairs, TPrintRangeKind& kind) {
    pairs.clear();
    if (Item<TRadioButton>(idPages)->Checked()) {
      kind = prPageRanges;
      return ParsePageRanges(Item<TEdit>(idPagesEdit)->Text(), in_.PageCount, pairs);
    }
    if (Item<TRadioButton>(idCurrentPage)->Checked()) {
      kind = prCurrentPage;
      pairs = {in_.CurrentPage, in_.CurrentPage};
    } else if (Item<TRadioButton>(idSelection)->Checked()) {
      kind = prSelection;
    } else {
      kind = prAllPages;
      pairs = {0, DocPages() - 1};
    }
    return true;
  }

  // ---- OK

  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult != mrOk) return;
    // mrNone keeps the form open when a check in Accept fails.
    if (!Accept()) ModalResult = mrNone;
  }

  // The checks come first and each failure moves the focus or returns before out_, PrintOptions or
  // PrintDriverSettings is touched.
  bool Accept() {
    if (!GetPrinterDuplexInfo()) return false;
    std::vector<int32_t> pairs;
    TPrintRangeKind kind = prAllPages;
    if (!PageRangesValid(pairs, kind)) {
      ShowWarning(Msg(SPageRangeIsInvalid));
      Item<TEdit>(idPagesEdit)->SetFocus();
      return false;
    }
    auto* paper = Item<TComboBox>(idPaperSize);
    // The paper check applies only to row 0, where the document's own page size is used.
    if (Item<TCheckBox>(idTwoSided)->Checked() && paper->ItemIndex() == 0 && CheckTwoSidedPaperSize()) {
      paper->SetFocus();
      paper->SetDroppedDown(true);
      return false;
    }
    const TPrintDestination* d = Destination();
    if (!d) return false;
    auto* output = Item<TEdit>(1152);
    if (d->IsPdf && TrimW(output->Text()).empty()) {
      ShowWarning(Msg(SPleaseEnterTheNameOf));
      output->SetFocus();
      return false;
    }
    // Stored, in the order the settings expect them.
    uint8_t flags = static_cast<uint8_t>(PrintOptions.Flags) & ~7;
    out_.PrintFilter = static_cast<uint8_t>(std::max(0, Item<TComboBox>(idFilter)->ItemIndex()));
    out_.ReversePageOrder = Item<TCheckBox>(idReverse)->Checked();
    out_.TwoSided = Item<TCheckBox>(idTwoSided)->Checked();
    if (out_.TwoSided) flags |= 2;
    PrintOptions.PrnDuplexInfoEx = JoinPrinterDuplexInfo(duplexList_);
    out_.PrintBooklets = Item<TCheckBox>(idBooklets)->Checked();
    int booklet = Item<TComboBox>(idBookletSize)->ItemIndex();
    // The reverse of the row chosen in Init: row 7 gives 4 * 7 + 4 = 32, and no selection gives 4.
    out_.BookletSize = booklet == 16 ? kBookletMax : 4 * std::max(0, booklet) + 4;
    PrintOptions.BookletSize = out_.BookletSize;
    out_.CutLines = Item<TCheckBox>(idCutLines)->Checked();
    if (out_.CutLines) flags |= 4;
    // Eight characters keep the number within 32 bits; text that is no number, and anything below
    // 1, gives one copy.
    int32_t copies = StrToIntDefW(Item<TEdit>(idCopies)->Text().substr(0, 8), 1);
    out_.CopiesRequested = copies < 1 ? 1 : copies;
    auto* collate = Item<TCheckBox>(idCollate);
    out_.Collate = collate->Checked();
    if (out_.Collate) flags |= 1;
    collate->SetEnabled(true);
    PrintOptions.Flags = flags;
    out_.PagesPerSheetIndex = static_cast<uint8_t>(PagesPerSheetData());
    out_.ActualPaperIndex = std::max(0, paper->ItemIndex());
    out_.Range = kind;
    out_.PageRanges = std::move(pairs);
    out_.DuplexInfo = duplexInfo_;
    // Booklets and several pages per sheet force their boxes, so here the user's own earlier
    // choices are recorded beside the values the job uses.
    out_.SavedTwoSided = out_.PrintBooklets ? savedTwoSided_ : out_.TwoSided;
    out_.SavedCollate = out_.PagesPerSheetIndex > 0 ? savedCollate_ : out_.Collate;
    // The job prints each copy itself: the record asks the destination for one.
    settings_.Destination = d->Name;
    settings_.Copies = 1;
    out_.Settings = settings_;
    out_.OutputFile = d->IsPdf ? WideToUtf8(TrimW(output->Text())) : std::string();
    // FillDestinations of the next dialog reads this to select the same destination and medium.
    PrintDriverSettings = std::make_unique<TPrintDriverSettings>(settings_);
    return true;
  }

  // Run by the timer. While the pages list is open its selection can still change, so the box
  // waits until it closes.
  void UpdateCollate() {
    auto* pps = Item<TComboBox>(idPagesPerSheet);
    if (pps->DroppedDown()) return;
    Item<TCheckBox>(idCollate)->SetEnabled(PagesPerSheetData() == 0 && DocPages() >= 2);
  }

 private:
  TPrintDialogInput in_;
  // A reference to the caller's record, which has to outlive the form.
  TPrintChoices& out_;
  // False while Init sets the controls, so that handlers testing it do not move the focus or
  // change other controls.
  bool ready_ = false;
  int savedPagesPerSheet_ = 0;
  bool savedTwoSided_ = false;
  bool savedCollate_ = false;
  std::vector<std::string> duplexList_;
  std::vector<TPrintDestination> dests_;
  TPrintDriverSettings settings_;
  TDuplexInfo duplexInfo_;

 public:
  bool destinationFound_ = true;
};

}  // namespace

// Puts the PDF beside the document under its name: "/a/report.doc" gives "/a/report.pdf". A name
// without a folder goes to HOME, or to "." when that is not set.
WideString ProposedPdfPath(const WideString& documentName) {
  WideString name = documentName.empty() ? WideString(u"Document") : documentName;
  WideString folder;
  const size_t slash = name.rfind(u'/');
  if (slash != WideString::npos) {
    folder = name.substr(0, slash + 1);
    name.erase(0, slash + 1);
  } else {
    const char* home = std::getenv("HOME");
    folder = Utf8ToWide(home && *home ? home : ".") + u"/";
  }
  size_t dot = name.rfind(u'.');
  // A dot at the very start opens no extension, so ".notes" becomes ".notes.pdf".
  if (dot != WideString::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = u"Document";
  return folder + name + u".pdf";
}

namespace {
// The dialog read from its description and filled as it opens.
std::unique_ptr<TPrintDialogForm> MakePrintDialog(const TPrintDialogInput& input, TPrintChoices& choices) {
  InstallFormLoader();
  // Cleared before the dialog runs, so a cancelled one leaves default choices and not those of an
  // earlier job.
  choices = {};
  auto f = std::make_unique<TPrintDialogForm>(input, choices);
  f->LoadForm();
  // Init looks the controls up by tag and throws on a missing one, so the form must be loaded
  // first.
  f->Init();
  return f;
}
}  // namespace

// No form is shown, but the checks in Accept can still bring up messages or the two-sided options.
bool TakeOpeningPrintChoices(const TPrintDialogInput& input, TPrintChoices& choices) {
  auto f = MakePrintDialog(input, choices);
  if (!f->destinationFound_) {
    ShowError(std::string(Msg(SCannotInitializePrinter)) + " (" + input.Destination + ")");
    return false;
  }
  return f->Accept();
}

TWindow* PrintDlgItem(int id) { return gOpenDialog ? gOpenDialog->FindItem(id) : nullptr; }

void UpdateCollateState() {
  if (gOpenDialog) gOpenDialog->UpdateCollate();
}

bool ShowPrintDialog(const TPrintDialogInput& input, TPrintChoices& choices) {
  auto f = MakePrintDialog(input, choices);
  // Puts the outer dialog back however the function is left. The outer pointer is read when open
  // is made, so this must stand before gOpenDialog is set; open is also destroyed before the form.
  struct TOpen {
    TPrintDialogForm* f;
    TPrintDialogForm* outer = gOpenDialog;
    ~TOpen() { gOpenDialog = outer; }
  } open{f.get()};
  gOpenDialog = f.get();
  // Collation is checked again four times a second, which catches changes that no handler reports.
  f->SetTimer(kCollateTimer, 250);
  return f->ShowModal() == mrOk;
}
