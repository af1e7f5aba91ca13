/*
 * Reads a document back for tests as plain strings and window points. The body's text is collected
 * story by paragraph, while the RTF comes from the program's own writer through a memory target. A
 * character's point is found by moving the document's caret there, so the caret is put back before
 * returning.
 */
#include "tests/support/DocText.h"

#include "document/Document.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "platform/rtl/Strings.h"

std::string BodyText(TDoc& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.StoryCounts[0]; ++i) {
    TPlainText plain(*doc.Par(i));
    // Closing marks and returns are cut, so paragraphs "a", "" and "b" give "a||b".
    WideString text(plain.Text);
    while (!text.empty() && (text.back() == u'\x02' || text.back() == u'\r')) text.pop_back();
    if (i) out += '|';
    out += WideToUtf8(text);
  }
  return out;
}

TPoint CharPoint(TDoc& doc, int32_t par, int32_t offset, int32_t dx) {
  const TLinePos saved = doc.Caret;
  doc.SetCaret(par, offset, 0, 0);
  doc.UpdateCaretCoords();
  TPoint p = doc.CaretWindowPos();
  p.x += dx;
  p.y += doc.CaretHeight / 2;
  // The coordinates follow from the caret, so restoring the caret needs a second update.
  doc.Caret = saved;
  doc.UpdateCaretCoords();
  return p;
}

std::vector<std::string> LetterWords(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added space ends a word that reaches the end of the text: "a1bc" gives "a" and "bc".
  for (char c : text + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

std::string DocumentRtf(TDoc& doc) {
  TMemory m;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &m;
  o.Format = dfRtf;
  o.Flags = sfNoDocumentSettings;
  doc.SetRangeToMainPart(o.Range);
  if (doc.WriteFile(o)) return "(the writer failed)";
  return std::string(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.Size));
}
