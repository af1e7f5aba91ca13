// Scope guards for the process-wide word classes: a task that gives apostrophes, hyphens or
// periods another class for its duration puts them back when it ends, also when an exception
// passes, so that one failed look-up cannot leave the user's word rules changed for the run.
#pragma once

#include <initializer_list>

#include "foundation/CharSets.h"
#include "platform/rtl/Types.h"

// The apostrophe class for a scope (0 word characters, 1 separators); on exit the class the
// settings give (SetApostropheClass(2)).
class TApostropheClassScope {
 public:
  explicit TApostropheClassScope(int cls, bool on = true) : on_(on) {
    if (on_) SetApostropheClass(cls);
  }
  ~TApostropheClassScope() {
    if (on_) SetApostropheClass(2);
  }
  TApostropheClassScope(const TApostropheClassScope&) = delete;
  TApostropheClassScope& operator=(const TApostropheClassScope&) = delete;

 private:
  bool on_;
};

// Up to four characters take a class for a scope and get their own classes back on exit.
class TCharClassScope {
 public:
  TCharClassScope(std::initializer_list<WideChar> chars, int cls) {
    for (WideChar c : chars) {
      if (count_ == 4) break;
      chars_[count_] = c;
      saved_[count_] = IsWordSeparator(c);
      ++count_;
      SetCharClass(c, cls);
    }
  }
  ~TCharClassScope() {
    for (int i = count_; i-- > 0;) SetCharClass(chars_[i], saved_[i]);
  }
  TCharClassScope(const TCharClassScope&) = delete;
  TCharClassScope& operator=(const TCharClassScope&) = delete;

 private:
  WideChar chars_[4] = {};
  int saved_[4] = {};
  int count_ = 0;
};
