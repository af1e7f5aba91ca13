/*
 * Turns a field's code text into an open TField and writes the field's start and end codes into
 * the paragraph being read. BeginFieldFromCode cleans the raw text and settles the type, then
 * BeginField normalizes the wording, creates the field and lists it in both the document and
 * ctx.OpenFields. CloseOpenFields later ends whatever that list still holds. The remaining
 * functions answer questions about the read context without changing it.
 */
#include <cstring>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "files/ReadContext.h"
#include "foundation/CharSets.h"
#include "foundation/Containers.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {
// Takes the pointer by reference so that a list created on first use stays in the context.
TList* Ensured(TList*& list) {
  EnsureList(list);
  return list;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Fields

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Everything from 0x61 up counts, so accented and non-Latin letters belong to a word. Digits,
// spaces and the backslash end one.
bool IsSwitchWordChar(char16_t c) { return (c >= 'A' && c <= 'Z') || c >= 0x61; }

// The canonical spelling of a switch or option word; empty when it is not one. An exact match
// wins over one that differs only in case ("alphabetic" and "ALPHABETIC" are two words).
WideString CanonicalSwitchWord(const WideString& word) {
  for (int i = 0; i < 6; ++i)
    if (word == AsciiToWide(FormatSwitchEnglishWord(i))) return word;
  if (FormatSwitchAliases) {
    int index;
    if (FormatSwitchAliases->Find(word, index))
      return AsciiToWide(FormatSwitchEnglishWord(static_cast<int>(FormatSwitchAliases->GetObject(index))));
  }
  for (int i = 0; i < 6; ++i)
    if (SameTextW(word, AsciiToWide(FormatSwitchEnglishWord(i)))) return AsciiToWide(FormatSwitchEnglishWord(i));
  if (FormatSwitchAliases) {
    for (int i = 0; i < FormatSwitchAliases->Count(); ++i)
      if (SameTextW(word, FormatSwitchAliases->Get(i)))
        return AsciiToWide(FormatSwitchEnglishWord(static_cast<int>(FormatSwitchAliases->GetObject(i))));
  }
  return {};
}

}  // namespace

void CanonicalizeFieldCode(WideString& code, const char* keyword) {
  if (keyword && strcmp(keyword, "?") != 0) {
    // The keyword takes the place of the first run of ASCII letters and the leading spaces stay.
    // With no letters there the run is empty, so the keyword is inserted.
    size_t first = 0;
    while (first < code.size() && code[first] == ' ') ++first;
    size_t end = first;
    while (end < code.size() && IsAsciiLetter(code[end])) ++end;
    code.replace(first, end - first, AsciiToWide(keyword));
  }
  // Last to first, so that a replacement does not move the part still to scan. A quote seen
  // from the end toggles whether the words before it lie inside a quoted string.
  bool quoted = false;
  size_t i = code.size();
  while (i > 0) {
    char16_t c = code[i - 1];
    if (c == '"') {
      quoted = !quoted;
      --i;
      continue;
    }
    if (!IsSwitchWordChar(c)) {
      --i;
      continue;
    }
    // The word is [i, end). As i already stands at its start, a replacement of another length
    // leaves the unscanned part in place, and a quoted word is passed over whole.
    size_t end = i;
    while (i > 0 && IsSwitchWordChar(code[i - 1])) --i;
    if (quoted) continue;
    WideString canonical = CanonicalSwitchWord(code.substr(i, end - i));
    if (!canonical.empty()) code.replace(i, end - i, canonical);
  }
}

TField* BeginField(TDocReadContext& ctx, int32_t type, const WideString& code, bool suppressIndexFields) {
  TDoc* doc = ctx.Doc;
  // Decided before anything is created, so a suppressed field leaves no trace in the lists or the
  // text. Callers must expect nullptr.
  if ((suppressIndexFields || doc->SuppressIndexFields) && (type == 4 || type == 13)) return nullptr;
  WideString text = code;
  CanonicalizeFieldCode(text, type >= 0 && type < kFieldTypeCount ? FieldTypeName(type) : nullptr);
  TField* field = TField::CreateType(type);
  field->Code = text;
  doc->Fields->Add(field);
  Ensured(ctx.OpenFields)->Add(field);
  if (type == 95) Ensured(ctx.FieldsToRemove)->Add(field);
  // The start is the last paragraph of the document, so ctx.CurPar has to be that paragraph. The
  // offset is taken before the code is appended and thus points at the start code itself.
  field->Range.Start.Pos.Par = doc->ParCount() - 1;
  field->Range.Start.Pos.Offset = ctx.CurPar->Length;
  ctx.CurPar->AppendCode(icFieldStart, static_cast<int32_t>(field->Handle));
  return field;
}

TField* BeginFieldFromCode(TDocReadContext& ctx, const WideString& code, int32_t type, bool suppressIndexFields) {
  WideString clean;
  clean.reserve(code.size());
  for (char16_t c : TrimW(code))
    if (c == 9 || c >= 32) clean += c;
  if (clean.empty()) return nullptr;
  // 0xFF means the caller does not know the type: the text up to the first space is looked up as
  // the field's name. An unknown name gives nullptr.
  if (type == 0xFF) {
    size_t space = clean.find(u' ');
    WideString name = clean.substr(0, space);
    int index;
    if (!FieldTypeNames || !FieldTypeNames->Find(name, index)) return nullptr;
    type = static_cast<int32_t>(FieldTypeNames->GetObject(index));
  }
  return BeginField(ctx, type, clean, suppressIndexFields);
}

void CloseOpenFields(TDocReadContext& ctx) {
  if (ctx.OpenFields) {
    // Last opened, first closed, so nested fields stay properly nested: with A opened before B,
    // the end codes are written B, then A.
    for (int32_t i = ctx.OpenFields->Count - 1; i >= 0; --i) {
      TField* f = ctx.OpenFields->Get<TField>(i);
      ctx.CurPar->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
    }
    ctx.OpenFields->Clear();
  }
  ctx.Doc->Fields->Pack();
}

bool ParStartsWithFieldStart(TDocReadContext& ctx, const TField* field) {
  // Only attribute and field codes may stand before it.
  const TMemory& text = ctx.CurPar->Text;
  for (int32_t byte = 0; byte + kInlineCodeSize <= text.Size && IsInlineCodeAt(text, byte); byte += kInlineCodeSize) {
    uint8_t kind = InlineCodeKind(text, byte);
    // Tested before the object check below, which would otherwise be able to end the search on the
    // very code looked for.
    if (kind == icFieldStart && InlineCodeValue(text, byte) == static_cast<int32_t>(field->Handle)) return true;
    if (IsObjectCodeKind(kind)) return false;
  }
  return false;
}

bool InsideTocField(const TDocReadContext& ctx) {
  if (!ctx.TypedFields) return false;
  for (int32_t i = 0; i < ctx.TypedFields->Count; ++i) {
    const TField* f = ctx.TypedFields->Get<TField>(i);
    if (f->Kind == fkField && f->Type == 13) return true;
  }
  return false;
}

bool AnyFieldLevelFlagSet(const TDocReadContext& ctx) {
  // The top index is capped at 19, the highest flag looked at: a top of 25 checks 19 down to 0. A
  // negative top checks nothing and gives false.
  for (int32_t i = ctx.FieldLevelTop < 19 ? ctx.FieldLevelTop : 19; i >= 0; --i)
    if (ctx.FieldLevelFlags[i]) return true;
  return false;
}

