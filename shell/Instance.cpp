/*
 * Lets a starting copy pass its work to one already running, over a socket in a shared folder. In
 * the running copy TInstanceMark listens and sends each request as a message to the main window,
 * where HandleInstanceRequest answers it; files are only queued there and opened by the idle pass.
 * The starting copy finds a socket that answers, asks for the window to come to the front, then
 * sends its files one at a time. What is not taken stays in CommandLineFiles for the starting copy
 * itself.
 */
#include "shell/Instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/InstanceLock.h"
#include "platform/ui/Application.h"
#include "shell/IdleWork.h"

namespace {

// The started mark of this process, read by CountInstanceSockets; Start sets it and Stop clears
// it.
TInstanceMark* gMark = nullptr;

// "Allow multiple instances": a start without files opens a copy of its own.
constexpr uint32_t kAllowMultipleInstances = 0x4000;

// Decodes each character to check its value as well as its form. The bytes C3 A9 give 3, then 3 *
// 64 + 0x29 = 0xE9, and pass; C0 80 gives 0 from two bytes and fails as overlong. A zero byte is
// refused too.
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      if (c == 0) return false;
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the string: a lone C3 at the end has i + n equal
    // to the size and is refused.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string FolderOrDefault(const std::string& folder) { return folder.empty() ? InstanceFolder() : folder; }

// The window that request 0 brings to the front: a dialog open over the main window, else the
// main window.
TWindow* FrontWindow(TWindow* main) {
  TApplication& app = Application();
  if (!app.ModalStack.empty()) return app.ModalStack.back();
  return main;
}

}  // namespace

namespace {
std::string gActivationToken;
bool gTokenRemembered = false;
}  // namespace

void RememberActivationToken() {
  // Set even when neither variable exists, so that HandOverToRunningInstance does not read the
  // environment again.
  gTokenRemembered = true;
  gActivationToken.clear();
  if (const char* id = getenv("DESKTOP_STARTUP_ID"); id && *id)
    gActivationToken = id;
  else if (const char* t = getenv("XDG_ACTIVATION_TOKEN"); t && *t)
    gActivationToken = t;
}

THandOverTiming& HandOverTiming() {
  static THandOverTiming timing;
  return timing;
}

// The path must be absolute, because the sender's working folder may differ from this copy's. stat
// follows links, so a link to a regular file is accepted, while a folder or a missing file is not.
bool AcceptableInstancePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || !ValidUtf8(path)) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Answers 0 for whatever it refuses, which the sender reads as not taken.
intptr_t HandleInstanceRequest(TWindow* main, uint8_t code, const std::string& text) {
  TApplication& app = Application();
  // A copy that ends, recovers a document or prints its own files takes nothing.
  if (app.Terminated() || ErrorRecoveryActive || CommandLineFileAction == cfaPrint || code > irQueryFlag) return 0;
  TUiHost* host = app.Host();
  switch (code) {
    case irBringToFront: {
      TWindow* front = FrontWindow(main);
      // A minimized main window is restored first, without the token; the token goes to the window
      // that is to have the focus.
      if (host && host->IsMinimized(main)) host->PresentWindow(main, {});
      if (front && front->Visible() && front->IsEnabledInTree()) {
        if (host) host->PresentWindow(front, text);
        app.ActivateWindow(front);
      }
      return 0;
    }
    case irPing:
      return 1;
    case irOpenFile:
    case irOpenPrintClose:
      if (!AcceptableInstancePath(text)) return 0;
      // Only queued, because the sender waits for the answer for a limited time and opening or
      // printing could outlast it.
      IdleWork().QueuedFiles.push_back({Utf8ToWide(text), code});
      // The idle pass that opens it follows this message.
      app.PostMessage(main, WM_NULL);
      return 1;
    case irIsIconic:
      return host && host->IsMinimized(main) ? 1 : 0;
    case irMinimize:
      if (host && !host->IsMinimized(main)) host->Minimize(main);
      return 0;
    case irQueryFlag:
      return HasSwitch(swDefaultSettings) ? 1 : 0;
  }
  return 0;
}

bool TInstanceMark::Start(TWindow* main, const std::string& folderIn) {
  Stop();
  std::string error;
  const std::string folder = folderIn.empty() ? InstanceFolder(&error) : folderIn;
  // Failure is not fatal: the program runs on, only without taking files from other copies.
  if (folder.empty() || !server_.Start(folder, &error)) {
    std::fprintf(stderr, "zex: %s; other copies cannot hand their files to this one\n", error.c_str());
    return false;
  }
  main_ = main;
  main->SetHandler(WM_INSTANCEREQUEST, [main](TMessage& m) {
    const auto* text = reinterpret_cast<const std::string*>(m.LParam);
    m.Result = HandleInstanceRequest(main, static_cast<uint8_t>(m.WParam), text ? *text : std::string());
  });
  // Without a host nothing watches the socket, and Serve has to be called directly.
  if (TUiHost* host = Application().Host()) watched_ = host->WatchDescriptor(server_.Descriptor(), [this] { Serve(); });
  gMark = this;
  return true;
}

void TInstanceMark::Stop() {
  if (gMark == this) gMark = nullptr;
  // Unwatching needs the descriptor, so it comes before the server is stopped.
  if (watched_ && Application().Host()) Application().Host()->UnwatchDescriptor(server_.Descriptor());
  watched_ = false;
  if (main_) main_->SetHandler(WM_INSTANCEREQUEST, nullptr);
  main_ = nullptr;
  server_.Stop();
}

int TInstanceMark::Serve() {
  if (!main_) return 0;
  TWindow* main = main_;
  return server_.Serve([main](uint8_t code, const std::string& text) {
    // The address of text may be passed because SendMessage returns only after the handler has run
    // and copied the string.
    return static_cast<uint32_t>(
        Application().SendMessage(main, WM_INSTANCEREQUEST, code, reinterpret_cast<intptr_t>(&text)));
  });
}

// Only the default-settings mode asks a question of its own; the other modes take the first copy
// that answers a ping. A copy that gives no answer goes into skip, so later searches do not wait
// for it again.
std::string FindInstanceWindow(int mode, std::set<std::string>* skip, const std::string& folderIn) {
  const std::string folder = FolderOrDefault(folderIn);
  if (folder.empty()) return {};
  const uint8_t query = mode == imDefaultSettings ? irQueryFlag : irPing;
  for (const std::string& socket : InstanceSockets(folder)) {
    if (skip && skip->count(socket)) continue;
    uint32_t answer = 0;
    const TInstanceCall r = CallInstance(socket, query, {}, answer, HandOverTiming().AnswerMs);
    if (r == TInstanceCall::Answered && answer != 0) return socket;
    if (r == TInstanceCall::NoAnswer && skip) skip->insert(socket);
  }
  return {};
}

int CountInstanceSockets() {
  int count = gMark && gMark->Active() ? 1 : 0;
  const std::string folder = InstanceFolder();
  if (folder.empty()) return count;
  for (const std::string& socket : InstanceSockets(folder))
    if (InstanceListening(socket)) ++count;
  return count;
}

// True means such a copy was found; the outcome of the request to it is not considered.
bool BringTestCopyToFront(const std::string& folder) {
  const std::string socket = FindInstanceWindow(imDefaultSettings, nullptr, folder);
  if (socket.empty()) return false;
  uint32_t answer = 0;
  CallInstance(socket, irBringToFront, {}, answer, HandOverTiming().AnswerMs);
  return true;
}

bool HandOverToRunningInstance(bool anotherCopyAtStart, const std::string& folderIn) {
  if (!anotherCopyAtStart || HasSwitch(swDefaultSettings) || HasSwitch(swSettingsFile)) return false;
  int mode;
  switch (CommandLineFileAction) {
    case cfaNone:
      // The setting counts only for a start without files; files are offered to a running copy
      // regardless.
      if (GeneralOptions.FlagsDOff & kAllowMultipleInstances) return false;
      mode = imAny;
      break;
    case cfaOpen:
      mode = imOpen;
      break;
    default:
      // A request carries nothing but a path, so a print job with its own printer or without the
      // dialog has to be done by this copy.
      if (!CommandLinePrinterName.empty() || HasSwitch(swNoPrintDialog)) return false;
      mode = imPrint;
      break;
  }
  const std::string folder = FolderOrDefault(folderIn);
  if (folder.empty()) return false;
  const THandOverTiming& timing = HandOverTiming();
  // Two starting copies take turns; a lock that stays taken is waited for a while, then ignored.
  THandOverLock lock;
  lock.Acquire(folder, timing.LockTries, timing.PauseMs);

  std::set<std::string> silent;
  std::string target;
  for (int attempt = 0; attempt < timing.FindAttempts; ++attempt) {
    // Any answering copy ends the waiting, even if the search for the wanted mode then finds none.
    // The pause comes only between attempts: five attempts pause at most four times.
    if (!FindInstanceWindow(imAny, &silent, folder).empty()) {
      target = FindInstanceWindow(mode, &silent, folder);
      break;
    }
    if (attempt + 1 < timing.FindAttempts) usleep(static_cast<useconds_t>(timing.PauseMs) * 1000);
  }
  if (target.empty()) return false;

  // The launcher's activation token lets the running copy take the focus.
  if (!gTokenRemembered) RememberActivationToken();
  const std::string token = gActivationToken;
  uint32_t answer = 0;
  const TInstanceCall front = CallInstance(target, irBringToFront, token, answer, timing.AnswerMs);
  // Bringing to the front is answered with 0, so here the fact of an answer counts, not its value.
  if (mode == imAny) return front == TInstanceCall::Answered;

  const uint8_t request = mode == imOpen ? irOpenFile : irOpenPrintClose;
  std::vector<WideString>& files = CommandLineFiles;
  size_t handed = 0;
  for (; handed < files.size(); ++handed) {
    std::string path = WideToUtf8(files[handed]);
    // A relative path is completed with this copy's working folder, since the receiver refuses
    // relative ones.
    if (!path.empty() && path[0] != '/') {
      char* cwd = getcwd(nullptr, 0);
      if (cwd) path = std::string(cwd) + "/" + path;
      free(cwd);
    }
    // Stops at the first file not taken, so the rest keep their order.
    if (CallInstance(target, request, path, answer, timing.AnswerMs) != TInstanceCall::Answered || answer != 1) break;
  }
  // The files the running copy did not take stay with this copy, which starts with them.
  files.erase(files.begin(), files.begin() + static_cast<ptrdiff_t>(handed));
  return files.empty();
}
