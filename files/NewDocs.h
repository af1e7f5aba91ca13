// Names of new documents and of documents saved for the first time: the default name (Doc01.rtf
// and on, in the folder of new documents) and a name proposed from the document's first sentence.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TDoc;

// The default full path of a document: "Doc%.2d" and its format's extension in the folder of new
// documents, the first that no open document has. The number comes from the configuration's
// counter (1 to 99, wrapping); after 100 attempts the attempt number itself is used.
WideString MakeDefaultDocName(TDoc* doc);

// The name with control characters (and, unless kept, characters not allowed in file names)
// replaced by spaces, then trimmed.
WideString CleanFileName(const WideString& name, bool keepInvalid);

// A path proposed for saving: the first sentence of the first body paragraph with text, without
// its closing punctuation, as the file name in the default path's folder with its extension (cut
// to 100 characters). An empty result gives the default path. With keepInvalid the cleaned text
// alone is returned (a title), without folder or extension.
WideString FileNameFromFirstWords(TDoc* doc, const WideString& defaultPath, bool keepInvalid);

// The user's name for new documents' author properties: the account's full name, else its login.
WideString ConfiguredUserName();

// Fills a new document from a template: the format's configured template unless one was chosen,
// its main story read through RTF, the format and the default name set. False (nothing shown) when
// the template cannot be written or read.
bool FillFromTemplate(const WideString& templatePath, int32_t format, bool chosen, TDoc* doc);
// Gives a new document its author and times, a first paragraph, a laid-out start and the caret
// at its start, and marks it new (unsaved and empty until edited).
void InitNewDoc(TDoc* doc);
