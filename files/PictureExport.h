// Picture export: the Save Picture As command writes the selected pictures to files of their own
// in one of seven picture formats, naming the pictures after the first one's name. Every file goes
// through safe saving, so a failed export never leaves a damaged file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/ui/FileDialogs.h"

class TDoc;
class TShape;

// Picture file formats by the format index (the dialog's type index is one more).
enum TPictureFileFormat : int32_t {
  pffBmp = 0,
  pffEmf = 1,
  pffWmf = 2,
  pffJpeg = 3,
  pffGif = 4,
  pffPng = 5,
  pffSvg = 6,
};
constexpr int32_t kPictureFileFormatCount = 7;

// ".bmp", ".emf", ".wmf", ".jpg", ".gif", ".png", ".svg".
const char* PictureFileExtension(int32_t format);
// The picture dialog's type list: the seven formats, SVG only with svg.
std::vector<TFileFilter> PictureFileFilters(bool svg);

// Writes the shape's picture to path in the format (0..6): a picture already of that kind is
// copied as its bytes, anything else is converted. True when the file was written; a failed write
// (reported with Retry and Cancel) and an SVG asked of a picture that is no SVG write nothing.
bool SavePictureToFile(TShape& shape, const WideString& path, int32_t format);

// The Save Picture As command on the document's selected pictures: the first one through the
// dialog, the others named after it without asking.
void ExportSelectedPictures(TDoc& doc);
// One picture: with askName the dialog proposes a name and the pattern is learnt from the one
// chosen; without it the next free name of the pattern is taken. allSvg: every picture being
// exported is an SVG picture (only then is SVG offered). True when the picture was written.
bool ExportPicture(TShape& shape, bool askName, bool allSvg);

// The state export keeps for the run of the program: the number of the next picture name, the
// dialog's folder and type (1..7), and how many pictures the command exports (the name learning
// treats a single picture differently).
struct TPictureExportState {
  int32_t Counter = 0;
  WideString Folder;
  int32_t Type = 6;
  int32_t Selected = 1;
};
TPictureExportState& PictureExportState();

// The name pattern formatted: its first "%s" takes digits, the second ext, "%%" is a percent
// sign; any other "%" stands for itself (the pattern comes from the settings and from names the
// user typed, so it is never handed to a printf-style formatter).
WideString FormatPictureName(const std::string& pattern, const std::string& digits, const std::string& ext);
// Learns the pattern from a chosen file name (without folder and extension); see ExportPicture.
void LearnPictureNamePattern(const WideString& baseName);
