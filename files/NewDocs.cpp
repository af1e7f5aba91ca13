/*
 * Prepares new documents and proposes names for them. FillFromTemplate passes a template's main
 * part through an RTF copy in memory into the new document, then sets its format and takes a name
 * from MakeDefaultDocName. InitNewDoc sets the author, the creation time, the first paragraph and
 * the caret. FileNameFromFirstWords builds a name from the text instead, using CleanFileName both
 * before and after cutting it to length. The numbering of default names is shared through
 * DynamicOptions.NewDocIndex.
 */
#include "files/NewDocs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "document/InlineCodes.h"
#include "document/TextPos.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// The folder of new documents: the third remembered folder, or its default.
WideString NewDocumentsFolder() {
  WideString folder;
  if (LoadSaveOptions.Paths.size() > 2) folder = LoadSaveOptions.Paths[2];
  if (folder.empty()) folder = DefaultFolderOfKind(2);
  // Callers append the file name directly, so the folder must end in a slash.
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

bool IsFileNameChar(char16_t c) { return WideStringView(u"\"*/:<>?\\|").find(c) == WideStringView::npos; }

}  // namespace

WideString MakeDefaultDocName(TDoc* doc) {
  const WideString folder = NewDocumentsFolder();
  const WideString ext = Utf8ToWide(DocFormatExtension(doc ? doc->Format : 0));
  // The counter moves on with every attempt, even a failed one, so successive calls give different
  // numbers. From attempt 100 the attempt number is used, giving Doc100, Doc101 and on, which ends
  // the search once a name is free. Names are compared with open documents, not with files on
  // disk.
  for (int attempt = 0;; ++attempt) {
    const int number = attempt < 100 ? DynamicOptions.NewDocIndex : attempt;
    char name[32];
    snprintf(name, sizeof name, "Doc%.2d", number);
    if (++DynamicOptions.NewDocIndex >= 100) DynamicOptions.NewDocIndex = 1;
    WideString path = folder + Utf8ToWide(name) + ext;
    if (!FindDocByPath(path)) return path;
  }
}

WideString CleanFileName(const WideString& name, bool keepInvalid) {
  WideString r = name;
  // Replacing one character by one space keeps words apart, and inner runs of spaces are not
  // merged: "a/b: c" becomes "a b  c".
  for (char16_t& c : r)
    if (c < 0x20 || (!keepInvalid && !IsFileNameChar(c))) c = u' ';
  const size_t first = r.find_first_not_of(u' ');
  if (first == WideString::npos) return {};
  const size_t last = r.find_last_not_of(u' ');
  return r.substr(first, last - first + 1);
}

WideString FileNameFromFirstWords(TDoc* doc, const WideString& defaultPath, bool keepInvalid) {
  WideString text;
  const int32_t bodyPars = std::min<int32_t>(doc->StoryCounts[0], doc->ParCount());
  // A sentence made up of closing punctuation alone, such as "...", ends up empty, so the search
  // goes on to the next paragraph.
  for (int32_t i = 0; i < bodyPars && text.empty(); ++i) {
    if (doc->Par(i)->Length <= 1) continue;
    TLinePos start;
    start.Pos = {i, 0};
    TTextRange sentence;
    doc->GetSentenceAt(start, sentence);
    if (sentence.Start.Pos == sentence.End.Pos) continue;
    doc->GetText(sentence, 0, text);
    while (!text.empty() && (text.back() == u'!' || text.back() == u'.' || text.back() == u'?')) text.pop_back();
  }
  text = CleanFileName(text, keepInvalid);
  if (text.empty()) return defaultPath;
  if (keepInvalid) return text;
  const size_t slash = defaultPath.rfind(u'/');
  const WideString folder = slash == WideString::npos ? WideString() : defaultPath.substr(0, slash + 1);
  const WideString name = defaultPath.substr(folder.size());
  // The dot is looked for in the name alone, so a dot in a folder's name is not mistaken for an
  // extension.
  const size_t dot = name.rfind(u'.');
  const WideString ext = dot == WideString::npos ? WideString() : name.substr(dot);
  // Folder, name and extension together stay within 256 characters: a folder of 200 and ".rtf"
  // leave 52, a short folder leaves the full 100. The lower bound of 0 keeps the later resize from
  // getting a negative size.
  const int64_t room = std::max<int64_t>(0, std::min<int64_t>(100, 256 - static_cast<int64_t>(folder.size()) - static_cast<int64_t>(ext.size())));
  if (static_cast<int64_t>(text.size()) > room) text.resize(static_cast<size_t>(room));
  // The cut may fall just after a word and leave a space at the end, so the text is trimmed again.
  text = CleanFileName(text, false);
  return folder + text + ext;
}

WideString ConfiguredUserName() {
  if (const passwd* pw = getpwuid(geteuid())) {
    // The account's description field may hold further items after a comma: "Full Name,Room 5"
    // gives "Full Name".
    std::string full = pw->pw_gecos ? pw->pw_gecos : "";
    full = full.substr(0, full.find(','));
    if (!full.empty()) return Utf8ToWide(full);
    if (pw->pw_name) return Utf8ToWide(pw->pw_name);
  }
  const char* user = getenv("USER");
  return Utf8ToWide(user ? user : "");
}

bool FillFromTemplate(const WideString& templatePath, int32_t format, bool chosen, TDoc* doc) {
  const WideString path = chosen ? templatePath : GetFormatTemplate(format);
  TDoc* tmpl = LoadTemplateDoc(path);
  if (!tmpl) return false;
  TPooledMemory buffer;
  bool ok = false;
  try {
    TDocSavingOptions save;
    save.ToMemory = 1;
    save.Target = &*buffer;
    save.Format = dfRtf;
    save.Flags = sfCopy;
    tmpl->SetRangeToMainPart(save.Range);
    // WriteFile returns zero on success, so the load runs only on a completely written buffer.
    if (!tmpl->WriteFile(save)) {
      TDocOpeningOptions options;
      InitMemorySource(options, buffer->Data, buffer->Size);
      ok = doc->Load(options);
    }
  } catch (const EAbort&) {
    ok = false;
  }
  if (ok) {
    if (!chosen)
      doc->Format = format;
    else if (IsWritableFormat(tmpl->Format))
      doc->Format = tmpl->Format;
    else
      doc->Format = DynamicOptions.DefDocTemplates ? DynamicOptions.DefDocTemplates->DefDocFmt : dfRtf;
    // Must follow the choice of format, because the default name takes its extension from
    // doc->Format.
    doc->FileName = MakeDefaultDocName(doc);
    if (chosen && tmpl->FileName == templatePath) {
      // A document from a chosen template keeps that template's extension: with "/t/a.docx",
      // Doc03.rtf becomes Doc03.docx. A dot before the last slash belongs to a folder and is
      // ignored.
      const size_t dot = templatePath.rfind(u'.'), slash = templatePath.rfind(u'/');
      if (dot != WideString::npos && (slash == WideString::npos || dot > slash)) {
        const size_t own = doc->FileName.rfind(u'.');
        doc->FileName = doc->FileName.substr(0, own) + templatePath.substr(dot);
      }
    }
    doc->SourceFileName.clear();
    doc->UntitledFromFile = 0;
  }
  TDoc::FreeIfNotOpen(tmpl);
  return ok;
}

void InitNewDoc(TDoc* doc) {
  const WideString user = ConfiguredUserName();
  doc->DocProps.Author = user;
  doc->DocProps.Auto.Last = user;
  doc->CreatedAt = Now();
  TPar* first = doc->Par(0);
  // A first paragraph that already has content, as after a template, keeps it unchanged.
  if (first->Length == 0) {
    first->AppendCode(caSize, 20);
    first->AppendCode(icSpecialChar, scContainerBreak);
  }
  doc->ResetLayout();
  TLinePos start;
  doc->SetCaretToPos(start, 0);
  doc->SetFlag(dsNeverSaved, true);
  // Cleared last, so that nothing done above counts as an edit.
  doc->Modified = 0;
}
