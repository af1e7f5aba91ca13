/*
 * Makes a copy of the running program of the other kind: a list of source and target pairs is
 * built first, a worker thread carries it out, and an installed copy then gets its launcher,
 * records, settings and log on the main thread. The dialog drives this order, from its OK button
 * up to the start of the worker and from a 50 ms timer afterwards. State is what the two threads
 * steer by: either side may set it to aborted, and only the worker sets it to finished. The
 * folders the worker made are read only after Join.
 */
#include "shell/InstallTo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/FormLoading.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/Shell.h"
#include "shell/InstallStamp.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "foundation/MessageDlgs.h"
#include "foundation/MessageDialogs.h"

namespace {

const WideString kProduct = u"Quorvale";

// The size test keeps the root: "/opt//" becomes "/opt", while "/" stays as it is.
WideString NoSlash(WideString s) {
  while (s.size() > 1 && s.back() == u'/') s.pop_back();
  return s;
}

}  // namespace

WideString ProgramsFolder() { return Utf8ToWide(InstallProgramsFolder()); }

WideString NormalizeInstallFolder(const WideString& text, bool portableTarget) {
  WideString root;
  if (portableTarget) {
    root = NoSlash(ProgramDrive());
    if (root.empty() || root == u"/") root = Utf8ToWide(SysHomeFolder());
  } else {
    root = ProgramsFolder();
  }
  return Utf8ToWide(NormalizeInstallPath(WideToUtf8(text), WideToUtf8(root)));
}

bool PortableTargetAllowed(const WideString& folder) { return PortableInstallAllowed(WideToUtf8(folder)); }

// Only kind 1 depends on destination; kinds without a case of their own, 3 among them, get the
// per-user data folder.
WideString GetNonPortableFolder(uint8_t kind, const WideString& destination) {
  WideString r;
  const WideString appData = Utf8ToWide(SysXdgDataHome()) + u"/" + kProduct;
  switch (kind) {
    case 1:
      r = NoSlash(destination) + u"/share/" + kProduct + u"/Hidden";
      break;
    case 4: {
      // The user folder a copy installed for this user names in its zex.dat, if it has one.
      if (SysDirExists(WideToUtf8(appData))) {
        TSysData data;
        const std::string file = WideToUtf8(appData) + "/zex.dat";
        try {
          if (SysFileExists(file)) data.SetString(ReadFileToString(file));
        } catch (...) {
          // A zex.dat that cannot be read counts as an empty one, so that the copy can still be
          // made.
          data.SetSize(0);
        }
        data.Repair();
        r = NoSlash(Utf8ToWide(data.ReadSlot(6)));
      }
      // An empty or relative entry cannot name the user folder, so the documents folder takes its
      // place.
      if (r.empty() || r[0] != u'/') r = GetDocumentsFolder() + kProduct;
      break;
    }
    default:
      r = appData;
      break;
  }
  // Callers append file names directly to the result, so it has to end in a separator.
  r = WithTrailingBackslash(r);
  ForceDirectories(r);
  return r;
}

// ---- The copy job

namespace {

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/opt/zex" gives "/opt", "/zex" gives "/", and a bare name gives an empty string.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Slashed(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The entries of a folder, sorted so that a job lists them the same way every time.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, not an error.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// None stands for a missing path and also for devices, pipes and sockets; the job builders leave
// these out without counting them.
enum class TKind { None, File, Folder, Link };
TKind KindOf(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link to a folder is a Link and AddFolder cannot run in a
  // circle through one.
  if (lstat(path.c_str(), &st) != 0) return TKind::None;
  if (S_ISLNK(st.st_mode)) return TKind::Link;
  if (S_ISDIR(st.st_mode)) return TKind::Folder;
  return S_ISREG(st.st_mode) ? TKind::File : TKind::None;
}

}  // namespace

void TCopyJob::AddFile(const std::string& source, const std::string& target) {
  Pairs.emplace_back(source, !target.empty() && target.back() == '/' ? target + NameOf(source) : target);
}

// Calls itself for each subfolder without passing skip on: a "Temp" directly in source is left
// out, one further down is copied.
void TCopyJob::AddFolder(const std::string& source, const std::string& target, const std::vector<std::string>& skip) {
  const std::string from = Slashed(source), to = Slashed(target);
  // The folder comes before its entries and is listed even when it has none, so empty folders are
  // made in the copy too.
  Pairs.emplace_back(from, to);
  for (const std::string& name : EntriesOf(from)) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    switch (KindOf(from + name)) {
      case TKind::Link: ++SkippedLinks; break;
      case TKind::Folder: AddFolder(from + name, to + name); break;
      case TKind::File: Pairs.emplace_back(from + name, to + name); break;
      case TKind::None: break;
    }
  }
}

TCopyJob BuildPortableJob(const WideString& destination, const std::string& settingsFile) {
  const std::string dest = Slashed(WideToUtf8(destination));
  TCopyJob job;
  job.AddFile(SysProgramFile(), dest + "zex");
  // The settings and zex.dat are skipped here because the next two lines add them from their
  // proper sources; copied from this folder as well, each target would be written twice.
  job.AddFolder(WideToUtf8(GetDataFolder(dfkUserData)), dest, {"Quorvale.ini", "zex.dat", "Temp"});
  job.AddFile(WideToUtf8(GetDataFolder(dfkAppData)) + "zex.dat", dest);
  job.AddFile(settingsFile, dest + "Quorvale.ini");
  return job;
}

TCopyJob BuildNonPortableJob(const WideString& destination) {
  const std::string program = WideToUtf8(ProgramFolder());
  // The trailing "/" matters twice below: AddFile then appends the file's own name, and a folder
  // name can be joined on directly.
  const std::string userData = WideToUtf8(GetNonPortableFolder(4, destination));
  TCopyJob job;
  for (const std::string& name : EntriesOf(program)) {
    const std::string path = program + name;
    switch (KindOf(path)) {
      case TKind::Link: ++job.SkippedLinks; break;
      case TKind::Folder:
        if (name != "Temp") job.AddFolder(path, userData + name);
        break;
      case TKind::File:
        // The settings are written afresh by the finishing steps.
        if (name != "zex" && name != "zex.dat" && name != "Quorvale.ini") job.AddFile(path, userData);
        break;
      case TKind::None: break;
    }
  }
  job.AddFile(SysProgramFile(), Slashed(WideToUtf8(destination)) + "bin/zex");
  job.AddFile(program + "zex.dat", WideToUtf8(GetNonPortableFolder(3, destination)));
  return job;
}

// Only a copy still running becomes aborted; a finished state stays. The worker uses this object's
// members, so it has to end before they are destroyed.
TInstallThread::~TInstallThread() {
  uint8_t copying = isCopying;
  State.compare_exchange_strong(copying, isAborted);
  Held = false;
  Join();
}

// WaitFor alone would block both threads for good if the worker stood in Synchronize, because the
// main thread would never run its question. A thread that was not started, or a caller on another
// thread, skips the loop.
void TInstallThread::Join() {
  // A question of the worker may wait for the main thread: it is served while waiting here.
  while (started_ && IsMainThread() && !Finished()) {
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WaitFor();
}

void TInstallThread::Execute() {
  for (const auto& [source, target] : job_.Pairs) {
    while (Held && State == isCopying) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (State != isCopying) break;
    if (target.back() == '/') {
      // The result is not looked at here, since each file below asks for its parent folder again
      // and reports the failure.
      ForceFoldersLogged(target, made_);
    } else {
      const TKind kind = KindOf(source);
      // Folder listings leave links out, so a link met here came from a direct AddFile, which does
      // not look at the kind, or replaced the file since. A source that has vanished is passed
      // over without a question.
      if (kind == TKind::Link) ++skipped_;
      // The folder is made again on each try: a retry follows the user's mending of the cause.
      while (kind == TKind::File && !(ForceFoldersLogged(ParentOf(target), made_) &&
                                      SysCopyFile(source, target, scfOverwrite)) &&
             State == isCopying) {
        errorText_ = FormatMsg(SErrorWritingFile, {target});
        // The worker stands still until the main thread has the answer, so errorText_ and answer_
        // need no lock.
        Synchronize([this] {
          answer_ = static_cast<uint16_t>(AskOnError ? AskOnError(errorText_)
                                                     : ShowMessageDlg(errorText_, mkError, mbAbort | mbRetry | mbIgnore));
        });
        // Ignore leaves State at copying, so the job goes on with the next pair. Whatever is
        // neither Ignore nor Retry ends the whole copy.
        if (answer_ == mrIgnore) break;
        if (answer_ != mrRetry) State = isAborted;
      }
    }
    // Skipped and ignored pairs count too: the progress bar measures pairs dealt with, not files
    // written.
    if (State == isCopying) ++CopiedCount;
  }
  // The exchange succeeds only while State is still copying, so an abort set at the last moment is
  // not overwritten with finished.
  uint8_t copying = isCopying;
  State.compare_exchange_strong(copying, isFinished);
}

bool FinishNonPortableCopy(const WideString& destination, const std::vector<std::string>& made) {
  const std::string dest = Slashed(WideToUtf8(destination));
  const std::string program = dest + "bin/zex";
  const std::string logFile = dest + "Install.log";
  std::vector<std::string> log;
  // An earlier log in the destination is read first, so its lines are kept and the new ones follow
  // them.
  ReadInstallLog(logFile, log);
  std::vector<std::string> folders;
  // Folders made elsewhere, such as the user data folder in the documents, stay out of the
  // installation's log.
  for (const std::string& f : made)
    if (PathInsideFolder(f, dest)) folders.push_back(f);
  // The stamp's folder, in the installation's shared data.
  const std::string hidden = dest + "share/Quorvale/Hidden";
  // This has to stand between the filter above and the log lines below, so that the hidden folder
  // and its parents are logged if they are new.
  ForceFoldersLogged(hidden, folders);
  for (const std::string& f : folders) log.push_back(kLogMadeDir + f);

  // A copy root puts under the programs folders is for everyone unless the user's records say
  // otherwise; one in a home folder is its user's.
  TInstallRecords records;
  ReadInstallRecords(InstallRecordsFile(false), records);
  // With root, a destination under /opt and no earlier uninstall command, the copy is for
  // everyone; an earlier command recorded with InstallToAll unset makes it this user's alone.
  const bool allUsers = geteuid() == 0 && IsUnderProgramFiles(Utf8ToWide(dest)) &&
                        (records.UninstallCommand.empty() || records.InstallToAll);
  const std::string dataHome = FileTypesDataHome(allUsers);
  if (RegisterFileTypes(false, program, dataHome)) {
    const std::string entry = DesktopEntryFile(dataHome);
    log.push_back(kLogFileCopy + entry);
    // The desktop shortcut, as the installer makes it: named after the program, runnable (desktops
    // start only the launchers on them that may be run).
    const std::string desktop = SysXdgUserDir("DESKTOP", "Desktop");
    TDesktopShortcut shortcut;
    shortcut.Target = program;
    shortcut.WorkingFolder = WideToUtf8(destination);
    shortcut.Name = Msg(SProgramName);
    shortcut.Icon = "zex";
    std::string name = shortcut.Name;
    // A "/" in the program's name would be taken for a folder in the path of the shortcut.
    std::replace(name.begin(), name.end(), '/', '-');
    const std::string path = desktop + "/" + name + ".desktop";
    if (SysDirExists(desktop) && WriteDesktopShortcut(path, shortcut) && chmod(path.c_str(), 0755) == 0)
      log.push_back(kLogFileCopy + path);
  }
  // The records read above are changed, not built anew, so fields not set here keep their earlier
  // values.
  records.InstallToAll = allUsers;
  records.MainDir = WideToUtf8(NoSlash(destination));
  records.DisplayName = Msg(SProgramName);
  records.UninstallCommand = {program, "-ui"};
  const std::string recordsFile = InstallRecordsFile(allUsers);
  if (WriteInstallRecords(recordsFile, records)) log.push_back(kLogFileCopy + recordsFile);

  // The settings as the installed copy reads them: no paths relative to this copy's drive.
  InstallToActive = true;
  // Settings that cannot be saved are reported, but the stamp and the log are still written.
  try {
    ConfigMan()->Save(DynamicOptions, GetNonPortableFolder(4, destination) + u"Quorvale.ini");
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  InstallToActive = false;
  const std::string stamp = hidden + "/" + kInstallStampName;
  if (WriteInstallStamp(Utf8ToWide(stamp), Now())) log.push_back(kLogFileCopy + stamp);
  log.push_back(kLogFileCopy + program);
  // Written last, once the steps above have added their lines; its success alone decides the
  // result.
  return WriteInstallLog(logFile, log);
}

// ---- The dialog

namespace {

constexpr uint32_t kPollTimer = 1;

}  // namespace

TInstallToForm2::TInstallToForm2() : TStdDlgForm(nullptr) {
  RegisterMethod("BrowseBtnClick", [this](TObject*) { BrowseBtnClick(); });
}

// The timer goes first, so that no tick meets a thread being ended. The settings file goes last:
// it is a source of the portable job, and the worker may read it until it has been joined.
TInstallToForm2::~TInstallToForm2() {
  KillTimer(kPollTimer);
  InstallThread.reset();
  if (!settingsFile_.empty()) unlink(settingsFile_.c_str());
}

void TInstallToForm2::Loaded() {
  TStdDlgForm::Loaded();
  Img = Find<TImage>("Img");
  IntroLbl = Find<TLabel>("IntroLbl");
  DestLbl = Find<TLabel>("DestLbl");
  DestDirEdt = Find<TEdit>("DestDirEdt");
  BrowseBtn = Find<TButton>("BrowseBtn");
  PSLbl = Find<TLabel>("PSLbl");
  ProgressLbl = Find<TLabel>("ProgressLbl");
  ProgressBar = Find<TProgressBar>("ProgressBar");
  // Checked once here, so the other methods use these controls without testing them.
  if (!Img || !IntroLbl || !DestLbl || !DestDirEdt || !BrowseBtn || !PSLbl || !ProgressLbl || !ProgressBar)
    throw std::runtime_error("The copy dialog's form lacks its controls");
  SetHelpId(HelpContext);
  // A portable copy makes an installed one, an installed copy a portable one.
  PortableTarget = !IsPortableCopy();
  SetCaption(PortableTarget ? u"Install as Portable" : u"Install as Non-Portable");
  LoadImageResource(Img, PortableTarget ? "PORTABLE" : "NONPORTABLE");
  IntroLbl->SetCaption(PortableTarget ? MsgW(SAPortableCopyOfQuorvale) + u"\r\r" + MsgW(SInstallToPortableMore)
                                      : MsgW(SInstallToNonPortableIntro));
  if (TDlgButtons* b = DlgButtons())
    if (TDlgButton* ok = b->Button(dbOK)) ok->SetCaption(MsgW(SNextButton));
}

void TInstallToForm2::BrowseBtnClick() {
  WideString folder = DestDirEdt->Text();
  if (!BrowseForFolder(WideToUtf8(DestLbl->Caption()), folder)) return;
  DestDirEdt->SetText(folder);
  // The picked folder goes through the same rules as typed text: a mount point such as
  // "/media/stick" comes back as "/media/stick/Quorvale".
  NormalizeInstallFolder();
}

void TInstallToForm2::NormalizeInstallFolder() {
  Destination = ::NormalizeInstallFolder(DestDirEdt->Text(), PortableTarget);
  DestDirEdt->SetText(Destination);
}

// OK does not close the dialog here: the result is cleared on each press, and only PollInstall
// sets it to OK once the copy is done. Cancel stands only if CloseQuery agrees.
void TInstallToForm2::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult == mrCancel) {
    if (!CloseQuery()) ModalResult = mrNone;
    return;
  }
  if (ModalResult != mrOk) return;
  ModalResult = mrNone;
  // While a copy exists, a further OK must not start a second one.
  if (InstallThread) return;
  if (!OnSecondStep) {
    // An empty text normalizes to the default destination, which the second step shows first.
    DestDirEdt->SetText(u"");
    NormalizeInstallFolder();
    IntroLbl->SetCaption(MsgW(PortableTarget ? SInstallToPortableNote : SInstallToNonPortableNote));
    for (TControl* c : {static_cast<TControl*>(DestLbl), static_cast<TControl*>(DestDirEdt),
                        static_cast<TControl*>(BrowseBtn)})
      c->SetVisible(true);
    if (TDlgButtons* b = DlgButtons())
      if (TDlgButton* ok = b->Button(dbOK)) ok->SetCaption(MsgW(SInstallButton));
    // The destination is what the user gives next: typing replaces the default.
    DestDirEdt->SetFocus();
    DestDirEdt->SetSel(0, static_cast<int>(DestDirEdt->Text().size()));
    OnSecondStep = true;
    return;
  }
  SecondStep();
}

void TInstallToForm2::SecondStep() {
  // Either hook may be unset and is then passed over. A count of one lets the copy go on, two
  // stops it.
  if ((CountInstanceWindows && CountInstanceWindows() > 1) || (AnotherInstanceRunning && AnotherInstanceRunning())) {
    ShowInfo(Msg(SPleaseCloseOtherRunningInstances));
    return;
  }
  // The user may have typed since the last call, so the checks and the question below need the
  // text normalized again.
  NormalizeInstallFolder();
  if (PortableTarget && !PortableTargetAllowed(Destination)) {
    ShowWarning(Msg(SAPortableCopyCannotBe));
    return;
  }
  if (ShowMessageDlg(FormatMsg(SQuorvaleWillBeInstalledTo, {Destination}), mkConfirmation, mbOKCancel) != mrOk) return;
  made_.clear();
  const std::string dest = WideToUtf8(Destination);
  // Made before the worker starts, so a bad destination is reported while the user can still
  // change it. The folders are kept in made_, because the worker logs only those it makes itself.
  if (!ForceFoldersLogged(dest, made_) || !SysDirExists(dest)) {
    ShowFileError(Destination, 2);
    return;
  }
  TCopyJob job;
  if (PortableTarget) {
    // The settings as they are now, written for the copy: paths on this drive stay absolute.
    try {
      // The name is stored before the save, so the destructor removes the file even when saving
      // throws.
      settingsFile_ = WideToUtf8(CreateTempFile(u".ini"));
      InstallToActive = true;
      ConfigMan()->Save(DynamicOptions, Utf8ToWide(settingsFile_));
    } catch (const std::exception& e) {
      InstallToActive = false;
      ShowError(e.what());
      return;
    }
    InstallToActive = false;
    job = BuildPortableJob(Destination, settingsFile_);
  } else {
    job = BuildNonPortableJob(Destination);
  }
  for (TControl* c : {static_cast<TControl*>(IntroLbl), static_cast<TControl*>(DestLbl),
                      static_cast<TControl*>(DestDirEdt), static_cast<TControl*>(BrowseBtn),
                      static_cast<TControl*>(PSLbl)})
    c->SetVisible(false);
  ProgressLbl->SetVisible(true);
  ProgressBar->SetVisible(true);
  if (TDlgButtons* b = DlgButtons())
    if (TDlgButton* ok = b->Button(dbOK)) ok->SetEnabled(false);
  // The extra tenth keeps the bar short of its end until PollInstall fills it: 200 pairs give 220,
  // and the last pair leaves it at 200. Pairs is read here because the next line moves the job
  // away.
  ProgressBar->Max = std::max<int32_t>(1, static_cast<int32_t>(job.Pairs.size()) * 110 / 100);
  InstallThread = std::make_unique<TInstallThread>(std::move(job));
  // Set before the start, since the worker's first pair may already need it.
  InstallThread->AskOnError = AskOnError;
  InstallThread->Start();
  SetTimer(kPollTimer, 50);
}

void TInstallToForm2::PollInstall() {
  if (!InstallThread) return;
  switch (InstallThread->State) {
    case isCopying:
      ProgressBar->SetPosition(InstallThread->CopiedCount);
      return;
    case isFinished: {
      // The message boxes below run while this call is still open; a tick arriving then would
      // finish the copy a second time.
      KillTimer(kPollTimer);
      // State turns finished shortly before the thread itself ends; only after Join may
      // MadeFolders be read.
      InstallThread->Join();
      ProgressBar->SetPosition(ProgressBar->Max);
      const std::string dest = WideToUtf8(Destination);
      if (!PortableTarget) {
        // The destination's own folders come first, then those the worker made inside it, which
        // keeps outer folders ahead of inner ones.
        std::vector<std::string> made = made_;
        made.insert(made.end(), InstallThread->MadeFolders().begin(), InstallThread->MadeFolders().end());
        if (!FinishNonPortableCopy(Destination, made)) ShowFileError(Destination + u"/Install.log", 1);
        ShowInfo(std::string(Msg(SANonPortableCopyOf)) + "\r" + Msg(SLaunchInstalledCopy));
      } else {
        ShowInfo(std::string(Msg(SAPortableCopyOfYour)) + "\"" + SysMountPointOf(dest) + "\".\r" + Msg(SLaunchPortableCopy) + "\r" +
                 dest + "/zex");
        ShellOpen(Destination);
      }
      ModalResult = mrOk;
      return;
    }
    // Reached after an abort, whether chosen in CloseQuery or as the answer to a write error.
    default:
      KillTimer(kPollTimer);
      InstallThread->Join();
      ModalResult = mrCancel;
      return;
  }
}

bool TInstallToForm2::CloseQuery() {
  if (!InstallThread || InstallThread->State != isCopying) return TStdDlgForm::CloseQuery();
  // The worker waits between files while the user decides.
  InstallThread->Held = true;
  // A confirmed abort is remembered, so closing again does not repeat the question.
  bool close = AbortConfirmed;
  if (!close && ShowMessageDlg(Msg(SAbortTheInstallation), mkConfirmation, mbNo | mbAbort) == mrAbort) {
    AbortConfirmed = close = true;
  }
  // State changes before Held is lowered; the other way round the worker could wake and begin
  // another file.
  if (close) InstallThread->State = isAborted;
  InstallThread->Held = false;
  return close;
}

void TInstallToForm2::WndProc(TMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == kPollTimer) {
    PollInstall();
    return;
  }
  TStdDlgForm::WndProc(m);
}

// True only when PollInstall saw the copy finish. The form's destructor, run on return, ends a
// worker still at work and removes the temporary settings.
bool RunInstallToDialog() {
  InstallFormLoader();
  std::unique_ptr<TInstallToForm2> f = CreateForm<TInstallToForm2>();
  return f->ShowModal() == mrOk;
}
