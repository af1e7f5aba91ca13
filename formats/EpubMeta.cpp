// The eBook metadata remembered per document (the EbookMeta setting): each entry's bytes are
// tagged fields, a three-letter tag, a 32-bit byte length and UTF-16 text, only non-empty fields
// stored. And the check of a publication date as the eBook dialog makes it.
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Shapes.h"
#include "foundation/ConfigMan.h"
#include "formats/Epub.h"
#include "platform/rtl/Bytes.h"

#include <algorithm>
#include <string_view>

namespace {

// The order of the tags is the order of the field indexes: both conversions use one index for the
// tag and for Fields, so a tag moved here would put remembered text into another field. The fourth
// character of an entry is its terminating zero, which is left out of the stored bytes.
const char kTags[emFieldCount][4] = {"TTL", "AUT", "SUB", "DSC", "PBL", "IDN", "CVR", "RHT", "PRC", "DAT", "CUS"};

}  // namespace

std::string EbookMetaToBytes(const TEbookMetadata& meta) {
  std::string out;
  for (int i = 0; i < emFieldCount; ++i) {
    const WideString& text = meta.Fields[i];
    if (text.empty()) continue;
    out.append(kTags[i], 3);
    uint8_t length[4];
    // The length counts bytes, two for a UTF-16 unit: the title "Abc" is stored as TTL, the number
    // 6 and six bytes, 13 bytes in all.
    PutLE32(length, static_cast<uint32_t>(text.size() * 2));
    out.append(reinterpret_cast<const char*>(length), 4);
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
  }
  return out;
}

bool EbookMetaFromBytes(std::string_view data, TEbookMetadata& meta) {
  TEbookMetadata read;
  const auto* b = reinterpret_cast<const uint8_t*>(data.data());
  for (size_t at = 0; at < data.size();) {
    if (data.size() - at < 7) return false;
    const uint32_t length = GetLE32(b + at + 3);
    // Compared with what is left after the 7 header bytes, which the check above has shown to be
    // there, so the subtraction cannot wrap and a huge length cannot push the position past the
    // end.
    if (length % 2 != 0 || length > data.size() - at - 7) return false;
    int field = -1;
    for (int i = 0; i < emFieldCount; ++i)
      if (data.compare(at, 3, kTags[i], 3) == 0) field = i;
    WideString text;
    text.reserve(length / 2);
    for (uint32_t k = 0; k < length; k += 2) text += static_cast<char16_t>(GetLE16(b + at + 7 + k));
    // An unknown tag (a later version's field) is passed over.
    if (field >= 0) read.Fields[field] = std::move(text);
    at += 7 + length;
  }
  // The caller's metadata changes here at the earliest, so data cut short or damaged leaves it as
  // it was. Empty data is valid and clears the fields.
  meta = std::move(read);
  return true;
}

bool RecallEbookMeta(const WideString& key, TEbookMetadata& meta) {
  for (const auto& [name, bytes] : EbookMeta.Items)
    if (name == key) return EbookMetaFromBytes(bytes, meta);
  return false;
}

void RememberEbookMeta(const WideString& key, const TEbookMetadata& meta) {
  std::string bytes = EbookMetaToBytes(meta);
  for (auto& [name, stored] : EbookMeta.Items)
    if (name == key) {
      stored = std::move(bytes);
      return;
    }
  EbookMeta.Items.emplace_back(key, std::move(bytes));
}

bool IsValidEbookDate(const WideString& date) {
  if (date.empty()) return true;
  // Missing parts are filled with the first month or day: "2024" becomes "2024-01-01" and
  // "2024-05" becomes "2024-05-01". A longer text skips the loop and fails the length check.
  WideString d = date;
  while (d.size() < 10) d += u"-01";
  if (d.size() != 10 || d[4] != u'-' || d[7] != u'-') return false;
  auto number = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (d[i] < u'0' || d[i] > u'9') return false;
      out = out * 10 + (d[i] - u'0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<TCoverCandidate> CollectCoverCandidates(TDoc& doc) {
  std::vector<TCoverCandidate> list;
  const int32_t bodyLast = std::min(doc.GetStoryLastPar(0), doc.ParCount() - 1);
  for (int32_t p = 0; p <= bodyLast && list.size() < 16; ++p) {
    if (doc.IsTablePar(p)) continue;
    const int32_t length = doc.ParLength(p);
    for (int32_t offset = 0; offset < length && list.size() < 16; ++offset) {
      TShape* shape = doc.GetInlineObjectAt(p, offset);
      if (shape && shape->Picture && !shape->IsHorizontalRule() && IsCoverSizedPicture(*shape))
        list.push_back({false, shape, p, offset});
    }
  }
  TField* mark = doc.FindBookmark(u"_ebook_cover");
  if (!mark) {
    if (!list.empty()) list.front().Chosen = true;
    return list;
  }
  // An empty bookmark chooses none; otherwise the picture at its start, listed or not.
  if (mark->Range.Start.Pos == mark->Range.End.Pos) return list;
  const int32_t p = mark->Range.Start.Pos.Par, offset = mark->Range.Start.Pos.Offset;
  for (TCoverCandidate& c : list)
    if (c.Par == p && c.Offset == offset) {
      c.Chosen = true;
      return list;
    }
  // The bookmarked picture may be smaller than cover size, stand in a table or come after the
  // sixteenth, so it is added on top and the list can hold 17 entries.
  if (TShape* shape = doc.GetInlineObjectAt(p, offset); shape && shape->Picture && !shape->IsHorizontalRule())
    list.push_back({true, shape, p, offset});
  return list;
}
