/*
 * Exports a document as an e-book: it asks for a path, shows a modal dialog for metadata, cover
 * and options, writes the book and then tries a MOBI copy. Setup has to run before the dialog is
 * shown, since it supplies the document and fills the controls and the cover list, whose entries
 * match the combo box items index by index. Option controls write straight into the global
 * settings, so ExportEbook keeps copies to put back on cancel. The cover choice reaches the
 * document only on preview or after OK, as chained undoable operations around one bookmark, and a
 * preview undoes it again. Two smaller dialogs edit the page margins and the fonts excluded from
 * embedding.
 */
#include "formats/EbookForm.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/NewDocs.h"
#include "files/SaveCommands.h"
#include "formats/EpubInternal.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Resample.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"

namespace {

// The order must match the metadata field indexes, because FieldEdits and meta.Fields are walked
// with the same i. The custom field has no entry here, as it is edited in a memo.
const char* const kFieldEdits[emFieldCount - 1] = {"TitleEdt", "AuthorEdt", "SubjectEdt", "DescEdt",   "PubEdt",
                                                   "IdEdt",    "CoverageEdt", "RightsEdt", "PriceEdt", "DateEdt"};
// ApplyCoverChoice removes any bookmark of this name before setting a new one, so a changed choice
// doesn't leave the old mark behind.
const WideString kCoverBookmark = u"_ebook_cover";

WideString Today() {
  const std::time_t now = std::time(nullptr);
  // The date takes ten characters and a terminator, as in "2024-01-05", so 16 bytes are enough.
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  return Utf8ToWide(date);
}

// The key under which metadata is remembered. Setup and ExportEbook must build it the same way, or
// a later export would not find the stored fields; an unnamed document uses its default name.
WideString DocumentKey(TDoc& doc) { return doc.FileName.empty() ? MakeDefaultDocName(&doc) : doc.FileName; }

template <class T>
T* Need(TForm& form, const char* name) {
  // Fails at load time if the form lacks a control, so the rest of the code can use the stored
  // pointers without null checks.
  T* c = form.Find<T>(name);
  if (!c) throw std::runtime_error(std::string("The eBook form lacks ") + name);
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TEbookForm

TEbookForm::TEbookForm() : TStdDlgForm(nullptr) {}
TEbookForm::~TEbookForm() = default;

// Binds the controls by name and routes their events to one handler, ControlChange, which tells
// them apart by sender. A control added to the form needs a branch there as well.
void TEbookForm::Loaded() {
  TStdDlgForm::Loaded();
  for (int i = 0; i < emFieldCount - 1; ++i) FieldEdits[i] = Need<TEdit>(*this, kFieldEdits[i]);
  CustomDataMemo = Need<TMemo>(*this, "CustomDataMemo");
  CoverCmbBx = Need<TComboBox>(*this, "CoverCmbBx");
  MargChkBx = Need<TCheckBox>(*this, "MargChkBx");
  MargSetupBtn = Need<TButton>(*this, "MargSetupBtn");
  FntCmbBx = Need<TComboBox>(*this, "FntCmbBx");
  EmbedExBtn = Need<TButton>(*this, "EmbedExBtn");
  NoteContNumChkBx = Need<TCheckBox>(*this, "NoteContNumChkBx");
  EncloseNoteRefChkBx = Need<TCheckBox>(*this, "EncloseNoteRefChkBx");
  ManLstChkBx = Need<TCheckBox>(*this, "ManLstChkBx");
  Limit300ChkBx = Need<TCheckBox>(*this, "Limit300ChkBx");
  PreviewBtn = Need<TButton>(*this, "PreviewBtn");
  auto change = [this](TObject* sender) { ControlChange(sender); };
  for (TControl* c : std::initializer_list<TControl*>{MargChkBx, MargSetupBtn, EmbedExBtn, NoteContNumChkBx,
                                                      EncloseNoteRefChkBx, ManLstChkBx, Limit300ChkBx, PreviewBtn})
    c->OnClick = change;
  CoverCmbBx->OnSelect = change;
  FntCmbBx->OnSelect = change;
  CoverCmbBx->OnDrawItem = [this](TObject*, TCanvas& canvas, int index, const TRect& rect, bool selected) {
    CoverCmbBxDrawItem(canvas, index, rect, selected);
  };
}

void TEbookForm::Setup(TDoc& doc, const WideString& outputPath) {
  doc_ = &doc;
  // Keeps ControlChange from writing half-filled controls back into the settings while they are
  // being set here.
  updating_ = true;
  // The fields: remembered for this document, else proposed from its properties.
  TEbookMetadata meta;
  if (!RecallEbookMeta(DocumentKey(doc), meta)) {
    // Starts again from a blank record, so nothing from the failed recall can remain in the
    // fields.
    meta = TEbookMetadata{};
    meta.Fields[emTitle] = doc.DocProps.Title;
    if (meta.Fields[emTitle].empty()) meta.Fields[emTitle] = WithoutExtension(FileNameOfPath(outputPath));
    meta.Fields[emAuthor] = doc.DocProps.Author.empty() ? GeneralOptions.UsrName : doc.DocProps.Author;
    meta.Fields[emSubject] = doc.DocProps.Subject;
    meta.Fields[emDescription] = doc.DocProps.Comments;
    meta.Fields[emDate] = Today();
    // Publisher and rights tend to be the same from book to book, so they come from the last
    // exported document if its metadata can still be recalled.
    TEbookMetadata last;
    if (!LoadSaveOptions.Ebook_LastSavedDoc.empty() && RecallEbookMeta(LoadSaveOptions.Ebook_LastSavedDoc, last)) {
      meta.Fields[emPublisher] = last.Fields[emPublisher];
      meta.Fields[emRights] = last.Fields[emRights];
    }
  }
  for (int i = 0; i < emFieldCount - 1; ++i) FieldEdits[i]->SetText(meta.Fields[i]);
  CustomDataMemo->SetText(meta.Fields[emCustom]);

  // The cover list: thumbnails in squares of the item height.
  ItemHeight = ScaleByGuiFont(66) - 4;
  CoverCmbBx->ItemHeight = ItemHeight;
  CoverCmbBx->SetBounds(CoverCmbBx->Left(), CoverCmbBx->Top(), ItemHeight + 34, ItemHeight + 4);
  const int screenHeight = PrimaryScreenRect().Height();
  // The open list takes about a third of the screen, but at least three entries: on a 1080 pixel
  // screen with items of 62, 1080 / 3 / 62 gives 5. The inner max avoids a division by zero.
  CoverCmbBx->DropDownCount = std::max(3, screenHeight / 3 / std::max(1, ItemHeight));
  Covers.clear();
  // The order matters: "(None)" first, then the document's pictures, and "Load from file" last,
  // where LoadCoverFromFile counts on finding it.
  Covers.emplace_back();  // "(None)"
  for (const TCoverCandidate& c : CollectCoverCandidates(doc)) {
    TAvailableCover& cover = Covers.emplace_back();
    cover.Kind = TAvailableCover::ckPicture;
    cover.Chosen = c.Chosen;
    cover.Shape = c.Shape;
    cover.Par = c.Par;
    cover.Offset = c.Offset;
    MakeCoverThumbnail(cover, *c.Shape);
  }
  Covers.emplace_back().Kind = TAvailableCover::ckLoad;
  CoverCmbBx->ClearItems();
  // Index 0 is "(None)", which stays chosen if no candidate is marked as the current cover.
  chosenIndex_ = 0;
  for (size_t i = 0; i < Covers.size(); ++i) {
    const TAvailableCover& c = Covers[i];
    CoverCmbBx->AddItem(c.Kind == TAvailableCover::ckNone   ? Utf8ToWide(Msg(SNone))
                        : c.Kind == TAvailableCover::ckLoad ? Utf8ToWide(Msg(SLoadFromFile))
                                                            : WideString(u"picture"));
    if (c.Chosen) chosenIndex_ = static_cast<int>(i);
  }
  CoverCmbBx->SetItemIndex(chosenIndex_);
  // The two indexes differ in meaning: chosenIndex_ is the cover the document has now,
  // selectedIndex_ the last real pick in the list, to which a cancelled file dialog returns.
  selectedIndex_ = chosenIndex_;

  // The options as the settings hold them.
  MargChkBx->SetChecked(LoadSaveOptions.Flags & 0x400);
  // A stored value out of range is pulled to the nearest valid entry instead of leaving the box
  // without a selection.
  FntCmbBx->SetItemIndex(std::clamp(LoadSaveOptions.EbookFntSave, 0, 2));
  NoteContNumChkBx->SetChecked(LoadSaveOptions.Flags & 0x800);
  EncloseNoteRefChkBx->SetChecked(LoadSaveOptions.Flags & 0x1000);
  // This box and the next live in GeneralOptions, not LoadSaveOptions, which is why ExportEbook
  // has to save and restore both structures.
  ManLstChkBx->SetChecked(GeneralOptions.FlagsDOff & 0x80);
  Limit300ChkBx->SetChecked(GeneralOptions.FlagsDOn & 0x4000);
  if (TDlgButton* ok = DlgButtons() ? DlgButtons()->Button(dbOK) : nullptr) ok->SetCaption(Utf8ToWide(Msg(SSave)));
  updating_ = false;
  UpdateEnabled();
}

void TEbookForm::UpdateEnabled() {
  MargSetupBtn->SetEnabled(MargChkBx->Checked());
  // Exceptions matter only with the third font choice, so the button is disabled for the other
  // two.
  EmbedExBtn->SetEnabled(FntCmbBx->ItemIndex() == 2);
}

// Builds a square with the picture centred in it. With a side of 62 the room is 58, so an 800 x
// 400 picture is fitted to 58 x 29, rendered at 232 x 116, and drawn at (2, 16).
void TEbookForm::MakeCoverThumbnail(TAvailableCover& cover, TShape& shape) {
  const int side = ItemHeight;
  const int room = std::max(1, side - 4);
  auto thumb = std::make_unique<TBitmap>(side, side);
  thumb->Canvas().FillRectColor({0, 0, side, side}, Theme::kWindow);
  if (shape.Picture) {
    const TPoint own = shape.Picture->NaturalPixelSize();
    if (own.x > 0 && own.y > 0) {
      // Fitted into the square, proportions kept.
      int w = room, h = room;
      if (own.x >= own.y)
        h = std::max(1, static_cast<int>(int64_t(room) * own.y / own.x));
      else
        w = std::max(1, static_cast<int>(int64_t(room) * own.x / own.y));
      // A big picture is rendered at a few times the thumbnail's size only, then resampled.
      const int rw = std::min(own.x, w * 4), rh = std::min(own.y, h * 4);
      std::unique_ptr<TBitmap> full;
      try {
        full = shape.Picture->RenderBitmap(rw, rh);
      } catch (const std::exception&) {
        full.reset();  // a damaged picture shows an empty square
      }
      if (full && full->Width() > 0 && full->Height() > 0) {
        full->SetPixelFormat(pf24bit);
        std::unique_ptr<TBitmap> small = ResizeBitmap(*full, w, h, false);
        thumb->Canvas().Draw((side - w) / 2, (side - h) / 2, *small);
      }
    }
  }
  // Set even if rendering failed, because an entry without a thumbnail is drawn as text.
  cover.Thumbnail = std::move(thumb);
}

void TEbookForm::CoverCmbBxDrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) {
  // The index is checked against Covers, as the combo box may ask for an item that has no entry.
  if (index < 0 || index >= static_cast<int>(Covers.size())) return;
  const TAvailableCover& c = Covers[index];
  if (c.Thumbnail) {
    canvas.Draw(rect.left + (rect.Width() - c.Thumbnail->Width()) / 2,
                rect.top + (rect.Height() - c.Thumbnail->Height()) / 2, *c.Thumbnail);
    return;
  }
  // Text entries: their lines centred in the item's square.
  const WideString text = CoverCmbBx->Items()[index];
  std::vector<WideString> lines;
  // Splits at carriage returns. The <= lets an empty text still give one line, and a trailing
  // return gives an empty last line; "a\rb" yields "a" and "b", then a becomes 4 and the loop
  // ends.
  for (size_t a = 0; a <= text.size();) {
    size_t b = text.find(u'\r', a);
    if (b == WideString::npos) b = text.size();
    lines.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  canvas.BkMode = bkTransparent;
  canvas.FontColor = selected ? Theme::kSelectionText : Theme::kText;
  const int lineHeight = canvas.TextExtent(u"Xg").y;
  // Centres the lines as one block: two lines of 16 in a height of 62 start 15 pixels below the
  // top.
  int y = rect.top + (rect.Height() - lineHeight * static_cast<int>(lines.size())) / 2;
  for (const WideString& line : lines) {
    canvas.TextOut(rect.left + (rect.Width() - canvas.TextWidth(line)) / 2, y, line);
    y += lineHeight;
  }
}

void TEbookForm::LoadCoverFromFile() {
  TFileDialogRequest request;
  request.Title = Msg(SOpenPicture);
  request.Filters = {{"Pictures", "*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.wmf;*.emf;*.svg"}, {"All Files (*.*)", "*.*"}};
  TShape* shape = nullptr;
  WideString file;
  if (ExecuteFileDialog(request)) {
    file = Utf8ToWide(request.Path);
    // The shape is created in the document itself, so it must be removed again once the thumbnail
    // exists.
    shape = doc_->ShapeFromPictureFile(file, 7, 0);
  }
  if (!shape) {
    // Nothing loaded: the list goes back to the entry selected before.
    CoverCmbBx->SetItemIndex(selectedIndex_);
    return;
  }
  // At most one file entry: a new one before "Load from file", or the old one replaced.
  int at = -1;
  for (size_t i = 0; i < Covers.size(); ++i)
    if (Covers[i].Kind == TAvailableCover::ckFile) at = static_cast<int>(i);
  if (at < 0) {
    // The new entry takes the place of "Load from file" and pushes that to the end. Entries before
    // it keep their indexes, so chosenIndex_ stays valid.
    at = static_cast<int>(Covers.size()) - 1;
    Covers.insert(Covers.begin() + at, TAvailableCover{});
  }
  // Taken only after the insertion, which may move the vector's elements and would invalidate an
  // earlier reference.
  TAvailableCover& cover = Covers[at];
  cover.Kind = TAvailableCover::ckFile;
  cover.FileName = file;
  // The thumbnail comes from a shape that leaves the document at once.
  MakeCoverThumbnail(cover, *shape);
  doc_->RemoveShape(shape);
  // The items are rebuilt in the order of Covers, since drawing and selection use one index for
  // both.
  CoverCmbBx->ClearItems();
  for (const TAvailableCover& c : Covers)
    CoverCmbBx->AddItem(c.Kind == TAvailableCover::ckNone   ? Utf8ToWide(Msg(SNone))
                        : c.Kind == TAvailableCover::ckLoad ? Utf8ToWide(Msg(SLoadFromFile))
                                                            : WideString(u"picture"));
  CoverCmbBx->SetItemIndex(at);
  // The new file becomes the entry to return to if a later file dialog is cancelled.
  selectedIndex_ = at;
}

void TEbookForm::ControlChange(TObject* sender) {
  // Changes made by Setup are not user input and must not reach the settings.
  if (updating_) return;
  if (sender == CoverCmbBx) {
    const int i = CoverCmbBx->ItemIndex();
    // "Load from file" is a command rather than a cover: LoadCoverFromFile ends with the selection
    // on the loaded entry or back on the previous one.
    if (i >= 0 && i < static_cast<int>(Covers.size()) && Covers[i].Kind == TAvailableCover::ckLoad)
      LoadCoverFromFile();
    else
      selectedIndex_ = i;
  } else if (sender == MargChkBx) {
    // Sets or clears the one bit and leaves the other options in Flags alone.
    LoadSaveOptions.Flags = MargChkBx->Checked() ? LoadSaveOptions.Flags | 0x400 : LoadSaveOptions.Flags & ~0x400;
  } else if (sender == MargSetupBtn) {
    EditEbookMargins();
  } else if (sender == FntCmbBx) {
    // An index of -1, for no selection, is stored as 0.
    LoadSaveOptions.EbookFntSave = std::clamp(FntCmbBx->ItemIndex(), 0, 2);
  } else if (sender == EmbedExBtn) {
    EditEbookEmbedExceptions();
  } else if (sender == NoteContNumChkBx) {
    LoadSaveOptions.Flags = NoteContNumChkBx->Checked() ? LoadSaveOptions.Flags | 0x800 : LoadSaveOptions.Flags & ~0x800;
  } else if (sender == EncloseNoteRefChkBx) {
    LoadSaveOptions.Flags =
        EncloseNoteRefChkBx->Checked() ? LoadSaveOptions.Flags | 0x1000 : LoadSaveOptions.Flags & ~0x1000;
  } else if (sender == ManLstChkBx) {
    GeneralOptions.FlagsDOff = ManLstChkBx->Checked() ? GeneralOptions.FlagsDOff | 0x80u : GeneralOptions.FlagsDOff & ~0x80u;
  } else if (sender == Limit300ChkBx) {
    GeneralOptions.FlagsDOn =
        Limit300ChkBx->Checked() ? GeneralOptions.FlagsDOn | 0x4000u : GeneralOptions.FlagsDOn & ~0x4000u;
  } else if (sender == PreviewBtn) {
    Preview();
  }
  // Runs after each handled change, since the margin and font choices decide which setup buttons
  // are enabled.
  UpdateEnabled();
}

// Shared by OK and Preview. It stops at the first failure and, for a field, puts the focus there;
// an empty title gets the focus without a message.
bool TEbookForm::ValidateEbookForm() {
  TEdit* title = FieldEdits[emTitle];
  if (title->Text().empty()) {
    title->SetFocus();
    return false;
  }
  TEdit* date = FieldEdits[emDate];
  if (!IsValidEbookDate(date->Text())) {
    ShowMessageDlg(Msg(SPublicationDateMustBeIn), mkWarning, mbOK);
    date->SetFocus();
    return false;
  }
  const int i = CoverCmbBx->ItemIndex();
  // A file cover is loaded again when the choice is applied, so the file must still exist at this
  // point, not just when it was picked.
  if (i >= 0 && i < static_cast<int>(Covers.size()) && Covers[i].Kind == TAvailableCover::ckFile &&
      !FileExists(Covers[i].FileName)) {
    ShowMessageDlg(FormatMsg(SCannotOpenFile, {Covers[i].FileName}), mkError, mbOK);
    return false;
  }
  return true;
}

// The reverse of the field filling in Setup: the edits go by index and the memo goes to the custom
// field. It must run while the form still exists.
void TEbookForm::StoreEbookFields(TEbookMetadata& meta) const {
  for (int i = 0; i < emFieldCount - 1; ++i) meta.Fields[i] = FieldEdits[i]->Text();
  meta.Fields[emCustom] = CustomDataMemo->Text();
}

// Makes the selected entry the document's cover and reports whether there may be something to
// undo. It returns false, with no operation recorded, if there is no valid selection, the choice
// is unchanged or the file can't be loaded.
bool TEbookForm::ApplyCoverChoice() {
  const int i = CoverCmbBx->ItemIndex();
  if (!doc_ || i < 0 || i >= static_cast<int>(Covers.size()) || i == chosenIndex_) return false;
  const TAvailableCover& c = Covers[i];
  if (c.Kind == TAvailableCover::ckLoad) return false;
  TDoc& doc = *doc_;
  TShape* fileShape = nullptr;
  if (c.Kind == TAvailableCover::ckFile) {
    // Loaded anew because the shape behind the thumbnail was removed from the document right after
    // drawing.
    fileShape = doc.ShapeFromPictureFile(c.FileName, 7, 0);
    if (!fileShape) return false;  // the loader told why
  }
  // Comparing this serial later shows whether any operation was recorded, without asking each
  // step.
  const uint32_t before = doc.GetLastOperationSerial();
  const TLinePos caret = doc.Caret;
  bool chained = false;
  // Each step after the first is chained to it: one undo takes the whole choice back.
  auto step = [&](auto run) {
    run();
    // Chaining starts only once the serial has moved. If an old bookmark is removed, the insertion
    // after it is chained to the removal; if there was none, the insertion is the first step and
    // stands alone.
    if (chained) doc.MarkOperationChained();
    chained = doc.GetLastOperationSerial() != before;
  };
  if (doc.FindBookmark(kCoverBookmark))
    step([&] { doc.DoOperation1(okRemoveBookmark, reinterpret_cast<TOpArg>(&kCoverBookmark)); });
  auto bookmarkAt = [&](int32_t par, int32_t start, int32_t end) {
    // A leftover selection would be taken into the operation, so it is dropped before the range or
    // caret is set.
    doc.DropSelection(0);
    if (end > start) {
      doc.SelectRange(par, start, par, end, 0);
    } else {
      doc.Caret = TLinePos{};
      doc.Caret.Pos = TTextPos{par, start};
    }
    step([&] { doc.DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&kCoverBookmark)); });
  };
  if (c.Kind == TAvailableCover::ckNone) {
    // An empty bookmark at the start: the book has no cover.
    bookmarkAt(0, 0, 0);
  } else if (c.Kind == TAvailableCover::ckPicture) {
    // The picture occupies one character in its paragraph, so a picture at offset 5 is marked by
    // the range 5 to 6.
    bookmarkAt(c.Par, c.Offset, c.Offset + 1);
  } else {
    // A new first paragraph holding the picture, centred and sized to the text area, which the
    // export takes as the cover.
    fileShape->Props.AltScaleFlag = 1;
    fileShape->Props.AltScale = 100;
    // Starts from the first paragraph's format, then clears its list and indents, which would
    // otherwise shift the picture off the centre of the text area.
    TParFormat format = doc.Par(0)->Format;
    format.Set(TParFormat::Alignment, 1);
    format.Set(TParFormat::List, 0);
    format.Set(TParFormat::FirstIndent, 0);
    format.Set(TParFormat::LeftIndent, 0);
    format.Set(TParFormat::RightIndent, 0);
    TPooledMemory block;
    // The block refers to the picture by the shape's handle; the paragraph break after it keeps
    // the picture apart from the old first paragraph.
    AppendInlineCode(*block, icShape, static_cast<int32_t>(fileShape->Handle));
    AppendParBreakWithFormat(*block, format);
    doc.DropSelection(0);
    doc.Caret = TLinePos{};
    step([&] { doc.DoOperation3(okInsertTextBlock, reinterpret_cast<TOpArg>(&*block), 0, 1); });
  }
  doc.DropSelection(0);
  // The steps above moved the caret to place the bookmark or the block, so the saved position is
  // put back.
  doc.Caret = caret;
  chosenIndex_ = i;
  for (size_t k = 0; k < Covers.size(); ++k) Covers[k].Chosen = static_cast<int>(k) == i;
  // With no form attached to the document the result is true even if the serial hasn't moved,
  // which is why Preview compares the serial itself before undoing.
  return doc.GetLastOperationSerial() != before || !doc.Form;
}

// The base class sets ModalResult first; the checks run only if that is mrOk. Resetting it to
// mrNone withdraws the confirmation, so the user can correct the input.
void TEbookForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  if (!ValidateEbookForm()) {
    ModalResult = mrNone;
    return;
  }
  try {
    // Reports malformed markup by an exception, which is turned into a warning here with the focus
    // on the memo.
    CheckEbookCustomMetadata(CustomDataMemo->Text());
  } catch (const Exception&) {
    ShowMessageDlg(Msg(SCustomMetadataNotWellFormed), mkWarning, mbOK);
    CustomDataMemo->SetFocus();
    ModalResult = mrNone;
  }
}

// Writes the book to a temporary file and opens it, using the fields and cover as they stand in
// the dialog. The cover has to be applied first, because the export reads it from the document.
void TEbookForm::Preview() {
  if (!doc_ || !ValidateEbookForm()) return;
  const WideString path = MakeTempFileName(u".epub");
  const uint32_t before = doc_->GetLastOperationSerial();
  const int chosen = chosenIndex_;
  const bool changed = ApplyCoverChoice();
  TEbookMetadata meta;
  StoreEbookFields(meta);
  bool written = false;
  try {
    SaveAsEbook(*doc_, path, meta, EbookOptionsFromSettings());
    written = true;
  } catch (const Exception& e) {
    // The error is shown but not passed on, so the undo below still runs after a failed export.
    ShowError(e.what());
  }
  // The preview leaves the document as it was: the cover change is taken back.
  if (changed && doc_->GetLastOperationSerial() != before) {
    // One undo is enough because the steps are chained. Clearing the redo history keeps the
    // preview's cover change from being redone later.
    doc_->Undo(true);
    doc_->ClearRedoHistory();
    chosenIndex_ = chosen;
  }
  // The result follows the ShellExecute convention, where values up to 32 mean failure.
  if (written && ShellOpen(path) <= 32) ShowMessageDlg(Msg(SThereIsNoEPUBReader), mkWarning, mbOK);
}

// ---------------------------------------------------------------------------------------------
// The command

bool ExportEbook(TDoc& doc) {
  // Returns true only if the book was written; cancelling either dialog or a failed save gives
  // false.
  const WideString path = AskExportPath(doc, u".epub", Msg(SSaveDocumentAsEbook), "eBook (*.epub)", "*.epub");
  if (path.empty()) return false;

  // Options changed in the dialog are taken back when it is cancelled.
  const TLoadSaveOptions savedLoadSave = LoadSaveOptions;
  const TGeneralOptions savedGeneral = GeneralOptions;
  InstallFormLoader();
  std::unique_ptr<TEbookForm> f = CreateForm<TEbookForm>();
  f->HelpContext = 37610;
  f->Setup(doc, path);
  if (f->ShowModal() != mrOk) {
    LoadSaveOptions = savedLoadSave;
    GeneralOptions = savedGeneral;
    return false;
  }
  // Unlike in the preview, the cover change stays in the document, where the user can undo it.
  f->ApplyCoverChoice();
  TEbookMetadata meta;
  f->StoreEbookFields(meta);
  // The form can go before the save: the fields are already copied to meta, and the options are
  // read from the global settings.
  f.reset();
  try {
    SaveAsEbook(doc, path, meta, EbookOptionsFromSettings());
  } catch (const Exception& e) {
    ShowError(e.what());
    return false;
  }
  const WideString key = DocumentKey(doc);
  // Metadata is remembered only after a successful save, so a failed export doesn't replace what
  // was stored before.
  RememberEbookMeta(key, meta);
  // Setup reads this for the next document, to propose its publisher and rights.
  LoadSaveOptions.Ebook_LastSavedDoc = key;
  // The MOBI copy: the book stays whatever the converter does.
  try {
    ConvertToMobi(path);
  } catch (const Exception& e) {
    // A failed conversion is shown as information, and the export still counts as done.
    ShowInfo(e.what());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Page margins

namespace {

class TEbookPgMargForm : public TStdDlgForm {
 public:
  TEbookPgMargForm() : TStdDlgForm(nullptr) {}
  const char* ClassName() const override { return "TEbookPgMargForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEbookPgMargForm"}; }
  TComboBox* UnitCmbBx = nullptr;
  TEdit* Edits[4] = {};  // left, right, top, bottom as the settings keep them
  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult != mrOk) return;
    // Checks top, left, right and bottom in that order and stops at the first invalid one, so the
    // user sees one message at a time with the focus on its field.
    for (TEdit* e : {Edits[2], Edits[0], Edits[1], Edits[3]})
      if (!ValidateMarginEdit(e->Text())) {
        ShowMessageDlg(Msg(STheSpecifiedNumberIsInvalid), mkWarning, mbOK);
        e->SetFocus();
        ModalResult = mrNone;
        return;
      }
  }

 protected:
  void Loaded() override {
    TStdDlgForm::Loaded();
    UnitCmbBx = Need<TComboBox>(*this, "UnitCmbBx");
    const char* names[4] = {"LeftEdt", "RightEdt", "TopEdt", "BottomEdt"};
    for (int i = 0; i < 4; ++i) Edits[i] = Need<TEdit>(*this, names[i]);
  }
};

// Holds just the checked font list; EditEbookEmbedExceptions fills it and reads it back.
class TEbookEmbedForm : public TStdDlgForm {
 public:
  TEbookEmbedForm() : TStdDlgForm(nullptr) {}
  const char* ClassName() const override { return "TEbookEmbedForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEbookEmbedForm"}; }
  TCheckListBox* FontsChkLstBx = nullptr;

 protected:
  void Loaded() override {
    TStdDlgForm::Loaded();
    FontsChkLstBx = Need<TCheckListBox>(*this, "FontsChkLstBx");
  }
};

// Margins are stored with a point and shown with the locale's separator, so a stored "1.5" appears
// as "1,5" where a comma is used.
WideString WithSeparator(const std::string& stored, char16_t separator) {
  WideString s = Utf8ToWide(stored);
  std::replace(s.begin(), s.end(), u'.', separator);
  return s;
}

}  // namespace

// Accepts digits with at most one separator, comma or point: "1,5", "2." and ".5" pass, while "",
// ".", "-1" and "1.2.3" fail. There is no grouping, so "1,000" means one.
bool ValidateMarginEdit(const WideString& text) {
  std::string s = WideToUtf8(TrimW(text));
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return false;
  bool digits = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;  // signs, exponents and letters are not margins
    }
  }
  return digits;
}

bool EditEbookMargins() {
  InstallFormLoader();
  std::unique_ptr<TEbookPgMargForm> f = CreateForm<TEbookPgMargForm>();
  const char16_t separator = LocaleDecimalSeparator();
  f->UnitCmbBx->SetItemIndex(std::clamp(LoadSaveOptions.EbookMargUnit, 0, 5));
  for (int i = 0; i < 4; ++i) f->Edits[i]->SetText(WithSeparator(LoadSaveOptions.EbookMarg[i], separator));
  // Nothing has been stored yet, so cancelling leaves the margins as they were.
  if (f->ShowModal() != mrOk) return false;
  for (int i = 0; i < 4; ++i) {
    std::string s = WideToUtf8(TrimW(f->Edits[i]->Text()));
    // The same trimming and comma replacement as in ValidateMarginEdit, so what is stored is the
    // text that was checked.
    std::replace(s.begin(), s.end(), ',', '.');
    LoadSaveOptions.EbookMarg[i] = s;
  }
  // No selected unit gives -1, which is stored as 0.
  LoadSaveOptions.EbookMargUnit = std::max(0, f->UnitCmbBx->ItemIndex());
  return true;
}

bool EditEbookEmbedExceptions() {
  InstallFormLoader();
  std::unique_ptr<TEbookEmbedForm> f = CreateForm<TEbookEmbedForm>();
  TStringList names;
  FillFontNameList(names);
  // The current exceptions come through the export's own options, so the ticks match what the
  // export would use.
  const std::vector<WideString> never = EbookOptionsFromSettings().NeverEmbed;
  TCheckListBox& list = *f->FontsChkLstBx;
  for (int i = 0; i < names.Count(); ++i) list.Items.push_back(names.Get(i));
  for (size_t i = 0; i < list.Items.size(); ++i)
    list.SetChecked(static_cast<int>(i), std::find(never.begin(), never.end(), list.Items[i]) != never.end());
  if (f->ShowModal() != mrOk) return false;
  WideString joined;
  for (size_t i = 0; i < list.Items.size(); ++i) {
    if (!list.Checked(static_cast<int>(i))) continue;
    // The separator goes between names only: ticking Arial and Courier gives "Arial||Courier", and
    // ticking none gives an empty string.
    if (!joined.empty()) joined += u"||";
    joined += list.Items[i];
  }
  LoadSaveOptions.EbookFntEmbedEx = joined;
  return true;
}
