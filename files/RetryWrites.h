// Files made and written for a person: while a file cannot be made or written, the user is asked
// Retry or Cancel.
#pragma once

#include <memory>
#include <string_view>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// The new file of path (written beside it; Commit puts it in place). While it cannot be made,
// asks Retry or Cancel; nil after Cancel.
std::unique_ptr<TAtomicFileStream> CreateFileOrAsk(const WideString& path);
// Writes bytes as the whole new content of path, put in place when complete. While the file
// cannot be made or written, asks Retry or Cancel; false after Cancel.
bool WriteFileOrAsk(const WideString& path, std::string_view bytes);
