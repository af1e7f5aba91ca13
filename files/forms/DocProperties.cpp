/*
 * Runs two modal dialogs that edit settings through copies, so a cancelled dialog leaves the
 * caller's data as it was. Each entry function installs the form loader, creates the form, fills
 * its controls, shows it and writes back only on mrOk. Loaded binds the controls by name and
 * throws when one is absent, which is why the code that fills them uses the pointers unchecked.
 * The formats dialog works on a copy of the record, while the properties dialog holds its values
 * in the controls themselves.
 */
#include "files/forms/DocProperties.h"

#include <stdexcept>

#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"

namespace {

// The format names are consecutive messages: format 0 gives SRichTextFormat itself and format 2
// the message two ids later, so both numberings must stay in step.
WideString FormatDisplayName(int32_t format) { return MsgW(SRichTextFormat + format); }

}  // namespace

// ---- TDocFmtAssocForm

TDocFmtAssocForm::TDocFmtAssocForm() : TStdDlgForm(nullptr) {
  RegisterMethod("LstBxClick", [this](TObject*) { ShowTemplate(); });
  RegisterMethod("ChangeTemplateClick", [this](TObject*) { ChangeTemplate(); });
  // The format number comes from the item's data, not its position, because formats that cannot be
  // written are left out of the box.
  RegisterMethod("CmbBxSelect", [this](TObject*) {
    const int i = CmbBx->ItemIndex();
    if (i >= 0) Templates.DefDocFmt = static_cast<int32_t>(CmbBx->ItemData(i));
  });
}

void TDocFmtAssocForm::Loaded() {
  TStdDlgForm::Loaded();
  LstBx = Find<TListBox>("LstBx");
  TemplEdt = Find<TEdit>("TemplEdt");
  CmbBx = Find<TComboBox>("CmbBx");
  if (!LstBx || !TemplEdt || !CmbBx) throw std::runtime_error("The document formats form lacks its controls");
  SetHelpId(HelpContext);
}

void TDocFmtAssocForm::Init(const TDefDocTemplates& templates) {
  Templates = templates;
  LstBx->Items.clear();
  CmbBx->ClearItems();
  for (int32_t format = dfRtf; format <= dfTxt; ++format) {
    if (!IsWritableFormat(format)) continue;
    // List rows carry no format number. ShowTemplate and ChangeTemplate use the row position
    // itself as the template index, so the order in which rows are added matters.
    LstBx->Items.push_back(FormatDisplayName(format));
    CmbBx->AddItem(FormatDisplayName(format), format);
  }
  LstBx->SetItemIndex(0);
  ShowTemplate();
  CmbBx->SetItemIndex(CmbBx->IndexOfData(Templates.DefDocFmt));
}

void TDocFmtAssocForm::ShowTemplate() {
  const int i = LstBx->ItemIndex();
  // No selection gives a negative index; rows past the five template slots are ignored too, and
  // the edit box keeps its text.
  if (i < 0 || i >= 5) return;
  const WideString& name = Templates.Templates[i];
  TemplEdt->SetText(name);
  const WideString path = TemplateFilePath() + name;
  if (!FileExists(path)) ShowErrorFmtW(Msg(SCannotOpenFile), path);
}

void TDocFmtAssocForm::ChangeTemplate() {
  const int i = LstBx->ItemIndex();
  if (i < 0 || i >= 5) return;
  WideString name = Templates.Templates[i];
  // The chooser works on a copy of the name, so cancelling it leaves the working record unchanged.
  if (!ChooseTemplateFile(name)) return;
  Templates.Templates[i] = name;
  ShowTemplate();
}

bool EditDocFormatsAndTemplates(TDefDocTemplates& templates) {
  InstallFormLoader();
  std::unique_ptr<TDocFmtAssocForm> f = CreateForm<TDocFmtAssocForm>();
  f->Init(templates);
  f->ActiveControl = f->LstBx;
  if (f->ShowModal() != mrOk) return false;
  templates = f->Templates;
  return true;
}

// ---- TDocPropertiesForm

TDocPropertiesForm::TDocPropertiesForm() : TStdDlgForm(nullptr) {}

void TDocPropertiesForm::Loaded() {
  TStdDlgForm::Loaded();
  static const char* const kEdits[7] = {"TitleEdt",    "SubjEdt",     "AuthorEdt",  "ManagerEdt",
                                        "CompanyEdt", "CategoryEdt", "KeywordsEdt"};
  for (int i = 0; i < 7; ++i)
    if (!(Edits[i] = Find<TEdit>(kEdits[i]))) throw std::runtime_error("The document properties form lacks its edits");
  CommentMemo = Find<TMemo>("CommentMemo");
  if (!CommentMemo) throw std::runtime_error("The document properties form lacks its comments");
}

bool EditDocProperties(TDoc* Doc) {
  if (!Doc) return false;
  TDocProps& p = Doc->DocProps;
  // Both loops below pair these pointers with Edits by index, so the order must match kEdits:
  // entry 2 is Author here and AuthorEdt there.
  WideString* const fields[7] = {&p.Title, &p.Subject, &p.Author, &p.Manager, &p.Company, &p.Category, &p.Keywords};
  InstallFormLoader();
  std::unique_ptr<TDocPropertiesForm> f = CreateForm<TDocPropertiesForm>();
  for (int i = 0; i < 7; ++i) f->Edits[i]->SetText(*fields[i]);
  f->CommentMemo->SetText(p.Comments);
  f->ActiveControl = f->Edits[0];
  if (f->ShowModal() != mrOk) return false;
  for (int i = 0; i < 7; ++i) *fields[i] = f->Edits[i]->Text();
  p.Comments = f->CommentMemo->Text();
  return true;
}
