// Stubs of the editing methods whose subsystems are not built yet (AutoCorrect, paste). Each
// changes nothing: the dispatcher drops the empty operation and the history is untouched.
// Whoever builds a method deletes its stub here and defines it in its own file.
#include "document/Operations.h"

void TDoc::MoveOrCopyRange(TCompoundFragment* ranges, const TTextPos* sourceStart, uint32_t flags,
                           const TTextPos* target, const TTextPos* sourceEnd) {}           // stub
void TDoc::AutoCorrectAtChar(char16_t ch, TOpArg a2) {}                                    // stub
void TDoc::AutoCorrectRange(TOpArg range, uint8_t how) {}                                  // stub
