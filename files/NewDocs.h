// Names of new documents and of documents saved for the first time: the default name (Doc01.rtf
// and on, in the folder of new documents) and a name proposed from the document's first sentence.
#pragma once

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
