// The Word binary reader's properties: the font table, the bin tables and FKP pages, the sprm
// lists of paragraphs, tables and characters in both encodings (two-byte codes of Word 97 and
// later, one-byte codes of Word 6 and 95), borders, shading, colours, tab stops and table rows.
// Every length comes from the file: a property that would reach past its page, its grpprl or its
// operand is skipped.
#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
#include "foundation/CodePages.h"
#include "foundation/Languages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"

namespace {

// MergeRunChar resolves the values 0x80 and 0x81 against the style for these attributes only; for
// others they are plain values.
constexpr int kToggleAttrs[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                                caCaps, caShadow, caOutline, caEmboss,       caEngrave};

bool IsToggleAttr(int a) { return std::find(std::begin(kToggleAttrs), std::end(kToggleAttrs), a) != std::end(kToggleAttrs); }

// The Word 6 operand lengths, by sprm code (255: a length byte follows the code).
constexpr uint8_t kWord6Lengths[256] = {
    0, 0, 2, 255, 1, 1, 1, 1, 1, 1, 1, 1, 255, 1, 1, 255,  //
    2, 2, 2, 2, 4, 2, 2, 255, 1, 1, 2, 2, 2, 1, 2, 2,      //
    2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2,        //
    2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        //
    0, 1, 1, 1, 255, 2, 4, 1, 2, 3, 255, 1, 0, 0, 0, 0,    //
    2, 255, 255, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 3,    //
    2, 2, 1, 2, 1, 1, 1, 255, 1, 255, 255, 2, 255, 2, 2, 0,  //
    0, 0, 0, 0, 0, 1, 1, 1, 255, 2, 2, 2, 2, 0, 0, 0,      //
    0, 0, 0, 2, 2, 255, 0, 0, 3, 3, 1, 1, 2, 2, 1, 1,      //
    2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1,        //
    2, 2, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0,        //
    0, 0, 0, 0, 0, 0, 2, 2, 2, 1, 1, 12, 255, 2, 255, 255,  //
    4, 5, 4, 2, 4, 2, 2, 5, 4, 0, 0, 0, 0, 0, 0, 0,        //
};

// The Word 97 sprm of each Word 6 sprm whose effect this reader knows (0: none). Borders of
// Word 6 (38 to 42, 187) are 16-bit and keep their own handling.
uint16_t Word6ToWord97(uint8_t s) {
  // Lets one set of handlers serve both encodings. The operands can still differ in size and
  // layout, so handlers look at s.Word6 where that matters. A code that gives 0 is stepped over by
  // WalkSprms.
  switch (s) {
    case 2: return 0x4600;
    case 5: return 0x2403;
    case 7: return 0x2405;
    case 8: return 0x2406;
    case 9: return 0x2407;
    case 14: return 0x240C;
    case 44: return 0x242A;
    case 51: return 0x2431;
    case 24: return 0x2416;
    case 25: return 0x2417;
    case 46: return 0x442C;
    case 49: return 0x842F;
    case 20: return 0x6412;
    case 16: return 0x840E;
    case 17: return 0x840F;
    case 19: return 0x8411;
    case 21: return 0xA413;
    case 22: return 0xA414;
    case 15: return 0xC60D;
    case 23: return 0xC615;
    // The five border codes map to consecutive values; ApplyParSprm subtracts 0x6424 to find the
    // side.
    case 38: return 0x6424;
    case 39: return 0x6425;
    case 40: return 0x6426;
    case 41: return 0x6427;
    case 42: return 0x6428;
    case 47: return 0xC64D;
    case 12: return 0xC63E;  // sprmPAnld
    case 13: return 0x260A;  // sprmPNLvlAnm
    case 182: return 0x5400;
    case 183: return 0x9601;
    case 184: return 0x9602;
    case 185: return 0x3403;
    case 186: return 0x3404;
    case 187: return 0xD605;
    case 189: return 0x9407;
    case 188: return 0xD606;
    case 190: return 0xD608;
    case 191: return 0xD609;
    case 194: return 0x7621;
    case 195: return 0x5622;
    case 196: return 0x7623;
    case 85: return 0x0835;
    case 86: return 0x0836;
    case 87: return 0x0837;
    case 88: return 0x0838;
    case 89: return 0x0839;
    case 90: return 0x083A;
    case 91: return 0x083B;
    case 94: return 0x2A3E;
    case 98: return 0x2A42;
    case 99: return 0x4A43;
    case 101: return 0x4845;
    case 107: return 0x484B;
    case 96: return 0x8840;
    case 104: return 0x2A48;
    case 97: return 0x486D;
    case 93: return 0x4A4F;
    case 80: return 0x4A30;
    case 74: return 0x6A09;
    case 68: return 0x6A03;
    case 117: return 0x0855;
    case 118: return 0x0856;
    case 71: return 0x0806;
    case 75: return 0x080A;
    case 65: return 0x0800;
    default: return 0;
  }
}

// The Prm0 table of Word 97 files: the two-byte sprm of each one-byte isprm.
struct TPrm0Entry {
  uint8_t Isprm;
  uint16_t Sprm;
};
constexpr TPrm0Entry kPrm0[] = {
    {0x04, 0x2602}, {0x05, 0x2403}, {0x07, 0x2405}, {0x08, 0x2406}, {0x09, 0x2407}, {0x0C, 0x260A},
    {0x0D, 0x2470}, {0x0E, 0x240C}, {0x0F, 0x2471}, {0x18, 0x2416}, {0x19, 0x2417}, {0x1D, 0x261B},
    {0x25, 0x2423}, {0x2C, 0x242A}, {0x2F, 0x2430}, {0x30, 0x2431}, {0x31, 0x2433}, {0x32, 0x2434},
    {0x33, 0x2435}, {0x34, 0x2436}, {0x35, 0x2437}, {0x36, 0x2438}, {0x41, 0x0800}, {0x42, 0x0801},
    {0x43, 0x0802}, {0x47, 0x0806}, {0x4B, 0x080A}, {0x4D, 0x2A0C}, {0x4E, 0x0858}, {0x4F, 0x2859},
    {0x50, 0x0811}, {0x51, 0x0818}, {0x53, 0x2A33}, {0x55, 0x0835}, {0x56, 0x0836}, {0x57, 0x0837},
    {0x58, 0x0838}, {0x59, 0x0839}, {0x5A, 0x083A}, {0x5B, 0x083B}, {0x5C, 0x083C}, {0x5E, 0x2A3E},
    {0x62, 0x2A42}, {0x68, 0x2A48}, {0x73, 0x2A53}, {0x74, 0x0854}, {0x75, 0x0855}, {0x76, 0x0856},
    {0x78, 0x2640},
};

// Windows colour values: red in the low byte.
constexpr uint32_t kColorPalette[17] = {0xFF000000u, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF,
                                        0x0000FF,    0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000,
                                        0x800080,    0x000080, 0x008080, 0x808080, 0xC0C0C0};

// Codes 28 and above have no counterpart here and become style 1.
int32_t BrcStyle(uint32_t s) { return s >= 28 ? 1 : static_cast<int32_t>(s); }

// Bounds of a TC list, cell count and so on stay inside the record.
int32_t CellCountOf(const TWordParProps& pp) {
  // An undefined count is taken as no cells, and the limit keeps loops over Cells inside the
  // array.
  return pp.CellCount == kUndefined32 ? 0 : std::clamp(pp.CellCount, 0, kWordMaxCells);
}

int32_t SetsShading(uint32_t fore, uint32_t back, uint16_t pattern) {
  // Pattern 1 is solid and shows the fore colour alone. Other patterns are reduced to their back
  // colour, as the model keeps one colour.
  return static_cast<int32_t>(pattern == 1 ? fore : back);
}

// ---------------------------------------------------------------------------------------------
// Tab stops

void AddTabs(TTabTable& tabs, const uint8_t* p, size_t room) {
  if (room < 1) return;
  const size_t add = p[0];
  // The layout is a count byte, that many 16-bit positions, then that many descriptor bytes; two
  // stops need 7 bytes. A list that is too short is refused whole.
  if (1 + add * 3 > room) return;
  for (size_t i = 0; i < add; ++i) {
    const int32_t pos = static_cast<int16_t>(GetLE16(p + 1 + 2 * i));
    const uint8_t tbd = p[1 + 2 * add + i];
    // The low three bits are the alignment and the next three the leader: 0x0A gives alignment 2
    // and leader 1. Leaders above 3 are cut to 3.
    const int32_t align = tbd & 7;
    if (align == 6) continue;
    // A stop already at this position is replaced and not doubled.
    tabs.RemovePos(pos);
    tabs.AddTabStop(pos, align, std::min(3, (tbd >> 3) & 7));
  }
}

// Paragraphs refer to tab tables by index and may share one. The stops are therefore copied to a
// local table, changed there, and interned to get a new index.
void ApplyTabSprm(TWordReader& r, const TWordSprm& s, TWordParProps& pp, bool styleMode) {
  TTabManager* manager = TabManager();
  TTabTable tabs;
  auto copyFrom = [&](int32_t index) {
    if (const TTabTable* t = manager->Table(index))
      for (int32_t i = 0; i < t->Count; ++i) tabs.Add(t->Stop(i));
  };
  const int32_t own = pp.Par.Get(TParFormat::TabTable);
  // Outside a style, 0xC60D changes the style's tab stops when it has some, and the paragraph's
  // own only when it has none. Inside a style, and for 0xC615 in both cases, the starting point is
  // the set gathered so far.
  if (s.Code == 0xC60D) {
    if (styleMode) {
      if (own != kUndefined32) copyFrom(own);
    } else {
      const int32_t style = pp.Par.Get(TParFormat::Style);
      const TStyle* st = style == kUndefined32 ? nullptr : r.Doc.Styles->StyleAt(style);
      const int32_t styleTabs = st ? st->ParFormat.Get(TParFormat::TabTable) : kUndefined32;
      if (st && styleTabs != kUndefined32 && styleTabs != 0)
        copyFrom(styleTabs);
      else if (own != kUndefined32)
        copyFrom(own);
    }
  } else if (own != kUndefined32) {
    copyFrom(own);
  }
  // The operand: its length byte, the deleted positions, then the added stops.
  const uint8_t* p = s.Op + 1;
  size_t room = s.Len > 0 ? s.Len - 1 : 0;
  if (room < 1) return;
  const size_t del = p[0];
  const bool tolerances = s.Code == 0xC615;
  // Each deletion takes 2 bytes for its position, and for 0xC615 another 2 for a tolerance. The
  // positions come first and the tolerances after them, so 3 deletions take 7 or 13 bytes with the
  // count.
  const size_t delBytes = 1 + del * (tolerances ? 4 : 2);
  if (delBytes > room) return;
  for (size_t i = 0; i < del; ++i) {
    const int32_t pos = static_cast<int16_t>(GetLE16(p + 1 + 2 * i));
    if (!tolerances) {
      tabs.RemovePos(pos);
      continue;
    }
    const int32_t tol = std::abs(static_cast<int16_t>(GetLE16(p + 1 + 2 * del + 2 * i)));
    // Goes backwards because a deletion moves the later stops down.
    for (int32_t k = tabs.Count - 1; k >= 0; --k) {
      // The low 24 bits of a stored stop are its position. With position 1000 and tolerance 25,
      // stops from 975 to 1025 are deleted.
      const int32_t at = static_cast<int32_t>(tabs.Stop(k) & 0xFFFFFF);
      if (at >= pos - tol && at <= pos + tol) tabs.Delete(k);
    }
  }
  // Additions follow the deletions, so a stop may be deleted and set again in one operand.
  AddTabs(tabs, p + delBytes, room - delBytes);
  tabs.Sort();
  pp.Par.Set(TParFormat::TabTable, manager->Intern(tabs));
}

// ---------------------------------------------------------------------------------------------
// Tables

void InsertCells(TWordParProps& pp, int32_t at, int32_t ctc, int32_t width) {
  // Keeps Cells, CellShading and the count + 1 boundaries in step. With boundaries 0, 1000, 2000,
  // one cell of width 500 inserted at 1 gives 0, 1000, 1500, 2500.
  const int32_t count = CellCountOf(pp);
  if (at < 0 || at > count || ctc <= 0) return;
  // Cut to the room that is left, so a row that is already full stays as it is.
  ctc = std::min(ctc, kWordMaxCells - count);
  if (ctc <= 0) return;
  // Later cells move up; their boundaries move right by the inserted width.
  for (int32_t i = count; i >= at; --i) pp.Bounds[i + ctc] = pp.Bounds[i] + ctc * width;
  // Moves from the top down, as source and target overlap and going upwards would overwrite cells
  // not yet moved.
  for (int32_t i = count - 1; i >= at; --i) {
    pp.Cells[i + ctc] = pp.Cells[i];
    if (i + ctc < kWordMaxCells) pp.CellShading[i + ctc] = i < kWordMaxCells ? pp.CellShading[i] : kUndefined32;
  }
  const int32_t left = pp.Bounds[at];
  for (int32_t k = 1; k <= ctc; ++k) {
    pp.Bounds[at + k] = left + k * width;
    // New cells start blank and take nothing from their neighbours.
    pp.Cells[at + k - 1] = TWordCell();
    pp.CellShading[at + k - 1] = kUndefined32;
  }
  // Cells were pushed past the old last boundary: the old right edge moves with them.
  pp.CellCount = count + ctc;
}

void DeleteCells(TWordParProps& pp, int32_t first, int32_t lim) {
  // Removes the cells from first up to but not including lim, and closes the gap. With boundaries
  // 0, 1000, 1500, 2500, deleting cell 1 gives 0, 1000, 2000.
  const int32_t count = CellCountOf(pp);
  first = std::max(first, 0);
  lim = std::min(lim, count);
  if (first >= lim) return;
  const int32_t n = lim - first, removed = pp.Bounds[lim] - pp.Bounds[first];
  for (int32_t i = lim; i <= count; ++i) pp.Bounds[i - n] = pp.Bounds[i] - removed;
  for (int32_t i = lim; i < count; ++i) {
    pp.Cells[i - n] = pp.Cells[i];
    pp.CellShading[i - n] = pp.CellShading[i];
  }
  pp.CellCount = count - n;
}

void SetCellWidths(TWordParProps& pp, int32_t first, int32_t lim, int32_t width) {
  const int32_t count = CellCountOf(pp);
  first = std::max(first, 0);
  lim = std::min(lim, count);
  int32_t shift = 0;
  // Each cell in the range gets the new width, and the boundaries to its right move along so that
  // later cells keep theirs. Boundaries 0, 1000, 2000 with width 600 for both cells become 0, 600,
  // 1600 and then 0, 600, 1200.
  for (int32_t i = first; i < lim; ++i) {
    const int32_t right = pp.Bounds[i] + width;
    shift = right - pp.Bounds[i + 1];
    pp.Bounds[i + 1] = right;
    for (int32_t k = i + 2; k <= count; ++k) pp.Bounds[k] += shift;
  }
}

// Gets every code that ApplyParSprm does not handle and ignores those it does not know. Offsets
// into variable operands start behind the length, which is still part of the operand: one byte for
// most codes, two for 0xD606 and 0xD608.
void ApplyTableSprm(TWordReader& r, const TWordSprm& s, TWordParProps& pp) {
  (void)r;
  const int32_t count = CellCountOf(pp);
  switch (s.Code) {
    case 0x5400:
      pp.RowAlign = static_cast<int32_t>(s.U(0, 1));
      break;
    case 0x9601: {
      const int32_t gap = pp.GapHalf == kUndefined32 ? 0 : pp.GapHalf;
      const int32_t shift = s.S16(0) - gap - pp.Bounds[0];
      for (int32_t i = 0; i < count; ++i) pp.Bounds[i] += shift;
      break;
    }
    case 0x9602: {
      const int32_t old = pp.GapHalf == kUndefined32 ? 0 : pp.GapHalf;
      pp.GapHalf = s.S16(0);
      // Moves the left edge against the change of the gap, so the sum of both stays the same: a
      // gap going from 0 to 108 moves an edge at 0 to -108.
      pp.Bounds[0] += old - pp.GapHalf;
      break;
    }
    case 0x3403:
      pp.CantSplit = static_cast<int32_t>(s.U(0, 1));
      break;
    case 0x3404:
      pp.HeaderRow = static_cast<int32_t>(s.U(0, 1));
      break;
    case 0x9407:
      pp.RowHeight = s.S16(0);
      break;
    case 0xD606:
    case 0xD608: {
      // A u16 length, the cell count, count + 1 boundaries, then the TCs.
      const size_t fileCount = s.U(2, 1);
      const int32_t n = static_cast<int32_t>(std::min<size_t>(fileCount, kWordMaxCells));
      // Two length bytes, the count and n + 1 boundaries must be there: 9 bytes for two cells.
      if (3 + 2 * (size_t(n) + 1) > s.Len) break;
      pp.CellCount = n;
      for (int32_t i = 0; i <= n; ++i) pp.Bounds[i] = s.S16(3 + 2 * size_t(i));
      // Old cell settings are dropped first. A definition may hold fewer TCs than cells, and the
      // remaining cells then keep these defaults.
      for (int32_t i = 0; i < n; ++i) pp.Cells[i] = TWordCell();
      // The TCs start after all boundaries in the file, including those beyond the array limit, so
      // the uncut count is used.
      size_t at = 3 + 2 * (fileCount + 1);
      const size_t tcSize = s.Word6 ? 10 : 20;
      for (int32_t i = 0; i < n && at + tcSize <= s.Len; ++i, at += tcSize) {
        TWordCell& c = pp.Cells[i];
        // In Word 97, bit 5 is a vertical merge, bit 6 the start of one, and bits 7-8 the vertical
        // alignment. The four borders start at byte 4 of a TC; in Word 6 they start at byte 2 and
        // are half as wide.
        const uint16_t flags = static_cast<uint16_t>(s.U(at, 2));
        if (!s.Word6) {
          c.VertMerge = (flags >> 5) & 1;
          c.VertRestart = (flags >> 6) & 1;
          c.VertAlign = (flags >> 7) & 3;
          c.HideMark = ((flags >> 14) & 3) == 1;
          for (int k = 0; k < 4; ++k) DecodeBrc80(s.U(at + 4 + 4 * size_t(k), 4), c.Borders[k]);
        } else {
          for (int k = 0; k < 4; ++k) DecodeBrc16(static_cast<uint16_t>(s.U(at + 2 + 2 * size_t(k), 2)), c.Borders[k]);
        }
        // Marks the borders as given even when they decode to none, which differs from a cell that
        // says nothing about them.
        for (bool& set : c.BordersSet) set = true;
      }
      break;
    }
    case 0xD605:
      for (int k = 0; k < 6; ++k) {
        // The Word 6 operand is 12 fixed bytes without a length byte, so its borders start at 0
        // instead of 1.
        if (s.Word6)
          DecodeBrc16(static_cast<uint16_t>(s.U(2 * size_t(k), 2)), pp.TableBorders[k]);
        else
          DecodeBrc80(s.U(1 + 4 * size_t(k), 4), pp.TableBorders[k]);
        pp.TableBordersSet[k] = true;
      }
      break;
    case 0xD613:
      // A shorter list is accepted: the sides it holds are set and the others keep what they had.
      for (int k = 0; k < 6 && 1 + 8 * size_t(k + 1) <= s.Len; ++k) {
        DecodeBrc(s.Op + 1 + 8 * k, pp.TableBorders[k]);
        pp.TableBordersSet[k] = true;
      }
      break;
    case 0xD609:
      for (int32_t i = 0; i < kWordMaxCells && 1 + 2 * size_t(i + 1) <= s.Len; ++i) {
        const uint16_t shd = static_cast<uint16_t>(s.U(1 + 2 * size_t(i), 2));
        // A 16-bit shading has the fore colour in bits 0-4, the back colour in bits 5-9 and the
        // pattern above them. 0x00E0 is pattern 0 with back colour 7, which is yellow.
        const uint16_t pattern = shd >> 10;
        pp.CellShading[i] = IcoToColor(pattern == 1 ? (shd & 0x1F) : ((shd >> 5) & 0x1F));
      }
      break;
    case 0xD612:
      for (int32_t i = 0; i < kWordMaxCells && 1 + 10 * size_t(i + 1) <= s.Len; ++i) {
        const size_t at = 1 + 10 * size_t(i);
        pp.CellShading[i] = SetsShading(s.U(at, 4), s.U(at + 4, 4), static_cast<uint16_t>(s.U(at + 8, 2)));
      }
      break;
    case 0xD660:
      // One length byte, two 4-byte colours and a 2-byte pattern make the 11 bytes required.
      if (s.Len >= 11) pp.RowShading = SetsShading(s.U(1, 4), s.U(5, 4), static_cast<uint16_t>(s.U(9, 2)));
      break;
    case 0xD61A:
    case 0xD61B:
    case 0xD61C:
    case 0xD61D: {
      // The four codes are consecutive, so the difference is the side in file order. Only the
      // colour is changed; style and width come from other codes.
      const int side = s.Code - 0xD61A;  // top, left, bottom, right
      for (int32_t i = 0; i < kWordMaxCells && 1 + 4 * size_t(i + 1) <= s.Len; ++i) {
        pp.Cells[i].Borders[side].Color = static_cast<int32_t>(s.U(1 + 4 * size_t(i), 4));
        pp.Cells[i].BordersSet[side] = true;
      }
      break;
    }
    case 0xD62B: {
      const uint32_t itc = s.U(1, 1), v = s.U(2, 1);
      // Value 0 clears the merge, 1 continues one and 3 starts one; 2 changes nothing. The cell
      // index is a file value and must be checked before it is used.
      if (itc < kWordMaxCells && v != 2 && s.Len >= 3) {
        pp.Cells[itc].VertMerge = v != 0;
        pp.Cells[itc].VertRestart = v == 3;
      }
      break;
    }
    case 0xD62C: {
      if (s.Len < 4) break;
      // The range excludes lim, and lim is cut to the array, so a first beyond it gives an empty
      // loop.
      const uint32_t first = s.U(1, 1), lim = std::min<uint32_t>(s.U(2, 1), kWordMaxCells);
      for (uint32_t i = first; i < lim; ++i) pp.Cells[i].VertAlign = static_cast<int32_t>(s.U(3, 1));
      break;
    }
    case 0xD632:
    case 0xD634: {
      if (s.Len < 7) break;
      const uint32_t first = s.U(1, 1), lim = std::min<uint32_t>(s.U(2, 1), kWordMaxCells), bits = s.U(3, 1);
      const int32_t width = static_cast<int32_t>(s.U(5, 2));
      // Margins are kept left, top, right, bottom.
      auto apply = [&](int32_t* m) {
        // Bits 0 to 3 name top, left, bottom and right in the file, hence the crossed indexes:
        // bits of 0x0A set m[0] and m[2], left and right.
        if (bits & 1) m[1] = width;
        if (bits & 2) m[0] = width;
        if (bits & 4) m[3] = width;
        if (bits & 8) m[2] = width;
      };
      // 0xD634 gives the margins of the whole row and ignores the cell range; 0xD632 gives those
      // of single cells.
      if (s.Code == 0xD634)
        apply(pp.RowMargins);
      else
        for (uint32_t i = first; i < lim; ++i) apply(pp.Cells[i].Margins);
      break;
    }
    case 0xD662:
      for (int32_t i = 0; i < kWordMaxCells && 1 + 4 * size_t(i + 1) <= s.Len; ++i)
        for (int k = 0; k < 4; ++k) {
          // One style byte for each side, four for each cell. Only the style is set; colour and
          // width stay as they are.
          pp.Cells[i].Borders[k].Style = BrcStyle(s.U(1 + 4 * size_t(i) + size_t(k), 1));
          pp.Cells[i].BordersSet[k] = true;
        }
      break;
    case 0xF614:
      // Only a width in unit 2 is kept; other units give 0.
      pp.TableWidth = s.U(0, 1) == 2 ? static_cast<int32_t>(s.U(1, 2)) : 0;
      break;
    case 0x7621:
      InsertCells(pp, static_cast<int32_t>(s.U(0, 1)), static_cast<int32_t>(s.U(1, 1)), s.S16(2));
      break;
    case 0x5622:
      DeleteCells(pp, static_cast<int32_t>(s.U(0, 1)), static_cast<int32_t>(s.U(1, 1)));
      break;
    case 0x7623:
      SetCellWidths(pp, static_cast<int32_t>(s.U(0, 1)), static_cast<int32_t>(s.U(1, 1)), s.S16(2));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Paragraph sprms

void SetBorderSide(TWordReader& r, int side, const TBorderSide& value) {
  // Sides are gathered in r.Borders and only marked as pending here. ApplyPapx turns them into one
  // shared border entry after its whole list has been applied.
  r.Borders.Sides[side] = value;
  r.BordersPending = true;
}

void ApplyParSprm(TWordReader& r, const TWordSprm& s, TWordParProps& pp, bool styleMode) {
  TParFormat& f = pp.Par;
  switch (s.Code) {
    case 0x4600: {
      const int32_t istd = static_cast<int32_t>(s.U(0, 2));
      // While a style is being read its number is kept as the file has it; for document text it is
      // translated to the document's style index.
      f.Set(TParFormat::Style, styleMode ? istd : WordDocStyle(r, istd));
      return;
    }
    case 0x2403:
    case 0x2461: {
      const int32_t v = static_cast<int32_t>(s.U(0, 1));
      // Word 97 values above 3 fall back to 0; Word 6 values are kept as they come.
      f.Set(TParFormat::Alignment, s.Word6 ? v : (v <= 3 ? v : 0));
      return;
    }
    case 0x2405:
      f.Set(TParFormat::KeepTogether, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x2406:
      f.Set(TParFormat::KeepWithNext, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x2407:
      f.Set(TParFormat::PageBreakBefore, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x240C:
      f.Set(TParFormat::NoLineNumbers, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x242A:
      f.Set(TParFormat::NoHyphenation, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x246D:
      f.Set(TParFormat::ContextualSpacing, MapToggleValue(static_cast<int32_t>(s.U(0, 1))));
      return;
    case 0x2431:
      f.Set(TParFormat::WidowControl, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x245B:
    case 0x245C: {
      const int attr = s.Code == 0x245B ? TParFormat::SpaceBefore : TParFormat::SpaceAfter;
      // Automatic spacing is stored as -20. Switching it off resets the spacing only if that
      // marker is still there, so a real distance set earlier is left alone.
      if (s.U(0, 1) == 1)
        f.Set(attr, -20);
      else if (f.Get(attr) == -20)
        f.Set(attr, 0);
      return;
    }
    case 0x260A:
      // The same code means different things: list numbering in Word 6, a list level from 0 to 8
      // in Word 97.
      if (s.Word6) {
        ApplyWordListSprm(r, s, pp);
      } else {
        const uint32_t level = s.U(0, 1);
        f.Set(TParFormat::ListLevel, level <= 8 ? static_cast<int32_t>(level) : 0);
      }
      return;
    case 0x2640:
      f.Set(TParFormat::OutlineLevel, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x2416:
      // When tables are not wanted, the mark is left unset and these paragraphs are read as
      // ordinary text.
      if (!PasteReadsTablesAsText(r.Doc.PasteTarget) && !r.Doc.Flag(dsNoTables)) {
        f.Set(TParFormat::InTable, static_cast<int32_t>(s.U(0, 1)));
        r.Ctx.SawTable = true;
      }
      return;
    case 0x2417:
      pp.RowEnd = static_cast<int32_t>(s.U(0, 1));
      return;
    case 0x442C:
      pp.DropCap = static_cast<int32_t>(s.U(0, 2));
      return;
    case 0x842F:
      pp.DropDistance = s.S16(0);
      return;
    case 0x460B:
    case 0xC63E:
      ApplyWordListSprm(r, s, pp);
      return;
    case 0x6412:
      // The distance is signed, and its rule follows in the next two bytes.
      f.Set(TParFormat::LineSpacing, s.S16(0));
      f.Set(TParFormat::LineSpacingRule, static_cast<int32_t>(s.U(2, 2)));
      return;
    case 0x840E:
    case 0x845D:
      f.Set(TParFormat::RightIndent, s.S16(0));
      return;
    case 0x840F:
    case 0x845E:
      f.Set(TParFormat::LeftIndent, s.S16(0));
      return;
    case 0x8411:
    case 0x8460:
      f.Set(TParFormat::FirstIndent, s.S16(0));
      return;
    case 0xA413:
      // Spacing is read unsigned, unlike the indents above, which may be negative.
      f.Set(TParFormat::SpaceBefore, static_cast<int32_t>(s.U(0, 2)));
      return;
    case 0xA414:
      f.Set(TParFormat::SpaceAfter, static_cast<int32_t>(s.U(0, 2)));
      return;
    case 0xC60D:
    case 0xC615:
      ApplyTabSprm(r, s, pp, styleMode);
      return;
    case 0x6424:
    case 0x6425:
    case 0x6426:
    case 0x6427:
    case 0x6428:
    case 0xC64E:
    case 0xC64F:
    case 0xC650:
    case 0xC651:
    case 0xC652: {
      // File order top, left, bottom, right, between; the model's left, top, right, bottom, between.
      static const int kSide[5] = {bsTop, bsLeft, bsBottom, bsRight, bsBetween};
      // Both code families run in the same order, so the distance from the first code is the side
      // in file order: 0x6427 gives 3, which is right.
      const int which = s.Code >= 0xC64E ? s.Code - 0xC64E : s.Code - 0x6424;
      TBorderSide side;
      if (s.Code >= 0xC64E) {
        // One length byte and the 8 bytes that DecodeBrc reads.
        if (s.Len < 9) return;
        DecodeBrc(s.Op + 1, side);
      } else if (s.Word6) {
        DecodeBrc16(static_cast<uint16_t>(s.U(0, 2)), side);
      } else {
        DecodeBrc80(s.U(0, 4), side);
      }
      SetBorderSide(r, kSide[which], side);
      return;
    }
    case 0xC64D:
      if (s.Word6) {
        const uint16_t shd = static_cast<uint16_t>(s.U(0, 2));
        // Only a shading without a pattern is taken; with one, the earlier value stays.
        if ((shd >> 10) == 0) f.Set(TParFormat::Shading, IcoToColor((shd >> 5) & 0x1F));
      } else if (s.Len >= 11 && s.U(1, 4) == 0xFF000000u && s.U(9, 2) == 0) {
        f.Set(TParFormat::Shading, static_cast<int32_t>(s.U(5, 4)));
      }
      return;
    case 0x6645:
    case 0x6646: {
      // A huge PAPX: its sprms in the "Data" stream.
      const uint32_t at = s.U(0, 4);
      // Checks that the 2-byte length lies inside the stream; the test further down does the same
      // for the list behind it.
      if (r.DataStream < 0 || uint64_t(at) + 2 > r.DataSize || r.Storage == nullptr) return;
      uint8_t len[2];
      if (!r.Storage->ReadStreamRange(r.DataStream, at, len, 2)) return;
      const uint16_t n = GetLE16(len);
      if (uint64_t(at) + 2 + n > r.DataSize) return;
      std::string sprms(n, '\0');
      if (!r.Storage->ReadStreamRange(r.DataStream, at + 2, sprms.data(), n)) return;
      // The outside list is applied here, in place of the sprm that refers to it, so sprms after
      // that one still override it.
      ApplyParSprms(r, reinterpret_cast<const uint8_t*>(sprms.data()), n, pp, styleMode);
      return;
    }
    default:
      // Table sprms come in the same lists as paragraph sprms, so whatever is unknown here is
      // offered to the table handler.
      ApplyTableSprm(r, s, pp);
      return;
  }
}

// Walks a sprm list; calls f for each sprm whose operand lies inside the list.
template <class F>
void WalkSprms(bool word97, const uint8_t* p, size_t length, F f) {
  size_t at = 0;
  const size_t codeSize = word97 ? 2 : 1;
  while (at + codeSize <= length) {
    const size_t size = SprmSize(word97, p + at, length - at);
    // SprmSize reports trouble as 0 or as more than the room given; both end the walk, since the
    // start of the next sprm cannot be known.
    if (size == 0 || size > length - at) break;  // runs past the end: the list ends here
    TWordSprm s;
    s.Word6 = !word97;
    if (word97) {
      s.Code = GetLE16(p + at);
    } else {
      s.Word6Code = p[at];
      // The handlers switch on Word 97 codes only. A Word 6 code without a counterpart gives 0 and
      // is skipped, but its size still counts.
      s.Code = Word6ToWord97(p[at]);
    }
    s.Op = p + at + codeSize;
    s.Len = size - codeSize;
    // Variable operands of the table definitions and the rest: keep the length bytes in front.
    if (s.Code != 0) f(s);
    at += size;
  }
}

void ApplyCharSprm(TWordReader& r, const TWordSprm& s, TWordCharProps& cp) {
  TCharFormat& c = cp.Char;
  TWordCharExtras& x = cp.Extras;
  // The index must be the field's place in TWordCharExtras, because MergeRunChar copies the
  // flagged values by that number.
  auto extra = [&](int index, int32_t& field, int32_t value) {
    field = value;
    cp.ExtrasSet[index] = true;
  };
  // Turns a font number of the file into the model's font. A number outside the font table gives
  // the default font and character set 0.
  auto font = [&](uint32_t ftc, bool setCharSet) {
    if (ftc < r.FontMap.size()) {
      c.Font = r.FontMap[ftc];
      if (setCharSet) extra(11, x.FontCharSet, r.FontCharSet[ftc]);
    } else {
      c.Font = DefaultCharFormat.Font;
      if (setCharSet) extra(11, x.FontCharSet, 0);
    }
  };
  switch (s.Code) {
    case 0x0835:
    case 0x0836:
    case 0x0837:
    case 0x0838:
    case 0x0839:
    case 0x083A:
    case 0x083B:
    case 0x0854:
    case 0x0858:
    case 0x2A53: {
      int attr;
      switch (s.Code) {
        case 0x0835: attr = caBold; break;
        case 0x0836: attr = caItalic; break;
        case 0x0837: attr = caStrike; break;
        case 0x0838: attr = caOutline; break;
        case 0x0839: attr = caShadow; break;
        case 0x083A: attr = caSmallCaps; break;
        case 0x083B: attr = caCaps; break;
        case 0x0854: attr = caEngrave; break;
        case 0x0858: attr = caEmboss; break;
        default: attr = caDoubleStrike; break;
      }
      const int32_t v = static_cast<int32_t>(s.U(0, 1));
      // 0x81 asks for the opposite of the style. A second 0x81 in the same properties cancels the
      // first, so the attribute becomes undefined again and MergeRunChar leaves it alone.
      c.Set(attr, (v == 0x81 && c.Get(attr) == 0x81) ? kUndefined32 : v);
      return;
    }
    case 0x2A3E:
      c.Underline = MapWordUnderline(static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x2A42:
      c.Color = IcoToColor(s.U(0, 1));
      return;
    case 0x6870:
      c.Color = static_cast<int32_t>(s.U(0, 4) & 0xFFFFFF);
      // The mask above turns the automatic colour into 0, which is black, so the unmasked value
      // has to be tested as well.
      if (s.U(0, 4) == 0xFF000000u) c.Color = kAutoColor;
      return;
    case 0x6877:
      c.UnderlineColor = s.U(0, 4) == 0xFF000000u ? kAutoColor : static_cast<int32_t>(s.U(0, 4) & 0xFFFFFF);
      return;
    case 0x2A0C:
      c.BackColor = IcoToColor(s.U(0, 1));
      return;
    case 0xCA71:
      if (s.Len >= 11 && s.U(1, 4) == 0xFF000000u && s.U(9, 2) == 0) c.BackColor = static_cast<int32_t>(s.U(5, 4));
      return;
    case 0x4A43: {
      const int32_t v = static_cast<int32_t>(s.U(0, 2));
      // The size is in half-points; a value out of range is ignored and the earlier size stays.
      if (v >= 2 && v <= 2000) c.Size = v;
      return;
    }
    case 0x4845: {
      // Word 6 has one signed byte here, Word 97 a signed 16-bit value. Half-points become points
      // with the fraction cut off towards zero: 6 gives 3 and -3 gives -1.
      const int32_t v = s.Word6 ? static_cast<int8_t>(s.U(0, 1)) : s.S16(0);
      c.Raise = v / 2;
      return;
    }
    case 0x484B: {
      const int32_t v = static_cast<int32_t>(s.U(0, 2));
      // 0 turns kerning off, so it is let through although it lies below the smallest size.
      if (v == 0 || (v >= 2 && v <= 2000)) c.Kerning = v;
      return;
    }
    case 0x4852: {
      const int32_t v = static_cast<int32_t>(s.U(0, 2));
      if (v >= 1 && v <= 600) c.Scale = v;
      return;
    }
    case 0x8840:
      c.Spacing = s.S16(0);
      return;
    case 0x2A48: {
      const uint32_t v = s.U(0, 1);
      c.VertPos = v <= 2 ? static_cast<int32_t>(v) : 0;
      return;
    }
    case 0x486D:
    case 0x4873:
      if (s.Code == 0x486D || s.Word6) c.Language = WordLanguage(static_cast<int32_t>(s.U(0, 2)));
      return;
    case 0x4A4F:
      font(s.U(0, 2), true);
      return;
    case 0x4A50: {
      const uint32_t ftc = s.U(0, 2);
      // Keeps the number in the font table rather than the font itself. LoadRunProperties needs it
      // to look up both the font and its character set.
      extra(9, x.EastAsianFont, ftc < r.FontMap.size() ? static_cast<int32_t>(ftc) : -1);
      return;
    }
    case 0x286F:
      extra(10, x.FontHint, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x4A30: {
      // The character style's formats first; the run's own sprms that follow win.
      const int32_t index = WordCharStyle(r, static_cast<int32_t>(s.U(0, 2)));
      const TStyle* st = r.Ctx.CharStyles ? r.Ctx.CharStyles->StyleAt(index) : nullptr;
      if (!st) {
        // An unknown style clears the reference and leaves the run's attributes as they are.
        c.CharStyle = -1;
        return;
      }
      // Only what the style and its bases set: the attributes it leaves open keep the run's.
      TCharFormat f = UndefinedCharFormat;
      st->GetFormats(&f, nullptr, sfUndefinedBase);
      for (int a = 0; a < kCharAttrCount; ++a)
        if (f.Get(a) != kUndefined32) c.Set(a, f.Get(a));
      c.CharStyle = index;
      return;
    }
    case 0x6A09: {
      // Word 6: a length byte, a u16 font number and an 8-bit character.
      const uint32_t ftc = s.Word6 ? s.U(1, 2) : s.U(0, 2);
      const uint32_t ch = s.Word6 ? s.U(3, 1) : s.U(2, 2);
      // Font number and character are packed into one value: font 5 with character 0xF0B7 gives
      // 0xF0B70005.
      extra(1, x.Symbol, static_cast<int32_t>((ftc & 0xFFFF) | (ch << 16)));
      extra(0, x.Special, 1);
      font(ftc, true);
      return;
    }
    case 0x6A03:
      // In Word 6 a length byte comes before the location.
      extra(5, x.PictureLocation, static_cast<int32_t>(s.Word6 ? s.U(1, 4) : s.U(0, 4)));
      // A picture location makes its character a special one without a separate sprm for it; a
      // later 0x0855 may still change that.
      extra(0, x.Special, 1);
      return;
    case 0x680E:
      extra(6, x.ObjectLocation, static_cast<int32_t>(s.U(0, 4)));
      return;
    case 0x0855:
      extra(0, x.Special, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x0856:
      extra(2, x.Object, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x0806:
      extra(3, x.DataFlag, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x080A:
      extra(4, x.Ole2, static_cast<int32_t>(s.U(0, 1)));
      return;
    case 0x0800:
      extra(8, x.Deleted, static_cast<int32_t>(s.U(0, 1)));
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Bin tables and FKP pages

// The page of the bin-table entry whose range holds the FC; -1 when none does.
int64_t BinPage(const TWordReader& r, const TWordBinTable& t, uint32_t fc) {
  const size_t size = t.Block.size();
  if (size < 4) return -1;
  // An entry is one 4-byte boundary and a page number of 4 bytes in Word 97 or 2 in Word 6. One
  // more boundary closes the list, hence the 4 bytes taken off the size.
  const size_t entry = r.Word97 ? 8 : 6;
  const size_t n = (size - 4) / entry;
  if (n == 0) return -1;
  const auto* b = reinterpret_cast<const uint8_t*>(t.Block.data());
  // The FC boundaries ascend; the entry is the first whose next boundary lies above the FC.
  size_t lo = 1, hi = n + 1;
  // The last boundary is the end of the text covered, so an FC at or above it has no page.
  if (fc >= GetLE32(b + 4 * n)) return -1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (GetLE32(b + 4 * mid) > fc) hi = mid;
    else lo = mid + 1;
  }
  // The search gives the first boundary above the FC, and the entry starts one before it. With
  // boundaries 0, 100, 200 and FC 100, that is boundary 2 and so entry 1.
  const size_t i = lo - 1;
  if (i >= n) return -1;
  const uint8_t* pn = b + 4 * (n + 1) + (r.Word97 ? 4 : 2) * i;
  return r.Word97 ? GetLE32(pn) : GetLE16(pn);
}

bool LoadPage(TWordReader& r, TWordFkp& page, int64_t number) {
  // One page of each kind is held, and neighbouring runs are mostly answered from it without
  // reading the file.
  if (page.Page == number) return true;
  // Pages are 512 bytes and numbered from the start of the main stream; the whole page must lie
  // inside the stream.
  if (number < 0 || uint64_t(number) * 512 + 512 > r.MainSize) return false;
  if (!r.Storage->ReadStreamRange(r.MainStream, uint64_t(number) * 512, page.Bytes, 512)) return false;
  page.Page = number;
  return true;
}

// Finds the FC in a loaded page: its range and the offset of its property (x 2); false when the
// FC lies outside the page.
bool FindInPage(const TWordReader& r, const TWordFkp& page, uint32_t fc, bool paragraph, TWordRunCache& run) {
  // The last byte of a page is its run count. The run boundaries, one more than the runs, must end
  // before it: 126 runs need 508 bytes and fit, 127 would need 512.
  const uint32_t crun = page.Bytes[511];
  if (crun == 0 || 4 * (crun + 1) > 511) return false;
  const uint8_t* b = page.Bytes;
  if (fc < GetLE32(b) || fc >= GetLE32(b + 4 * crun)) return false;
  uint32_t i = 0;
  while (i + 1 < crun && GetLE32(b + 4 * (i + 1)) <= fc) ++i;
  // Behind the boundaries comes one entry for each run: a single offset byte for characters, and
  // 13 or 7 bytes starting with the offset for paragraphs. In a Word 97 page with 10 runs,
  // paragraph run 3 has its entry at 44 + 39 = 83.
  const size_t at = 4 * (crun + 1) + (paragraph ? (r.Word97 ? 13 : 7) * i : i);
  if (at >= 511) return false;
  run.First = GetLE32(b + 4 * i);
  run.Limit = GetLE32(b + 4 * (i + 1));
  run.Page = page.Page;
  // Properties start at even places and their offset is stored halved, so one byte can reach the
  // whole page: 0x40 means byte 128.
  run.Offset = b[at] * 2;
  return run.First <= fc && fc < run.Limit;
}

// run is both the result and a hint: its old page tells the sequential search where to go on. It
// is overwritten only on success, so after a failure the caller still has the earlier place.
bool FindRun(TWordReader& r, TWordBinTable& table, TWordFkp& page, TWordRunCache& run, uint32_t fc, bool paragraph) {
  TWordRunCache found;
  auto tryPage = [&](int64_t number) {
    return LoadPage(r, page, number) && FindInPage(r, page, fc, paragraph, found);
  };
  bool ok = false;
  if (table.Sequential) {
    // The text is read forwards, so the next run is on the current page or the one after it.
    ok = (run.Page >= 0 && (tryPage(run.Page) || tryPage(run.Page + 1)));
  } else {
    const int64_t number = BinPage(r, table, fc);
    ok = number >= 0 && tryPage(number);
    if (!ok && !r.Complex && !r.Word97) {
      // Word 6 bin tables may list fewer pages than there are: go on page by page, up to the
      // stream's last page.
      table.Sequential = true;
      ok = run.Page >= 0 && tryPage(run.Page + 1);
    }
  }
  if (!ok) return false;
  run = found;
  return true;
}

void ApplyPieceModifierToPar(TWordReader& r, TWordParProps& pp) {
  // The modifier is a sprm list belonging to the current piece of text. It is applied after the
  // run's own properties and so wins over them.
  if (r.PieceModifier.empty()) return;
  r.ApplyingPieceModifier = true;
  ApplyParSprms(r, reinterpret_cast<const uint8_t*>(r.PieceModifier.data()), r.PieceModifier.size(), pp, false);
  r.ApplyingPieceModifier = false;
}

}  // namespace

void MergeRunChar(TWordReader& r, const TWordCharProps& run) {
  for (int a = 0; a < kCharAttrCount; ++a) {
    const int32_t v = run.Char.Get(a);
    if (v == kUndefined32) continue;
    // 0x80 takes the style's value and 0x81 turns the current one round, with undefined counting
    // as off. In a bold style 0x81 gives 0; in a plain one it gives 1.
    if (IsToggleAttr(a) && (v == 0x80 || v == 0x81)) {
      const int32_t style = r.ToggleRef.Get(a) == kUndefined32 ? 0 : r.ToggleRef.Get(a);
      const int32_t cur = r.CurChar.Char.Get(a) == kUndefined32 ? 0 : r.CurChar.Char.Get(a);
      r.CurChar.Char.Set(a, v == 0x80 ? style : (cur ? 0 : 1));
    } else {
      r.CurChar.Char.Set(a, v);
    }
  }
  // Treats the extras as a row of twelve int32_t values. Fields of TWordCharExtras must therefore
  // keep their type and order, in line with the indexes used in ApplyCharSprm.
  const int32_t* from = &run.Extras.Special;
  int32_t* to = &r.CurChar.Extras.Special;
  for (int i = 0; i < 12; ++i)
    if (run.ExtrasSet[i]) to[i] = from[i];
}

bool WordRunBytes(bool word97, const uint8_t* b, int32_t at, bool paragraph, const uint8_t*& start, size_t& length) {
  // Offset 0 means that the run has no properties, and byte 511 holds the page's run count.
  if (at <= 0 || at >= 511) return false;
  if (!paragraph) {
    // Character properties have a length in bytes, paragraph properties one in 16-bit words.
    const size_t cb = b[at];
    if (size_t(at) + 1 + cb > 511) return false;
    start = b + at + 1;
    length = cb;
    return true;
  }
  size_t count = b[at];
  size_t from = size_t(at) + 1;
  // In Word 97 a first byte of 0 says that the count is in the next byte.
  if (count == 0 && word97) {
    if (from >= 511) return false;
    count = b[from];
    from += 1;
  }
  const size_t bytes = 2 * count;
  if (from + bytes > 511) return false;
  start = b + from;
  length = bytes;
  return true;
}

namespace {
bool RunBytes(const TWordReader& r, const TWordFkp& page, const TWordRunCache& run, bool paragraph,
              const uint8_t*& start, size_t& length) {
  return WordRunBytes(r.Word97, page.Bytes, run.Offset, paragraph, start, length);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TWordParProps::TWordParProps() {
  // Undefined means that nothing was said about the cell, which lets Overlay pass over it; 0 would
  // be black.
  for (int32_t& v : CellShading) v = kUndefined32;
}

// Lays o over this object: only what o defines is taken, so the caller can put defaults below and
// a run's properties on top.
void TWordParProps::Overlay(const TWordParProps& o) {
  OverlayParFormat(Par, o.Par);
  for (auto [to, from] : {std::pair{&DropCap, o.DropCap}, {&DropDistance, o.DropDistance}, {&RowEnd, o.RowEnd},
                          {&RowAlign, o.RowAlign}, {&GapHalf, o.GapHalf}, {&RowHeight, o.RowHeight},
                          {&CantSplit, o.CantSplit}, {&HeaderRow, o.HeaderRow}, {&RowShading, o.RowShading},
                          {&TableWidth, o.TableWidth}})
    if (from != kUndefined32) *to = from;
  for (int i = 0; i < 4; ++i)
    if (o.RowMargins[i] != kUndefined32) RowMargins[i] = o.RowMargins[i];
  for (int i = 0; i < 6; ++i)
    if (o.TableBordersSet[i]) {
      TableBorders[i] = o.TableBorders[i];
      TableBordersSet[i] = true;
    }
  // Count, boundaries and cells describe one row together and are replaced as a set; mixing them
  // would pair cells with foreign edges.
  if (o.CellCount != kUndefined32) {
    CellCount = o.CellCount;
    memcpy(Bounds, o.Bounds, sizeof Bounds);
    for (int i = 0; i < kWordMaxBounds; ++i) Cells[i] = o.Cells[i];
  }
  for (int i = 0; i < kWordMaxCells; ++i)
    if (o.CellShading[i] != kUndefined32) CellShading[i] = o.CellShading[i];
}

uint32_t TWordSprm::U(size_t at, size_t n) const {
  // Reading beyond the operand gives 0 instead of foreign bytes, which is why many handlers read
  // without a length check of their own. Comparing with Len - at avoids an overflow of at + n.
  if (at > Len || n > Len - at) return 0;
  uint32_t v = 0;
  // Low byte first: the bytes 34 12 give 0x1234.
  for (size_t i = 0; i < n; ++i) v |= uint32_t(Op[at + i]) << (8 * i);
  return v;
}

uint8_t Word6SprmLength(uint8_t sprm) { return sprm < 208 ? kWord6Lengths[sprm] : 0; }

uint16_t Prm0Sprm(uint8_t isprm) {
  for (const TPrm0Entry& e : kPrm0)
    if (e.Isprm == isprm) return e.Sprm;
  return 0;
}

// Numbers above 16 are not in the palette and give the automatic colour, as 0 does.
int32_t IcoToColor(uint32_t ico) { return static_cast<int32_t>(ico <= 16 ? kColorPalette[ico] : 0xFF000000u); }

int32_t MapWordUnderline(int32_t code) {
  // The model keeps Word's own underline codes, as the other readers and the writers do.
  static const int32_t kCodes[18] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55};
  for (int32_t known : kCodes)
    if (known == code) return code;
  // An unknown underline still shows as one, as code 1, instead of being lost.
  return 1;
}

int32_t WordLanguage(int32_t lid) { return static_cast<int32_t>(DefaultSublangId(static_cast<uint32_t>(lid))); }

size_t SprmSize(bool word97, const uint8_t* p, size_t room) {
  // The result counts the code, the length bytes and the operand. Data that ends too early gives
  // room + 1, or 0 when not even the code fits.
  if (word97) {
    if (room < 2) return 0;
    const uint16_t sprm = GetLE16(p);
    // The top three bits of a Word 97 code fix the operand's size: 0x2403 is in group 1 and takes
    // 3 bytes in all, 0x6412 in group 3 and takes 6. Group 6 has a length of its own and is
    // handled below.
    switch (sprm >> 13) {
      case 0:
      case 1:
        return 3;
      case 2:
      case 4:
      case 5:
        return 4;
      case 3:
        return 6;
      case 7:
        return 5;
      default:
        break;
    }
    if (room < 3) return room + 1;
    // A tab list can outgrow its length byte, which is then 255, and the size is worked out from
    // the two counts inside. With 10 deletions and 80 additions it is 40 + 240 + 5 = 285 bytes.
    if (sprm == 0xC615 && p[2] == 255) {
      if (room < 4) return room + 1;
      const size_t del = p[3];
      if (4 + 4 * del >= room) return room + 1;
      const size_t add = p[4 + 4 * del];
      return 4 * del + 3 * add + 3 + 2;
    }
    if (sprm == 0xD606 || sprm == 0xD608) {
      if (room < 4) return room + 1;
      // A table definition has a 16-bit length that is one more than the bytes behind it: 2 for
      // the code, 2 for the length and length - 1 of data make length + 3.
      return size_t(GetLE16(p + 2)) + 1 + 2;
    }
    return size_t(p[2]) + 1 + 2;
  }
  if (room < 1) return 0;
  const uint8_t sprm = p[0];
  // The Word 6 form of the long tab list; everything is one byte shorter because the code is a
  // single byte.
  if (sprm == 23 && room >= 2 && p[1] == 255) {
    if (room < 3) return room + 1;
    const size_t del = p[2];
    if (3 + 4 * del >= room) return room + 1;
    const size_t add = p[3 + 4 * del];
    return 4 * del + 3 * add + 3 + 1;
  }
  if (sprm == 188 || sprm == 190) {
    if (room < 3) return room + 1;
    return size_t(GetLE16(p + 1)) + 1 + 1;
  }
  const uint8_t n = Word6SprmLength(sprm);
  // 255 in the table marks an operand with its own length byte, so the size is that byte plus two.
  if (n == 255) return room < 2 ? room + 1 : size_t(p[1]) + 1 + 1;
  return size_t(n) + 1;
}

void ApplyParSprms(TWordReader& r, const uint8_t* sprms, size_t length, TWordParProps& pp, bool styleMode) {
  WalkSprms(r.Word97, sprms, length, [&](const TWordSprm& s) { ApplyParSprm(r, s, pp, styleMode); });
}

void ApplyCharSprms(TWordReader& r, const uint8_t* sprms, size_t length, TWordCharProps& cp) {
  WalkSprms(r.Word97, sprms, length, [&](const TWordSprm& s) { ApplyCharSprm(r, s, cp); });
}

void ApplyPapx(TWordReader& r, const uint8_t* papx, size_t length, TWordParProps& pp, bool styleMode) {
  pp.Clear();
  // With no style number there is nothing to apply, and pp stays cleared. LoadRunProperties uses
  // this for a run whose properties cannot be read.
  if (length < 2) return;
  const int32_t istd = GetLE16(papx);
  // The style's paragraph format goes in first, so the sprms applied afterwards override it. While
  // a style itself is being read there is nothing below it to fetch.
  if (!styleMode) {
    const int32_t style = WordDocStyle(r, istd);
    pp.Par.Set(TParFormat::Style, style);
    if (const TStyle* st = r.Doc.Styles->StyleAt(style)) {
      TParFormat pf = UndefinedParFormat;
      st->GetFormats(nullptr, &pf, 0);
      OverlayParFormat(pp.Par, pf);
      // Set again because the overlay may have replaced it with a value from the style's own
      // format.
      pp.Par.Set(TParFormat::Style, style);
    }
  }
  r.BordersPending = false;
  const int32_t borders = pp.Par.Get(TParFormat::Borders);
  // Starts from the borders the style gave, so a sprm for one side changes that side and keeps the
  // other three.
  if (borders != kUndefined32 && borders != 0)
    r.Borders = GetBorders(borders);
  else
    ClearBorders(r.Borders);
  ApplyParSprms(r, papx + 2, length - 2, pp, styleMode);
  // Pins the left indent to 0 when only a first-line indent is known, so that the pair is
  // complete.
  if (!styleMode && pp.Par.Get(TParFormat::FirstIndent) != kUndefined32 && pp.Par.Get(TParFormat::LeftIndent) == kUndefined32)
    pp.Par.Set(TParFormat::LeftIndent, 0);
  if (r.BordersPending) {
    bool any = false;
    // A side is visible only with a real style and a width. When none is, index 0 is stored, which
    // also overrides borders taken from the style.
    for (const TBorderSide& side : r.Borders.Sides) any = any || (side.Style != 255 && side.Style != 0 && side.Width != 0);
    pp.Par.Set(TParFormat::Borders, any ? InternBorders(r.Borders) : 0);
    r.BordersPending = false;
  }
}

void DecodeBrc16(uint16_t brc, TBorderSide& side) {
  side = TBorderSide();
  // Zero is an explicit absence of a border, while all ones is kept apart as style 255.
  if (brc == 0) {
    side.Width = 0, side.Style = 0, side.Color = 0, side.Spacing = 0;
    return;
  }
  if (brc == 0xFFFF) {
    side.Style = 255, side.Color = kAutoColor, side.Width = 0, side.Spacing = 0;
    return;
  }
  const int32_t code = brc & 7;
  if (code == 6) {
    side.Width = 15, side.Style = 6;
  } else if (code == 7) {
    side.Width = 15, side.Style = 22;
  } else {
    side.Width = code * 15;
    side.Style = (brc >> 3) & 3;
  }
  side.Color = IcoToColor((brc >> 6) & 0x1F);
  // The distance is in points and becomes twips.
  side.Spacing = ((brc >> 11) & 0x1F) * 20;
}

void DecodeBrc80(uint32_t brc, TBorderSide& side) {
  side = TBorderSide();
  if (brc == 0xFFFFFFFFu) {
    side.Style = 255, side.Color = kAutoColor, side.Width = 0, side.Spacing = 0;
    return;
  }
  if (brc == 0) {
    side.Width = 0, side.Style = 0, side.Color = 0, side.Spacing = 0;
    return;
  }
  // Eighths of a point become twips: 4 gives 10 and 6 gives 15.
  side.Width = static_cast<int32_t>(brc & 0xFF) * 20 / 8;
  side.Style = BrcStyle((brc >> 8) & 0xFF);
  side.Color = IcoToColor((brc >> 16) & 0xFF);
  // Only five bits are the distance; the bits above them must not get into it.
  side.Spacing = static_cast<int32_t>((brc >> 24) & 0x1F) * 20;
}

void DecodeBrc(const uint8_t* brc, TBorderSide& side) {
  side = TBorderSide();
  // The colour comes first and the width, style and distance in the second half. That half alone
  // tells whether there is a border, since a colour of 0 is plain black.
  const uint32_t second = GetLE32(brc + 4);
  if (second == 0xFFFFFFFFu) {
    side.Style = 255, side.Color = kAutoColor, side.Width = 0, side.Spacing = 0;
    return;
  }
  if (second == 0) {
    side.Width = 0, side.Style = 0, side.Color = 0, side.Spacing = 0;
    return;
  }
  const uint32_t cv = GetLE32(brc);
  side.Width = brc[4] * 20 / 8;
  side.Style = BrcStyle(brc[5]);
  side.Color = cv == 0xFF000000u ? kAutoColor : static_cast<int32_t>(cv & 0xFFFFFF);
  side.Spacing = (brc[6] & 0x1F) * 20;
}

void ReadFontTable(TWordReader& r) {
  const uint32_t fc = FibU32(r, 0xD0, 0x112), lcb = FibU32(r, 0xD4, 0x116);
  r.FontMap.clear();
  r.FontCharSet.clear();
  if (lcb == 0) return;
  std::string block;
  ReadWordTableBlock(r, fc, lcb, block);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  size_t at;
  // Word 6 has no count in front, so there the end of the block ends the loop.
  uint32_t count = UINT32_MAX;
  if (r.Word97) {
    if (size < 4) return;
    count = GetLE16(b);
    at = 4;
  } else {
    at = 2;
  }
  for (uint32_t i = 0; i < count && at < size; ++i) {
    // The length byte does not count itself.
    const size_t total = size_t(b[at]) + 1;
    if (total > size - at) break;
    const uint8_t* e = b + at;
    WideString name;
    int32_t charSet;
    size_t alt;
    if (r.Word97) {
      if (total < 40) {
        at += total;
        continue;
      }
      charSet = e[4];
      alt = e[5];
      const size_t units = (total - 40) / 2;
      for (size_t k = 0; k < units; ++k) name.push_back(static_cast<char16_t>(GetLE16(e + 40 + 2 * k)));
    } else {
      if (total < 6) {
        at += total;
        continue;
      }
      charSet = e[4];
      alt = e[5];
      name = CodePageToWide(std::string_view(reinterpret_cast<const char*>(e + 6), total - 6), 1252);
    }
    at += total;
    // The alternate name follows the primary one's terminating zero.
    WideString altName;
    // The offset counts characters from the start of the name. For a 5-letter name with its zero
    // it is 6: the rest goes to altName, and clean below cuts the zero off the first part.
    if (alt != 0 && alt < name.size()) {
      altName = name.substr(alt);
      name.resize(alt);
    }
    auto clean = [](WideString& s) {
      const size_t zero = s.find(u'\0');
      if (zero != WideString::npos) s.resize(zero);
      while (!s.empty() && s.back() == u' ') s.pop_back();
      size_t k = 0;
      while (k < s.size() && s[k] == u' ') ++k;
      s.erase(0, k);
    };
    clean(name);
    clean(altName);
    if (charSet == 77) charSet = 0;
    TRegFont* font = name.empty() ? nullptr : FindInstalledFont(name, charSet);
    // The alternate name is tried only when the first font is not installed, and taken only if it
    // is installed itself; otherwise the first result stays.
    if ((!font || !font->Installed) && !altName.empty()) {
      TRegFont* other = FindInstalledFont(altName, charSet);
      if (other && other->Installed) font = other;
    }
    // Both lists grow together, so one font number is an index into either.
    r.FontMap.push_back(font ? FontHandle(font) : DefaultCharFormat.Font);
    r.FontCharSet.push_back(charSet);
  }
}

void ReadBinTable(TWordReader& r, TWordBinTable& table, uint32_t fc, uint32_t lcb) {
  ReadWordTableBlock(r, fc, lcb, table.Block);
  // A new table is searched by its entries first; FindRun turns to page-by-page reading only after
  // a miss.
  table.Sequential = false;
}

// Brings CurPar and CurChar up to date for the character at fc; bit 0 of kinds asks for paragraph
// and bit 1 for character properties. While fc stays within the cached runs nothing is done and
// the result is false, so callers see where the formatting may change.
bool LoadRunProperties(TWordReader& r, uint32_t fc, int kinds) {
  bool parChanged = false, charChanged = false;
  if ((kinds & 1) && !r.ParRun.Contains(fc)) {
    const TWordRunCache old = r.ParRun;
    if (FindRun(r, r.PapBins, r.PapPage, r.ParRun, fc, true)) {
      // Runs that follow each other can share one stored property. When page and offset are the
      // same, the properties already worked out are kept and not applied again.
      if (old.Page != r.ParRun.Page || old.Offset != r.ParRun.Offset || old.First == 0x80000000u) {
        const uint8_t* papx;
        size_t length;
        if (RunBytes(r, r.PapPage, r.ParRun, true, papx, length))
          ApplyPapx(r, papx, length, r.ParRunProps, false);
        else
          ApplyPapx(r, nullptr, 0, r.ParRunProps, false);
      }
    } else {
      // A run that cannot be found keeps the previous properties.
      r.ParRun = TWordRunCache{fc, fc + 1, old.Page, old.Offset};
    }
    parChanged = true;
  }
  if ((kinds & 2) && !r.CharRun.Contains(fc)) {
    const TWordRunCache old = r.CharRun;
    if (FindRun(r, r.ChpBins, r.ChpPage, r.CharRun, fc, false)) {
      // Starts from nothing, since a run's properties are differences from its style; an offset of
      // 0 means there are none.
      r.CharRunProps = TWordCharProps();
      const uint8_t* chpx;
      size_t length;
      if (r.CharRun.Offset != 0 && RunBytes(r, r.ChpPage, r.CharRun, false, chpx, length))
        ApplyCharSprms(r, chpx, length, r.CharRunProps);
    } else {
      // Covers just this one position, so the next one is looked up afresh. The old page and
      // offset are kept for the sequential search; the properties stay as they were.
      r.CharRun = TWordRunCache{fc, fc + 1, old.Page, old.Offset};
    }
    charChanged = true;
  }
  // Layers are applied from the weakest to the strongest: model defaults, the run with its style,
  // then the piece's modifier.
  if (parChanged) {
    TWordParProps& cur = r.CurPar;
    cur.Clear();
    SetDefaultParFormat(cur.Par);
    cur.Overlay(r.ParRunProps);
    ApplyPieceModifierToPar(r, cur);
    const int32_t style = cur.Par.Get(TParFormat::Style);
    // The style's character format is worked out anew only when the paragraph style changes. It is
    // both the base of the run's format and the reference for 0x80 and 0x81.
    if (style != r.ToggleStyle) {
      r.ToggleStyle = style;
      r.ToggleRef = WordStyleCharFormat(r, style == kUndefined32 ? 0 : style);
    }
  }
  // A new paragraph run rebuilds the characters too, even within the same character run, because
  // the style below them may be another one.
  if (parChanged || charChanged) {
    TWordCharProps& cur = r.CurChar;
    cur = TWordCharProps();
    SetDefaultCharFormat(cur.Char);
    // Size 20, which is 10 points, and the file's language hold only where neither the style nor
    // the run says otherwise.
    cur.Char.Size = 20;
    cur.Char.Language = WordLanguage(r.Lid);
    for (int a = 0; a < kCharAttrCount; ++a)
      if (r.ToggleRef.Get(a) != kUndefined32) cur.Char.Set(a, r.ToggleRef.Get(a));
    // Word 6 text in no stated font belongs to the first font of the table, and its character set
    // decides how the bytes are decoded.
    if (!r.Word97 && !r.FontCharSet.empty()) cur.Extras.FontCharSet = r.FontCharSet[0];
    MergeRunChar(r, r.CharRunProps);
    if (!r.PieceModifier.empty()) {
      // Gathered separately and then merged, so that 0x80 and 0x81 in the modifier are resolved
      // against the style and the run's result.
      TWordCharProps mod;
      r.ApplyingPieceModifier = true;
      ApplyCharSprms(r, reinterpret_cast<const uint8_t*>(r.PieceModifier.data()), r.PieceModifier.size(), mod);
      r.ApplyingPieceModifier = false;
      MergeRunChar(r, mod);
    }
    // East Asian text: the hint picks the East Asian font.
    if (cur.Extras.FontHint == 1) {
      const int32_t ea = cur.Extras.EastAsianFont;
      // Font and character set are changed together, since the code page below is derived from the
      // character set.
      if (ea >= 0 && size_t(ea) < r.FontMap.size()) {
        cur.Char.Font = r.FontMap[size_t(ea)];
        cur.Extras.FontCharSet = r.FontCharSet[size_t(ea)];
      } else if (ea < 0) {
        const int32_t cs = cur.Extras.FontCharSet;
        // Without a named East Asian font, a font that already has one of these three character
        // sets is kept; otherwise the first one in the table that has is taken.
        if (cs != 128 && cs != 134 && cs != 136)
          for (size_t i = 0; i < r.FontCharSet.size(); ++i)
            if (r.FontCharSet[i] == 128 || r.FontCharSet[i] == 134 || r.FontCharSet[i] == 136) {
              cur.Char.Font = r.FontMap[i];
              cur.Extras.FontCharSet = r.FontCharSet[i];
              break;
            }
      }
    }
    // Comes last because the choice of font above may have changed the character set. Set 2,
    // symbol fonts, gives code page 0.
    r.CodePage = cur.Extras.FontCharSet == 2 ? 0 : CharsetToCodePage(cur.Extras.FontCharSet);
  }
  return parChanged || charChanged;
}

void BuildTableRow(const TWordParProps& pp, TRowFormat& row) {
  const int32_t count = CellCountOf(pp);
  row.LeftEdge = pp.Bounds[0];
  row.CellCount = 0;
  // Values that the properties leave undefined do not touch the row, so the caller's settings
  // remain.
  if (pp.RowAlign != kUndefined32) row.Alignment = std::clamp(pp.RowAlign, 0, 2);
  if (pp.RowHeight != kUndefined32) row.Height = pp.RowHeight;
  if (pp.TableWidth != kUndefined32) row.PreferredWidth = pp.TableWidth;
  const int32_t gap = pp.GapHalf == kUndefined32 ? 0 : pp.GapHalf;
  // The row's own margin wins over the half gap, which exists only for left and right. Margins are
  // indexed left 0, top 1, right 2, bottom 3.
  row.LeftPadding = pp.RowMargins[0] != kUndefined32 ? pp.RowMargins[0] : gap;
  row.RightPadding = pp.RowMargins[2] != kUndefined32 ? pp.RowMargins[2] : gap;
  if (pp.RowMargins[1] != kUndefined32) row.TopPadding = pp.RowMargins[1];
  if (pp.RowMargins[3] != kUndefined32) row.BottomPadding = pp.RowMargins[3];
  // Without a shading the row gets the automatic colour; 0 would paint it black.
  row.Shading = pp.RowShading != kUndefined32 ? static_cast<uint32_t>(pp.RowShading) : 0xFF000000u;
  if (pp.CantSplit != kUndefined32) row.KeepTogether = pp.CantSplit != 0;
  if (pp.HeaderRow != kUndefined32) row.HeaderRow = pp.HeaderRow != 0;
  // The file's top, left, bottom, right, inside horizontal, inside vertical; the row's left, top,
  // right, bottom, inside horizontal, inside vertical.
  static const int kRowOrder[6] = {1, 0, 3, 2, 4, 5};
  // A border that was never given stays kNoBorderSide, while a given one has its undefined parts
  // replaced by 0. The distance to the text is not carried over.
  auto side = [](const TBorderSide& s, bool set) {
    TBorderSide out = kNoBorderSide;
    if (set) {
      out.Width = s.Width == kUndefined32 ? 0 : s.Width;
      out.Style = s.Style == kUndefined32 ? 0 : s.Style;
      out.Color = s.Color == kUndefined32 ? 0 : s.Color;
    }
    return out;
  };
  for (int k = 0; k < 6; ++k) row.RowBorders[kRowOrder[k]] = side(pp.TableBorders[k], pp.TableBordersSet[k]);
  for (int32_t i = 0; i < count; ++i) {
    const TWordCell& w = pp.Cells[i];
    TTableCell cell;
    // Cell i lies between boundaries i and i + 1, and its left edge follows from the cell before
    // it or the row's LeftEdge.
    cell.RightEdge = pp.Bounds[i + 1];
    // kNotPlaced marks a margin the cell does not set itself, which keeps it apart from a margin
    // of 0.
    cell.LeftPadding = w.Margins[0] != kUndefined32 ? w.Margins[0] : kNotPlaced;
    cell.TopPadding = w.Margins[1] != kUndefined32 ? w.Margins[1] : kNotPlaced;
    cell.RightPadding = w.Margins[2] != kUndefined32 ? w.Margins[2] : kNotPlaced;
    cell.BottomPadding = w.Margins[3] != kUndefined32 ? w.Margins[3] : kNotPlaced;
    cell.Shading = pp.CellShading[i] != kUndefined32 ? static_cast<uint32_t>(pp.CellShading[i]) : 0xFF000000u;
    cell.VertAlign = w.VertAlign != kUndefined32 ? static_cast<uint8_t>(std::clamp(w.VertAlign, 0, 2)) : 0;
    // Start and continuation of a vertical merge are passed on separately; undefined counts as not
    // merged.
    cell.MergeFirst = w.VertRestart != kUndefined32 && w.VertRestart != 0;
    cell.MergeContinue = w.VertMerge != kUndefined32 && w.VertMerge != 0;
    // The file's top, left, bottom, right; the cell's left, top, right, bottom.
    static const int kCellOrder[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k) cell.Borders[kCellOrder[k]] = side(w.Borders[k], w.BordersSet[k]);
    // A row that takes no more cells ends the loop, and the cells after it are left out.
    if (!row.AddCell(cell)) break;
  }
}

TCharFormat WordStyleCharFormat(TWordReader& r, int32_t style) {
  TCharFormat f = DefaultCharFormat;
  // With flags 0 the style's format is written over the defaults; an unknown style gives the
  // defaults alone. LoadRunProperties keeps the result as ToggleRef.
  if (const TStyle* st = r.Doc.Styles->StyleAt(style)) st->GetFormats(&f, nullptr, 0);
  return f;
}
