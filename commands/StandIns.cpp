#include "commands/StandIns.h"

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "files/Projects.h"

bool DocumentProjectOpen() { return OpenDocProject() != nullptr; }
bool ClosedDocumentStatisticsExist() { return false; }

TCommandNeighbours& CommandNeighbours() {
  static TCommandNeighbours neighbours;
  return neighbours;
}
void ResetCommandNeighbours() { CommandNeighbours() = TCommandNeighbours{}; }

bool EditingWrapPoints(const TDoc&) { return false; }

THotKeyNeighbours& HotKeyNeighbours() {
  static THotKeyNeighbours neighbours;
  return neighbours;
}

TFormatNeighbours& FormatNeighbours() {
  static TFormatNeighbours neighbours;
  return neighbours;
}
void ResetFormatNeighbours() { FormatNeighbours() = TFormatNeighbours{}; }
TEditDialogs& EditDialogs() {
  static TEditDialogs dialogs;
  return dialogs;
}

int32_t ChooseDateTimeFormat(int32_t& language) {
  return EditDialogs().ChooseDateTimeFormat ? EditDialogs().ChooseDateTimeFormat(language) : -1;
}

void ShowFindWindow(int page) {
  ++EditDialogs().FindWindowShown;
  EditDialogs().FindWindowPage = page;
}
void RunSavedSearchDialog(int32_t id) { EditDialogs().SavedSearchDialog = id; }

TInsertDialogs& InsertDialogs() {
  static TInsertDialogs dialogs;
  return dialogs;
}
bool RunFieldDialog(int32_t& type, WideString& code) {
  return InsertDialogs().FieldForm && InsertDialogs().FieldForm(type, code);
}
bool RunInsertFileDialog(WideString& path) {
  return InsertDialogs().InsertFileForm && InsertDialogs().InsertFileForm(path);
}
void ShowGoToDialog() { ++InsertDialogs().GoToShown; }
void PressOverusedWordsButton(int32_t page, bool next) {
  InsertDialogs().OverusedPage = page;
  InsertDialogs().OverusedButton = next ? 1 : -1;
}

namespace {
struct TFindCriteria {
  TCharFormat Font[2] = {UndefinedCharFormat, UndefinedCharFormat};
  TParFormat Par[2] = {UndefinedParFormat, UndefinedParFormat};
  int32_t Style[2] = {-1, -1};
  int32_t Language[2] = {0, 0};
};
TFindCriteria& Criteria() {
  static TFindCriteria criteria;
  return criteria;
}
}  // namespace

TCharFormat& FindCriterionFont(int side) { return Criteria().Font[side != 0]; }
TParFormat& FindCriterionPar(int side) { return Criteria().Par[side != 0]; }
int32_t& FindCriterionStyle(int side) { return Criteria().Style[side != 0]; }
int32_t& FindCriterionLanguage(int side) { return Criteria().Language[side != 0]; }
void ResetFindCriteria() { Criteria() = TFindCriteria{}; }

TReferenceNeighbours& ReferenceNeighbours() {
  static TReferenceNeighbours neighbours;
  return neighbours;
}
