// Many LibreOffice conversions in one run of soffice, each with its own filter and filter options
// (the command line's --convert-to takes one filter for all files). A small Basic macro, put in a
// private profile, loads each source and stores it through its filter. The profile is made by a
// first bare run when the folder has none yet.
#pragma once

#include <string>
#include <vector>

struct TLibreOfficeJob {
  std::string Source, Target;  // absolute paths
  std::string Filter;          // "MS Word 97", "Text (encoded)", ...
  std::string Options;         // "UTF8,CRLF", "MS_1250", ... or empty
};

// Runs the jobs in one soffice call with the profile folder (made when missing), waiting at most
// timeoutSeconds (a guard against a hung soffice, not a speed check: a loaded machine is slow);
// a run that hangs or fails is tried once more with a new profile beside the first.
// True when soffice ended in time; check each target for the result.
bool RunLibreOfficeBatch(const std::string& profileFolder, const std::vector<TLibreOfficeJob>& jobs,
                         int timeoutSeconds = 240);
