// docconv: loads a document file the way the program does (quietly: no window, no progress,
// every question answered with its default) and prints what it found.
//   docconv --info FILE   format, text encoding, line ends and paragraph count
//   docconv --dump FILE   the document in the text form of DumpDocument
//   docconv --text FILE   the body text as the plain-text writer gives it to memory (UTF-8, LF)
//   docconv IN OUT --to txt [--encoding N] [--line-ends N]
//                         writes IN as plain text through the save routine (and so safely);
//                         the encoding and line ends default to those IN was read with
//   docconv IN OUT --to rtf
//                         writes IN as RTF through the save routine (and so safely)
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "foundation/Containers.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"

void CharClassesInit();

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: docconv (--info | --dump | --text) FILE\n"
               "       docconv IN OUT --to txt [--encoding N] [--line-ends N]\n"
               "       docconv IN OUT --to rtf\n");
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

// A number option of 0..max; false when it is not one.
bool ParseCode(const char* text, int32_t max, int32_t& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > max) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string mode = argv[1];
  std::string out;
  int32_t encoding = -1, lineEnds = -1;
  int32_t target = dfTxt;
  if (argc >= 5 && std::strcmp(argv[3], "--to") == 0) {
    if (std::strcmp(argv[4], "rtf") == 0)
      target = dfRtf;
    else if (std::strcmp(argv[4], "txt") != 0)
      return Usage();
    if (target == dfRtf && argc != 5) return Usage();
    for (int i = 5; i < argc; i += 2) {
      if (i + 1 >= argc) return Usage();
      if (std::strcmp(argv[i], "--encoding") == 0) {
        if (!ParseCode(argv[i + 1], 11, encoding)) return Usage();
      } else if (std::strcmp(argv[i], "--line-ends") == 0) {
        if (!ParseCode(argv[i + 1], 3, lineEnds)) return Usage();
      } else {
        return Usage();
      }
    }
    out = argv[2];
    mode = "--to";
    argv[2] = argv[1];
  } else if (argc != 3 || (mode != "--info" && mode != "--dump" && mode != "--text")) {
    return Usage();
  }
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
  } else if (mode == "--text") {
    TMemory text;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &text;
    o.Format = dfTxt;
    o.TextEncoding = 0;
    o.LineBreaks = 2;
    doc->SetRangeToMainPart(o.Range);
    doc->WriteFile(o);
    std::fwrite(text.Data, 1, static_cast<size_t>(text.Size), stdout);
    // One paragraph a line, the last one too.
    if (text.Size > 0 && text.Data[text.Size - 1] != '\n') std::fputc('\n', stdout);
  } else {
    // The loaded file stays as it is: the document takes the new name, as a save under another
    // name does, and runs as a conversion (quiet, no questions).
    doc->CloseFileHandle();
    doc->FileName = Utf8ToWide(out);
    TDocSavingOptions o;
    o.Format = target;
    o.TextEncoding = encoding >= 0 ? encoding : std::max(doc->TextEncoding, 0);
    o.LineBreaks = static_cast<uint8_t>(lineEnds >= 0 ? lineEnds : doc->LineBreaks);
    doc->SetRangeToMainPart(o.Range);
    ++BatchConversionDepth();
    bool failed = true;
    try {
      failed = doc->WriteFile(o);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      std::fprintf(stderr, "docconv: %s\n", e.what());
    }
    --BatchConversionDepth();
    if (failed) {
      std::fprintf(stderr, "docconv: %s was not written\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
