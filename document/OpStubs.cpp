// Stubs of the editing methods whose subsystems are not built yet (AutoCorrect). Each
// changes nothing: the dispatcher drops the empty operation and the history is untouched.
// Whoever builds a method deletes its stub here and defines it in its own file.
#include "document/Operations.h"

void TDoc::AutoCorrectAtChar(char16_t ch, TOpArg a2) {}                                    // stub
void TDoc::AutoCorrectRange(TOpArg range, uint8_t how) {}                                  // stub
