/*
 * Makes or writes a file in a loop that ends with success or with an answer other than Retry; each
 * write attempt starts over on a new stream.
 */
#include "files/RetryWrites.h"

#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

std::unique_ptr<TAtomicFileStream> CreateFileOrAsk(const WideString& path) {
  for (;;) {
    try {
      return std::make_unique<TAtomicFileStream>(WideToUtf8(path));
    } catch (const EInOutError&) {
      if (ShowFileError(path, 0) != mrRetry) return nullptr;
    }
  }
}

bool WriteFileOrAsk(const WideString& path, std::string_view bytes) {
  for (;;) {
    std::unique_ptr<TAtomicFileStream> file = CreateFileOrAsk(path);
    if (!file) return false;
    try {
      if (file->WriteAll(bytes.data(), bytes.size())) {
        file->Commit();
        return true;
      }
    } catch (const EInOutError&) {
    }
    // The failed attempt's stream goes first, so it is not held while the question waits.
    file.reset();
    if (ShowFileError(path, 1) != mrRetry) return false;
  }
}
