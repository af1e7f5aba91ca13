/*
 * Opens links, files and folders through the desktop, splits and joins web addresses, and handles
 * smaller jobs such as restarting the program, system sounds, popup menus and file type
 * registration. OpenLink sorts a text into file, mail or web address and passes it to ShellOpen,
 * which checks the scheme, or that the file exists, before the desktop launcher gets it.
 * ResolveURL builds on ParseURL to join a relative address to its base. A restart takes two steps:
 * a program and its parameters are stored in shared variables, and RunPendingProgram later starts
 * them and clears the variables.
 */
#include "foundation/ShellHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/CommandLine.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/FileTypes.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "foundation/MessageDlgs.h"

// While this is true, AskRestart skips its first question and goes straight to the check for other
// instances.
bool MainWindowClosing = false;
// May be left unset, in which case AskRestart does not wait for other instances. A result of 1
// means that only one instance is left.
std::function<int()> CountInstanceWindows;

// Hooks into the rest of the program. OpenLink tests each one before calling it, so a hook that is
// not set counts as "no".
TOpenLinkServices OpenLinkServices;

namespace {

// An empty program name means that nothing is pending. The parameters do not include the program
// itself; RunPendingProgram puts it in front of them.
WideString gPendingProgram;
std::vector<std::string> gPendingParameters;

// The length test comes first, so a text shorter than the prefix never matches. Only ASCII letters
// are compared without regard to case.
bool StartsWithNoCase(WideStringView s, WideStringView prefix) {
  return s.size() >= prefix.size() && SameTextAsciiW(s.substr(0, prefix.size()), prefix);
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The scheme of an address ("http" in "http://..."), empty when the text has none. A single
// letter before ":" is a drive letter, not a scheme.
WideString SchemeOf(WideStringView text) {
  size_t i = 0;
  if (text.empty() || !IsAsciiLetter(text[0])) return {};
  while (i < text.size() &&
         (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]) || text[i] == u'+' || text[i] == u'-' || text[i] == u'.'))
    ++i;
  if (i < 2 || i >= text.size() || text[i] != u':') return {};
  return AsciiLowerW(text.substr(0, i));
}

// Compares exact lower-case names, so it expects a result of SchemeOf. "file" is left out on
// purpose of its callers: they turn such an address into a path first.
bool IsLauncherScheme(const WideString& scheme) {
  return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto";
}

// The result is in lower case and includes the dot. A dot before the last slash belongs to a
// folder name, so "/a.b/c" has no extension.
WideString ExtensionOf(const WideString& path) {
  size_t slash = path.find_last_of(u"/\\");
  size_t dot = path.rfind(u'.');
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return {};
  return AsciiLowerW(path.substr(dot));
}


// A file: address as a local path ("file:///a/b%20c" gives "/a/b c").
WideString FileAddressToPath(const WideString& text) {
  // Drops "file:" and looks for a host between "//" and the next slash. An empty host or
  // "localhost" means this machine and is removed; another host stays, as in "//server/share".
  // Percent codes are decoded last, so that an encoded slash cannot move the end of the host.
  std::string s = WideToUtf8(text.substr(5));
  if (s.compare(0, 2, "//") == 0) {
    size_t slash = s.find('/', 2);
    std::string host = s.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    s = slash == std::string::npos ? std::string() : s.substr(slash);
    if (!host.empty() && host != "localhost") s = "//" + host + s;
  }
  return Utf8ToWide(PercentDecode(s));
}

// Only puts the current folder in front; "." and ".." segments stay in the path. The result always
// contains a slash, which ShowInExplorer relies on.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof(buf)) ? buf : ".";
  return cwd + "/" + path;
}

// Files that run or start something when opened: executables, scripts and desktop entries.
bool IsRunnableFile(const std::string& path) {
  // stat follows symbolic links, so a link to a program counts as a program. Folders are excluded
  // first because their execute bits only mean that they can be entered.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  if (path.size() >= 8 && AsciiLower(path.substr(path.size() - 8)) == ".desktop") return true;
  std::ifstream f(path, std::ios::binary);
  char head[2] = {};
  f.read(head, 2);
  // The count is checked because a file that is unreadable or shorter than two bytes leaves the
  // buffer unfilled.
  return f.gcount() == 2 && head[0] == '#' && head[1] == '!';
}

void ShowLinkError(int id, const WideString& arg) { ShowMessageDlg(FormatMsg(id, {WideToUtf8(arg)}), mkError, mbOK); }

}  // namespace

// Works on bytes, so a character encoded as several codes is whole again once the caller converts
// the result from UTF-8. A "%" without two hex digits after it is copied as it stands: "50%" stays
// "50%". The digit test also keeps std::stoi from throwing.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsPictureFileName(const WideString& path) {
  static const char16_t* const kExts[] = {u".bmp", u".png", u".jpg", u".jpeg", u".jpe",  u".gif",
                                          u".svg", u".wmf", u".emf", u".tif",  u".tiff", u".ico"};
  WideString e = ExtensionOf(path);
  for (const char16_t* k : kExts)
    if (e == k) return true;
  return false;
}

// Gives -1 for a name without a listed extension. That includes .jpe, .tif, .tiff and .ico, so a
// name accepted by IsPictureFileName need not have a kind here.
int PictureKindOfFile(const WideString& path) {
  static const struct {
    const char16_t* Ext;
    int Kind;
  } kKinds[] = {{u".bmp", 0}, {u".emf", 1}, {u".wmf", 2}, {u".jpg", 3}, {u".jpeg", 3},
                {u".gif", 4}, {u".png", 5}, {u".svg", 6}};
  WideString e = ExtensionOf(path);
  for (const auto& k : kKinds)
    if (e == k.Ext) return k.Kind;
  return -1;
}

// Callers treat a result of 32 or less as failure. Web, ftp and mail addresses go to the launcher
// unchanged; anything else must be a path, plain or as a file: address, that exists at the time of
// the call.
int ShellOpen(const WideString& target) {
  if (target.empty()) return seFileNotFound;
  WideString scheme = SchemeOf(target);
  if (IsLauncherScheme(scheme)) return LaunchWithDesktop(WideToUtf8(target)) ? seSuccess : seNoAssociation;
  WideString pathW = target;
  if (scheme == u"file")
    pathW = FileAddressToPath(target);
  else if (!scheme.empty())
    return seNoAssociation;  // other kinds of address are never handed on
  std::string path = AbsolutePath(WideToUtf8(pathW));
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return seFileNotFound;
  return LaunchWithDesktop(path) ? seSuccess : seNoAssociation;
}

bool HasKnownScheme(const WideString& text) {
  static const char16_t* const kSchemes[] = {u"ftp:", u"http:", u"https:", u"mailto:", u"file:"};
  for (const char16_t* s : kSchemes)
    if (StartsWithNoCase(text, s)) return true;
  return StartsWithNoCase(text, u"www");
}

// Needs a dot followed by a digit or by two letters, whatever else the text holds. After that a
// known scheme or an "@" is enough; otherwise the part after the last dot decides. "3.14" passes
// the dot test but fails because its ending is all digits, while "example.com" is judged by its
// ending "com".
bool IsLinkText(const WideString& text) {
  if (text.empty()) return false;
  bool dotFollowed = false;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'.') {
      char16_t n = text[i + 1];
      if (IsAsciiDigit(n) || (i + 2 < text.size() && IsAsciiLetter(n) && IsAsciiLetter(text[i + 2])))
        dotFollowed = true;
    }
  if (!dotFollowed) return false;
  if (HasKnownScheme(text) || text.find(u'@') != WideString::npos) return true;
  size_t dot = text.rfind(u'.');
  WideString ending = text.substr(dot + 1);
  if (ending.empty() || std::all_of(ending.begin(), ending.end(), IsAsciiDigit)) return false;
  return IsWebAddressEnding(ending);
}

WideString MakeWebURL(const WideString& text) { return HasKnownScheme(text) ? text : u"http://" + text; }

void StripFileScheme(WideString& text) {
  if (StartsWithNoCase(text, u"file://")) text.erase(0, 7);
}

// Encodes only spaces and bytes outside ASCII, taken from the UTF-8 form, so "é" becomes "%C3%A9".
// A "%" is left alone, which keeps codes already in the text from being encoded twice.
std::string PercentEncode(const WideString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : WideToUtf8(text)) {
    if (c == ' ' || c >= 128) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// True means that the address passed the checks and went to OpenLink. It does not mean that a
// browser opened, since OpenLink reports its failures to the user and returns nothing.
bool OpenWebAddress(const WideString& address) {
  const WideString scheme = SchemeOf(address);
  if (scheme != u"https" && scheme != u"http") return false;
  // A host is required, and nothing may hide in the address that the desktop's opener would read
  // as a separate argument or line.
  if (ParseURL(address).Host.empty()) return false;
  for (char16_t c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  OpenLink(address);
  return true;
}

void OpenLink(const WideString& linkIn) {
  WideString link = linkIn;
  WideString scheme = SchemeOf(link);
  // Text that does not look like a link is taken for a file name. An explicit file: address is
  // forced into the same branch below, even when its path ends like a web address.
  bool fileBranch = !IsLinkText(link);
  if (scheme == u"file") {
    link = FileAddressToPath(link);
    fileBranch = true;
  } else if (!scheme.empty() && !IsLauncherScheme(scheme)) {
    // Only web, file-transfer and mail addresses are handed to the desktop.
    ShowLinkError(SUnableToOpenHyperlinkMight, linkIn);
    return;
  }
  if (fileBranch) {
    // A document that is already open is brought up by the hook, and nothing is launched.
    if (OpenLinkServices.ActivateOpenDocument && OpenLinkServices.ActivateOpenDocument(link)) return;
    const bool isDoc = OpenLinkServices.IsDocumentFile && OpenLinkServices.IsDocumentFile(link);
    // Documents and pictures open inside this program only when bit 8 of the flags is set and the
    // hook exists. Otherwise they go on to the checks below and to the desktop.
    if ((LoadSaveOptions.Flags & (1u << 8)) && (isDoc || IsPictureFileName(link)) && OpenLinkServices.OpenInProgram) {
      OpenLinkServices.OpenInProgram(link);
      return;
    }
    bool safe = IsPictureFileName(link) || (OpenLinkServices.IsHarmlessFile && OpenLinkServices.IsHarmlessFile(link));
    // Whatever its name, a file that runs something when opened is asked about.
    if (IsRunnableFile(AbsolutePath(WideToUtf8(link)))) safe = false;
    if (!safe) {
      MessageDlgRequest().DefaultButton = 1;  // No
      if (ShowMessageDlgByIdFmtW(Msg(SOpeningSomeFilesCanContain), link, mkConfirmation, 11) != mrYes) return;
    }
    if (ShellOpen(link) <= 32) ShowLinkError(SUnableToOpenHyperlinkMight, link);
    return;
  }
  if (link.find(u'@') != WideString::npos && link.find(u"//") == WideString::npos) {
    if (!StartsWithNoCase(link, u"MAILTO:")) link = u"MAILTO:" + link;
    if (ShellOpen(link) <= 32) ShowMessageDlg(Msg(SErrorLaunchingMailClient), mkError, mbOK);
    return;
  }
  WideString url = MakeWebURL(link);
  // "www." addresses count as known, but the launcher needs the scheme to see an address in them.
  if (SchemeOf(url).empty()) url = u"http://" + url;
  int rc = ShellOpen(url);
  // The address is put on the clipboard before the message appears, so the user can paste it into
  // a browser by hand.
  if (rc <= 32 && rc != seFileNotFound) {
    ClipboardSetText(url);
    ShowLinkError(SErrorLaunchingWebBrowserYou, url);
  }
}

// ---- URLs

TURL ParseURL(const WideString& textIn) {
  TURL u;
  WideString t = textIn;
  for (size_t p = 0; (p = t.find(u"///", p)) != WideString::npos; p += 2) t.replace(p, 3, u"//");
  // A colon in second place marks a drive letter, which is stored as a one-letter scheme.
  if (t.size() >= 2 && t[1] == u':') {
    u.Scheme = WideToUtf8(t.substr(0, 1));
    t.erase(0, 2);
  } else {
    if (t.compare(0, 2, u"//") == 0) t = u"http:" + t;
    static const char* const kSchemes[] = {"ftp", "http", "https", "mailto", "file"};
    for (const char* s : kSchemes) {
      WideString prefix = AsciiToWide(s) + u":";
      if (StartsWithNoCase(t, prefix)) {
        u.Scheme = s;
        t.erase(0, prefix.size());
        break;
      }
    }
    if (u.Scheme == "file") {
      u.IsFile = 1;
      std::replace(t.begin(), t.end(), u'\\', u'/');
    }
  }
  size_t p;
  // The order matters: a "?" or ";" after "#" belongs to the fragment, and a ";" after "?" belongs
  // to the query. Each cut shortens the text that the next search sees.
  if ((p = t.find(u'#')) != WideString::npos) u.Fragment = t.substr(p + 1), t.resize(p);
  if ((p = t.find(u'?')) != WideString::npos) u.Query = t.substr(p + 1), t.resize(p);
  if ((p = t.find(u';')) != WideString::npos) u.Parameters = t.substr(p + 1), t.resize(p);
  if ((p = t.find(u"//")) != WideString::npos) {
    size_t end = t.find(u'/', p + 2);
    u.Host = t.substr(p + 2, end == WideString::npos ? WideString::npos : end - p - 2);
    t.erase(p, 2 + u.Host.size());
  }
  if (!t.empty() && t[0] == u'/') {
    u.AbsolutePath = 1;
    t.erase(0, 1);
  }
  u.Path = t;
  return u;
}

namespace {

// Expects a path without its leading slash, as ParseURL leaves it. The steps depend on their
// order: once the "." segments are gone, the segment before "/../" is a real name or another "..".
void RemoveDotSegments(WideString& path, bool hasHost) {
  // "./" segments, then a final ".".
  for (;;) {
    if (path.compare(0, 2, u"./") == 0) {
      path.erase(0, 2);
      continue;
    }
    size_t p = path.find(u"/./");
    if (p == WideString::npos) break;
    path.erase(p + 1, 2);
  }
  if (path == u".")
    path.clear();
  else if (path.size() >= 2 && path.compare(path.size() - 2, 2, u"/.") == 0)
    path.pop_back();
  // A segment followed by "/../" goes with it.
  for (size_t from = 0;;) {
    size_t p = path.find(u"/../", from);
    if (p == WideString::npos) break;
    size_t q = path.rfind(u'/', p == 0 ? 0 : p - 1);
    q = (q == WideString::npos || q >= p) ? 0 : q + 1;
    WideString seg = path.substr(q, p - q);
    if (seg.empty() || seg == u"..") {
      from = p + 1;
      continue;
    }
    path.erase(q, p + 4 - q);
    from = 0;
  }
  if (path.empty() && hasHost) path = u"/";
  // A final segment followed by "/.." goes with it.
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, u"/..") == 0) {
    size_t p = path.size() - 3;
    size_t q = p == 0 ? WideString::npos : path.rfind(u'/', p - 1);
    q = q == WideString::npos ? 0 : q + 1;
    WideString seg = path.substr(q, p - q);
    if (!seg.empty() && seg != u"..") {
      path.erase(q);
      if (path.empty() && hasHost) path = u"/";
    }
  }
  // Leading "../" segments cannot go above the root: they are dropped.
  while (path.compare(0, 3, u"../") == 0) path.erase(0, 3);
  if (path == u"..") path = hasHost ? u"/" : u"";
}

}  // namespace

WideString ResolveURL(const WideString& base, const WideString& relative) {
  if (base.empty()) return relative;
  if (relative.empty()) return base;
  TURL b = ParseURL(base);
  // A relative address that names its own scheme stands as it is; one that starts with "//"
  // takes only the base's scheme.
  if (!SchemeOf(relative).empty() || (relative.size() >= 2 && relative[1] == u':')) return relative;
  if (relative.compare(0, 2, u"//") == 0) return b.Scheme.empty() ? relative : AsciiToWide(b.Scheme) + u":" + relative;
  TURL r = ParseURL(relative);
  r.Scheme = b.Scheme;
  if (r.Host.empty()) {
    r.Host = b.Host;
    if (!r.AbsolutePath) {
      if (!r.Path.empty()) {
        size_t slash = b.Path.rfind(u'/');
        r.Path = (slash == WideString::npos ? WideString() : b.Path.substr(0, slash + 1)) + r.Path;
        RemoveDotSegments(r.Path, !r.Host.empty());
      } else {
        r.Path = b.Path;
        if (r.Parameters.empty()) {
          r.Parameters = b.Parameters;
          if (r.Query.empty()) r.Query = b.Query;
        }
      }
    }
  }
  WideString out;
  if (!r.Scheme.empty()) out += AsciiToWide(r.Scheme) + u":";
  if (!r.Host.empty()) out += u"//" + r.Host;
  // RemoveDotSegments can leave a bare "/" as the path. It is written alone here, as the general
  // case would add a second slash.
  if (r.Path == u"/")
    out += u"/";
  else if (!r.Path.empty())
    out += u"/" + r.Path;
  if (!r.Parameters.empty()) out += u";" + r.Parameters;
  if (!r.Query.empty()) out += u"?" + r.Query;
  if (!r.Fragment.empty()) out += u"#" + r.Fragment;
  return out;
}

// ---- Files, folders and shortcuts

void ShowInExplorer(const WideString& path) {
  std::string p = AbsolutePath(WideToUtf8(path));
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ShowInFileManager(p);
    return;
  }
  size_t slash = p.rfind('/');
  // For an entry directly under the root the parent would be cut to an empty string, which
  // ShellOpen rejects, so "/" is given explicitly.
  ShellOpen(Utf8ToWide(slash == 0 ? "/" : p.substr(0, slash)));
}

bool IsShortcutFile(const WideString& path) { return ExtensionOf(path) == u".desktop"; }

// Gives an empty string when the shortcut cannot be read. Arguments that start with "%" are
// decoded as a folder path and take precedence over the target; the address is used only when
// there is no target. That last result is cut to 2048 characters.
WideString ResolveShortcut(const WideString& path) {
  TDesktopShortcut s;
  if (!ReadDesktopShortcut(WideToUtf8(path), s)) return {};
  if (!s.Arguments.empty() && s.Arguments[0] == '%') {
    WideString args = Utf8ToWide(s.Arguments);
    return DecodeFolderPath(args);
  }
  return Utf8ToWide(s.Target.empty() ? s.Url : s.Target).substr(0, 2048);
}

// The arguments and the description may be null, which leaves their fields as a new shortcut has
// them.
bool CreateShellLink(const WideString& linkPath, const WideString& target, const WideString* arguments,
                     const WideString* description, const WideString& workingFolder) {
  TDesktopShortcut s;
  s.Target = WideToUtf8(target);
  if (arguments) s.Arguments = WideToUtf8(*arguments);
  if (description) s.Description = WideToUtf8(*description);
  s.WorkingFolder = WideToUtf8(workingFolder);
  return WriteDesktopShortcut(WideToUtf8(linkPath), s);
}

// When content is given, the file is not opened and the path is ignored. The first line with text
// after "URL=" wins, in whatever section it stands; the key must be in upper case.
WideString ReadInternetShortcut(const WideString& path, const std::string* content) {
  std::string text;
  if (content) {
    text = *content;
  } else {
    std::ifstream f(WideToUtf8(path), std::ios::binary);
    if (!f) return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed, so the carriage return of a CR LF file would otherwise
    // end up in the address.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 4 && line.compare(0, 4, "URL=") == 0) return Utf8ToWide(line.substr(4));
  }
  return {};
}

// The folder is both the starting point and the result, and it changes only when the picker
// succeeds. Trailing slashes are trimmed before the picker sees it, but a lone "/" is kept.
bool BrowseForFolder(const std::string& caption, WideString& folder) {
  if (!FolderPickerHook) return false;
  std::string f = WideToUtf8(folder);
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  if (!FolderPickerHook(caption, f)) return false;
  folder = Utf8ToWide(f);
  return true;
}

// ---- Restarting

WideString ResolveShellPath(const WideString& path) {
  if (path.empty()) return path;
  WideString p = path;
  if (StartsWithNoCase(p, u"file:")) {
    p = FileAddressToPath(p);
    if (p.empty()) return path;
  } else if (WideString scheme = SchemeOf(p); !scheme.empty() && p.compare(scheme.size(), 3, u"://") == 0) {
    return path;
  }
  if (p[0] == u'/') return p;
  // Leading "./" parts are removed before the join, so "././a" becomes "a" under the current
  // folder; "./" alone is left as it is.
  std::string relative = WideToUtf8(p);
  while (relative.size() > 2 && relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  return Utf8ToWide(AbsolutePath(relative));
}

namespace {
std::string ProgramFile() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the name is empty, and a restart request then leaves nothing to run.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

// Only stores the program and its command line; nothing starts until RunPendingProgram is called.
void RequestRestart() {
  gPendingProgram = Utf8ToWide(ProgramFile());
  gPendingParameters = BuildCommandLine();
}

void RequestRestartWith(const std::vector<std::string>& parameters) {
  gPendingProgram = Utf8ToWide(ProgramFile());
  gPendingParameters = parameters;
}

bool AskRestart() {
  if (!MainWindowClosing && ShowMessageDlg(Msg(SQuorvaleNeedsToBeRestarted), mkConfirmation, mbOKCancel) != mrOk)
    return false;
  // The count is taken again after each OK, so the loop ends when one instance remains or the user
  // cancels. Nothing has been stored yet at that point, so cancelling leaves an earlier pending
  // program untouched.
  while (CountInstanceWindows && CountInstanceWindows() != 1)
    if (ShowMessageDlg(Msg(SPleaseCloseOtherRunningInstances), mkInformation, mbOKCancel) == mrCancel) return false;
  RequestRestart();
  return true;
}

const WideString& PendingProgram() { return gPendingProgram; }
const std::vector<std::string>& PendingParameters() { return gPendingParameters; }
void SetPendingProgram(const WideString& program, const std::vector<std::string>& parameters) {
  gPendingProgram = program;
  gPendingParameters = parameters;
}

void ClearPendingProgram() {
  gPendingProgram.clear();
  gPendingParameters.clear();
}

// Starts the program in its own folder, with its path as the first argument. The request is
// cleared afterwards, so a second call does nothing.
void RunPendingProgram() {
  if (gPendingProgram.empty()) return;
  std::string program = WideToUtf8(gPendingProgram);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), gPendingParameters.begin(), gPendingParameters.end());
  size_t slash = program.rfind('/');
  SpawnProgram(argv, slash == std::string::npos ? "" : program.substr(0, slash));
  ClearPendingProgram();
}

// ---- Screen, keys and sounds

void FocusControlOnPage(TWindow* control) {
  if (!control) return;
  // A control on a page behind others cannot take the focus: bring each page that holds it to
  // the front first, the outermost last so that nested page controls all show it.
  for (TWindow* w = control->Parent(); w; w = w->Parent())
    if (auto* sheet = dynamic_cast<TTabSheet*>(w))
      if (TPageControl* pages = sheet->PageControl(); pages && pages->ActivePage() != sheet) pages->SetActivePage(sheet);
  // Tested only now, because switching the pages above can make the control able to take the
  // focus.
  if (control->CanFocus()) control->SetFocus();
}

void AvoidAutoHideTaskbar(int&, int&, int&, int&) {
  // Desktop panels here reserve their space in the work area themselves; nothing to shrink.
}

// Takes the height reserved by panels off twice: with a screen of 1080 and a work area of 1040 the
// result is 1000. When the screen size is unknown, the plain work area height is returned.
int GetUsableScreenHeight() {
  TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  int w = 0, h = 0;
  if (!GetScreenSize(w, h)) h = work.Height();
  return 2 * work.Height() - h;
}

int GetPaddedBorderWidth() { return 0; }

// A size of zero gives an empty block without touching the buffer, which may then be null.
std::unique_ptr<TGlobalBlock> AllocGlobalCopy(const void* buffer, size_t size) {
  auto b = std::make_unique<TGlobalBlock>(size);
  if (size) std::memcpy(b->data(), buffer, size);
  return b;
}

std::unique_ptr<TGlobalBlock> CopyGlobalMemory(const TGlobalBlock* block) {
  return block ? std::make_unique<TGlobalBlock>(*block) : nullptr;
}

// An unlisted type gives an empty name, as does a sound missing from the theme. Only the question
// sound has a substitute, the warning sound.
std::string SystemSoundFile(int beepType) {
  const char* name = beepType == 16   ? "dialog-error"
                     : beepType == 32 ? "dialog-question"
                     : beepType == 48 ? "dialog-warning"
                     : beepType == 64 ? "dialog-information"
                                      : nullptr;
  if (!name) return {};
  std::string f = FindThemeSound(name);
  if (f.empty() && beepType == 32) f = FindThemeSound("dialog-warning");
  return f;
}

// Counts requests, including those for which no sound file was found.
int32_t SystemSoundsAsked = 0;

void PlaySystemSound(int beepType) {
  ++SystemSoundsAsked;
  std::string f = SystemSoundFile(beepType);
  if (!f.empty()) PlaySoundFile(f);
}

bool IsKeyDown(uint16_t vk) { return Application().KeyDown(vk); }

// The bits add up: Shift with Control gives 5. The value 2 is never set here.
uint8_t GetShiftState() {
  TApplication& app = Application();
  uint8_t s = 0;
  if (app.KeyDown(VK_SHIFT)) s |= 1;
  if (app.KeyDown(VK_CONTROL)) s |= 4;
  if (app.KeyDown(VK_LBUTTON)) s |= 8;
  if (app.KeyDown(VK_RBUTTON)) s |= 16;
  return s;
}

// lastIndex is the index of the last item, not a count, and -1 means no items. Null entries become
// separators, but those at the end are dropped: A, null, B, null with lastIndex 3 shows A, a
// separator and B. The items are copied, so the caller's menu keeps its own.
int ShowPopupMenuCopy(int x, int y, const TRect* exclude, TMenuItem* const* items, int lastIndex, TMenu* imagesFrom) {
  // Static so that the menu and its items outlive this call; they are freed when the next popup is
  // built.
  static std::unique_ptr<TPopupMenu> copy;
  copy.reset();
  copy = std::make_unique<TPopupMenu>(nullptr);
  while (lastIndex >= 0 && !items[lastIndex]) --lastIndex;
  for (int i = 0; i <= lastIndex; ++i) {
    if (items[i])
      copy->Items()->Add(items[i]->Copy());
    else
      copy->Items()->Add(u"-");
  }
  if (imagesFrom) copy->Images = imagesFrom->Images;
  return copy->Popup(x, y, exclude);
}

// ---- File types

bool RegisterFileTypes(bool remove, const std::string& program, const std::string& dataHome) {
  const std::string home = dataHome.empty() ? FileTypesDataHome(false) : dataHome;
  if (remove) {
    RemoveFileTypeEntries(home);
    return true;
  }
  // The icon in the sizes the desktop asks for, drawn at build time.
  std::vector<TFileTypeIcon> icons;
  // A size without a matching resource is skipped, so registration can go on with fewer icons.
  for (int size : kFileTypeIconSizes)
    if (const TResource icon = FindResource("PNG", "ZEXICON" + std::to_string(size)))
      icons.push_back({size, std::string(icon.Text())});
  const TFileTypeTexts texts{Msg(SProgramName), Msg(SDocumentFileType), Msg(SEncryptedDocumentFileType),
                             Msg(SDocumentProjectFileType)};
  return WriteFileTypeEntries(home, program.empty() ? ProgramFile() : program, texts, icons);
}
