// The exception classes of zex. Failures are exceptions; EAbort ends an action silently.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/rtl/Types.h"

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  explicit Exception(const WideString& message);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;  // UTF-8
};

// The silent abort: ends an action without a message (bad picture data, cancelled operations).
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

class EConvertError : public Exception {
  using Exception::Exception;
};

// File errors carry the path and the system error number where there is one.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};
class EFOpenError : public EInOutError {
  using EInOutError::EInOutError;
};
class EFCreateError : public EInOutError {
  using EInOutError::EInOutError;
};
class EReadError : public EInOutError {
  using EInOutError::EInOutError;
};
class EWriteError : public EInOutError {
  using EInOutError::EInOutError;
};

// Raises EAbort.
[[noreturn]] void Abort();
