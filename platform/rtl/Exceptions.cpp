/*
 * Stores wide messages as UTF-8 and raises the silent abort.
 */
#include "platform/rtl/Exceptions.h"

#include "platform/rtl/Strings.h"

Exception::Exception(const WideString& message) : message_(WideToUtf8(message)) {}

void Abort() { throw EAbort(); }
