/*
 * Finds document templates by name or format and loads them into documents without a window, from
 * a file in the templates folder or, failing that, from RTF text carried as a resource. A format
 * first becomes a file name through the settings, then a full path; LoadTemplateDoc returns an
 * already open document of that path, loads the file, or falls back to LoadBuiltinTemplate. The
 * folder tests, the lists and the file dialog all measure paths against TemplateFilePath, so its
 * exact text, final slash included, decides what counts as a template. ApplyToDefaultTemplate puts
 * these steps together to change a template and save it.
 */
#include "files/Templates.h"

#include <algorithm>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/SaveCommands.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/FileDialogs.h"

namespace {

// Indexed like BuiltinTemplateName, 0 rich and 1 plain: LoadBuiltinTemplate pairs the two by
// index, so their order must stay the same.
const char* const kBuiltinResources[2] = {"NORMAL", "PLAIN"};

WideString FileNameOf(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

// The flags of DocOpenFlags raised for the life of a scope, then put back.
class TOpenFlagScope {
 public:
  // The whole word is saved, not just the raised bits, so a bit that was already set stays set
  // afterwards and nested scopes unwind correctly.
  explicit TOpenFlagScope(uint16_t bits) : saved_(DocOpenFlags()) { DocOpenFlags() |= bits; }
  ~TOpenFlagScope() { DocOpenFlags() = saved_; }
  TOpenFlagScope(const TOpenFlagScope&) = delete;
  TOpenFlagScope& operator=(const TOpenFlagScope&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace

// The final slash keeps the prefix tests below exact: without it a sibling folder such as
// "Templates2/" would pass as lying inside.
WideString TemplateFilePath() { return GetDataFolder(dfkUserData) + u"Templates/"; }

bool EnsureTemplatesFolder() {
  const WideString folder = TemplateFilePath();
  return DirectoryExists(folder) || (ForceDirectories(folder) && DirectoryExists(folder));
}

// A missing resource gives an empty string, which the callers treat as failure.
std::string LoadTemplateResource(const char* name) {
  const TResource r = FindResource("DOCTEMPLATE", name);
  return r ? std::string(r.Text()) : std::string();
}

WideString BuiltinTemplateName(int index) { return Utf8ToWide(Msg(index == 0 ? SNormalTemplateFile : SPlainTemplateFile)); }

WideString GetClippyBankFileName() { return TemplateFilePath() + Utf8ToWide(Msg(SClippyBankName)) + u".rtf"; }

// An existing file is left alone and counts as success, so a template the user has edited survives
// each start.
bool WriteBuiltinTemplate(const WideString& fileName, const char* resource) {
  const WideString path = TemplateFilePath() + fileName;
  if (FileExists(path)) return true;
  const std::string text = LoadTemplateResource(resource);
  // Through a new file renamed into place: an interrupted start never leaves a cut template.
  return !text.empty() && TryWriteFileAtomic(WideToUtf8(path), text);
}

void WriteBuiltinTemplates() {
  // The switch is tested first, so that with it on not even the folder is created.
  if (HasSwitch(swDontSaveSettings) || !EnsureTemplatesFolder()) return;
  WriteBuiltinTemplate(BuiltinTemplateName(0), "NORMAL");
  WriteBuiltinTemplate(BuiltinTemplateName(1), "PLAIN");
  WriteBuiltinTemplate(FileNameOf(GetClippyBankFileName()), "NORMAL");
}

// The folder part must match exactly; only the name after it is compared without case. A built-in
// name in a subfolder does not match, because the rest then still holds the subfolder.
bool IsBuiltinTemplatePath(const WideString& path) {
  const WideString folder = TemplateFilePath();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  const WideString rest = path.substr(folder.size());
  return SameTextAsciiW(rest, BuiltinTemplateName(0)) || SameTextAsciiW(rest, BuiltinTemplateName(1));
}

bool IsInTemplatesFolder(const WideString& path) {
  const WideString folder = TemplateFilePath();
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0;
}

WideString RelativeTemplatePath(const WideString& path) {
  return IsInTemplatesFolder(path) ? path.substr(TemplateFilePath().size()) : path;
}

// Without template settings only plain text gets the plain built-in name. With them the stored
// name is returned as it is; if it is empty, LoadTemplateDoc takes the rich built-in template.
WideString GetFormatTemplate(int32_t format) {
  const TDefDocTemplates* t = DynamicOptions.DefDocTemplates.get();
  // Slots: RTF (and every code without its own), DOC, DOCX, COD, TXT.
  const int slot = format == dfDoc ? 1 : format == dfDocx ? 2 : format == dfCod ? 3 : format == dfTxt ? 4 : 0;
  if (!t) return slot == 4 ? BuiltinTemplateName(1) : BuiltinTemplateName(0);
  return t->Templates[slot];
}

bool LoadBuiltinTemplate(const WideString& path, TDocOpeningOptions& options, TDoc* doc) {
  const WideString name = FileNameOf(path);
  for (int i = 0; i < 2; ++i) {
    if (!SameTextAsciiW(name, BuiltinTemplateName(i))) continue;
    const std::string text = LoadTemplateResource(kBuiltinResources[i]);
    if (text.empty()) return false;
    InitMemorySource(options, text.data(), static_cast<int32_t>(text.size()));
    bool ok = false;
    // An aborted load counts as a failed one; other exceptions pass through to the caller. The
    // path is given to the document only after success.
    try {
      ok = doc->Load(options);
    } catch (const EAbort&) {
      ok = false;
    }
    if (ok) doc->FileName = path;
    return ok;
  }
  return false;
}

TDoc* LoadTemplateDoc(const WideString& pathOrName) {
  // Covers both the load from the file and the one from the resource, and the flags are put back
  // on every way out.
  TOpenFlagScope templateLoad(kDocOpenTemplate);
  WideString path = pathOrName.empty() ? BuiltinTemplateName(0) : pathOrName;
  if (path.find(u'/') == WideString::npos) path = TemplateFilePath() + path;
  if (TDoc* open = FindDocByPath(path)) return open;
  TDoc* doc = nullptr;
  if (FileExists(path)) {
    doc = CreateDocWithoutWindow();
    doc->Quiet = 1;
    TDocOpeningOptions options;
    options.Path = path;
    bool ok = false;
    try {
      ok = doc->Load(options);
    } catch (const EAbort&) {
      ok = false;
    }
    // A file that exists but fails to load is dropped without a message here, and the null pointer
    // leads on to the built-in template below.
    if (!ok) {
      delete doc;
      doc = nullptr;
    }
  } else if (!IsBuiltinTemplatePath(path)) {
    ShowErrorFmtW(Msg(SCannotOpenFile), path);
  }
  // A path that is already a built-in one keeps its name, so an unreadable plain template is
  // replaced by the plain resource, not the rich one. Any other path turns into the rich
  // template's, and the document carries that name.
  if (!doc) {
    // The built-in template stands in for a missing or unreadable one.
    if (!IsBuiltinTemplatePath(path)) path = TemplateFilePath() + BuiltinTemplateName(0);
    doc = CreateDocWithoutWindow();
    doc->Quiet = 1;
    TDocOpeningOptions options;
    if (!LoadBuiltinTemplate(path, options, doc)) {
      delete doc;
      return nullptr;
    }
  }
  return doc;
}

// The name goes in as the file to preselect and comes out relative to the folder; it is unchanged
// when the dialog is cancelled.
bool ChooseTemplateFile(WideString& name) {
  if (!EnsureTemplatesFolder()) {
    ShowErrorFmtW(Msg(SCannotCreateFolder), TemplateFilePath());
    return false;
  }
  const WideString folder = TemplateFilePath();
  TFileDialogRequest request;
  request.Title = Msg(SChooseDocumentTemplate);
  request.Folder = WideToUtf8(folder);
  if (!name.empty() && FileExists(folder + name)) request.FileName = WideToUtf8(folder + name);
  std::string patterns;
  for (int f = dfRtf; f <= dfTxt; ++f) patterns += (patterns.empty() ? "*" : ";*") + DocFormatExtension(f);
  request.Filters.push_back({Msg(SChooseDocumentTemplate), patterns});
  while (ExecuteFileDialog(request)) {
    const WideString chosen = Utf8ToWide(request.Path);
    // The size test excludes the folder itself, which IsInTemplatesFolder accepts and which would
    // give an empty name.
    if (IsInTemplatesFolder(chosen) && chosen.size() > folder.size()) {
      name = RelativeTemplatePath(chosen);
      return true;
    }
    ShowInfo(FormatMsg(SDocumentTemplatesShouldBeStored, {WithoutTrailingBackslash(folder)}));
  }
  return false;
}

void ListTemplateFiles(TStringList& list) {
  list.Clear();
  const WideString folder = TemplateFilePath();
  for (int f = dfRtf; f <= dfTxt; ++f) CollectFiles(folder, Utf8ToWide(DocFormatExtension(f)), list, 0);
  // The built-in paths are listed even when their files are missing, since LoadTemplateDoc can
  // supply them from the resources.
  for (int i = 0; i < 2; ++i) {
    const WideString builtin = folder + BuiltinTemplateName(i);
    if (list.IndexOf(builtin) < 0) list.Add(builtin);
  }
  list.Sort();
}

void ListTemplatesAndOpenDocs(TStringList& list) {
  ListTemplateFiles(list);
  for (TDoc* doc : OpenDocumentList())
    if (!doc->FileName.empty() && list.IndexOf(doc->FileName) < 0) list.Add(doc->FileName);
  // Sorted again because the open documents were added after the first sort.
  list.Sort();
}

bool ApplyToDefaultTemplate(const std::string& message, const TTemplateCallback& callback) {
  const int32_t format = DynamicOptions.DefDocTemplates ? DynamicOptions.DefDocTemplates->DefDocFmt : dfRtf;
  const WideString name = GetFormatTemplate(format);
  const std::string question = message + "\r\r" + FormatMsg(SChangeAffectsTemplate, {FileNameOf(name)});
  // Asked before anything is loaded, so a refusal leaves nothing to undo or free.
  if (!AskYesNo(question)) return false;
  TDoc* doc = LoadTemplateDoc(name);
  if (!doc) return false;
  callback(doc);
  bool ok = true;
  // A document the user has open is changed but not saved, and the result is then true. Otherwise
  // it is saved and freed, and the result tells whether the save succeeded.
  if (!IsDocumentOpen(doc)) {
    ok = doc->Save() == srSaved;
    TDoc::FreeIfNotOpen(doc);
  }
  return ok;
}

TDoc* GetFormatTemplateDoc(int32_t format) { return LoadTemplateDoc(GetFormatTemplate(format)); }

// A document saved in the templates folder is a template.
bool TDoc::IsTemplate() const {
  // Tested before the path, so a document not yet saved is no template even if its name already
  // points into the folder.
  if (Flag(dsNeverSaved)) return false;
  return IsInTemplatesFolder(FileName);
}

// The clipboard collector stands for the clippings bank file.
void TDoc::GetFileName(WideString& out) const { out = Flag(dsClipboardCollector) ? GetClippyBankFileName() : FileName; }
