// A dialog's control found by its form name; a form without it is a broken resource.
#pragma once

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

template <class T>
T* Need(TForm& form, const char* name) {
  T* c = form.Find<T>(name);
  if (!c) throw Exception(std::string("A dialog lacks its control ") + name);
  return c;
}
