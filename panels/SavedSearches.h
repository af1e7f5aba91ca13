// Saved searches and batch find and replace: a whole search (texts, options, formats) kept under
// a name, the process-wide sorted list of them stored in the settings as one RTF text, the batch
// lines (a name and the saved searches it runs, in order) and the running of a batch as silent
// Replace Alls over documents, one undo step per document.
// Definitions: panels/SavedSearches.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Types.h"

class TDoc;

struct TSavedSearch {
  WideString Name;  // unique ignoring case, never holds "|"
  uint8_t WithReplace = 0;
  uint8_t Options = 0;  // foExactMatch, foWholeWords, foWildcards; never foBackward
  WideString FindText;
  WideString ReplaceText;  // empty unless WithReplace
  TSearchFormat FindFormat;
  TSearchFormat ReplaceFormat;  // empty unless WithReplace
};

// Whether two searches look for and put the same (the name aside).
bool SameSearch(const TSavedSearch& a, const TSavedSearch& b);

// The settings text of a list: an RTF document of five paragraphs per search (the flags and the
// name, the find text, the find format's style, the replace text, the replace format's style),
// the formats as the styles "f<n>" and "r<n>"; empty for an empty list.
std::string EncodeSavedSearches(const std::vector<TSavedSearch>& list);
// Reads such a text: the entries up to the first malformed one, none when the paragraph count is
// no multiple of five; sorted by name.
std::vector<TSavedSearch> DecodeSavedSearches(const std::string& rtf);

// The process-wide list, sorted by name ignoring case, read from the settings at its first use.
std::vector<TSavedSearch>& SavedSearches();
void LoadSavedSearches();
// Writes the list into the settings (GeneralOptions.SavedSearches).
void SaveSavedSearches();
// Tests: the next use reads the settings again.
void ForgetSavedSearches();
void SortSavedSearches(std::vector<TSavedSearch>& list);
// The index of the saved search of that name (ignoring case), or -1.
int32_t FindSavedSearch(const std::vector<TSavedSearch>& list, const WideString& name);
int32_t FindSavedSearch(const WideString& name);

// The search the find window holds: the newest history entries are its texts, the option byte
// and the More state its settings, FindFormat and ReplaceFormat its formats.
TSavedSearch SnapshotSearch();
// Puts a saved search back: More state, option bits (the direction kept), both texts at the top
// of their histories, both formats.
void ApplySavedSearch(const TSavedSearch& s);

// "&Save Current Search...": asks when the same search is saved already, asks for the name
// (proposing the find text) and whether to replace a search of that name; false when it was left.
bool SaveCurrentSearch();

// The readable lines of a saved search (the editor's description and the hints).
WideString DescribeSavedSearch(const TSavedSearch& s);

// Whether the prompts of the saved-search and batch editors accept a name: not empty, no "|",
// none of others (the names in use besides the one renamed, ignoring case); a refusal but the
// empty one says why.
bool AcceptSearchName(const WideString& name, const std::vector<WideString>& others, bool batch);

// ----- Batches

// The batch lines of the settings (GeneralOptions.BFR, lines apart by CR LF), sorted.
std::vector<WideString> BatchLines();
void SetBatchLines(std::vector<WideString> lines);
// A line's parts: the batch name, then the saved searches it runs.
std::vector<WideString> SplitBatchLine(const WideString& line);
WideString JoinBatchLine(const std::vector<WideString>& parts);

// Replace All run silently in a document from its start: the number of replacements, cancelled
// set when Esc stopped it. The command layer installs it.
using TSilentReplaceAll = std::function<int32_t(TDoc& d, bool& cancelled)>;
void SetSilentReplaceAll(TSilentReplaceAll run);

// What a batch run touches of the program beyond the documents: the documents in the order to
// run them (last to first), bringing one forward, and the batch editor opened on a batch and
// its item when the saved search the item names is missing. Tests replace it.
struct TBatchHost {
  std::function<std::vector<TDoc*>()> Documents;
  std::function<void(TDoc&)> Activate;
  std::function<void(const WideString& batch, int32_t item)> EditBatch;
};
TBatchHost& BatchHost();

// Runs one batch line over the documents: the total of replacements, or nothing when a saved
// search is missing or the run was cancelled. Every document's replacements undo as one step.
std::optional<int32_t> RunBatch(const WideString& line);

// ----- The saved-search editor

class TListBox;
class TButton;
class TMemo;
class TLabel;

// "Edit Saved Searches" on a copy of the list (Rename, Delete, a description of the chosen one),
// or "Choose Saved Search" (the list alone; a double click confirms).
class TEditSavedSearchForm : public TStdDlgForm {
 public:
  TEditSavedSearchForm();
  const char* ClassName() const override { return "TEditSavedSearchForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEditSavedSearchForm"}; }
  void Prepare(std::vector<TSavedSearch> list, bool choose, int32_t selected);
  void CtrlClick(TObject* sender);
  std::vector<TSavedSearch> List;
  TListBox* LstBx = nullptr;
  TButton* RenBtn = nullptr;
  TButton* DelBtn = nullptr;
  TMemo* DescMemo = nullptr;

 protected:
  void Loaded() override;

 private:
  void Fill(int32_t selected);
  bool choose_ = false;
};

enum TSavedSearchFormMode { ssfEdit = 0, ssfChoose = 1 };
// Edit: OK stores the edited list (the result is 0), Cancel drops it. Choose: the index of the
// chosen saved search. Nothing on Cancel.
std::optional<int32_t> ExecuteEditSavedSearchesForm(TSavedSearchFormMode mode, int32_t selected = 0);

// ----- The batch editor

// "Edit Batch Find & Replace" on a copy of the batch lines: the batches (New, Rename, Duplicate
// As, Delete) and the saved searches the chosen one runs (Add, Move Up, Move Down, Delete).
class TBFRForm : public TStdDlgForm {
 public:
  TBFRForm();
  const char* ClassName() const override { return "TBFRForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBFRForm"}; }
  // Opens on a batch (by name; empty: the first) and on an included search of it (its index).
  void Prepare(std::vector<WideString> lines, const WideString& batch, int32_t included);
  void ControlChange(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  std::vector<WideString> Lines;
  TListBox* LstBx = nullptr;
  TButton* NewBtn = nullptr;
  TButton* RenBtn = nullptr;
  TButton* DupBtn = nullptr;
  TButton* DelBtn = nullptr;
  TListBox* LstBx2 = nullptr;
  TButton* AddBtn = nullptr;
  TButton* UpBtn = nullptr;
  TButton* DnBtn = nullptr;
  TButton* DelBtn2 = nullptr;
  // The hint of an included item: its search's description, or why it is missing.
  WideString IncludedHint(int32_t item) const;

 protected:
  void Loaded() override;

 private:
  void Fill(int32_t batch, int32_t included);
  std::vector<WideString> Names() const;
};

// Opens the editor on a batch and an included search; OK replaces the batch lines.
bool ExecuteBFRForm(const WideString& batch = WideString(), int32_t included = -1);
