// docconv: loads a document file the way the program does (quietly: no window, no progress,
// every question answered with its default) and prints what it found.
//   docconv --info FILE   format, text encoding, line ends and paragraph count
//   docconv --dump FILE   the document in the text form of DumpDocument
//   docconv --text FILE   the body text, one paragraph a line
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"

void CharClassesInit();

namespace {

int Usage() {
  std::fprintf(stderr, "usage: docconv (--info | --dump | --text) FILE\n");
  return 2;
}

const char* FormatName(int32_t format) {
  switch (format) {
    case dfRtf: return "RTF";
    case dfDoc: return "DOC";
    case dfDocx: return "DOCX";
    case dfOdt: return "ODT";
    case dfCod: return "COD";
    case dfWri: return "WRI";
    case dfTxt: return "TXT";
    case dfHtml: return "HTML";
    default: return "?";
  }
}

std::string EncodingName(int32_t code) {
  switch (code) {
    case -1: return "none";
    case 0: return "UTF-8";
    case 1: return "UTF-8 BOM";
    case 2: return "UTF-16LE";
    case 3: return "UTF-16BE";
    default:
      return code >= 4 && code <= 11 ? "windows-" + std::to_string(1246 + code) : "?";
  }
}

const char* LineEndName(int32_t code) {
  static const char* const names[4] = {"CRLF", "CR", "LF", "LFCR"};
  return code >= 0 && code < 4 ? names[code] : "?";
}

// The paragraph's characters; marks, breaks and codes other than tabs are left out.
std::string ParText(TPar& par) {
  WideString text;
  for (int32_t i = 0; i < par.Length; ++i) {
    char16_t c = par.CharAt(i);
    if (c == 9 || c >= 32) text += c;
  }
  return WideToUtf8(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string mode = argv[1];
  if (mode != "--info" && mode != "--dump" && mode != "--text") return Usage();
  CharClassesInit();
  QuietLoads() = true;
  // Messages go to the error stream; each question takes its default answer.
  SetMessageDlgHook([](const std::string& text, uint8_t, uint16_t buttons) -> int {
    std::fprintf(stderr, "docconv: %s\n", text.c_str());
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
  });

  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(argv[2]);
  bool ok = false;
  try {
    ok = doc->Load(options);
  } catch (const EAbort&) {
    ok = false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "docconv: %s\n", e.what());
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "docconv: %s cannot be loaded\n", argv[2]);
    return 1;
  }
  if (mode == "--info") {
    std::printf("format: %s\n", FormatName(doc->Format));
    std::printf("encoding: %s\n", EncodingName(doc->TextEncoding).c_str());
    std::printf("line ends: %s\n", LineEndName(doc->LineBreaks));
    std::printf("paragraphs: %d\n", options.ParCount);
  } else if (mode == "--dump") {
    std::fputs(DumpDocument(*doc).c_str(), stdout);
  } else {
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p) std::printf("%s\n", ParText(*doc->Par(p)).c_str());
  }
  return 0;
}
