// Pictures that a document only links to (INCLUDEPICTURE fields): after a load they are read from
// their files or fetched from their web addresses, with the user's consent, and embedded.
#pragma once

#include <string>

class TDoc;
class TShape;
struct TDocReadContext;

// A load that shows nothing and asks nothing: previews, batch conversion, templates, memory
// blocks (clipboard data, documents made for pasting) and documents loaded quietly (restored safe
// copies).
bool IsQuietLoad(const TDocReadContext& ctx);

// Whether a picture looks like a rule: drawn into a bitmap, every pixel outside the middle third
// of its rows is white.
bool IsRuleLikePicture(TShape& shape);

// Resolves the INCLUDEPICTURE fields of the loaded document, last to first. A field whose result
// is a real picture keeps it and is dissolved. The others need their source: a load that is not
// quiet asks once (naming how many) before anything is read or fetched; with consent, a local
// source must be a regular file outside /proc, /sys and /dev, no larger than a picture may be,
// that decodes as a picture, and a web address is fetched (each once per load) only when the
// LoadSave Flags bit 9 allows it. A resolved picture replaces the placeholder and the field is
// dissolved; an unresolved field keeps its placeholder.
void ResolvePictureLinks(TDocReadContext& ctx);

// The bytes of a local picture file as a linked picture's are read: a regular file outside /proc,
// /sys and /dev (links resolved), no larger than a picture may be; false otherwise.
bool ReadLocalPictureFile(const std::string& path, std::string& bytes);
// A new shape of the document with the picture of the bytes (from a private copy of them); nil
// when they are no picture.
TShape* ShapeFromPictureBytes(TDoc& doc, const std::string& bytes);
