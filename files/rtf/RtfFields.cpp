// Fields, bookmarks, notes, headers and footers and index entries of an RTF file. Each is a field
// record whose extent is marked by a start and an end code; notes and headers keep their text in
// story paragraph lists that the load appends after the body.
#include <memory>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/rtf/RtfReader.h"
#include "foundation/CharSets.h"
#include "foundation/HexText.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kIncludePictureField = 67;
constexpr int32_t kPrivateField = 77;

// Header and footer slots of a section by destination word.
int HeaderFooterKind(int32_t keyword) {
  switch (keyword) {
    case kwHeaderl:
      return 0;
    case kwHeader:
    case kwHeaderr:
      return 1;
    case kwFooterl:
      return 2;
    case kwFooter:
    case kwFooterr:
      return 3;
    case kwHeaderf:
      return 4;
    case kwFooterf:
      return 5;
    default:
      return -1;
  }
}

// The byte where the item before byte b starts; code tells whether it is an inline code.
int32_t PrevItem(const TMemory& t, int32_t b, bool& code) {
  code = b >= kInlineCodeSize && GetLE16(t.Data + b - 2) == 1 && IsInlineCodeAt(t, b - kInlineCodeSize);
  return code ? b - kInlineCodeSize : b - 2;
}

// The byte of the last code of that kind and value, or -1.
int32_t FindCodeBackward(const TMemory& t, uint8_t kind, int32_t value) {
  for (int32_t b = t.Size; b > 0;) {
    bool code;
    b = PrevItem(t, b, code);
    if (code && InlineCodeKind(t, b) == kind && InlineCodeValue(t, b) == value) return b;
  }
  return -1;
}

void RemoveOpenField(TDocReadContext& ctx, const TField* field) {
  if (!ctx.OpenFields) return;
  for (int32_t i = ctx.OpenFields->Count - 1; i >= 0; --i)
    if (ctx.OpenFields->Get<TField>(i) == field) {
      ctx.OpenFields->Delete(i);
      return;
    }
}

// Takes a record out of the document's list (searching from the end, where new ones are) and
// frees it.
void FreeFieldRecord(TDoc* doc, TField* field) {
  for (int32_t i = doc->Fields->Count - 1; i >= 0; --i)
    if (doc->Fields->Get<TField>(i) == field) {
      doc->Fields->Delete(i);
      break;
    }
  doc->FieldsChanged();
  delete field;
}

// A paragraph without positions and without field codes (but the start of the container given).
bool IsBlankPar(const TPar& par, const TField* container) {
  if (par.Length != 0) return false;
  const TMemory& t = par.Text;
  for (int32_t b = t.Size; b > 0;) {
    bool code;
    b = PrevItem(t, b, code);
    if (!code || !IsFieldCodeKind(InlineCodeKind(t, b))) continue;
    if (container && InlineCodeKind(t, b) == icFieldStart &&
        InlineCodeValue(t, b) == static_cast<int32_t>(container->Handle))
      continue;
    return false;
  }
  return true;
}

// The bytes of a PNG picture of one white pixel, made once.
const std::string& WhitePixelPng() {
  static const std::string bytes = [] {
    std::unique_ptr<TPNGImage> png = CreatePNGImage();
    png->SetSize(1, 1);
    png->SetPixel(0, 0, 0xFFFFFF);
    TMemoryStream stream;
    png->SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  }();
  return bytes;
}

// Makes a story's paragraph list the document's for the time being. Finish gives the document its
// own list back and hands over the story's paragraphs; when an exception passes, the story's
// paragraphs are freed and the document's list is given back all the same.
class TStoryParList {
 public:
  explicit TStoryParList(TDocReadContext& ctx)
      : ctx_(ctx), body_(std::move(ctx.Doc->Paragraphs)), bodyPar_(ctx.CurPar) {
    ctx.Doc->Paragraphs = std::make_unique<TParList>();
  }
  ~TStoryParList() {
    if (!body_) return;
    ctx_.Doc->Paragraphs->FreeObjects();
    GiveBack();
  }
  TStoryParList(const TStoryParList&) = delete;
  TStoryParList& operator=(const TStoryParList&) = delete;

  TParList& Story() { return *ctx_.Doc->Paragraphs; }
  // Appends the story's paragraphs to the list (none: frees them) and gives the document's list
  // back.
  void Finish(TList** out) {
    TParList& story = Story();
    if (out) {
      EnsureList(*out);
      for (int32_t i = 0; i < story.Count; ++i) (*out)->Add(story.Get(i));
      story.DeleteRange(0, story.Count);
    } else {
      story.FreeObjects();
    }
    GiveBack();
  }

 private:
  void GiveBack() {
    ctx_.Doc->Paragraphs = std::move(body_);
    ctx_.CurPar = bodyPar_;
  }
  TDocReadContext& ctx_;
  std::unique_ptr<TParList> body_;
  TPar* bodyPar_;
};

}  // namespace

bool TRtfReader::TNameLess::operator()(const WideString& a, const WideString& b) const {
  return CompareTextW(a, b) < 0;
}

bool TRtfReader::ReadFieldDestination(const TRtfControlWord& w, const uint8_t* start) {
  switch (w.Index) {
    case kwField:
      ReadField(start);
      return true;
    case kwFldinst:
      if (FieldInstrWanted && !(Flags & rfFieldInstr)) {
        ReadFieldInstruction();
      } else {
        // A second instruction, or one outside a field: it would leave a field open to the end.
        Ctx.Pos = start;
        SkipGroup();
      }
      return true;
    case kwFldrslt:
      ParseGroupInPlace(true);
      return true;
    case kwBkmkstart:
      ReadBookmarkStart();
      return true;
    case kwBkmkend:
      ReadBookmarkEnd();
      return true;
    case kwFootnote:
      ReadNote(start);
      return true;
    case kwXe:
      ReadIndexEntry(start);
      return true;
    default: {
      const int kind = HeaderFooterKind(w.Index);
      if (kind < 0) return false;
      ReadHeaderFooter(start, kind);
      return true;
    }
  }
}

bool TRtfReader::DispatchFieldWord(const TRtfControlWord& w, TCharFormat&, TParFormat&) {
  if (w.Index != kwFtnalt) return false;
  // Only a note can become an endnote; outside one the word would turn the next note.
  if (Flags & rfInNote) Flags |= rfEndnote;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fields

void TRtfReader::ReadField(const uint8_t* start) {
  if (Flags & (rfHidden | rfFieldInstr)) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  TField* const outer = CurField;
  const bool outerWanted = FieldInstrWanted;
  CurField = nullptr;
  FieldInstrWanted = true;
  const int32_t parCount = Doc->ParCount();
  const TPar* const par = CurPar();
  const int32_t length = par->Length;
  const bool toc = Flags & rfTocResult;
  ParseGroupInPlace(true);
  if (CurField) FinishField(CurField, Doc->ParCount() == parCount && CurPar() == par && CurPar()->Length == length);
  if (!toc) Flags &= static_cast<uint16_t>(~rfTocResult);
  CurField = outer;
  FieldInstrWanted = outerWanted;
}

void TRtfReader::ReadFieldInstruction() {
  const uint16_t saved = Flags & rfFieldInstr;
  Flags |= rfFieldInstr;
  WideString code;
  ReadStringDest(&code, nullptr);
  Flags = static_cast<uint16_t>((Flags & ~rfFieldInstr) | saved);
  FieldInstrWanted = false;
  CurField = BeginFieldFromCode(Ctx, code, 0xFF, (Flags & rfInHeaderFooter) != 0);
  if (CurField && CurField->Type == ftTableOfContents) Flags |= rfTocResult;
}

void TRtfReader::DropField(TField* field) {
  TPar* par = CurPar();
  const int32_t b = FindCodeBackward(par->Text, icFieldStart, static_cast<int32_t>(field->Handle));
  RemoveOpenField(Ctx, field);
  if (b >= 0) {
    par->Text.Delete(b, kInlineCodeSize);
    par->TextChanged();
  }
  FreeFieldRecord(Doc, field);
}

void TRtfReader::FinishField(TField* field, bool resultEmpty) {
  if (resultEmpty) {
    TPar* par = CurPar();
    switch (field->Type) {
      case ftIndexEntry:
        break;
      case ftSymbol: {
        WideString fontName;
        int32_t c = ParseSymbolField(field->Code, fontName);
        if (c < 0x20 || c > 0xFFFF) c = 0x20;
        TRegFont* font = fontName.empty() ? nullptr : FindInstalledFont(fontName, 1);
        if (font) AppendCode(caFont, FontHandle(font));
        AppendChar(static_cast<char16_t>(c));
        if (font) AppendCode(caFont, Ctx.CharFormat.Get(caFont));
        break;
      }
      case kIncludePictureField: {  // a placeholder until the linked picture is resolved
        auto shape = std::make_unique<TShape>(Doc);
        shape->Picture = std::make_unique<TDocGraphic>(shape.get());
        shape->Picture->Kind = pkPNG;
        const std::string& png = WhitePixelPng();
        shape->Picture->AssignBytes(reinterpret_cast<const uint8_t*>(png.data()), png.size());
        shape->Props.NaturalWidth = shape->Props.NaturalHeight = 1440;
        TShape* placed = shape.release();
        Doc->AddShape(placed);
        AppendCode(icShape, static_cast<int32_t>(placed->Handle));
        break;
      }
      case kPrivateField:
        DropField(field);
        return;
      case ftHyperlink: {
        // A picture just before an empty hyperlink is the link's content: it moves inside. A
        // picture that already ends another hyperlink leaves this one nothing.
        bool keep = false;
        if (par->GetLastChar() == 0x000A) {
          TMemory& t = par->Text;
          for (int32_t b = t.Size; b > 0;) {
            bool code;
            b = PrevItem(t, b, code);
            if (!code) continue;
            const uint8_t kind = InlineCodeKind(t, b);
            const int32_t value = InlineCodeValue(t, b);
            if (kind == icShape) {
              t.Delete(b, kInlineCodeSize);
              AppendInlineCode(t, icShape, value);
              par->TextChanged();
              keep = true;
              break;
            }
            if (kind == icFieldEnd) {
              const TField* f = HandleTo<TField>(static_cast<THandle32>(value));
              if (f && f->Kind == fkField && f->Type == ftHyperlink) break;
            }
          }
        }
        if (!keep) {
          DropField(field);
          return;
        }
        break;
      }
      default:
        AppendChar(u'?');
        break;
    }
  }
  RemoveOpenField(Ctx, field);
  TPar* par = CurPar();
  // A result that ended with a paragraph mark: the field ends with the paragraph before.
  if (par->Length == 0 && Doc->ParCount() > 1 && field->Type != ftIndexEntry) par = Doc->Par(Doc->ParCount() - 2);
  par->AppendCode(icFieldEnd, static_cast<int32_t>(field->Handle));
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void TRtfReader::ReadBookmarkStart() {
  WideString name;
  ReadStringDest(&name, nullptr);
  if ((Flags & rfInHeaderFooter) || (Doc->PasteTarget & ptInHeaderFooter)) return;
  // The document is new: the names read so far are all it has.
  if (!BookmarkNames.insert(name).second) return;
  TField* field = TField::CreateKind(fkBookmark);
  field->Code = name;
  Doc->Fields->Add(field);
  EnsureList(Ctx.OpenFields);
  Ctx.OpenFields->Add(field);
  AppendCode(icFieldStart, static_cast<int32_t>(field->Handle));
}

void TRtfReader::ReadBookmarkEnd() {
  WideString name;
  ReadStringDest(&name, nullptr);
  if ((Flags & rfHidden) || !Ctx.OpenFields) return;
  for (int32_t i = Ctx.OpenFields->Count - 1; i >= StoryFieldBase; --i) {
    TField* f = Ctx.OpenFields->Get<TField>(i);
    if (f->Kind != fkBookmark || f->Code != name) continue;
    TPar* par = CurPar();
    // An end written at the start of the next paragraph belongs to the one before.
    if (par->Length == 0 && Doc->ParCount() > 1 && !ParStartsWithFieldStart(Ctx, f))
      par = Doc->Par(Doc->ParCount() - 2);
    par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
    Ctx.OpenFields->Delete(i);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Notes, headers and footers

namespace {
// The character format in force, as codes at the start of a story's paragraph (a new paragraph
// starts from the default format).
void CarryCharFormat(TPar* par, const TCharFormat& cf) {
  for (int a = kCharAttrCount - 1; a >= 0; --a)
    if (cf.Get(a) != DefaultCharFormat.Get(a)) par->AppendCode(static_cast<uint8_t>(a), cf.Get(a));
}
}  // namespace

void TRtfReader::ReadStoryText(const TField* container) {
  const int32_t outerBase = StoryFieldBase;
  StoryFieldBase = Ctx.OpenFields ? Ctx.OpenFields->Count : 0;
  TPar* par = CreatePar(Doc);
  SetDefaultParFormat(par->Format);
  par->Format.Set(TParFormat::WidowControl, WidowControlDefault);
  Doc->Paragraphs->Add(par);
  Ctx.CurPar = par;
  AppendCode(icFieldStart, static_cast<int32_t>(container->Handle));
  CarryCharFormat(par, Ctx.CharFormat);

  ParseGroupInPlace(false);

  // Fields the story opened and left open (bookmarks) close at its end.
  if (Ctx.OpenFields)
    for (int32_t i = Ctx.OpenFields->Count - 1; i >= StoryFieldBase; --i) {
      AppendCode(icFieldEnd, static_cast<int32_t>(Ctx.OpenFields->Get<TField>(i)->Handle));
      Ctx.OpenFields->Delete(i);
    }
  StoryFieldBase = outerBase;
}

void TRtfReader::ReadNote(const uint8_t* start) {
  if ((Doc->PasteTarget & ptOutsideBody) || (Flags & (rfInNote | rfInHeaderFooter | rfHidden))) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  TFlagScope tables(*Doc, dsNoTables, false);
  Flags |= rfInNote;
  PushGroupState();
  TRowState rows;
  BeginOwnRowState(rows);

  // The mark encloses the paragraph's last character; {\chftn}{\footnote ...} numbers itself.
  TPar* body = CurPar();
  TField* mark = TField::CreateKind(fkNoteMark);
  if (body->Length == 0) AppendSpecialChar(scNoteMark);
  if (body->GetLastChar() == scNoteMark) mark->Flags |= ffAutoNumbered;
  Doc->Fields->Add(mark);
  // The start goes before the formatting codes that lead up to the marked character, so that the
  // note reference style applied there lies inside the mark (the loader's fix-ups look for it there).
  int32_t markByte = body->LastPosByte();
  while (markByte >= kInlineCodeSize && IsInlineCodeAt(body->Text, markByte - kInlineCodeSize) &&
         IsFormatCodeKind(InlineCodeKind(body->Text, markByte - kInlineCodeSize)))
    markByte -= kInlineCodeSize;
  InsertInlineCode(body->Text, markByte, icFieldStart, static_cast<int32_t>(mark->Handle));
  body->AppendCode(icFieldEnd, static_cast<int32_t>(mark->Handle));

  TField* note = TField::CreateKind(fkNoteBody);
  note->LinkedField = mark;
  mark->LinkedField = note;
  Doc->Fields->Add(note);
  TStoryParList story(Ctx);
  ReadStoryText(note);
  CurPar()->Format.Set(TParFormat::InTable, 0);
  AppendSpecialChar(scContainerBreak);
  AppendCode(icFieldEnd, static_cast<int32_t>(note->Handle));
  if (Flags & rfEndnote) note->NoteFlag = 1;
  story.Finish(&Ctx.StoryPars[note->NoteFlag ? 1 : 0]);
  EndOwnRowState(rows);
  PopGroupState();
  Flags &= static_cast<uint16_t>(~(rfInNote | rfEndnote));
}

void TRtfReader::ReadHeaderFooter(const uint8_t* start, int kind) {
  if ((Doc->PasteTarget & (ptOutsideBody | ptInTable)) || (Flags & (rfInNote | rfInHeaderFooter))) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  TFlagScope tables(*Doc, dsNoTables, false);
  Flags |= rfInHeaderFooter;
  PushGroupState();
  TRowState rows;
  BeginOwnRowState(rows);
  auto container = std::unique_ptr<TField>(TField::CreateKind(fkHeaderFooter));
  TStoryParList story(Ctx);
  ReadStoryText(container.get());
  TParList& pars = story.Story();
  // The empty paragraph after a final \par goes (one after a table stays: a story cannot end in a
  // row). A paragraph with text is kept.
  if (pars.Count > 1 && !Doc->IsTablePar(pars.Count - 2) && IsBlankPar(*pars.Get(pars.Count - 1), nullptr)) {
    pars.DeleteObjects(pars.Count - 1, 1);
    Ctx.CurPar = pars.Get(pars.Count - 1);
  }
  if (pars.Count == 1 && IsBlankPar(*pars.Get(0), container.get())) {
    // A group that gave nothing makes no header.
    story.Finish(nullptr);
  } else {
    TField* field = container.release();
    Doc->Fields->Add(field);
    CurPar()->Format.Set(TParFormat::InTable, 0);
    if (CurPar()->GetLastChar() != scContainerBreak) AppendSpecialChar(scContainerBreak);
    AppendCode(icFieldEnd, static_cast<int32_t>(field->Handle));
    CurSection->HeaderFooter[kind] = field;
    story.Finish(&Ctx.StoryPars[2]);
  }
  EndOwnRowState(rows);
  PopGroupState();
  Flags &= static_cast<uint16_t>(~rfInHeaderFooter);
}

// ---------------------------------------------------------------------------------------------
// Index entries

void TRtfReader::ReadIndexEntry(const uint8_t* start) {
  if (Flags & (rfHidden | rfInHeaderFooter | rfFieldInstr)) {
    Ctx.Pos = start;
    SkipGroup();
    return;
  }
  WideString entry, reading, bookmark, crossRef;
  WideString* text = &entry;
  bool bold = false, italic = false;
  int64_t depth = 1;
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c < 0x20) {
      Advance(1);
    } else if (c == '{') {
      TRtfControlWord w;
      if (Peek(1) == '\\' && Peek(2) == '*') {
        SkipGroup();
      } else if (IsDestinationGroup(w)) {
        if (w.Index == kwRxe || w.Index == kwTxe) {
          Advance(2 + w.Consumed);
          ReadStringDest(w.Index == kwRxe ? &bookmark : &crossRef, nullptr);
        } else {
          SkipGroup();
        }
      } else {
        ++depth;
        Advance(1);
      }
    } else if (c == '}') {
      Advance(1);
      if (--depth == 0) break;
    } else if (c == '\\') {
      const int s = Peek(1);
      if (RtfIsLetter(s)) {
        TRtfControlWord w;
        ScanWordAt(1, w);
        Advance(1 + w.Consumed);
        if (w.Index == kwBin && w.Parameter > 0) {
          SkipBinaryBytes(w.Parameter);  // its bytes may hold braces
        } else if (w.Index == kwBxe) {
          bold = true;
        } else if (w.Index == kwIxe) {
          italic = true;
        } else if (w.Index == kwYxe) {
          text = &reading;
        } else if (w.Index == kwU) {
          char16_t ch;
          ReadUnicodeChar(w, ch);
          text->push_back(ch);
        }
      } else if (s == '\'') {
        const int hi = Peek(2), lo = Peek(3);
        if (hi >= 0 && lo >= 0 && HexDigitValues[hi] != 255 && HexDigitValues[lo] != 255) {
          text->push_back(ByteToChar(static_cast<uint8_t>(HexDigitValues[hi] * 16 + HexDigitValues[lo])));
          Advance(4);
        } else {
          Advance(2);
        }
      } else {
        if (s == '\\' || s == '{' || s == '}' || s == ':') text->push_back(static_cast<char16_t>(s));
        Advance(2);
      }
    } else {
      const int32_t n = TextRunLength();
      for (int32_t i = 0; i < n; ++i) text->push_back(ByteToChar(Ctx.Pos[i]));
      Advance(n);
    }
    Refill();
  }
  if (entry.empty()) return;
  WideString code = u"XE \"" + EscapeFieldArg(entry) + u"\"";
  auto part = [&](const char16_t* sw, const WideString& value) {
    if (!value.empty()) code += WideString(u" \\") + sw + u" \"" + EscapeFieldArg(value) + u"\"";
  };
  part(u"r", bookmark);
  part(u"t", crossRef);
  part(u"y", reading);
  if (bold) code += u" \\b";
  if (italic) code += u" \\i";
  TField* field = TField::CreateType(ftIndexEntry);
  field->Code = code;
  CurPar()->AppendFieldCodes(field, fkField);
}
