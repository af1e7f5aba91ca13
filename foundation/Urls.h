// Addresses as hyperlinks and the PDF export see them: an address split into its scheme and
// parts, and the escaped 8-bit form of an address.
#pragma once

#include <string>

#include "platform/rtl/Types.h"

struct TUrlParts {
  // One of "ftp", "http", "https", "mailto", "file" (lower case, whatever the address's case);
  // a drive letter for "C:\..."; empty when the address has none of these.
  WideString Scheme;
  // What lies between the scheme's colon and the parameters (the whole address without a
  // scheme; with a drive letter, the part after the colon).
  WideString Path;
  WideString Parameters;  // after ";"
  WideString Query;       // after "?"
  WideString Fragment;    // after "#"
  // A local-file address: its backslashes were turned into slashes.
  bool IsFile = false;
};

// Splits an address: the fragment from the first "#", the query from the first "?" before it
// and the parameters from the first ";" before that. An address starting with "//" counts as a
// plain web address.
TUrlParts SplitUrl(WideStringView address);

// The address as UTF-8 with every space and every byte from 0x80 up written as "%" and two
// upper-case hexadecimal digits.
std::string EncodeUrl(WideStringView address);

// An address resolved against a base: with no base the address itself, with no address the
// base; an address with a scheme stays as it is; otherwise what the address lacks (scheme, host,
// path) comes from the base, a relative path joins the base's folder, and "." and ".." segments
// are resolved ("..", above the root, are dropped).
WideString ResolveUrl(WideStringView base, WideStringView address);
