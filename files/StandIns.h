// Stand-ins of the document-files subsystem: the readers and services the load routine calls
// before they exist. Each does the least its callers need, never claims work it did not do, and
// is deleted by the work that builds the real thing. Definitions: files/StandIns.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"

class TDoc;
struct TDocReadContext;

// The readers of Word binary, Office Open XML, OpenDocument, Windows Write and HTML are
// declared in files/Readers.h; their stand-ins read nothing and return false, so such a load fails
// with "Error opening document".

// The File Conversion dialog: the text encoding of a plain-text file to open or to save, shown
// with a preview of its bytes. The stand-in shows nothing and accepts what was proposed (true,
// Encoding and LineBreaks unchanged); tests answer through the hook with a code or Cancel (false).
struct TTextConvRequest {
  bool Opening = false;  // the reader passes false, as the dialog's callers do when reading
  const uint8_t* Preview = nullptr;
  size_t PreviewLength = 0;
  int32_t Encoding = -1;   // in: proposed; out: chosen (a text-encoding code)
  int32_t LineBreaks = 0;  // saving: the line-end code proposed and chosen
  int32_t Font = 0;        // the font to preview with (a font handle)
};
bool ExecuteTextConvForm(TTextConvRequest& request);
using TTextConvFormHook = std::function<bool(TTextConvRequest& request)>;
void SetTextConvFormHook(TTextConvFormHook hook);

// ----- RTF reader: destinations that no part reads. Their groups are skipped, so that such files
// read as their text.
enum TRtfStandInAction : uint8_t {
  rsaNone,        // the word is ignored
  rsaSkipGroup,   // the destination's group is skipped
  rsaParseGroup,  // the destination's group is read as ordinary text
};
TRtfStandInAction RtfStandInDestination(int32_t keyword);

// The show-password button of the password dialogs is a command-bar button, and command bars do
// not exist yet: this is a standard push button that keeps a down state (framed while down), with
// the command-bar button's hint and its command id in Tag. A click toggles the state and then runs
// the click event. It has no image and takes no part in any command bar.
class TShowPasswordButton : public TButton {
 public:
  explicit TShowPasswordButton(TComponent* owner);
  const char* ClassName() const override { return "TShowPasswordButton"; }
  bool Down = false;
  void Click() override;
  void Paint(TCanvas& c) override;
};

// ----- Save as web page: the clipboard's working folder (the clipboard code owns the real one).
// A folder "~QvlClip" in the private temporary folder, emptied and made anew for each copy; its
// path with "/". Raises EFCreateError when it cannot be made.
WideString ResetClipboardWorkingFolder();
