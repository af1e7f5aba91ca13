/*
 * Loads settings into a fresh storage, pins the user name and measurements after the load, writes
 * them as ini text and swaps the user data folder in that text for @DATA@.
 */
#include "Scratch.h"
#include "foundation/ColorModes.h"
#include "platform/rtl/Streams.h"
class Dump : public ScratchHome {};
TEST_F(Dump, Defaults) {
  SettingsStore = std::make_unique<TSettingsStorage>();
  ConfigMan()->Load();
  GeneralOptions.UsrName = u"tester";
  GeneralOptions.Measurements = 0;
  TIniFile out(W("/tmp/zex-defaults.ini"), TIniFile::imWrite);
  ConfigMan()->SaveTo(out, DynamicOptions);
  std::string t = out.FileBytes();
  std::string d = WideToUtf8(GetDataFolder(dfkUserData));
  for (size_t p; (p = t.find(d)) != std::string::npos;) t.replace(p, d.size(), "@DATA@");
  WriteFileAtomic("/tmp/zex-defaults.ini", t.data(), t.size());
}
