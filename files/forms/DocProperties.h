// The two document-level dialogs: "Document Formats & Templates" (the default format of new
// documents and the template of each writable format) and "Document Properties" (the eight text
// properties of a document).
#pragma once

#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/FormBase.h"

class TComboBox;
class TDoc;
class TEdit;
class TListBox;
class TMemo;

// Edits the record: true on OK, and only then is the record replaced by what the dialog shows.
bool EditDocFormatsAndTemplates(TDefDocTemplates& templates);
// Edits the eight text properties of the document (title, subject, author, manager, company,
// category, keywords, comments): true on OK, and only then are they replaced.
bool EditDocProperties(TDoc* Doc);

class TDocFmtAssocForm : public TStdDlgForm {
 public:
  TDocFmtAssocForm();
  const char* ClassName() const override { return "TDocFmtAssocForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TDocFmtAssocForm"}; }
  TListBox* LstBx = nullptr;
  TEdit* TemplEdt = nullptr;
  TComboBox* CmbBx = nullptr;
  // The working copy the dialog edits.
  TDefDocTemplates Templates;
  // Takes the record as the working copy and fills the list and the combo box from it.
  void Init(const TDefDocTemplates& templates);
  // Shows the template of the selected format; a missing file is reported with its full path.
  void ShowTemplate();

 protected:
  void Loaded() override;

 private:
  void ChangeTemplate();
};

class TDocPropertiesForm : public TStdDlgForm {
 public:
  TDocPropertiesForm();
  const char* ClassName() const override { return "TDocPropertiesForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TDocPropertiesForm"}; }
  // The controls in the order of the properties.
  TEdit* Edits[7] = {};
  TMemo* CommentMemo = nullptr;

 protected:
  void Loaded() override;
};
