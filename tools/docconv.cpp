// docconv: loads a document file the way the program does (quietly: no window, no progress,
// every question answered with its default) and prints what it found.
//   docconv --info FILE   format, text encoding, line ends and paragraph count
//   docconv --dump FILE   the document in the text form of DumpDocument
//   docconv --text FILE   the body text as the plain-text writer gives it to memory (UTF-8, LF)
//   docconv --words FILE  each word of the body, its language and the installed dictionaries'
//                         judgement, one a line: WORD TAB language (hexadecimal) TAB judgement
//                         (correct, replaced, misspelled or "no dictionary")
//   docconv --misspelled FILE
//                         runs the background spelling pass to its end and prints each marked
//                         word, one a line: paragraph TAB offset TAB word TAB the caret word's
//                         suggestions separated by "|"
//   docconv IN OUT --to txt [--encoding N] [--line-ends N]
//                         writes IN as plain text through the save routine (and so safely);
//                         the encoding and line ends default to those IN was read with
//   docconv IN OUT --to rtf
//                         writes IN as RTF through the save routine (and so safely)
//   docconv IN OUT --to doc
//                         writes IN as a Word 97-2003 binary document through the save routine
//   docconv IN OUT --to docx
//                         writes IN as an Office Open XML document through the save routine
//   docconv IN OUT --to cod --password-file FILE
//                         writes IN as an encrypted document with the password in FILE
//   docconv IN OUT --to pdf [--pdfa] [--outlines] [--password-file FILE]
//                         exports IN to PDF; with a password file the PDF is encrypted with
//                         its password (and an encrypted IN opened with it)
//   docconv IN OUT --to epub [--meta FILE] [--mobi]   (--mobi: the MOBI converter runs afterwards)
//   docconv IN OUT --to html  a web page, its pictures beside it as Save As Web Page writes them
//                         exports IN as an EPUB book; FILE holds the eleven metadata fields one a
//                         line (title, author, subject, description, publisher, identifier,
//                         coverage, rights, price, date, custom data), else they come from IN's
//                         properties as a batch conversion takes them
//   docconv --html-paste FILE [--source-url URL] [--text]
//                         wraps FILE as an HTML clipboard block (a block with its header is
//                         taken as it is) and reads it as a paste does into a new document;
//                         prints its dump, or its text
//   --password-file FILE  (any mode) the password of an encrypted IN: the first line of FILE.
//                         A password is never taken from the command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "foundation/Containers.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/DocLoad.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "files/forms/WebPage.h"
#include "formats/Epub.h"
#include "formats/HtmlReader.h"
#include "formats/PdfExport.h"
#include "foundation/CharSets.h"
#include "foundation/Dialogs.h"
#include "language/SpellcheckManager.h"
#include "language/SpellingPass.h"
#include "language/Spellchecker.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"

void CharClassesInit();

namespace {

// The main text as UTF-8 on standard output, one paragraph a line, the last one too.
void PrintText(TDoc& doc) {
  TMemory text;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &text;
  o.Format = dfTxt;
  o.TextEncoding = 0;
  o.LineBreaks = 2;
  doc.SetRangeToMainPart(o.Range);
  doc.WriteFile(o);
  std::fwrite(text.Data, 1, static_cast<size_t>(text.Size), stdout);
  if (text.Size > 0 && text.Data[text.Size - 1] != '\n') std::fputc('\n', stdout);
}

// Each word of the body with its language and judgement. A word is a run of word characters; an
// apostrophe belongs to it only between two of them ("dogs'" is the word "dogs").
void PrintWords(TDoc& doc) {
  TTextRange range;
  doc.SetRangeToMainPart(range);
  static const char* const names[3] = {"correct", "replaced", "misspelled"};
  for (int32_t p = range.Start.Pos.Par; p <= range.End.Pos.Par && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    std::u16string text;
    {
      TPlainText plain(par);
      text.assign(plain.Text, static_cast<size_t>(std::max(par.Length, 0)));
    }
    const auto wordChar = [&](size_t i) { return i < text.size() && !IsWordSeparator(text[i]); };
    for (size_t i = 0; i < text.size();) {
      if (!wordChar(i)) {
        ++i;
        continue;
      }
      size_t end = i;
      while (wordChar(end) || (IsApostrophe(text[end]) && end > i && wordChar(end + 1))) ++end;
      const WideString word = text.substr(i, end - i);
      TCharFormat cf;
      doc.GetCharFormat(p, static_cast<int32_t>(i), cf);
      const TTextPos at{p, static_cast<int32_t>(i)};
      TSpellchecker* dict = SpellcheckManager().GetSpellchecker(cf.Language, true, false);
      const char* judgement = "no dictionary";
      if (dict) judgement = names[std::min<uint8_t>(dict->CheckWord(word, &at, true, nullptr, cf.Language), 2)];
      std::printf("%s\t%04X\t%s\n", WideToUtf8(word).c_str(), static_cast<unsigned>(cf.Language), judgement);
      i = end;
    }
  }
}

// The background pass to its end, then every mark with the suggestions the caret word gets there.
void PrintMisspelled(TDoc& doc) {
  doc.SpellState = ssChecking;
  doc.SpellBackgroundPos = TTextPos{0, 0};
  doc.SpellHasMisspelled = doc.SpellHasUnchecked = 0;
  while (SpellingBackgroundStep(doc)) {
  }
  TSpellcheckManager& manager = SpellcheckManager();
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TSpellMarks marks;
    doc.Par(p)->GetSpellMarks(marks);
    std::vector<TSpellMark> list(marks.Entries, marks.Entries + marks.Count);
    for (const TSpellMark& m : list) {
      WideString text;
      doc.GetSpanText(TFoundWord{m.Length, 0, p, m.Offset}, 0, text);
      doc.Caret.Pos = TTextPos{p, m.Offset + m.Length};
      manager.CheckCaretWord(doc);
      std::string suggestions;
      for (int i = 0; i < manager.CaretWord.Suggestions.Count(); ++i)
        suggestions += (i ? "|" : "") + WideToUtf8(manager.CaretWord.Suggestions[i]);
      std::printf("%d\t%d\t%s\t%s\n", p, m.Offset, WideToUtf8(text).c_str(), suggestions.c_str());
    }
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: docconv (--info | --dump | --text | --words | --misspelled) FILE [--password-file FILE]\n"
               "       docconv IN OUT --to txt [--encoding N] [--line-ends N] [--password-file FILE]\n"
               "       docconv IN OUT --to rtf [--password-file FILE]\n"
               "       docconv IN OUT --to doc [--password-file FILE]\n"
               "       docconv IN OUT --to docx [--password-file FILE]\n"
               "       docconv IN OUT --to cod --password-file FILE\n"
               "       docconv IN OUT --to pdf [--pdfa] [--outlines] [--password-file FILE]\n"
               "       docconv IN OUT --to epub [--meta FILE] [--mobi] [--password-file FILE]\n"
               "       docconv IN OUT --to html [--password-file FILE]\n"
               "       docconv --html-paste FILE [--source-url URL] [--text]\n");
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

// The first line of the password file, read straight into guarded memory (no stdio buffer keeps
// a copy); false when the file cannot be read or holds no password.
bool ReadPasswordFile(const char* path, TSecretBytes& password) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TSecretBytes bytes(kMaxPasswordLength * 4 + 2);
  size_t n = 0;
  while (n < bytes.Size()) {
    ssize_t got = read(fd, bytes.Data() + n, bytes.Size() - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  close(fd);
  size_t end = 0;
  while (end < n && bytes.Data()[end] != '\n' && bytes.Data()[end] != '\r') ++end;
  if (end == 0) return false;
  password = TSecretBytes(bytes.Data(), end);
  return true;
}

}  // namespace

namespace {

// --html-paste FILE [--source-url URL] [--text]
int HtmlPaste(int argc, char** argv) {
  const char* url = nullptr;
  bool text = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--source-url") == 0 && i + 1 < argc)
      url = argv[++i];
    else if (std::strcmp(argv[i], "--text") == 0)
      text = true;
    else
      return Usage();
  }
  CharClassesInit();
  QuietLoads() = true;
  SetMessageDlgHook([](const std::string& message, uint8_t, uint16_t buttons) -> int {
    std::fprintf(stderr, "docconv: %s\n", message.c_str());
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
  });
  std::string page;
  try {
    page = ReadFileToString(argv[2]);
  } catch (const std::exception&) {
    std::fprintf(stderr, "docconv: %s cannot be read\n", argv[2]);
    return 1;
  }
  HtmlReadSourceUrl() = url ? Utf8ToWide(url) : WideString();
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  bool ok = false;
  try {
    ok = LoadHtmlPage(*doc, page);
  } catch (const EAbort&) {
    ok = false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "docconv: %s\n", e.what());
  }
  if (!ok) {
    std::fprintf(stderr, "docconv: %s cannot be read as pasted HTML\n", argv[2]);
    return 1;
  }
  if (!text) {
    std::fputs(DumpDocument(*doc).c_str(), stdout);
    return 0;
  }
  PrintText(*doc);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--html-paste") == 0) return HtmlPaste(argc, argv);
  // The password file may follow any mode; it is taken out before the rest is read.
  const char* passwordFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password-file") != 0) continue;
    if (i + 1 >= argc || passwordFile) return Usage();
    passwordFile = argv[i + 1];
    for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
    argc -= 2;
    break;
  }
  if (argc < 3) return Usage();
  std::string mode = argv[1];
  std::string out;
  int32_t encoding = -1, lineEnds = -1;
  int32_t target = dfTxt;
  bool pdf = false, epub = false, mobi = false, html = false;
  const char* metaFile = nullptr;
  uint8_t pdfFlags = 0;
  if (argc >= 5 && std::strcmp(argv[3], "--to") == 0) {
    if (std::strcmp(argv[4], "txt") == 0)
      target = dfTxt;
    else if (std::strcmp(argv[4], "rtf") == 0)
      target = dfRtf;
    else if (std::strcmp(argv[4], "docx") == 0)
      target = dfDocx;
    else if (std::strcmp(argv[4], "doc") == 0)
      target = dfDoc;
    else if (std::strcmp(argv[4], "cod") == 0 && passwordFile)
      target = dfCod;
    else if (std::strcmp(argv[4], "pdf") == 0)
      pdf = true;
    else if (std::strcmp(argv[4], "epub") == 0)
      epub = true;
    else if (std::strcmp(argv[4], "html") == 0)
      html = true;
    else
      return Usage();
    if (epub) {
      for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--meta") == 0 && i + 1 < argc)
          metaFile = argv[++i];
        else if (std::strcmp(argv[i], "--mobi") == 0)
          mobi = true;
        else
          return Usage();
      }
      argc = 5;
    }
    if (pdf) {
      for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdfa") == 0)
          pdfFlags |= pdoPdfA;
        else if (std::strcmp(argv[i], "--outlines") == 0)
          pdfFlags |= pdoOutline;
        else
          return Usage();
      }
      argc = 5;
    }
    if (target != dfTxt && argc != 5) return Usage();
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
  } else if (argc != 3 || (mode != "--info" && mode != "--dump" && mode != "--text" && mode != "--words" &&
                           mode != "--misspelled")) {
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

  // Encrypted input without a password file cannot be opened: nobody is there to ask.
  SetPasswordDialogHook([](bool, TSecretBytes&) {
    std::fprintf(stderr, "docconv: the document is encrypted: give its password with --password-file\n");
    return false;
  });

  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TPDFDoc_Options pdfOptions;
  pdfOptions.Flags = pdfFlags;
  if (passwordFile) {
    TSecretBytes password;
    if (!ReadPasswordFile(passwordFile, password)) {
      std::fprintf(stderr, "docconv: no password in %s\n", passwordFile);
      return 1;
    }
    if (pdf) {
      // A PDF password is one byte per character, Latin-1.
      const WideString text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(password.Data()), password.Size()));
      for (char16_t c : text) {
        if (c > 0xFF) {
          std::fprintf(stderr, "docconv: a PDF password holds only Latin-1 characters\n");
          return 1;
        }
        pdfOptions.Password.push_back(static_cast<char>(c));
      }
    }
    SetDocPassword(*doc, EncryptionManager().EncryptPassword(password));
  }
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
    PrintText(*doc);
  } else if (mode == "--words") {
    PrintWords(*doc);
  } else if (mode == "--misspelled") {
    PrintMisspelled(*doc);
  } else if (html) {
    bool written = false;
    try {
      written = WriteWebPageOf(*doc, Utf8ToWide(out));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "docconv: %s\n", e.what());
    }
    if (!written) {
      std::fprintf(stderr, "docconv: %s was not written\n", out.c_str());
      return 1;
    }
  } else if (pdf) {
    pdfOptions.Title = doc->DocProps.Title;
    pdfOptions.Subject = doc->DocProps.Subject;
    pdfOptions.Author = doc->DocProps.Author;
    pdfOptions.Keywords = doc->DocProps.Keywords;
    bool written = false;
    try {
      written = ExportPDF(*doc, Utf8ToWide(out), pdfOptions);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "docconv: %s\n", e.what());
    }
    if (!written) {
      std::fprintf(stderr, "docconv: %s was not written\n", out.c_str());
      return 1;
    }
  } else if (epub) {
    TEbookMetadata meta;
    if (metaFile) {
      FILE* f = std::fopen(metaFile, "rb");
      if (!f) {
        std::fprintf(stderr, "docconv: %s cannot be read\n", metaFile);
        return 1;
      }
      std::string text;
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      std::fclose(f);
      int field = 0;
      for (size_t a = 0; a <= text.size() && field < emFieldCount; ++field) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        std::string line = text.substr(a, b - a);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        meta.Fields[field] = Utf8ToWide(line);
        a = b + 1;
      }
    } else {
      // As a batch conversion fills the record: the document's properties and today's date.
      meta.Fields[emTitle] = doc->DocProps.Title;
      meta.Fields[emAuthor] = doc->DocProps.Author;
      meta.Fields[emSubject] = doc->DocProps.Subject;
      meta.Fields[emDescription] = doc->DocProps.Comments;
      std::time_t now = std::time(nullptr);
      char date[16];
      std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
      meta.Fields[emDate] = Utf8ToWide(date);
      if (meta.Fields[emTitle].empty()) {
        std::string base = out.substr(out.find_last_of('/') + 1);
        meta.Fields[emTitle] = Utf8ToWide(base.substr(0, base.find_last_of('.')));
      }
    }
    try {
      SaveAsEbook(*doc, Utf8ToWide(out), meta, EbookOptionsFromSettings());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "docconv: %s\n", e.what());
      std::fprintf(stderr, "docconv: %s was not written\n", out.c_str());
      return 1;
    }
    if (mobi) {
      try {
        ConvertToMobi(Utf8ToWide(out));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "docconv: %s\n", e.what());
        return 2;
      }
    }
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
    ++BatchConversionLevel();
    bool failed = true;
    try {
      failed = doc->WriteFile(o);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      std::fprintf(stderr, "docconv: %s\n", e.what());
    }
    --BatchConversionLevel();
    if (failed) {
      std::fprintf(stderr, "docconv: %s was not written\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
