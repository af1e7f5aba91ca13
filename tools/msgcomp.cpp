// Build-time message compiler: reads the message sources (resources/messages/*.txt) and writes
// the message table (one variable per id, in id order), the id table and a header of named ids.
//
// Source lines: ID <TAB> NAME <TAB> TEXT. NAME is "-" for a message without a name of its own.
// TEXT escapes: \r (line break, CR), \t, \\, \xNN (markup bytes). Lines starting with # are
// comments. Every id of the table's id blocks gets an entry; ids without a source line are empty.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The id blocks of the message table.
const std::pair<int, int> kBlocks[] = {
    {100, 101},   {110, 110},   {115, 115},   {120, 120},   {125, 125},   {130, 130},   {135, 142},
    {145, 148},   {150, 160},   {170, 189},   {195, 199},   {205, 214},   {216, 216},   {218, 227},
    {230, 261},   {263, 265},   {267, 1372},  {1374, 1722}, {1727, 1727}, {1729, 2362}, {2364, 2381},
    {2383, 2397}, {2399, 2455}, {2457, 2506},
    {2620, 2629},  // the EPUB and MOBI messages
    {2630, 2639},  // the eBook dialogs
    {2690, 2699},  // the command layer's captions
    {2700, 2709},  // Save as PDF
    {2710, 2719},  // find and replace on the stored search
    {2720, 2729},  // typing in the document window
    {2740, 2749},  // the edit commands: clipboard failures and the calculator
    {2750, 2759},  // the font, paragraph and parameterised commands
    {2770, 2779},  // the command layer: clipboard and value captions
    {2810, 2819},  // the toolbar drop-downs: the column presets
    {2860, 2869},  // the document window's link and note tips
    {2880, 2889},  // the clip library and the reference commands
    {2890, 2899},  // help, About, favourites and the update check
    {2920, 2929},  // copying the program to another location and the uninstall
    {2930, 2939},  // the history and window submenus, window and help commands, fast navigation
    {2940, 2949},  // the interface colour palette
    {2950, 2959},  // the Customize Toolbars dialog
    {2960, 2969},  // caret options and Quick Personalization
    {2970, 2979},  // the command-bar band and its combo boxes
    {2980, 2989},  // double clicks and the right-button menus
    {2990, 2999},  // copying the program and the uninstall, continued
    {3000, 3009},  // the mouse: table insertion markers, margin clicks and the anchor marker
    {3010, 3019},  // the Hot Keys dialog
    {3020, 3029},  // pointer shapes and scrolling
    {3030, 3039},  // the toolbar drop-downs, continued
    {3040, 3049},  // the status bar and notifications
    {3050, 3059},  // the toolbar customizing and Quick Personalization, continued
    {3060, 3069},  // drag and drop and the tab bar, continued
    {3070, 3079},  // keyboard input and typing, continued
    {3080, 3129},  // state-dependent command captions and the bullet picture
    {3130, 3139},  // the file, tool and proofing commands, continued
    {3140, 3149},  // the edit, insert and find commands, continued
    {3150, 3159},  // menus, captions, interface refresh and idle work, continued
    {3160, 3169},  // the clip library panel on its board
    {3170, 3179},  // the command manager and the document window, continued
    {3180, 3189},  // the document window's frame and icon
    {3190, 3199},  // hit testing, continued
    {3200, 3209},  // find and replace, continued
    {3210, 3219},  // typing and editing commands, continued
    {3220, 3229},  // the clip library on the board, continued
    {3230, 3239},  // enabling rules and checked states, continued
    {3240, 3249},  // the font format and tab stops dialogs
    {3500, 3509},  // the find pattern language
    {3510, 3629},  // format descriptions
    {3650, 3679},  // the file dialogs and the enlarged previews
    {3680, 3709},  // the symbol window
    {3710, 3739},  // the table dialogs
    {3740, 3779},  // the settings sub-dialogs and the small dialogs
    {3780, 3799},  // the search and replace engine
    {3830, 3859},  // saved searches, batch find and replace, the find window and panel
    {4000, 4029},  // the bullets and numbering dialog and the list gallery
    {4030, 4049},  // the Sections panel
    {4050, 4079},  // the find window and the find panel, continued
};

struct Message {
  std::string name, text, where;
};

bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        if (i + 2 >= in.size() + 0 && i + 2 > in.size()) return false;
        std::string hex = in.substr(i + 1, 2);
        if (hex.size() != 2 || !isxdigit(static_cast<unsigned char>(hex[0])) ||
            !isxdigit(static_cast<unsigned char>(hex[1])))
          return false;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string CLiteral(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%03o", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: msgcomp OUT_CPP OUT_HEADER SOURCE...\n";
    return 2;
  }
  // The program finds a message by a binary search over the ids in block order.
  for (size_t b = 1; b < std::size(kBlocks); ++b)
    if (kBlocks[b].first <= kBlocks[b - 1].second) {
      std::cerr << "msgcomp: id block " << kBlocks[b].first << " is out of order\n";
      return 1;
    }
  std::map<int, Message> messages;
  std::set<std::string> names;
  for (int a = 3; a < argc; ++a) {
    std::ifstream in(argv[a]);
    if (!in) {
      std::cerr << "msgcomp: cannot read " << argv[a] << "\n";
      return 1;
    }
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::string where = std::string(argv[a]) + ":" + std::to_string(lineNo);
      size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
      if (t2 == std::string::npos) {
        std::cerr << where << ": expected ID<TAB>NAME<TAB>TEXT\n";
        return 1;
      }
      int id = atoi(line.substr(0, t1).c_str());
      bool inBlock = false;
      for (auto& b : kBlocks) inBlock |= id >= b.first && id <= b.second;
      if (!inBlock) {
        std::cerr << where << ": id " << id << " is outside the message id blocks\n";
        return 1;
      }
      Message m;
      m.name = line.substr(t1 + 1, t2 - t1 - 1);
      m.where = where;
      if (!Unescape(line.substr(t2 + 1), m.text)) {
        std::cerr << where << ": bad escape\n";
        return 1;
      }
      if (messages.count(id)) {
        std::cerr << where << ": id " << id << " already given at " << messages[id].where << "\n";
        return 1;
      }
      if (m.name != "-") {
        if (!names.insert(m.name).second) {
          std::cerr << where << ": name " << m.name << " used twice\n";
          return 1;
        }
      }
      messages[id] = m;
    }
  }
  std::vector<int> ids;
  for (auto& b : kBlocks)
    for (int id = b.first; id <= b.second; ++id) ids.push_back(id);

  std::ostringstream cpp;
  cpp << "// Generated by msgcomp from resources/messages. Do not edit.\n"
      << "#include \"foundation/Messages.h\"\n\n"
      << "const char* MessageTable[kMessageCount] = {\n";
  for (int id : ids) {
    auto it = messages.find(id);
    cpp << "  " << (it == messages.end() ? "\"\"" : CLiteral(it->second.text)) << ",  // " << id << "\n";
  }
  cpp << "};\n\nconst uint16_t MessageIdTable[kMessageCount] = {\n";
  for (size_t i = 0; i < ids.size(); ++i) cpp << (i % 12 == 0 ? "  " : " ") << ids[i] << "," << (i % 12 == 11 ? "\n" : "");
  cpp << "\n};\n";

  std::ostringstream h;
  h << "// Generated by msgcomp from resources/messages. Do not edit.\n#pragma once\n\n"
    << "constexpr int kMessageCount = " << ids.size() << ";\n\n"
    << "// Named message ids: pass them to Msg().\n";
  for (auto& [id, m] : messages)
    if (m.name != "-") h << "constexpr int " << m.name << " = " << id << ";\n";

  auto writeIfChanged = [](const char* path, const std::string& content) {
    std::ifstream old(path, std::ios::binary);
    std::ostringstream ss;
    ss << old.rdbuf();
    if (old && ss.str() == content) return true;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
  };
  if (!writeIfChanged(argv[1], cpp.str()) || !writeIfChanged(argv[2], h.str())) return 1;
  return 0;
}
