// The Word binary writer's lists: the list definitions with their levels, the list overrides
// paragraphs refer to, and the picture bullets of list levels.
#include <algorithm>

#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "files/DocSave.h"
#include "formats/WordWriter.h"

namespace {

constexpr auto Add8 = WordAdd8;
constexpr auto Add16 = WordAdd16;
constexpr auto Add32 = WordAdd32;

// A list's identifier in the file: its override number above 0xFFFF.
uint32_t ListIdOf(const TWordDocWriter& w, const TAutoList* list) {
  const auto it = w.Ctx.ListNumbers.find(list);
  return static_cast<uint32_t>((it == w.Ctx.ListNumbers.end() ? 0 : it->second) + 0xFFFF);
}

}  // namespace

void TWordDocWriter::CollectPictureBullets() {
  PictureBullets.clear();
  PictureBulletOf.clear();
  for (TAutoList* list : Ctx.Lists)
    for (int32_t l = 0; l < list->UsedLevelCount(); ++l) {
      const TListLevel& level = list->Levels[l];
      if (!level.Picture) continue;
      // The shape is written hidden inside the picture-bullet bookmark.
      PictureBulletOf[&level] = static_cast<int32_t>(PictureBullets.size());
      PictureBullets.push_back(level.Picture);
    }
}

std::string TWordDocWriter::ListLevelBytes(const TListLevel& level) {
  // The paragraph list: the level's format without a style; its tab stops as additions only
  // (a level has no style to delete stops of).
  TParFormat pf = level.ParFormat;
  pf.Set(TParFormat::Style, kUndefined32);
  const int32_t tabs = pf.Get(TParFormat::TabTable);
  pf.Set(TParFormat::TabTable, kUndefined32);
  std::string papx;
  ParFormatToSprms(*this, pf, papx, 1);
  if (const TTabTable* table = tabs == kUndefined32 ? nullptr : TabManager()->Table(tabs); table && table->Count > 0) {
    const int32_t count = std::min<int32_t>(table->Count, 64);
    Add16(papx, 0xC615);  // sprmPChgTabs
    Add8(papx, static_cast<uint32_t>(2 + 3 * count));
    Add8(papx, 0);
    Add8(papx, static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(k), pos, align, leader);
      Add16(papx, static_cast<uint32_t>(pos));
    }
    for (int32_t k = 0; k < count; ++k) {
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(k), pos, align, leader);
      Add8(papx, static_cast<uint32_t>((align & 7) | (leader & 7) << 3));
    }
  }
  std::string chpx;
  const bool inReference = InNoteReference;
  InNoteReference = false;
  CharFormatToSprms(*this, level.CharFormat, chpx);
  InNoteReference = inReference;
  const auto bullet = PictureBulletOf.find(&level);
  const bool picture = bullet != PictureBulletOf.end();
  Add16(chpx, 0x6887);  // sprmCPbiIBullet
  Add32(chpx, picture ? static_cast<uint32_t>(bullet->second) : 0);
  Add16(chpx, 0x4888);  // sprmCPbiGrf
  Add16(chpx, picture ? 1 : 0);
  // Both sizes are stored in a byte; a list that does not fit is left out rather than cut.
  if (papx.size() > 255) papx.clear();
  if (chpx.size() > 255) chpx.clear();

  std::string out;
  Add32(out, static_cast<uint32_t>(level.Start));
  Add8(out, static_cast<uint32_t>(level.NumberStyle));
  Add8(out, (level.Alignment & 3u) | (level.Legal ? 4u : 0u) | (level.NoRestart ? 8u : 0u));
  std::vector<uint8_t> positions = LevelNumberPositions(level.NumberText);
  positions.resize(9, 0);
  for (uint8_t p : positions) Add8(out, p);
  Add8(out, level.Follow);
  out.append(8, '\0');
  Add8(out, static_cast<uint32_t>(chpx.size()));
  Add8(out, static_cast<uint32_t>(papx.size()));
  out.append(2, '\0');
  out += papx;
  out += chpx;
  const size_t length = std::min<size_t>(level.NumberText.size(), 0x7FFF);
  Add16(out, static_cast<uint32_t>(length));
  for (size_t i = 0; i < length; ++i) Add16(out, level.NumberText[i]);
  return out;
}

void TWordDocWriter::WriteListTables() {
  if (Ctx.Lists.empty()) return;
  std::string lst;
  Add16(lst, static_cast<uint32_t>(Ctx.Lists.size()));
  for (const TAutoList* list : Ctx.Lists) {
    Add32(lst, ListIdOf(*this, list));
    Add32(lst, 0);
    for (int i = 0; i < 9; ++i) Add16(lst, 0x0FFF);
    Add8(lst, list->SingleLevel ? 1 : 0);  // fSimpleList
    Add8(lst, 0);
  }
  for (const TAutoList* list : Ctx.Lists)
    for (int32_t l = 0; l < list->UsedLevelCount(); ++l) lst += ListLevelBytes(list->Levels[l]);
  const uint32_t fcLst = TablePosition();
  WriteTableBytes(lst);
  SetFcLcb(0x2E2, fcLst, static_cast<uint32_t>(lst.size()));

  std::string lfo;
  Add32(lfo, static_cast<uint32_t>(Ctx.Lists.size()));
  for (const TAutoList* list : Ctx.Lists) {
    Add32(lfo, ListIdOf(*this, list));
    lfo.append(12, '\0');
  }
  for (size_t i = 0; i < Ctx.Lists.size(); ++i) Add32(lfo, 0xFFFFFFFFu);
  const uint32_t fcLfo = TablePosition();
  WriteTableBytes(lfo);
  SetFcLcb(0x2EA, fcLfo, static_cast<uint32_t>(lfo.size()));

  std::string names;
  Add16(names, 0xFFFF);
  Add16(names, static_cast<uint32_t>(Ctx.Lists.size()));
  Add16(names, 0);
  for (size_t i = 0; i < Ctx.Lists.size(); ++i) Add16(names, 0);
  const uint32_t fcNames = TablePosition();
  WriteTableBytes(names);
  SetFcLcb(0x372, fcNames, static_cast<uint32_t>(names.size()));
}
