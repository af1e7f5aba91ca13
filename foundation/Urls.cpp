#include "foundation/Urls.h"

#include <algorithm>
#include <cstdio>

#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSchemes[] = {"ftp", "http", "https", "mailto", "file"};

// Whether the address starts with the scheme name and a colon, letters in any case.
bool StartsWithScheme(WideStringView address, const char* scheme) {
  size_t n = 0;
  for (; scheme[n]; ++n) {
    if (n >= address.size()) return false;
    char16_t c = address[n];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(scheme[n])) return false;
  }
  return n < address.size() && address[n] == u':';
}

}  // namespace

TUrlParts SplitUrl(WideStringView address) {
  TUrlParts out;
  WideString rest(address);
  if (const size_t hash = rest.find(u'#'); hash != WideString::npos) {
    out.Fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  for (const char* scheme : kSchemes)
    if (StartsWithScheme(rest, scheme)) {
      out.Scheme = AsciiToWide(scheme);
      rest.erase(0, out.Scheme.size() + 1);
      break;
    }
  if (out.Scheme.empty()) {
    if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
      out.Scheme = u"http";
    } else if (rest.size() >= 2 && rest[1] == u':') {
      out.Scheme = rest.substr(0, 1);
      rest.erase(0, 2);
    }
  }
  if (const size_t q = rest.find(u'?'); q != WideString::npos) {
    out.Query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (const size_t p = rest.find(u';'); p != WideString::npos) {
    out.Parameters = rest.substr(p + 1);
    rest.resize(p);
  }
  if (out.Scheme == u"file") {
    out.IsFile = true;
    std::replace(rest.begin(), rest.end(), u'\\', u'/');
  }
  out.Path = std::move(rest);
  return out;
}

std::string EncodeUrl(WideStringView address) {
  const std::string utf8 = WideToUtf8(WideString(address));
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ' || b >= 0x80) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}
