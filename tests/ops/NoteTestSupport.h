// Helpers of the note tests: inserting notes through the dispatcher, the structure every edit
// must keep (marks and note texts linked both ways, each text in the story of its kind, the texts
// in the order of their marks), note numbers counted the way the layout counts them, and the
// paragraphs of every story as a dump.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"

// Inserts a note at a place or over a range (kind 1 footnote, 2 endnote; an empty text numbers
// it automatically) and returns its mark.
inline TField* InsertNoteAt(TDoc& doc, TTextRange where, uint8_t kind = 1, const char16_t* text = u"",
                            const char16_t* font = u"") {
  if (IsTextRangeEmpty(where)) {
    PlaceCaret(doc, where.Start.Pos.Par, where.Start.Pos.Offset);
  } else {
    doc.SelectRangeRec(where, 0);
  }
  TInsertNote_Options o;
  o.NoteKind = kind;
  o.MarkText = text;
  o.MarkFont = font;
  doc.DoOperation1(okInsertNote, Arg(&o));
  return doc.FindFieldOfKindAt(where.Start.Pos, fkNoteMark, nullptr);
}

// The note marks of the text in text order.
inline std::vector<TField*> MarksInOrder(TDoc& doc) {
  doc.UpdateFieldIndex();
  std::vector<std::pair<TTextPos, TField*>> marks;
  for (int32_t i = 0; i < doc.FieldList->Count; ++i) {
    TField* f = doc.FieldList->Get<TField>(i);
    TTextRange r;
    if (f->Kind == fkNoteMark && doc.CopyFieldRange(f, r)) marks.emplace_back(r.Start.Pos, f);
  }
  std::stable_sort(marks.begin(), marks.end(), [](auto& a, auto& b) { return CompareTextPos(a.first, b.first) < 0; });
  std::vector<TField*> out;
  for (auto& m : marks) out.push_back(m.second);
  return out;
}

// Empty when every mark of the body is linked to one note text in the story of its kind
// (footnotes story 1, endnotes story 2) and back, and the texts fill their stories in the order
// of their marks; else what does not hold.
inline std::string CheckNotes(TDoc& doc) {
  doc.UpdateFieldIndex();
  std::set<const TField*> linked;
  int32_t bodies[3] = {0, 0, 0};
  for (int32_t i = 0; i < doc.FieldList->Count; ++i) {
    TField* f = doc.FieldList->Get<TField>(i);
    TTextRange r;
    if (!doc.CopyFieldRange(f, r)) return "a listed field without a range";
    const std::string at = " at " + std::to_string(r.Start.Pos.Par) + ":" + std::to_string(r.Start.Pos.Offset);
    if (f->Kind == fkNoteMark) {
      if (doc.GetStoryOfPar(r.Start.Pos.Par) != 0) return "a mark outside the body" + at;
      TField* body = f->LinkedField;
      if (!body || body->Kind != fkNoteBody || body->LinkedField != f) return "a mark not linked back" + at;
      if (!doc.IsFieldInDocument(body)) return "a mark whose text is gone" + at;
      if (!linked.insert(body).second) return "two marks share a text" + at;
    } else if (f->Kind == fkNoteBody) {
      const int32_t story = f->NoteFlag + 1;
      if (f->NoteFlag > 1 || doc.GetStoryOfPar(r.Start.Pos.Par) != story || doc.GetStoryOfPar(r.End.Pos.Par) != story)
        return "a note text outside the story of its kind" + at;
      if (!f->LinkedField || f->LinkedField->Kind != fkNoteMark || !doc.IsFieldInDocument(f->LinkedField))
        return "a note text without its mark" + at;
      ++bodies[story];
    }
  }
  if (static_cast<int32_t>(linked.size()) != bodies[1] + bodies[2]) return "note texts without marks";
  const std::vector<TField*> marks = MarksInOrder(doc);
  for (int32_t story = 1; story <= 2; ++story) {
    TList listed;
    doc.ListNotes(listed, story);
    std::vector<TField*> expected;
    for (TField* m : marks)
      if (m->LinkedField->NoteFlag == story - 1) expected.push_back(m->LinkedField);
    if (listed.Count != static_cast<int32_t>(expected.size()))
      return "story " + std::to_string(story) + " lists " + std::to_string(listed.Count) + " of " +
             std::to_string(expected.size()) + " notes";
    int32_t pars = 0;
    for (int32_t i = 0; i < listed.Count; ++i) {
      if (listed.Get<TField>(i) != expected[static_cast<size_t>(i)])
        return "story " + std::to_string(story) + " out of the order of the marks at note " + std::to_string(i);
      TTextRange r;
      doc.CopyFieldRange(listed.Get<TField>(i), r);
      pars += r.End.Pos.Par - r.Start.Pos.Par + 1;
    }
    if (pars != doc.StoryCounts[story]) return "story " + std::to_string(story) + " holds paragraphs of no note";
  }
  return "";
}

// Numbers the automatic marks the way the layout does, body paragraph by body paragraph: each
// kind counts on through the document, from the first section's start number, and starts again
// at a section's start number where the section restarts its numbering.
inline void NumberNotes(TDoc& doc) {
  doc.UpdateSectionRanges();
  int32_t counters[2] = {0, 0};
  TSection* current = nullptr;
  for (int32_t p = 0; p < doc.StoryCounts[0]; ++p) {
    TSection* s = doc.GetParSection(p);
    if (s != current) {
      if (!current || s->FootnoteOptions.Restart == 1) counters[0] = s->FootnoteOptions.StartAt;
      if (!current || s->EndnoteOptions.Restart == 1) counters[1] = s->EndnoteOptions.StartAt;
      current = s;
    }
    doc.Par(p)->NumberNoteMarks(0, counters[0], counters[1]);
    // The call's counters are its own: count the paragraph's automatic marks here.
    for (TField* m : MarksInOrder(doc)) {
      TTextRange r;
      if (doc.CopyFieldRange(m, r) && r.Start.Pos.Par == p && !m->CustomMark)
        ++counters[m->LinkedField && m->LinkedField->NoteFlag == 1 ? 1 : 0];
    }
  }
}

// Empty when the numbers of the marks follow their text order with the sections' start numbers
// and restart rules, and their texts are in the sections' numbering formats; else what differs.
inline std::string CheckNoteNumbers(TDoc& doc) {
  doc.UpdateSectionRanges();
  int32_t next[2] = {0, 0};
  TSection* current = nullptr;
  for (TField* m : MarksInOrder(doc)) {
    TTextRange r;
    doc.CopyFieldRange(m, r);
    TSection* s = doc.GetParSection(r.Start.Pos.Par);
    for (int32_t k = 0; k < 2 && s != current; ++k) {
      const TNoteOptions& o = k ? s->EndnoteOptions : s->FootnoteOptions;
      if (!current || o.Restart == 1) next[k] = o.StartAt;
    }
    current = s;
    const int32_t k = m->LinkedField->NoteFlag == 1 ? 1 : 0;
    const TNoteOptions& o = k ? s->EndnoteOptions : s->FootnoteOptions;
    const std::string at = " at " + std::to_string(r.Start.Pos.Par) + ":" + std::to_string(r.Start.Pos.Offset);
    if (m->CustomMark) {
      if (m->NoteNumber != next[k] - 1) return "custom mark" + at + " counts " + std::to_string(m->NoteNumber);
      continue;
    }
    if (m->NoteNumber != next[k]) return "mark" + at + " numbered " + std::to_string(m->NoteNumber);
    if (m->NoteNumberText != FormatNumberByStyle(next[k], static_cast<uint8_t>(o.NumberFormat)))
      return "mark" + at + " shows \"" + WideToUtf8(m->NoteNumberText) + "\"";
    ++next[k];
  }
  return "";
}

// Empty when the document's field list, kept up to date piece by piece, is the list a rebuild
// from the text gives (the records in the order of their start codes); else where they differ.
inline std::string CheckFieldList(TDoc& doc) {
  doc.UpdateFieldIndex();
  std::vector<TField*> kept;
  for (int32_t i = 0; i < doc.FieldList->Count; ++i) kept.push_back(doc.FieldList->Get<TField>(i));
  doc.FieldsChanged();
  doc.UpdateFieldIndex();
  if (static_cast<int32_t>(kept.size()) != doc.FieldList->Count) return "the field list has a wrong count";
  for (int32_t i = 0; i < doc.FieldList->Count; ++i)
    if (kept[static_cast<size_t>(i)] != doc.FieldList->Get<TField>(i))
      return "the field list is out of the text's order at #" + std::to_string(i);
  return "";
}

// Every paragraph of every story with its story number and codes, fields named by their place in
// a freshly built field list.
inline std::string StoryDump(TDoc& doc) {
  doc.UpdateFieldIndex();
  std::string s;
  for (int32_t i = 0; i < doc.ParCount(); ++i)
    s += std::to_string(doc.GetStoryOfPar(i)) + " " + DumpParText(*doc.Par(i)) + "\n";
  return s;
}
