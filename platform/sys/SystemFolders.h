// The system folders an installation for all users writes to, in one table. A test build puts
// them under a scratch folder of its build tree (fixed when it is built), so that the all-users
// paths can be exercised without touching the system.
#pragma once

#include <string>

struct TSystemFolders {
  std::string Programs;  // programs installed for everyone: /opt
  std::string DataHome;  // launchers, MIME types and icons for everyone: /usr/local/share
  std::string Records;   // the records file of an all-users install: /etc/Quorvale
};

const TSystemFolders& SystemFolders();
