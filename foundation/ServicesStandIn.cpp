#include "foundation/ServicesStandIn.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

std::string StandInLastMessage;

int ShowMessageDlg(const std::string& text, int kind, int buttons) {
  StandInLastMessage = text;
  if (buttons == mbAbortRetry) return mrAbort;
  return kind == mkConfirmation ? mrNo : mrOk;
}

void ShowErrorFmtW(const std::string& format, const WideString& arg) {
  ShowMessageDlg(Format(format, {TFormatArg(arg)}), mkError, 0);
}

bool AskYesNo(const std::string& text) { return ShowMessageDlg(text, mkConfirmation, 0) == mrYes; }

WideString GetDataFolder(int kind) {
  if (kind != 4) return WideString();
  std::string base;
  if (const char* x = getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = getenv("HOME"); h && *h == '/') {
    base = std::string(h) + "/.local/share";
  } else {
    base = "/tmp";
  }
  std::string dir = base + "/zex/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return Utf8ToWide(dir);
}

WideString GetDataFilePath(const WideString& name) { return GetDataFolder(4) + name; }

WideString CreateTempSubfolder() {
  std::string base = "/tmp";
  if (const char* t = getenv("TMPDIR"); t && *t == '/') base = t;
  std::string tmpl = base + "/~Qvl.XXXXXX";
  if (!mkdtemp(tmpl.data())) return WideString();
  return Utf8ToWide(tmpl + "/");
}

void BeginProgress(int64_t, const WideString&) {}
void EndProgress() {}
void RemoveNotifications(int) {}
void PlaySystemSound(int) {}
bool ActiveDocKeyRepeating() { return false; }
