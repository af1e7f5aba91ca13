// Stubs of the editing methods whose subsystems are not built yet (AutoCorrect, paste). Each
// changes nothing: the dispatcher drops the empty operation and the history is untouched.
// Whoever builds a method deletes its stub here and defines it in its own file.
#include "document/Fonts.h"
#include "document/Operations.h"

void TDoc::PasteClippyBank() {}                                                                 // stub
void TDoc::MoveOrCopyRange(TCompoundFragment* ranges, const TTextPos* sourceStart, uint32_t flags,
                           const TTextPos* target, const TTextPos* sourceEnd) {}           // stub
void TDoc::AutoCorrectAtChar(char16_t ch, TOpArg a2) {}                                    // stub
void TDoc::AutoCorrectRange(TOpArg range, uint8_t how) {}                                  // stub

// ----- Paste: a stand-in until the clipboard paste exists -----------------------------------------
// Carries out the paste requests that do not read the clipboard, at the caret (over the
// selection): a symbol (source 3) is typed in its font, a picture file (source 1) becomes an
// inline picture. Anything else (the clipboard, a read context) changes nothing.
void TDoc::Paste(TOpArg context) {
  auto* request = dynamic_cast<TPasteRequest*>(reinterpret_cast<TObject*>(context));
  if (!request) return;
  if (request->Source == 1) {
    TShape* shape = ShapeFromPictureFile(request->Text, 7, 0);
    if (!shape) return;
    if (HasSelection()) {
      TTextRange r = *Selection->Active();
      ReplaceText(nullptr, &r.Start.Pos, &r.End.Pos, 0);
      Caret.Pos = GetPostActions().Caret.Pos;
      Selection->Reset();
    }
    TPooledMemory block;
    AppendCharFormatCodes(*block, TypingFormat, nullptr);
    AppendInlineCode(*block, icShape, static_cast<int32_t>(shape->Handle));
    const TTextPos at = Caret.Pos;
    InsertTextBlock(*block, at, 5, static_cast<uint8_t>(StoryOfPar(at.Par)), 0);
    return;
  }
  if (request->Source != 3 || request->Word <= 0 || request->Word > 0xFFFF) return;
  const WideString text(1, static_cast<char16_t>(request->Word));
  InsertStringOp(&text, 0);
  const TTextPos end = GetPostActions().Caret.Pos;
  if (request->Text.empty() || end.Offset < 1) return;
  TCharFormat font = UndefinedCharFormat;
  font.Font = FontHandle(FindInstalledFont(request->Text, 1));
  ApplyCharFormat(TextRange(end.Par, end.Offset - 1, end.Par, end.Offset), font);
}
