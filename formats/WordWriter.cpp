// The Word binary writer: the entry, the FIB, the text stream with its piece table, the property
// pages and the compound file they go into. The streams are built in memory; the serialised
// compound file goes out through the save routine, which writes it safely over the old file.
#include "formats/WordWriter.h"

#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "files/DocSave.h"
#include "foundation/Containers.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFileWriter.h"

namespace {

void Put16(uint8_t* p, uint32_t v) { PutLE16(p, static_cast<uint16_t>(v)); }
void Put32(uint8_t* p, uint32_t v) { PutLE32(p, v); }
uint32_t Get32(const uint8_t* p) { return GetLE32(p); }

// Characters that code page 1252 holds in 0x80 to 0x9F: its 27 defined ones and the five
// positions it leaves undefined, which stand for themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

// Plain ASCII and 0xA0 to 0xFF share their values with the code page, so only the characters of
// 0x80 to 0x9F need the table. DocumentFitsWordCodePage uses this test to choose the file's
// encoding.
bool FitsWordCodePage(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
  return std::find(std::begin(kCp1252High), std::end(kCp1252High), c) != std::end(kCp1252High);
}

uint8_t WordCodePageByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  const char16_t* at = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
  // The byte is 0x80 plus the place in the table: 0x20AC at place 0 gives 0x80, 0x2019 at place 18
  // gives 0x92. A character found nowhere becomes a question mark.
  return at != std::end(kCp1252High) ? static_cast<uint8_t>(0x80 + (at - kCp1252High)) : '?';
}

// Whether the whole document (every story, and the codes of its fields) fits code page 1252.
bool DocumentFitsWordCodePage(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    const uint8_t* t = par.Text.Data;
    for (int32_t b = 0; b < par.Text.Size;) {
      // An inline code holds no character data, so it is stepped over whole; reading it as
      // two-byte characters could force Unicode for nothing.
      if (IsInlineCodeAt(par.Text, b)) {
        b += kInlineCodeSize;
        continue;
      }
      const char16_t c = static_cast<char16_t>(t[b] | t[b + 1] << 8);
      if (!FitsWordCodePage(c)) return false;
      b += 2;
    }
  }
  if (doc.FieldList)
    for (int32_t i = 0; i < doc.FieldList->Count; ++i)
      for (char16_t c : doc.FieldList->Get<TField>(i)->Code)
        if (c > 0xFF) return false;
  return true;
}

TWordDocWriter::TWordDocWriter(TDocWriteContext& ctx, TDoc& doc) : Ctx(ctx), Doc(doc) {}

void TWordDocWriter::SetFib16(uint32_t offset, uint32_t value) { Put16(Fib + offset, value); }
void TWordDocWriter::SetFib32(uint32_t offset, uint32_t value) { Put32(Fib + offset, value); }
void TWordDocWriter::SetFcLcb(uint32_t offset, uint32_t fc, uint32_t lcb) {
  SetFib32(offset, lcb ? fc : 0);
  SetFib32(offset + 4, lcb);
}

uint32_t TWordDocWriter::WriteTableBytes(const std::string& bytes) {
  Table += bytes;
  return static_cast<uint32_t>(bytes.size());
}

void TWordDocWriter::WriteData(const std::string& bytes) {
  DataUsed = true;
  Data += bytes;
}

// ---- Text

void TWordDocWriter::WriteChars(const char16_t* s, size_t n) {
  Pending.append(s, n);
  // FcMac moves on at once while the characters wait in Pending, so CurrentCp and the run bounds
  // are right without a flush. Main.size() lags behind until FlushText. Ten characters add 20
  // bytes in Unicode and 10 otherwise.
  FcMac += static_cast<uint32_t>(n * (Unicode ? 2 : 1));
  if (Pending.size() >= 32768) FlushText();
}

void TWordDocWriter::FlushText() {
  if (Unicode) {
    for (char16_t c : Pending) {
      Main += static_cast<char>(c & 0xFF);
      Main += static_cast<char>(c >> 8);
    }
  } else {
    for (char16_t c : Pending) Main += static_cast<char>(WordCodePageByte(c));
  }
  Pending.clear();
}

// Ends the open piece at FcMac; with no text since PieceStart it does nothing. Both vectors then
// hold one entry more than there are pieces, the last being the end so far and the start of the
// next piece. 100 characters of 8-bit text from 0x600 give CPs 0 and 100, and FCs 0x40000C00 and
// 0x664.
void TWordDocWriter::ClosePiece() {
  if (FcMac <= PieceStart) return;
  const uint32_t bytesPerCp = Unicode ? 2 : 1;
  if (PieceCps.empty()) {
    PieceCps.push_back(0);
    PieceFcs.push_back(PieceStart);
  }
  PieceCps.push_back(PieceCps.back() + (FcMac - PieceStart) / bytesPerCp);
  // The descriptor's form: 8-bit text is marked by bit 30 and the FC doubled.
  if (!Unicode) PieceFcs.back() = PieceFcs.back() * 2 | 0x40000000u;
  PieceFcs.push_back(FcMac);
  PieceStart = FcMac;
}

void TWordDocWriter::WritePieceTable() {
  // Taken in a statement of its own: C++ leaves the order of evaluating arguments open, and
  // WriteTableBytes moves the table position.
  const uint32_t fc = TablePosition();
  const size_t pieces = PieceCps.empty() ? 0 : PieceCps.size() - 1;
  std::string clx(5, '\0');
  clx[0] = 2;
  // The length counts what follows it: n + 1 CPs of 4 bytes and n descriptors of 8. One piece
  // gives 4 * 2 + 8 = 16.
  Put32(reinterpret_cast<uint8_t*>(&clx[1]), static_cast<uint32_t>(4 * PieceCps.size() + 8 * pieces));
  uint8_t b[8];
  for (uint32_t cp : PieceCps) {
    Put32(b, cp);
    clx.append(reinterpret_cast<char*>(b), 4);
  }
  for (size_t i = 0; i < pieces; ++i) {
    memset(b, 0, 8);
    Put32(b + 2, PieceFcs[i]);
    clx.append(reinterpret_cast<char*>(b), 8);
  }
  SetFcLcb(kFibClx, fc, WriteTableBytes(clx));
}

// ---- Property pages

namespace {

void AppendPage(TWordFkpPage& page, std::string& pages, int32_t freeStart) {
  pages.append(reinterpret_cast<const char*>(page.Bytes), 512);
  // The fresh page has a run count of 0, which makes the next run write its start FC as well as
  // its end.
  page = TWordFkpPage();
  page.FreeTop = page.FreeSpace = freeStart;
}

}  // namespace

// Adds one run to the character page. The page grows from both ends: run bounds and then one
// offset byte a run from the front, property lists downwards from the top, the run count in byte
// 511. Only a page's first run stores startFc, so each call must start where the last one ended.
// The list's length is kept in one byte, so it must not exceed 255.
void TWordDocWriter::AddChpxRun(uint32_t startFc, uint32_t endFc, const std::string& grpprl) {
  TWordFkpPage* page = &ChpPage;
  const int32_t n = static_cast<int32_t>(grpprl.size());
  int32_t offset = -1;
  auto findMatch = [&] {
    if (page->Runs() == 0 || page->FreeSpace < 5) return;
    const int32_t k = page->Runs();
    const uint8_t* offsets = page->Bytes + 4 * (k + 1);
    for (int32_t r = k - 1; r >= 0; --r) {
      const int32_t at = offsets[r] * 2;
      // Offsets count 2-byte words, and 0 means a run without properties, so an empty list matches
      // only a zero offset. Otherwise length and bytes must agree for the stored list to be
      // shared.
      if (n == 0 ? at == 0 : (at != 0 && page->Bytes[at] == n && memcmp(page->Bytes + at + 1, grpprl.data(), n) == 0)) {
        offset = offsets[r];
        return;
      }
    }
  };
  findMatch();
  if (offset < 0 && page->Runs() > 0) {
    int32_t need = 5;
    // Five bytes for the end FC and the offset, then the list, its length byte and any padding to
    // an even address. With FreeTop at 511, a list of 10 bytes starts at 500 and needs 16; one of
    // 11 is moved down from 499 to 498 and needs 18.
    if (n > 0) need += n + 1 + ((page->FreeTop - n - 1) & 1);
    if (need > page->FreeSpace) AppendPage(*page, ChpPages, 511);
  }
  if (offset < 0) {
    if (n == 0) {
      offset = 0;
    } else {
      int32_t top = page->FreeTop - (n + 1);
      if (top & 1) --top;
      page->FreeSpace -= page->FreeTop - top;
      page->FreeTop = top;
      page->Bytes[top] = static_cast<uint8_t>(n);
      memcpy(page->Bytes + top + 1, grpprl.data(), n);
      offset = top / 2;
    }
  }
  const int32_t k = page->Runs();
  if (k == 0) {
    Put32(page->Bytes, startFc);
    Put32(page->Bytes + 4, endFc);
    page->Bytes[8] = static_cast<uint8_t>(offset);
    page->FreeSpace -= 9;
  } else {
    // The new end FC goes between the bounds and the offsets, so the offsets move up 4 bytes
    // first. With two runs they move from 12 to 16, the FC lands at 12 and the new offset at 18.
    memmove(page->Bytes + 4 * (k + 2), page->Bytes + 4 * (k + 1), k);
    Put32(page->Bytes + 4 * (k + 1), endFc);
    page->Bytes[4 * (k + 2) + k] = static_cast<uint8_t>(offset);
    page->FreeSpace -= 5;
  }
  ++page->Bytes[511];
}

// The paragraph counterpart of AddChpxRun, with the same need for contiguous runs. Each run has a
// 13-byte entry whose first byte is the list's word offset and whose rest stays zero. A list is
// stored as a zero byte, its length in words and its bytes.
void TWordDocWriter::AddPapxRun(uint32_t startFc, uint32_t endFc, const std::string& grpprl) {
  TWordFkpPage* page = &PapPage;
  const int32_t n = static_cast<int32_t>(grpprl.size());
  const int32_t words = (n + 1) / 2;
  int32_t offset = -1;
  if (page->Runs() > 0 && page->FreeSpace >= 17) {
    const int32_t k = page->Runs();
    const uint8_t* entries = page->Bytes + 4 * (k + 1);
    for (int32_t r = k - 1; r >= 0 && offset < 0; --r) {
      const int32_t at = entries[13 * r] * 2;
      if (at == 0 || page->Bytes[at] != 0 || page->Bytes[at + 1] * 2 != 2 * words) continue;
      // Only lists of even length are shared. One of 7 bytes is stored as 4 words, and 8 never
      // equals 7, so it gets a new copy each time.
      if (page->Bytes[at + 1] * 2 == n && memcmp(page->Bytes + at + 2, grpprl.data(), n) == 0) offset = entries[13 * r];
    }
  }
  if (offset < 0 && page->Runs() > 0) {
    const int32_t need = 17 + n + 2 + ((page->FreeTop - n - 2) & 1);
    // Only a page that already has runs is closed here; an empty one must take the list. At
    // kWordMaxInlinePapx, 480 bytes, the first run uses 8 + 13 + 2 + 480 = 503 of the 510 free.
    if (need > page->FreeSpace) AppendPage(*page, PapPages, 510);
  }
  if (offset < 0) {
    int32_t top = page->FreeTop - (n + 2);
    // Offsets are stored halved, so a list must start at an even address. For an odd length the
    // spare byte falls after the list, where it is zero and completes the last word.
    if (top & 1) --top;
    page->FreeSpace -= page->FreeTop - top;
    page->FreeTop = top;
    page->Bytes[top] = 0;
    page->Bytes[top + 1] = static_cast<uint8_t>(words);
    memcpy(page->Bytes + top + 2, grpprl.data(), n);
    offset = top / 2;
  }
  const int32_t k = page->Runs();
  if (k == 0) {
    Put32(page->Bytes, startFc);
    Put32(page->Bytes + 4, endFc);
    memset(page->Bytes + 8, 0, 13);
    page->Bytes[8] = static_cast<uint8_t>(offset);
    page->FreeSpace -= 8 + 13;
  } else {
    memmove(page->Bytes + 4 * (k + 2), page->Bytes + 4 * (k + 1), 13 * k);
    Put32(page->Bytes + 4 * (k + 1), endFc);
    uint8_t* entry = page->Bytes + 4 * (k + 2) + 13 * k;
    memset(entry, 0, 13);
    entry[0] = static_cast<uint8_t>(offset);
    page->FreeSpace -= 4 + 13;
  }
  ++page->Bytes[511];
}

int32_t TWordDocWriter::WriteFkpPages(const std::string& pages, uint32_t& fc, uint32_t& lcb) {
  // Waiting characters must reach Main first, or the padding and the page number would be worked
  // out from too short a stream.
  FlushText();
  // Pages are referred to by number, hence the padding. A stream of 1636 bytes grows to 2048 and
  // its first page is number 4.
  if (Main.size() % 512) Main.append(512 - Main.size() % 512, '\0');
  const uint32_t firstPage = static_cast<uint32_t>(Main.size() / 512);
  Main += pages;
  const int32_t n = static_cast<int32_t>(pages.size() / 512);
  std::string bin;
  uint8_t b[4];
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* page = reinterpret_cast<const uint8_t*>(pages.data()) + 512 * i;
    if (i == 0) {
      Put32(b, Get32(page));
      bin.append(reinterpret_cast<char*>(b), 4);
    }
    // Byte 511 is the page's run count, so this reads its last bound. It also serves as the next
    // page's start, giving n + 1 FCs for n pages.
    Put32(b, Get32(page + 4 * page[511]));
    bin.append(reinterpret_cast<char*>(b), 4);
  }
  for (int32_t i = 0; i < n; ++i) {
    Put32(b, firstPage + i);
    bin.append(reinterpret_cast<char*>(b), 4);
  }
  fc = TablePosition();
  lcb = WriteTableBytes(bin);
  return n;
}

// ---- The text pass's frame

void TWordDocWriter::WriteText() {
  FcMin = FcMac = PieceStart = RunStart = PapEnd = kWordFibSize;
  // Zeros hold the FIB's place so that FCs equal offsets in Main. WriteWordDoc copies the finished
  // FIB over them.
  Main.assign(kWordFibSize, '\0');
  // Settled before the first character, because FcMac, CurrentCp and the pieces all count bytes by
  // this one choice.
  Unicode = !DocumentFitsWordCodePage(Doc);
  // The main story, then the footnotes, the headers and footers and the endnotes in one CP space.
  Story = 0;
  CpBase = 0;
  CcpText = WriteRange(MainRange);
  CpBase = CcpText;
  bool later = WriteNoteStory(0);
  CpBase = CcpText + CcpFtn;
  // The call stands first so that the story is written even when later is already true; the other
  // way round, || would skip it.
  later = WriteHeaderStory() || later;
  CpBase = CcpText + CcpFtn + CcpHdd;
  later = WriteNoteStory(1) || later;
  // The text ends with a mark that belongs to no story.
  if (later) WriteStoryEndMark(MainLastPar);
  Story = 0;
  FlushText();
  ClosePiece();
  // AppendPage stores a page only when the next run does not fit, so the last page of each kind is
  // still open and is added here.
  ChpPages.append(reinterpret_cast<const char*>(ChpPage.Bytes), 512);
  PapPages.append(reinterpret_cast<const char*>(PapPage.Bytes), 512);
  SectionEntries.emplace_back(CurrentCp(), Doc.ParCount() > 0 ? Doc.GetParSection(MainLastPar) : nullptr);
  SetFib32(0x18, FcMin);
  SetFib32(0x1C, FcMac);
  SetFib32(0x4C, static_cast<uint32_t>(CcpText));
  SetFib32(0x50, static_cast<uint32_t>(CcpFtn));
  SetFib32(0x54, static_cast<uint32_t>(CcpHdd));
  SetFib32(0x60, static_cast<uint32_t>(CcpEdn));
  FinishText();
}

void TWordDocWriter::FinishText() {
  uint32_t fc = 0, lcb = 0;
  WriteDrawings();
  if (!HeaderCps.empty()) {
    std::string hdd;
    for (int32_t cp : HeaderCps) WordAdd32(hdd, static_cast<uint32_t>(cp));
    fc = TablePosition();
    SetFcLcb(kFibPlcfHdd, fc, WriteTableBytes(hdd));
  }
  SetFib32(0x74, static_cast<uint32_t>(WriteFkpPages(ChpPages, fc, lcb)));
  SetFcLcb(kFibPlcfBteChpx, fc, lcb);
  SetFib32(0x80, static_cast<uint32_t>(WriteFkpPages(PapPages, fc, lcb)));
  SetFcLcb(kFibPlcfBtePapx, fc, lcb);
  // One list-property page over all the text.
  uint8_t lvc[512] = {};
  Put32(lvc, FcMin);
  Put32(lvc + 4, FcMac);
  lvc[8] = 0xFE;
  lvc[508] = 0x02;
  lvc[509] = 0x01;
  lvc[510] = 0x01;
  lvc[511] = 0x01;
  SetFib32(0x8C, static_cast<uint32_t>(WriteFkpPages(std::string(reinterpret_cast<char*>(lvc), 512), fc, lcb)));
  SetFcLcb(kFibPlcfBteLvc, fc, lcb);
  WriteSectionTable();
  WriteShapeAnchorTables();
}

// ---- The entry

uint8_t TDocWriteContext::WriteWordDoc() {
  TWordDocWriter w(*this, *Doc);
  w.SetFib16(0x00, 0xA5EC);
  w.SetFib16(0x02, 0x00C1);
  w.SetFib16(0x06, 0x0409);
  // This sets the whole word, so it must come before the steps that may call SetHasPictures, which
  // adds a bit to the same byte.
  w.SetFib16(0x0A, 0x1200);
  w.SetFib16(0x0C, 0x0065);
  w.SetFib16(0x20, 14);
  w.SetFib16(0x3E, 22);
  w.SetFib16(0x98, 0x00A4);
  w.SetFib32(0x3FA, 0x00D90002);
  w.SetFib16(0x5BA, 2);
  w.SetFib16(0x5BC, 0x010C);

  // The range to write: one that ends at the start of a paragraph stops after the one before.
  w.MainRange = Options.Range;
  const int32_t lastPar = Doc->ParCount() - 1;
  TTextPos& end = w.MainRange.End.Pos;
  end.Par = std::min(end.Par, lastPar);
  // A range from paragraph 3 to offset 0 of paragraph 6 ends at the end of paragraph 5. A range
  // within one paragraph is left alone.
  if (end.Par > w.MainRange.Start.Pos.Par && end.Offset == 0) {
    --end.Par;
    end.Offset = Doc->Par(end.Par)->Length;
  }
  w.MainLastPar = std::max(0, end.Par);
  Doc->UpdateFieldIndex();

  // Counted before any step changes the document for the write.
  w.CountStatistics();
  w.AssignFontIndexes();
  w.AssignStyleIndexes();
  // Needed before WriteListTables, where ListLevelBytes looks up each level's bullet index in the
  // map filled here.
  w.CollectPictureBullets();
  w.AddStateBookmarks();
  w.WriteStyleSheet();
  w.WriteText();
  w.WriteNoteTables();
  w.WriteBookmarkTables();
  w.WriteFieldTables();
  w.WriteListTables();
  w.WritePieceTable();
  w.WriteFontTable();
  w.WriteDop();
  std::vector<std::pair<WideString, std::string>> propertySets;
  w.WriteDocProperties(propertySets);
  w.SetFib32(0x40, static_cast<uint32_t>(w.Main.size()));
  // Done last, since the steps above fill in FIB fields as their tables and sizes become known.
  memcpy(w.Main.data(), w.Fib, kWordFibSize);

  TCompoundFileWriter storage;
  storage.AddStream(u"WordDocument", std::move(w.Main));
  storage.AddStream(u"1Table", std::move(w.Table));
  if (w.DataUsed) storage.AddStream(u"Data", std::move(w.Data));
  for (auto& [name, bytes] : propertySets) storage.AddStream(name, std::move(bytes));
  const std::string file = storage.Serialize();
  // In pieces the size of the output buffer, so that it goes out as the other writers' output does.
  constexpr size_t kPiece = 0x10000;
  // A file of 150000 bytes goes out as 65536, 65536 and 18928.
  for (size_t at = 0; at < file.size(); at += kPiece)
    WriteBytes(file.data() + at, static_cast<int32_t>(std::min(kPiece, file.size() - at)));
  return 0;
}

// WriteWordDoc returns only 0, so a failure shows as an exception. An Exception passes through
// unchanged; another standard one, such as std::bad_alloc from a growing stream, is turned into an
// Exception with the same text.
bool WriteWordBinary(TDocWriteContext& ctx) {
  try {
    return ctx.WriteWordDoc() == 0;
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    // Shown by the save routine with the file's name; the old file stays.
    throw Exception(std::string(e.what()));
  }
}
