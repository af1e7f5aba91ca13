// Document templates: the templates folder, the two built-in templates carried as resources (a
// rich one and a plain-text one), the template of each format, and templates loaded into hidden
// documents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"

class TDoc;
class TStringList;
struct TDocOpeningOptions;

// The templates folder (with "/"): "Templates/" in the user data folder.
WideString TemplateFilePath();
// Creates the templates folder when missing; true when it exists afterwards.
bool EnsureTemplatesFolder();
// The RTF text of a built-in template ("NORMAL" or "PLAIN").
std::string LoadTemplateResource(const char* name);
// The file names of the built-in templates: 0 the rich one, 1 the plain-text one.
WideString BuiltinTemplateName(int index);
// The clip bank's document file in the templates folder.
WideString GetClippyBankFileName();
// Writes a built-in template into the templates folder (through safe saving) when the file is
// missing there; false when it is missing and could not be written.
bool WriteBuiltinTemplate(const WideString& fileName, const char* resource);
// The two built-in templates and the clip bank's file, unless the "dss" switch says not to.
void WriteBuiltinTemplates();

// Whether a path is one of the built-in templates in the templates folder (names compared
// without regard to case).
bool IsBuiltinTemplatePath(const WideString& path);
// Whether a path lies in the templates folder or below it.
bool IsInTemplatesFolder(const WideString& path);
// The path without the templates folder at its start.
WideString RelativeTemplatePath(const WideString& path);

// The configured template name of a format (Word binary, Office Open XML, encrypted and plain text
// have keys of their own; every other code takes the RTF key).
WideString GetFormatTemplate(int32_t format);
// A hidden document holding the template (an open document of that path is returned as it is).
// A missing template falls back to the built-in one; callers free the result with
// TDoc::FreeIfNotOpen. Nil only when even the built-in template cannot be read.
TDoc* LoadTemplateDoc(const WideString& pathOrName);
// Fills the document from the built-in template whose name the path's file name is, and names
// the document after the path; false when no built-in name matches or the load failed.
bool LoadBuiltinTemplate(const WideString& path, TDocOpeningOptions& options, TDoc* doc);
// The page set-up template of a format, for the load of Write, plain-text and HTML files.
TDoc* GetFormatTemplateDoc(int32_t format);

// The open dialog titled "Choose Document Template" in the templates folder; a file outside the
// folder is refused with an explanation and the dialog runs again. True with the chosen file's
// path relative to the templates folder.
bool ChooseTemplateFile(WideString& name);
// Sorted lists: the template files (document extensions, in the folder and below) with the two
// built-in template paths; the second also with the paths of the open documents.
void ListTemplateFiles(TStringList& list);
void ListTemplatesAndOpenDocs(TStringList& list);

// Makes a setting part of the default format's template: asks, then loads the template, runs the
// callback on it and saves it in place (an open template document is left to its user).
using TTemplateCallback = std::function<void(TDoc* templateDoc)>;
bool ApplyToDefaultTemplate(const std::string& message, const TTemplateCallback& callback);
