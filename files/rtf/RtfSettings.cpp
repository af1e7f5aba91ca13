// The information group and the document settings of an RTF file: the document properties and
// dates, the autosave records, the note separators and the document-wide words.
#include <cstdint>

#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/rtf/RtfReader.h"
#include "foundation/Languages.h"
#include "platform/rtl/DateTime.h"

namespace {

// The hyphenation options: the automatic switch and the capitals switch in the first word's two
// low bytes, then the zone and the limit of consecutive hyphens.
void SetHyphenationByte(TDoc& doc, int byte, int32_t value) {
  const uint32_t shift = 8u * static_cast<uint32_t>(byte);
  doc.HyphenationOptions[0] =
      (doc.HyphenationOptions[0] & ~(0xFFu << shift)) | ((static_cast<uint32_t>(value) & 0xFFu) << shift);
}

}  // namespace

bool TRtfReader::ReadSettingsDestination(const TRtfControlWord& w, const uint8_t* start) {
  TDocProps& props = Doc->DocProps;
  WideString* text = nullptr;
  switch (w.Index) {
    case kwInfo:
      ParseGroupInPlace(false);
      // A reader asked for the properties only (a file dialog's preview) stops here.
      if (Doc->ReadPropertiesOnly) {
        Ctx.Pos = Ctx.End;
        Ctx.RefillLimit = kNoRefill;
      }
      return true;
    case kwTitle:
      text = &props.Title;
      break;
    case kwSubject:
      text = &props.Subject;
      break;
    case kwAuthor:
      text = &props.Author;
      break;
    case kwManager:
      text = &props.Manager;
      break;
    case kwCompany:
      text = &props.Company;
      break;
    case kwCategory:
      text = &props.Category;
      break;
    case kwKeywords:
      text = &props.Keywords;
      break;
    case kwDoccomm:
      text = &props.Comments;
      break;
    case kwOperator:
      text = &props.Auto.First;
      break;
    case kwAutosavedorigname:
      text = &Doc->AutosavedOrigName;
      break;
    case kwCreatim:
      ReadDateDest(props.Auto.Created);
      return true;
    case kwRevtim:
      ReadDateDest(props.Auto.Revised);
      return true;
    case kwPrintim:
      ReadDateDest(props.Auto.Printed);
      return true;
    case kwAutosavedorigfmt:
      ReadOrigFormat();
      return true;
    case kwFtnsep:
    case kwAftnsep: {
      // A separator group without the separator mark means no separator line for those notes.
      Ctx.Pos = start;
      if (!SkipGroup(kwChftnsep, kwChftnsepc))
        Doc->NoteSeparators &= static_cast<uint8_t>(w.Index == kwFtnsep ? ~1u : ~2u);
      return true;
    }
    case kwBuptim:
    case kwNextfile:
    case kwTemplate:
    case kwComment:
    case kwGenerator:
      Ctx.Pos = start;
      SkipGroup();
      return true;
    default:
      return false;
  }
  ReadStringDest(text, nullptr);
  return true;
}

void TRtfReader::ReadDateDest(TDateTime& value) {
  for (int32_t& part : DateParts) part = 0;
  ParseGroupInPlace(false);
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(DateParts[0], DateParts[1], DateParts[2], date)) date = 0;
  if (!TryEncodeTime(DateParts[3], DateParts[4], DateParts[5], 0, time)) time = 0;
  value = date + time;
  // No valid date: the file gets the time it is read at.
  if (value < 1.0) value = Now();
}

void TRtfReader::ReadOrigFormat() {
  std::string name;
  ReadStringDest(nullptr, &name);
  // The names are matched exactly; FormatCodeFromName gives 0x80000000 for any other.
  Ctx.FormatOverride = FormatCodeFromName(name);
}

bool TRtfReader::DispatchSettingsWord(const TRtfControlWord& w) {
  const int32_t n = w.Parameter;
  switch (w.Index) {
    case kwDeftab:
      Doc->DefaultTabInterval = n > 0 ? n : 720;
      return true;
    case kwDeflang: {
      const int32_t language = static_cast<int32_t>(DefaultSublangId(static_cast<uint32_t>(n)));
      SetCharAttrAlways(Ctx.CharFormat, caLanguage, language);
      DefaultLanguage = language;
      Doc->DefaultLanguage = language;
      return true;
    }
    case kwDeflangcoding:
      Doc->DefaultLangCoding = n;
      return true;
    case kwHyphauto:
      SetHyphenationByte(*Doc, 0, RtfToggleValue(w));
      return true;
    case kwHyphcaps:
      SetHyphenationByte(*Doc, 1, RtfToggleValue(w));
      return true;
    case kwHyphhotz:
      Doc->HyphenationOptions[1] = static_cast<uint32_t>(n);
      return true;
    case kwHyphconsec:
      Doc->HyphenationOptions[2] = static_cast<uint32_t>(n);
      return true;
    case kwViewscale:
      Doc->Zoom = n;
      return true;
    case kwViewzk: {
      static const int8_t modes[4] = {0, 3, 1, 2};
      if (n >= 0 && n < 4) Doc->FitMode = static_cast<uint8_t>(modes[n]);
      return true;
    }
    case kwVersion:
      Doc->DocProps.Auto.Version = n;
      return true;
    case kwNofpages:
      Doc->DocProps.Auto.Pages = n;
      return true;
    case kwNofwords:
      Doc->DocProps.Auto.Words = n;
      return true;
    case kwNofchars:
      Doc->DocProps.Auto.Chars = n;
      return true;
    case kwNofcharsws:
      Doc->DocProps.Auto.CharsWithSpaces = n;
      return true;
    case kwWrttarg:
      Doc->WritingTarget = n;
      return true;
    case kwWrttargrelto:
      Doc->WritingTargetRef = n;
      return true;
    case kwWrttargtype:
      Doc->WritingTargetKind = static_cast<uint8_t>(n & 0xFF);
      return true;
    case kwTblseltype:
      Doc->TableSelectionMode = static_cast<uint8_t>(n & 0xFF);
      return true;
    case kwDskparnr:
      Ctx.CaretPar = n;
      return true;
    case kwDskcharnr:
      Ctx.CaretOffset = n;
      return true;
    case kwClippybank:
      Doc->ClippyBank = 1;
      return true;
    default:
      break;
  }
  // The parts of the date being read.
  static const int16_t kDateWords[6] = {kwYr, kwMo, kwDy, kwHr, kwMin, kwSec};
  for (int i = 0; i < 6; ++i) {
    if (w.Index == kDateWords[i]) {
      DateParts[i] = n;
      return true;
    }
  }
  return false;
}
