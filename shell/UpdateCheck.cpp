/*
 * Looks for a newer version on the maker's web host and, when asked, downloads its setup.
 * StartUpdateCheck fetches a description and its signature on a worker thread; FinishUpdateCheck
 * joins that thread, verifies the signature and lets ReadUpdateDescription fill the one
 * TUpdateCheck object. The result then appears either as a window, after CheckForUpdatesNow, or as
 * notifications, through repeated calls of UpdateCheckNotifications. The setup is accepted only if
 * its SHA-256 matches the one in the description. Worker and main thread talk through
 * DownloadThreadStatus.State, which both the check and the setup download use.
 */
#include "shell/UpdateCheck.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/HexText.h"
#include "foundation/Languages.h"
#include "foundation/LangPacks.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/Units.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"
#include "platform/sys/Files.h"

#ifndef ZEX_UPDATE_PUBLIC_KEY
#define ZEX_UPDATE_PUBLIC_KEY ""
#endif

// The two files belong together: the signature covers every byte of the description, line ends
// included.
const char* const kUpdateDescriptionPath = "update_quorvale_en.txt";
const char* const kUpdateSignaturePath = "update_quorvale_en.txt.sig";

namespace {

constexpr int64_t kOwnVersion = kProgramVersion;
constexpr int kMaxNewsAgeDays = 30;
constexpr int32_t kContactingMargin = 16;
constexpr uint32_t kNewerLangPackFlag = 1u << 17;
// A description or signature larger than this is not ours.
constexpr int64_t kMaxDescriptionBytes = 1 << 20;

using TSection = std::map<std::string, std::string>;
using TIni = std::map<std::string, TSection>;

// The description's ini text: "[Section]" lines and "key=value" lines; anything else is skipped.
TIni ParseIni(std::string_view text) {
  // A section that appears twice is merged, and the last value of a repeated key wins. Keys are
  // not trimmed, so "a =1" is stored under "a " with its space.
  TIni ini;
  TSection* current = nullptr;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // The pointer stays valid while further sections are added, because a std::map does not move
      // its elements. A heading without "]" sets it to null, and the lines below are dropped until
      // the next heading.
      current = close == std::string::npos ? nullptr : &ini[line.substr(1, close - 1)];
      continue;
    }
    // Splits at the first "=", so a URL value may contain more of them.
    const size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    (*current)[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return ini;
}

// A missing section, a missing key and an empty value all give the same empty text.
std::string Get(const TIni& ini, const std::string& section, const std::string& key) {
  auto s = ini.find(section);
  if (s == ini.end()) return {};
  auto k = s->second.find(key);
  return k == s->second.end() ? std::string() : k->second;
}

// The number must run to the end of the value: "12" gives 12, while "12 kB", an empty value and a
// missing key give 0. Callers therefore can't tell a written 0 from an unusable entry.
int64_t GetInt(const TIni& ini, const std::string& section, const std::string& key) {
  const std::string v = Get(ini, section, key);
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  return end && *end == 0 && !v.empty() ? n : 0;
}

bool ReadSmallFile(const WideString& path, std::string& out) {
  std::ifstream f(WideToUtf8(path), std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), {});
  // The size is tested after reading, so out is filled even when the result is false; callers must
  // heed the result.
  return static_cast<int64_t>(out.size()) <= kMaxDescriptionBytes;
}

std::string VersionText(int64_t n) {
  return std::to_string(n / 10000000) + "." + std::to_string(n / 100000 % 100) + "." +
         std::to_string(n / 1000 % 100) + "." + std::to_string(n % 1000);
}

std::string DateText(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

void RemoveFileQuietly(const WideString& path) {
  std::error_code ec;
  // The error_code form doesn't throw, so a file already gone or not removable passes silently.
  if (!path.empty()) std::filesystem::remove(WideToUtf8(path), ec);
}

}  // namespace

TUpdateCheck& UpdateCheck() {
  static TUpdateCheck check;
  return check;
}

// The hexadecimal text is decoded once, at the first call. The reference lets a caller replace the
// key for the rest of the run.
std::string& UpdatePublicKey() {
  static std::string key = HexToBytes(ZEX_UPDATE_PUBLIC_KEY);
  return key;
}

bool VerifyUpdateSignature(std::string_view text, std::string_view signature) {
  const std::string& key = UpdatePublicKey();
  // The lengths are checked first because the libsodium call takes no size for either and reads a
  // fixed number of bytes from both.
  if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
  // sodium_init may be called repeatedly: it returns 1 when the library is already set up, so only
  // a negative value is a failure.
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Gives 64 lower-case hexadecimal digits, or empty text when the file can't be opened or read.
std::string FileSha256(const WideString& path) {
  std::ifstream f(WideToUtf8(path), std::ios::binary);
  if (!f || sodium_init() < 0) return {};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  char buf[65536];
  // The last, short block sets the stream's fail state but still has a count, which the second
  // test picks up: 70000 bytes come as 65536 and then 4464.
  while (f.read(buf, sizeof buf) || f.gcount() > 0)
    crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buf), static_cast<size_t>(f.gcount()));
  if (f.bad()) return {};
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, hash);
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// Expects text whose signature has been verified; FinishUpdateCheck sees to that. Results of an
// earlier check are reset before the sections are read, so none carries over.
void ReadUpdateDescription(std::string_view text, TDateTime now) {
  TUpdateCheck& u = UpdateCheck();
  const TIni ini = ParseIni(text);
  // The clamp bounds the loop below whatever count the text gives.
  const int64_t n = std::clamp<int64_t>(GetInt(ini, "General", "Update_Count"), 0, 1000);
  u.SetupUrl = Get(ini, "General", "Update_URL");
  u.SetupSha256 = Get(ini, "General", "Update_SHA256");
  // AcceptDownloadedSetup compares the hashes as text, and FileSha256 writes lower case.
  std::transform(u.SetupSha256.begin(), u.SetupSha256.end(), u.SetupSha256.begin(), ::tolower);
  u.Details.clear();
  u.BetaVersion = Get(ini, "General", "Beta_Version");
  u.BetaUrl = Get(ini, "General", "Beta_URL");
  u.UpdateAvailable = false;
  u.LatestVersion.clear();
  u.News.clear();
  u.SoundSchemeSize = static_cast<int32_t>(GetInt(ini, "General", "Snd_Size"));
  TNotificationState& notes = NotificationState();
  for (int64_t i = 1; i <= n; ++i) {
    const std::string section = "Update_" + std::to_string(i);
    const std::string version = Get(ini, section, "Version");
    const int64_t date = GetInt(ini, section, "Release_Date");
    // The date is one number, year first: 20240315 splits into 2024, 3 and 15.
    const int year = static_cast<int>(date / 10000), month = static_cast<int>(date / 100 % 100),
              day = static_cast<int>(date % 100);
    const std::string details = Get(ini, section, "Details");
    const std::string id = Get(ini, section, "ID"), url = Get(ini, section, "URL");
    const int64_t number = VersionToNumber(version);
    // A section with a usable version describes a release; the others are news items, which need
    // both an ID and a URL.
    if (number != 0) {
      if (number > kOwnVersion) u.UpdateAvailable = true;
      // Releases are skipped until the first one newer than this program; those after it are taken
      // without a comparison. The result thus depends on the sections running from old to new.
      if (!u.UpdateAvailable) continue;
      // Each release is put in front of the text so far, so the newest ends up at the top, while
      // LatestVersion keeps the last one read.
      u.Details = "Version " + version + " (released on " + DateText(year, month, day) + ")\r\n-------\r\n" +
                  DecodeLineBreaks(details) + "\r\n\r\n" + u.Details;
      u.LatestVersion = version;
      continue;
    }
    if (id.empty() || url.empty()) continue;
    TDateTime released = 0;
    // A date that is no date counts as old.
    const bool dated = TryEncodeDate(year, month, day, released);
    // The difference includes the time of day: an item 30 days and one hour old is past the limit.
    // A date in the future gives a negative difference and passes.
    if (dated && now - released <= kMaxNewsAgeDays) {
      if (std::find(notes.HiddenNews.begin(), notes.HiddenNews.end(), id) != notes.HiddenNews.end()) continue;
      if (!u.News.empty()) u.News += '\r';
      // Three lines an item, divided by carriage returns: text, ID, URL. UpdateCheckNotifications
      // takes them apart in the same order.
      u.News += details + '\r' + id + '\r' + url;
    } else {
      RemoveNewsKey(id);
    }
  }
  if (!LangTestMode && !LangCode.empty()) {
    // A language without an entry reads as 0. The flag is only ever set here, not cleared.
    const int64_t server = GetInt(ini, "UI_LangPacks", LangCode);
    if (server > LangPackVersion) GeneralOptions.FlagsDOff |= kNewerLangPackFlag;
  }
}

namespace {

// Runs on the worker thread. The paths are its own copies, so it doesn't read TUpdateCheck while
// the main thread may use it.
void DownloadDescription(WideString description, WideString signature) {
  const std::string host = MakerWebHost;
  bool ok = DownloadFile("", host, kUpdateDescriptionPath, description, nullptr, doSilent);
  // A finished transfer leaves the state at 3, which the next one would take as a stop.
  if (ok) DownloadThreadStatus.State = 1;
  // The signature is fetched only once the description has arrived; one failure makes the whole
  // check fail.
  ok = ok && DownloadFile("", host, kUpdateSignaturePath, signature, nullptr, doSilent);
  DownloadThreadStatus.State = ok ? 3 : 4;
}

}  // namespace

void StartUpdateCheck() {
  TUpdateCheck& u = UpdateCheck();
  if (u.State == 1) return;
  // Destroying a std::thread that is still joinable ends the program, so an earlier one is joined
  // before it is replaced below.
  if (u.NewsThread && u.NewsThread->joinable()) u.NewsThread->join();
  u.State = 1;
  try {
    u.DescriptionFile = CreateTempFile(u".tmp");
    u.SignatureFile = CreateTempFile(u".tmp");
  } catch (const std::exception&) {
    u.State = 2;
    return;
  }
  DownloadThreadStatus.State = 1;
  if (!MakerWebSiteConfigured()) {
    // Nothing to ask: the check fails at once.
    DownloadThreadStatus.State = 4;
    // The check stays in state 1 here, so FinishUpdateCheck still does its part: it finds the 4,
    // reports failure and removes the temporary files.
    return;
  }
  u.NewsThread = std::make_unique<std::thread>(DownloadDescription, u.DescriptionFile, u.SignatureFile);
}

void FinishUpdateCheck() {
  TUpdateCheck& u = UpdateCheck();
  if (u.State != 1) return;
  // The join comes before the state is read: between the two transfers the state can briefly be 3
  // although the signature is still to come.
  if (u.NewsThread && u.NewsThread->joinable()) u.NewsThread->join();
  u.NewsThread.reset();
  // Takes the outcome and resets the shared state in one step.
  const uint8_t state = DownloadThreadStatus.State.exchange(0);
  // Failure is assumed first. Only a finished transfer, two files within the size limit and a
  // matching signature raise this to 3, and the text is not parsed before that.
  u.State = 2;
  std::string text, signature;
  if (state == 3 && ReadSmallFile(u.DescriptionFile, text) && ReadSmallFile(u.SignatureFile, signature) &&
      VerifyUpdateSignature(text, signature)) {
    u.State = 3;
    ReadUpdateDescription(text, Now());
  }
  // Both files go whatever the outcome, as the text is in memory by now.
  RemoveFileQuietly(u.DescriptionFile);
  RemoveFileQuietly(u.SignatureFile);
  u.DescriptionFile.clear();
  u.SignatureFile.clear();
}

bool AcceptDownloadedSetup(const WideString& path) {
  const TUpdateCheck& u = UpdateCheck();
  const std::string hash = FileSha256(path);
  // FileSha256 gives empty text on failure, so the length test keeps an empty expected hash from
  // matching it.
  if (u.SetupSha256.size() != 64 || hash != u.SetupSha256) {
    RemoveFileQuietly(path);
    return false;
  }
  // Only this user may run or change it until it runs.
  if (chmod(WideToUtf8(path).c_str(), 0700) != 0) {
    RemoveFileQuietly(path);
    return false;
  }
  // Recorded only after the hash and the permissions are settled; on each failure above the file
  // has already been removed.
  SetPendingProgram(path, {});
  return true;
}

bool DownloadAndVerifySetup(const WideString& path, TProgressTarget* progress,
                            const std::function<bool()>& cancelRequested) {
  return DownloadSetup(path, progress, cancelRequested) == TSetupDownload::Ready;
}

TSetupDownload DownloadSetup(const WideString& path, TProgressTarget* progress,
                             const std::function<bool()>& cancelRequested) {
  const TUpdateCheck& u = UpdateCheck();
  // Without a key or an address nothing is fetched and no thread is started.
  if (UpdatePublicKey().empty() || u.SetupUrl.empty()) return TSetupDownload::Failed;
  TDownloadThreadStatus& st = DownloadThreadStatus;
  st.State = 1;
  std::atomic<bool> downloaded{false};
  // Path, host and address are copied into the worker. The flag and the status are references,
  // which holds because the worker is joined before this function returns.
  std::thread worker([&downloaded, &st, path, progress, host = MakerWebHost, url = u.SetupUrl] {
    const bool ok = DownloadFile("", host, url, path, progress, progress ? doProgressBar : 0);
    downloaded = ok;
    st.State = ok ? 3 : 4;
  });
  // The main thread answers the worker's questions and the user's cancel while it waits.
  bool aborted = false;
  for (;;) {
    // The state is read once a round, so the tests below all judge the same value.
    const uint8_t state = st.State;
    if (state == 3 || state == 4) break;
    if (state == 5) {
      st.State = 2;
      // The worker's question is shown here because windows belong to the main thread. The answer
      // must be stored before the state turns to 6, which tells the worker to read it.
      st.Result = static_cast<uint32_t>(ShowMessageDlg(st.Text, st.Kind, st.Buttons));
      st.State = 6;
      continue;
    }
    if (state == 1 && cancelRequested && cancelRequested()) {
      st.State = 2;
      if (ShowMessageDlg(Msg(2895), mkConfirmation, mbYes | mbNo) == mrYes) {
        aborted = true;
        st.State = 4;
        break;
      }
      st.State = 1;
    }
    // Handling messages keeps the windows alive during the wait, including the timer that moves
    // the progress bar.
    if (Application().Host()) Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The flag is read only after the join: the state can turn to 3 inside DownloadFile, before the
  // worker has stored its result.
  worker.join();
  st.State = 0;
  // A confirmed abort wins even if the transfer got through in the meantime, and the file goes
  // either way.
  if (aborted || !downloaded) {
    RemoveFileQuietly(path);
    return aborted ? TSetupDownload::Aborted : TSetupDownload::Failed;
  }
  return AcceptDownloadedSetup(path) ? TSetupDownload::Ready : TSetupDownload::Rejected;
}

WideString ReleaseNotesAddress() {
  return Utf8ToWide("https://" + MakerWebHost + "/en/news/release_notes.php?v=" + VersionText(kOwnVersion));
}

namespace {

// The new version's changes in its window; the window downloads the update when asked.
void ShowUpdateWindow() {
  TUpdateCheck& u = UpdateCheck();
  std::unique_ptr<TCheckUpdateForm> f = CreateForm<TCheckUpdateForm>(nullptr);
  if (TLabel* l = f->Find<TLabel>("Lbl1"))
    l->SetCaption(Utf8ToWide("Version " + u.LatestVersion + " of Quorvale is available.\r"
                             "Compared to your current version of Quorvale, the latest version contains the "
                             "following changes:"));
  if (TMemo* m = f->Find<TMemo>("DetailsMemo")) m->SetText(Utf8ToWide(u.Details));
  if (TButton* b = f->Find<TButton>("UpdtBtn")) f->ActiveControl = b;
  // Points at a form this function owns, so it is reset once ShowModal returns.
  u.UpdateForm = f.get();
  f->ShowModal();
  u.UpdateForm = nullptr;
}

}  // namespace

// May be left empty; UpdtBtnClick tests it before the call.
std::function<void()> UpdateCloseMainWindow;

void CheckForUpdatesNow() {
  TUpdateCheck& u = UpdateCheck();
  // Ends the automatic check's sequence, so it won't report as well. If its transfer is still
  // running, StartUpdateCheck returns at once and FinishUpdateCheck takes over that one.
  u.AutoCheckPhase = 2;
  ShowContactingForm();
  StartUpdateCheck();
  // Blocks until the worker has ended, which is why the contacting window is shown beforehand.
  FinishUpdateCheck();
  HideContactingForm();
  RemoveNotifications(0);
  RemoveNotifications(2);
  ShowUpdateCheckOutcome();
}

void ShowUpdateCheckOutcome() {
  const TUpdateCheck& u = UpdateCheck();
  if (u.State != 3) {
    if (!MakerWebSiteConfigured() && ReportNoMakerWebSite()) return;
    ShowError(FormatMsg(2294, {MakerWebHost}));
    return;
  }
  if (u.UpdateAvailable) {
    ShowUpdateWindow();
    return;
  }
  // The beta is offered only when no newer release was found, and only if it is newer than this
  // program.
  if (VersionToNumber(u.BetaVersion) > kOwnVersion) {
    if (ShowMessageDlg(FormatMsg(2892, {u.BetaVersion}), mkConfirmation, mbYes | mbNo) == mrYes)
      OpenWebAddress(Utf8ToWide(u.BetaUrl));
    return;
  }
  ShowMessageDlg(std::string(Msg(2405)) + "\r\r" + Msg(2893), mkInformation, mbOK);
}

bool StandardSchemeUpdated(int32_t siteSize) {
  if (siteSize <= 0) return false;
  const int64_t installed = FileSizeOf(GetDataFilePath(u"Standard.qsn"));
  // Any difference counts, a smaller file as well. A scheme without a positive size here is not
  // reported as updated.
  return installed > 0 && installed != siteSize;
}

// Meant to be called again and again: the first call starts the check, later ones return while the
// transfer runs, and the one that finds it over reports. Phase 0 is not started, 1 running and 2
// done, so the report comes once.
void UpdateCheckNotifications() {
  TUpdateCheck& u = UpdateCheck();
  if (u.AutoCheckPhase == 0) {
    // A build that names no web site has nothing to ask: no check, and no failure to report at
    // every start.
    if (!(GeneralOptions.Flags & 0x10) || !MakerWebSiteConfigured()) {
      u.AutoCheckPhase = 2;
      return;
    }
    u.AutoCheckPhase = 1;
    StartUpdateCheck();
    return;
  }
  if (u.AutoCheckPhase != 1 || DownloadThreadStatus.State == 1) return;
  u.AutoCheckPhase = 2;
  FinishUpdateCheck();
  if (u.State != 3) {
    PostNotification(2, NotificationOptionId(2), false);
    return;
  }
  if (u.UpdateAvailable)
    if (TNotification* n = CreateNotification(0, u.LatestVersion)) n->OptionId = NotificationOptionId(0);
  // The site's standard sound scheme differs in size from the one installed: it was updated.
  if (StandardSchemeUpdated(u.SoundSchemeSize)) PostNotification(8, NotificationOptionId(8), false);
  // The news from the end, three lines an item.
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(u.News);
  while (std::getline(in, line, '\r')) lines.push_back(line);
  const TNotificationState& notes = NotificationState();
  for (size_t end = lines.size(); end >= 3; end -= 3) {
    TNotification* n = CreateNotification(1, lines[end - 3]);
    n->Key = lines[end - 2];
    n->Url = lines[end - 1];
    // News dismissed earlier is listed again, but as already read.
    n->Read = std::find(notes.DismissedNews.begin(), notes.DismissedNews.end(), n->Key) != notes.DismissedNews.end();
  }
}

// ---- The contacting window

TContactingForm::TContactingForm(const std::string& host) : TForm(nullptr, wkPopup) {
  SetCaption(MsgW(2897));
  Color = Theme::kWindow;
  Text = new TLabel(this);
  Text->SetParent(this);
  Text->SetCaption(Utf8ToWide(FormatMsg(2404, {host})));
  const int32_t margin = ScaleByGuiFont(kContactingMargin);
  Text->SetBounds(margin, margin, Text->Width(), Text->Height());
  // The form is sized around its label, so the caption must be set first: a label of 200 by 15
  // with a margin of 16 gives 232 by 47.
  SetBounds(0, 0, Text->Width() + 2 * margin, Text->Height() + 2 * margin);
}

void ShowContactingForm() {
  TUpdateCheck& u = UpdateCheck();
  if (u.ContactingForm) return;
  u.ContactingForm = new TContactingForm(MakerWebHost);
  TContactingForm& f = *u.ContactingForm;
  // Without a host window system a fixed area stands in, so the centring still has numbers to work
  // with.
  const TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  f.SetBounds(wa.left + (wa.Width() - f.Width()) / 2, wa.top + (wa.Height() - f.Height()) / 2, f.Width(), f.Height());
  u.ContactingForm->Show();
  // Paints the window now, because the check that follows blocks the main thread and would leave
  // it blank.
  u.ContactingForm->Update();
  if (Application().Host()) Application().ProcessMessages();
}

void HideContactingForm() {
  TUpdateCheck& u = UpdateCheck();
  // Deleting null does nothing, so this may be called with no window open.
  delete u.ContactingForm;
  u.ContactingForm = nullptr;
}

// ---- The new version's window

namespace {
constexpr uintptr_t kProgressTimer = 1;
}  // namespace

// The download's worker only stores numbers here. ShowProgress reads them on the main thread, so
// no control is touched from the worker.
void TAtomicProgress::SetProgressRange(int64_t max) { Max = max; }
void TAtomicProgress::SetProgressPosition(int64_t position) { Position = position; }

TCheckUpdateForm::TCheckUpdateForm(TComponent* owner) : TFormEx(owner) {
  RegisterMethod("MoreBtnClick", [this](TObject*) { MoreBtnClick(); });
  RegisterMethod("UpdtBtnClick", [this](TObject*) { UpdtBtnClick(); });
  OnCreate = [this](TObject*) { LoadImageResource(Find<TImage>("Logo"), "CHK4UPDATES"); };
}

TCheckUpdateForm::~TCheckUpdateForm() { KillTimer(kProgressTimer); }

void TCheckUpdateForm::MoreBtnClick() { OpenWebAddress(ReleaseNotesAddress()); }

// Runs for the whole download: DownloadSetup handles messages while it waits, so timer, close and
// cancel events arrive while this method is still on the stack.
void TCheckUpdateForm::UpdtBtnClick() {
  const TUpdateCheck& u = UpdateCheck();
  // Without a key nothing downloaded could be checked: the release notes say where to get it.
  if (UpdatePublicKey().empty() || u.SetupSha256.empty()) {
    OpenWebAddress(ReleaseNotesAddress());
    ModalResult = mrCancel;
    return;
  }
  try {
    SetupFile = CreateTempFile(u".run");
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  for (const char* name : {"Lbl1", "DetailsMemo", "MoreBtn"})
    if (TControl* c = Find<TControl>(name)) c->SetVisible(false);
  if (TControl* c = Find<TControl>("UpdtBtn")) c->SetEnabled(false);
  for (const char* name : {"Lbl2", "ProgressBar"})
    if (TControl* c = Find<TControl>(name)) c->SetVisible(true);
  Finished = false;
  Downloading = true;
  SetTimer(kProgressTimer, 100);
  const TSetupDownload result = DownloadSetup(SetupFile, &progress_, [this] {
    // The Cancel button, Esc and the close box set the modal result while the click that started
    // the download still runs: each is one request to abort.
    if (ModalResult != mrNone) {
      ModalResult = mrNone;
      return true;
    }
    // Takes the request CloseQuery left and clears it, so one close asks once; after a "No" the
    // download goes on until the next request.
    return cancelRequested_.exchange(false);
  });
  KillTimer(kProgressTimer);
  Downloading = false;
  Finished = true;
  switch (result) {
    case TSetupDownload::Ready:
      SetVisible(false);
      ShowMessageDlg(std::string(Msg(2246)) + "\r" + Msg(2894), mkInformation, mbOK);
      ModalResult = mrOk;
      if (UpdateCloseMainWindow) UpdateCloseMainWindow();
      // Returns before the clean-up below, since the setup file must stay to be run.
      return;
    case TSetupDownload::Rejected:
      // Withdraws the pending program only if it is this very file; one recorded for another path
      // is kept.
      if (!PendingProgram().empty() && PendingProgram() == SetupFile) ClearPendingProgram();
      ShowError(Msg(2896));
      break;
    case TSetupDownload::Failed:
    case TSetupDownload::Aborted:
      break;
  }
  // Reached after a rejected, failed or aborted download. DownloadSetup may have removed the file
  // already, which does no harm.
  RemoveFileQuietly(SetupFile);
  ModalResult = mrCancel;
}

void TCheckUpdateForm::ShowProgress() {
  auto* bar = Find<TProgressBar>("ProgressBar");
  const int64_t max = progress_.Max, position = progress_.Position;
  // The size is unknown until the worker reports it, and a maximum of 0 would divide by zero.
  if (!bar || max <= 0) return;
  bar->Max = 1000;
  // Scaled to thousandths in 64 bits, so large files fit the bar's 32-bit range: 3000000 of
  // 12000000 bytes gives 250.
  bar->SetPosition(static_cast<int32_t>(std::clamp<int64_t>(position * 1000 / max, 0, 1000)));
}

void TCheckUpdateForm::WndProc(TMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == kProgressTimer) {
    ShowProgress();
    return;
  }
  TFormEx::WndProc(m);
}

bool TCheckUpdateForm::CloseQuery() {
  // While the setup downloads, the download's own wait asks whether to abort.
  if (Downloading) {
    cancelRequested_ = true;
    // Closing is refused because UpdtBtnClick is still running on this form. The request waits in
    // the flag until the download's loop next asks.
    return false;
  }
  return TFormEx::CloseQuery();
}
