// What the Word binary reader keeps about the file's structures while it reads: the style and
// list maps, the event tables of bookmarks, notes, headers and text boxes, the field levels and
// the drawing group's index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/ListReferences.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TField;
class TPar;
class TSection;
class TShape;
class TShapeProps;
struct TWordReader;

// One event table: its CPs in ascending order (relative to its story) and the data after them.
struct TWordEventTable {
  std::vector<int32_t> Cps;
  std::vector<uint8_t> Data;  // the entries' data, DataSize bytes each
  size_t DataSize = 0;
  bool ByEnd = false;  // text boxes: entry i is met at CP i + 1
  int32_t Story = 0;   // the story its CPs count from
};

struct TWordFieldLevel {
  TField* Field = nullptr;
  int32_t BeginCp = 0;
  WideString Code;
  bool InCode = false;
};

struct TWordStructures {
  // ---- Styles: the document style and the character style of each file index (-1 none).
  std::vector<int32_t> StyleByIstd, CharStyleByIstd;
  // ---- Lists: the reader's lists (one per LSTF, owned by the context's scratch) and the list an
  // override number selects.
  std::vector<TAutoList*> FileLists;
  std::map<int32_t, TAutoList*> ListByOverride;
  // The list each override made or joined, with its list (LSTF id) and whether it restarts it;
  // the overrides without start values of one list share one.
  TListReferences ListRefs;
  std::map<int32_t, TAutoList*> PlainListById;
  bool OutlineNumbering = false;  // Word 6: sprmPNLvlAnm 12

  // ---- Events, in the order of their tables.
  TWordEventTable Tables[9];
  int32_t NextIndex[9] = {};  // the first entry not yet met, per table
  std::vector<TField*> Bookmarks;
  std::vector<int32_t> BookmarkPlace;  // story in bits 16-23, ibkl in 0-15; -1 not placed
  std::vector<int32_t> BookmarkByEnd;  // the last bookmark placed with each end entry; -1 none
  std::vector<TField*> NoteMarks[2];  // footnotes, endnotes, in order (nil: deleted reference)
  std::vector<TField*> NoteBodies[2];
  TField* PendingNoteMark = nullptr;
  int32_t NoteMarkCloseCp = -1;
  TField* OpenHeader = nullptr;
  int32_t HeaderStartPar = 0;
  TSection* HeaderSection = nullptr;
  int32_t HeaderSlot = 0;
  std::vector<int32_t> HeaderCps;  // the expanded PlcfHdd
  std::vector<uint32_t> SectionHeaderFlags;  // Word 6: the texts each section has
  TField* OpenNoteBody = nullptr;
  // The text boxes of stories 5 and 6, each its paragraphs taken out of the document.
  std::vector<std::vector<TPar*>> TextBoxes[2];
  int32_t TextBoxParStart = 0;

  // ---- Fields.
  std::vector<TWordFieldLevel> Levels;  // index depth - 1; only the first 20 make fields
  std::vector<std::pair<int32_t, uint8_t>> FieldTypes;  // the story's PlcfFld: CP, type of begins

  // ---- Drawing: the drawing group read once, its blip store and the FSPAs.
  bool DrawingRead = false;
  std::string DggInfo;
  std::vector<std::pair<size_t, size_t>> BlipStore;  // FBSE offset and length in DggInfo
  std::vector<std::pair<size_t, size_t>> DgBlocks;   // the drawing containers' content
  std::map<uint32_t, std::pair<size_t, size_t>> ShapeContainers;  // spid -> its SpContainer
  bool SpaRead[2] = {};
  std::vector<int32_t> SpaCps[2];
  std::vector<uint8_t> Spas[2];  // 26-byte FSPAs
};
