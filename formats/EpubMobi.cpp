// MOBI conversion: an outside converter started on the finished EPUB book. The parameter
// template is split into arguments first and the paths are substituted as whole arguments, and
// the program is started without a shell, so nothing in a path can change the command.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "document/Document.h"
#include "files/forms/BatchConversion.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "formats/Epub.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Shell.h"

namespace {

bool OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string list = path;
  for (size_t a = 0; a <= list.size();) {
    size_t b = list.find(':', a);
    if (b == std::string::npos) b = list.size();
    const std::string dir = b > a ? list.substr(a, b - a) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    a = b + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitConverterTemplate(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::string MobiConverterProgram() {
  if (!LoadSaveOptions.KindlegenProgram.empty()) return LoadSaveOptions.KindlegenProgram;
  return OnPath("ebook-convert") ? "ebook-convert" : std::string();
}

std::vector<std::string> MobiConverterArgv(const std::string& program, const std::string& parameters,
                                           const std::string& epubPath, const std::string& mobiPath) {
  std::vector<std::string> argv = {program};
  bool hasOutput = false;
  for (const std::string& arg : SplitConverterTemplate(parameters)) {
    if (arg == "%1") {
      argv.push_back(epubPath);
    } else if (arg == "%2") {
      argv.push_back(mobiPath);
      hasOutput = true;
    } else {
      // A placeholder inside a longer argument ("--in=%1") is replaced there.
      std::string a = arg;
      for (const auto& [key, value] : {std::pair<std::string, const std::string&>{"%1", epubPath}, {"%2", mobiPath}})
        for (size_t at = a.find(key); at != std::string::npos; at = a.find(key, at + value.size())) {
          a.replace(at, key.size(), value);
          if (key == "%2") hasOutput = true;
        }
      argv.push_back(a);
    }
  }
  // ebook-convert needs the output file's name.
  const size_t slash = program.rfind('/');
  const std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  if (!hasOutput && base == "ebook-convert") argv.push_back(mobiPath);
  return argv;
}

void ConvertToMobi(const WideString& epubPath) {
  const std::string program = MobiConverterProgram();
  if (program.empty()) throw Exception(Msg(SNoMobiConverter));
  std::string epub = WideToUtf8(epubPath);
  std::string mobi = epub;
  const size_t dot = mobi.rfind('.');
  const size_t slash = mobi.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) mobi.erase(dot);
  mobi += ".mobi";
  const pid_t pid = SpawnProgram(MobiConverterArgv(program, LoadSaveOptions.KindlegenCmdline, epub, mobi));
  if (pid < 0) throw Exception(FormatMsg(SMobiConverterNotStarted, {TFormatArg(program)}));
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return;  // already collected elsewhere: nothing more is known
  // The child reports a program it could not run with exit code 127.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    throw Exception(FormatMsg(SMobiConverterNotStarted, {TFormatArg(program)}));
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (code != 0) throw Exception(FormatMsg(SMobiConverterFailed, {TFormatArg(program), TFormatArg(code)}));
}

void InstallEbookExportServices() {
  BatchEbookExport().Export = [](TDoc& doc, const WideString& target) {
    // A batch takes the document's properties and today's date; nothing remembered.
    TEbookMetadata meta;
    meta.Fields[emTitle] = doc.DocProps.Title;
    meta.Fields[emAuthor] = doc.DocProps.Author;
    meta.Fields[emSubject] = doc.DocProps.Subject;
    meta.Fields[emDescription] = doc.DocProps.Comments;
    const std::time_t now = std::time(nullptr);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    meta.Fields[emDate] = Utf8ToWide(date);
    // A book needs a title: without the property, the file's name.
    if (meta.Fields[emTitle].empty()) {
      WideString name = target.substr(target.find_last_of(u'/') == WideString::npos ? 0 : target.find_last_of(u'/') + 1);
      meta.Fields[emTitle] = name.substr(0, name.find_last_of(u'.'));
    }
    SaveAsEbook(doc, target, meta, EbookOptionsFromSettings());
    // The book is the batch's target; a MOBI copy follows only where a converter is at hand,
    // and its failure is shown without failing the book.
    if (!MobiConverterProgram().empty()) {
      try {
        ConvertToMobi(target);
      } catch (const Exception& e) {
        ShowError(e.what());
      }
    }
    return true;
  };
}
