/*
 * Converts a list of files by giving soffice a text file of jobs and a Basic macro that works
 * through it. An attempt first makes the profile when its Basic folder is missing, then writes the
 * job list, the library index and the macro module, and at last starts soffice on the macro. These
 * files must be complete before that start, because the macro reads them while soffice runs. When
 * an attempt fails, the whole list runs again in a second profile.
 */
#include "tests/support/LibreOfficeBatch.h"

#include <sys/stat.h>

#include <fstream>

#include "tests/support/OutsideTools.h"

namespace {

bool RunSoffice(std::vector<std::string> args, int timeoutSeconds) {
  args.insert(args.begin(), "soffice");
  return RunTool(args, timeoutSeconds);
}

// A single pass over the characters leaves the ampersands of the entities it adds alone; replacing
// one character after the other over the whole text could escape them twice.
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

const char* kLibraryHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE library:library PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"library.dtd\">\n";

}  // namespace

namespace {

bool RunBatchOnce(const std::string& profileFolder, const std::vector<TLibreOfficeJob>& jobs, int timeoutSeconds) {
  const std::string url = "-env:UserInstallation=file://" + profileFolder;
  const std::string basic = profileFolder + "/user/basic/Standard/";
  struct stat st {};
  if (stat(basic.c_str(), &st) != 0) {
    // A new profile gets its Basic libraries on the first start, over whatever is there: start
    // once without work so that the macro below is not overwritten.
    if (!RunSoffice({"--headless", "--invisible", "--terminate_after_init", url}, timeoutSeconds)) return false;
    // A first start that ended well is no proof that the folder is there, and the streams below
    // create files but no folders.
    if (stat(basic.c_str(), &st) != 0) return false;
  }
  const std::string jobsFile = profileFolder + "/zex-jobs.txt";
  {
    // An empty Options still leaves its bar, so the macro's Split finds p(3) as an empty string.
    // No field may hold a bar or a line break, which would shift the fields after it.
    std::ofstream out(jobsFile);
    for (const TLibreOfficeJob& j : jobs) out << j.Source << '|' << j.Target << '|' << j.Filter << '|' << j.Options << '\n';
  }
  {
    std::ofstream out(basic + "script.xlb");
    out << kLibraryHeader
        << "<library:library xmlns:library=\"http://openoffice.org/2000/library\" library:name=\"Standard\" "
           "library:readonly=\"false\" library:passwordprotected=\"false\">\n"
           " <library:element library:name=\"Module1\"/>\n <library:element library:name=\"ZexBatch\"/>\n"
           "</library:library>\n";
  }
  {
    std::ofstream out(basic + "ZexBatch.xba");
    // Resuming after errors carries the loop past a job that fails, on to the terminate call. Jobs
    // run in list order, so a later one may read an earlier one's target.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE script:module PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"module.dtd\">\n"
           "<script:module xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"ZexBatch\" "
           "script:language=\"StarBasic\">\n"
        << XmlEscape(
               "Sub Convert\n"
               "  Dim f As Integer, s As String, p, doc\n"
               "  Dim load(0) As New com.sun.star.beans.PropertyValue\n"
               "  Dim store(1) As New com.sun.star.beans.PropertyValue\n"
               "  On Error Resume Next\n"
               "  f = FreeFile\n"
               "  Open \"" + jobsFile + "\" For Input As #f\n"
               "  Do While Not EOF(f)\n"
               "    Line Input #f, s\n"
               "    If Len(s) > 0 Then\n"
               "      p = Split(s, \"|\")\n"
               "      load(0).Name = \"Hidden\" : load(0).Value = True\n"
               "      doc = StarDesktop.loadComponentFromURL(ConvertToURL(p(0)), \"_blank\", 0, load())\n"
               "      store(0).Name = \"FilterName\" : store(0).Value = p(2)\n"
               "      store(1).Name = \"FilterOptions\" : store(1).Value = p(3)\n"
               "      doc.storeToURL(ConvertToURL(p(1)), store())\n"
               "      doc.close(True)\n"
               "    End If\n"
               "  Loop\n"
               "  Close #f\n"
               "  StarDesktop.terminate()\n"
               "End Sub\n")
        << "</script:module>\n";
  }
  return RunSoffice({"--headless", "--invisible", url, "macro:///Standard.ZexBatch.Convert"}, timeoutSeconds);
}

}  // namespace

// The limit holds for each start of soffice: two attempts of up to two starts can take 4 x 240 =
// 960 seconds by default.
bool RunLibreOfficeBatch(const std::string& profileFolder, const std::vector<TLibreOfficeJob>& jobs,
                         int timeoutSeconds) {
  if (RunBatchOnce(profileFolder, jobs, timeoutSeconds)) return true;
  // A soffice that hangs now and then on a busy machine (seen at the first start of a new profile)
  // is killed with its process group; a second run gets a profile of its own, since the killed
  // one may have left its lock behind.
  return RunBatchOnce(profileFolder + "-again", jobs, timeoutSeconds);
}
