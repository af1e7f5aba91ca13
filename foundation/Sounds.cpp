/*
 * Turns event ids into audible sounds. PlayEventSound and PlayKeySound pass an id to
 * TSoundManager::PlayEvent, which picks the user's override file, a scheme sample or a system
 * sound; Play then hands the WAVE to a TAudioStream, whose watcher thread notices the end. The
 * scheme is read on first use and a sample is inflated when its data is first asked for.
 * SoundSettings lives from the manager's constructor to its destructor, so the playing methods use
 * it unchecked. SoundSuspendCount and SoundAudioRoute can silence everything.
 */
#include "foundation/Sounds.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/ConfigLinks.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/ElementFiles.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Settings.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Audio.h"

TSoundManager* SoundManager = nullptr;
TSoundSettings* SoundSettings = nullptr;
int SoundSuspendCount = 0;
// In bytes, 67108864. Sizes checked against it are later cast to int32_t, so it must stay below
// 2^31.
uint32_t SoundMaxSampleSize = 64u << 20;
// The test is "at least", in whole seconds: a sound of exactly 60 seconds is already refused.
uint32_t SoundMaxSeconds = 60;
bool SoundAudioRoute = true;

namespace {

struct TEventName {
  const char* Keyword;
  uint16_t Id;
};

// The keywords of scheme files and their events.
const TEventName kEventNames[] = {
    {"ABOUT", 9000},
    {"ACTIVATEDOC", 4400},
    {"AUTOCORRECT", 2200},
    {"AUTOSAVE", 2065},
    {"AUTOSAVEDDOCSFOUND", 2070},
    {"AUTOSAVEDDOCSRESTORED", 2075},
    {"BOLD", 4200},
    {"BULLET", 4100},
    {"CALCULATE", 2660},
    {"CENTER", 4001},
    {"CLICK_URL", 10140},
    {"CLIPPYBANK_APPEND", 2380},
    {"CLIPPYBANK_CLEAR", 2400},
    {"CLIPPYBANK_CUT", 2385},
    {"CLIPPYBANK_PASTE", 2420},
    {"CLOSEDOC", 2040},
    {"CONFIRMATIONMSG", 1003},
    {"COPY", 2320},
    {"CUT", 2360},
    {"DATETIME", 2460},
    {"DELETE", 2300},
    {"DRAGDROP", 10020},
    {"EMAILDOC", 2120},
    {"ERRORMSG", 1001},
    {"EXIT", 220},
    {"FORMATBYTEMPLATE", 10080},
    {"HANDCAPTURE", 10040},
    {"HANDRELEASE", 10060},
    {"HELP", 8300},
    {"HIDEALL", 3020},
    {"INFORMATIONMSG", 1002},
    {"INS", 2520},
    {"ITALIC", 4220},
    {"JUSTIFY", 4003},
    {"LEFT", 4000},
    {"MAGNGLASS_ENLARGE", 10120},
    {"MAGNGLASS_SHRINK", 10100},
    {"MISSPELLEDWORD", 2180},
    {"MOUSE_CLICK", 13000},
    {"MOUSE_DOUBLECLICK", 13100},
    {"NEWDOC", 2000},
    {"NOTIF", 900},
    {"OPENDOC", 2020},
    {"PASTE", 2340},
    {"ZOZOZERIZ", 2190},
    {"PRINTDOC", 2080},
    {"PRINTPREVIEW", 2100},
    {"REDO", 2560},
    {"RIGHT", 4002},
    {"RULER_CHANGEMARGIN", 11020},
    {"RULER_DRAGBOX", 11040},
    {"RULER_DRAGTABSTOP", 11080},
    {"RULER_PLACETABSTOP", 11060},
    {"SAVEDOC", 2060},
    {"START", 200},
    {"STARTDRAG", 10000},
    {"STATISTICS", 2160},
    {"TAB_SWITCH", 11000},
    {"TEXTFOUND", 2500},
    {"TOOLBAR_COMBOBOX_LISTDROP", 410},
    {"TOOLBAR_DROPDOWNMENU_DROP", 400},
    {"TYPE_BREAK", 12400},
    {"TYPE_CAPS_NUM_LOCK_WARNING", 12470},
    {"TYPE_CAPSLOCK", 12420},
    {"TYPE_DEFAULTKEY", 12000},
    {"TYPE_ENDOFLINE_WARNING", 12500},
    {"TYPE_NUMLOCK", 12430},
    {"TYPE_SPACE", 12300},
    {"UNDERLINE", 4240},
    {"UNDO", 2540},
    {"WARNINGMSG", 1000},
    {"WRITINGTARGET", 15000},
};

// The list in byte order (with the letter and digit keys), built once for the binary search.
const std::vector<std::pair<std::string, int>>& EventNameList() {
  // The table above is not in byte order: TYPE_CAPS_NUM_LOCK_WARNING stands before TYPE_CAPSLOCK,
  // yet "_" sorts after "L". Without the sort the binary search in EventIdByName could miss
  // keywords. The loops add TYPE_KEY_A to TYPE_KEY_Z as 12100 to 12125 and TYPE_KEY_0 to
  // TYPE_KEY_9 as 12200 to 12209.
  static const std::vector<std::pair<std::string, int>> list = [] {
    std::vector<std::pair<std::string, int>> l;
    for (const auto& e : kEventNames) l.emplace_back(e.Keyword, e.Id);
    for (int i = 0; i < 26; i++) l.emplace_back(std::string("TYPE_KEY_") + char('A' + i), 12100 + i);
    for (int i = 0; i < 10; i++) l.emplace_back(std::string("TYPE_KEY_") + char('0' + i), 12200 + i);
    std::sort(l.begin(), l.end());
    return l;
  }();
  return list;
}

// Play neither counts these events towards its limit of simultaneous sounds nor refuses them
// because of it, so a burst of typing cannot swallow them.
bool IsPriorityEvent(int e) {
  return e == evNotification || e == evSafeguard || e == evMisspelling || e == evSuggestion || e == evAutoCorrect ||
         e == evMarginBell;
}

// Builds the sample names of a scheme's typewriters: "TW_%d_KEY_%.2d" with 1 and 3 gives
// "TW_1_KEY_03". The key is passed along even for formats that use only the typewriter number,
// such as "TW_%d_RET".
std::string TypewriterName(const char* format, int t, int key = 0) {
  return Format(format, {TFormatArg(t), TFormatArg(key)});
}

// A usable PCM format block: sizes that agree with each other and a format the device can take.
bool SaneWaveFormat(const std::vector<uint8_t>& f, TAudioFormat& out) {
  if (f.size() < 16) return false;
  uint16_t tag = GetLE16(&f[0]);
  uint16_t channels = GetLE16(&f[2]);
  uint32_t rate = GetLE32(&f[4]);
  uint32_t avg = GetLE32(&f[8]);
  uint16_t align = GetLE16(&f[12]);
  uint16_t bits = GetLE16(&f[14]);
  // The length is checked again because the 16 bytes ensured so far do not reach offset 24.
  if (tag == 0xFFFE) {  // extensible: the real tag opens the sub-format
    if (f.size() < 40) return false;
    tag = GetLE16(&f[24]);
  }
  // Tag 1 is integer PCM and tag 3 is IEEE float; compressed WAVE formats end here.
  if (tag != 1 && tag != 3) return false;
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return false;
  if (tag == 1 && bits != 8 && bits != 16 && bits != 32) return false;
  if (tag == 3 && bits != 32) return false;
  // 16-bit stereo at 44100 Hz must state an align of 4 and 176400 bytes per second. As the rate is
  // at least 1000 and the align at least 1, a format that passes has a nonzero byte rate, and
  // TAudioStream divides by it.
  if (align != channels * bits / 8 || avg != rate * align) return false;
  out.Frequency = static_cast<int>(rate);
  out.Channels = channels;
  out.BitsPerSample = bits;
  out.Float = tag == 3;
  return true;
}

// Scales the samples in place. A factor of 1 or more changes nothing, so scaling only ever shrinks
// values and the results cannot overflow their sample type.
void ApplyVolume(uint8_t* p, uint32_t size, const TAudioFormat& f, double factor) {
  if (factor >= 1.0) return;
  if (f.BitsPerSample == 8) {
    // 8-bit WAVE samples are unsigned with silence at 128, so the distance from 128 is scaled: 200
    // at factor 0.8 becomes 128 + 58 = 186. Scaling the raw byte would shift the silence level.
    for (uint32_t i = 0; i < size; i++) p[i] = static_cast<uint8_t>(128 + std::lround((p[i] - 128) * factor));
  } else if (f.BitsPerSample == 16) {
    for (uint32_t i = 0; i + 1 < size; i += 2)
      PutLE16(p + i, static_cast<uint16_t>(static_cast<int16_t>(std::lround(GetLE16s(p + i) * factor))));
  } else if (f.Float) {
    // The bytes go through memcpy because the buffer is a plain byte array, which must not be read
    // through a float pointer.
    for (uint32_t i = 0; i + 3 < size; i += 4) {
      float v;
      memcpy(&v, p + i, 4);
      v = static_cast<float>(v * factor);
      memcpy(p + i, &v, 4);
    }
  } else {
    for (uint32_t i = 0; i + 3 < size; i += 4)
      PutLE32(p + i, static_cast<uint32_t>(static_cast<int32_t>(std::llround(GetLE32s(p + i) * factor))));
  }
}

}  // namespace

int EventIdByName(const std::string& keyword) {
  const auto& l = EventNameList();
  auto it = std::lower_bound(l.begin(), l.end(), keyword,
                             [](const std::pair<std::string, int>& a, const std::string& k) { return a.first < k; });
  // lower_bound stops at the first keyword not less than the one sought, which may be a different
  // one or the end, hence the test for equality.
  return it != l.end() && it->first == keyword ? it->second : -1;
}

// Treats the volume as a linear amplitude in tenths and converts it to decibels: 10 gives 0, 8
// gives log10(0.8) * 2000, cut to -193, and 1 gives -2000. The clamp keeps the logarithm's
// argument above zero.
int SoundVolumeHundredthsDb(int volume) {
  volume = std::clamp(volume, 1, 10);
  return static_cast<int>(std::trunc(std::log10((volume - 10) * 0.1 + 1) * 2000));
}

// ---------------------------------------------------------------------------------------------
// Settings

void TSoundSettings::Load() {
  TSettingsStorage defaults;
  Load(SettingsStore ? *SettingsStore : defaults);
}

// Both lists are stored under the keys 0, 1, 2 and so on, and reading ends at the first number
// that is missing or negative. The numbering must therefore have no gaps, as Save writes it.
void TSoundSettings::Load(TSettingsStorage& s) {
  s.PushPrefix("Sounds\\");
  s.OpenSection("General Settings");
  SchemeName = WideToUtf8(s.ReadPath("SoundScheme"));
  Volume = s.ReadIntegerInRange("Volume", 1, 10, 8);
  Typewriter = s.ReadInteger("TW", 0);
  s.OpenSection("Disabled Events");
  DisabledEvents.clear();
  for (int i = 0;; i++) {
    int id = s.ReadInteger(IntToStr(i), -1);
    if (id < 0) break;
    DisabledEvents.push_back(id);
  }
  s.OpenSection("Overrides");
  Overrides.clear();
  for (int i = 0;; i++) {
    int id = s.ReadInteger(IntToStr(i), -1);
    if (id < 0) break;
    std::string path = WideToUtf8(s.ReadPath("Wav" + IntToStr(i)));
    // An override without a path is dropped, but the reading goes on with the next number.
    if (!path.empty()) Overrides.emplace_back(path, id);
  }
  s.PopPrefix();
}

void TSoundSettings::Save(TSettingsStorage& s) const {
  s.PushPrefix("Sounds\\");
  s.OpenSection("General Settings");
  s.WritePath("SoundScheme", Utf8ToWide(SchemeName));
  s.WriteIntegerIfChanged("Volume", Volume, 8);
  // 0 and 1 both select the first typewriter, so only higher numbers are worth a key.
  if (Typewriter > 1) s.WriteInteger("TW", Typewriter);
  s.OpenSection("Disabled Events");
  for (size_t i = 0; i < DisabledEvents.size(); i++)
    s.WriteInteger(IntToStr(static_cast<int64_t>(i)), DisabledEvents[i]);
  s.OpenSection("Overrides");
  for (size_t i = 0; i < Overrides.size(); i++) {
    s.WriteInteger(IntToStr(static_cast<int64_t>(i)), Overrides[i].second);
    s.WritePath("Wav" + IntToStr(static_cast<int64_t>(i)), Utf8ToWide(Overrides[i].first));
  }
  s.PopPrefix();
}

bool TSoundSettings::IsDisabled(int event) const {
  return std::find(DisabledEvents.begin(), DisabledEvents.end(), event) != DisabledEvents.end();
}

// The first matching entry wins. Because the id is mapped before the search, an override has to be
// stored under evMouseClick or evKeystroke to serve the events mapped to them. The carriage return
// (12400) falls in the keystroke range, the margin bell (12500) does not.
const std::string* TSoundSettings::FindOverride(int event) const {
  if (event == evMouseDoubleClick) event = evMouseClick;
  if (event >= 12000 && event <= 12450) event = evKeystroke;
  for (auto& o : Overrides)
    if (o.second == event) return &o.first;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Schemes

TSoundSample::~TSoundSample() = default;

// Reads only the sample's structure; the WAVE bytes wait for GetData. False means the element
// could not be read, and the scheme constructor then gives up the whole scheme.
bool TSoundSample::Load(TDataPlugin* plugin, int index) {
  try {
    TDPElement* e = plugin->Elements->Items(index);
    Elements = std::make_unique<TDPElementList>(e->DataStart, plugin, e->DataEnd);
    Name = Elements->ReadElementText("EVENT");
    // Typewriter samples such as TW_1_KEY_01 are not in the keyword table and get -1 here; they
    // are found by Name through FindSample instead.
    EventId = EventIdByName(Name);
    WaveElement = Elements->FindElement("WAVE");
    // Without a WAVE the sample must not answer for its event, or it would hide an earlier sample
    // of the same event that has one.
    if (!WaveElement) EventId = -1;
    return true;
  } catch (const Exception&) {
    Elements.reset();
    WaveElement = nullptr;
    return false;
  }
}

// Inflates the WAVE element on the first call and keeps the result in Data; later calls return the
// same bytes. It reads from the plugin's stream, so the scheme's Plugin must still be open. The
// pointer stays valid as long as the sample does.
const uint8_t* TSoundSample::GetData() {
  if (!inflated_ && WaveElement) {
    inflated_ = true;  // a sample that cannot be inflated stays silent; it is not tried again
    try {
      std::vector<uint8_t> in(static_cast<size_t>(std::min<int64_t>(WaveElement->DataSize(), 16384)));
      TStream& s = *WaveElement->Plugin->Stream;
      WaveElement->SeekData();
      int64_t left = WaveElement->DataSize();
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return nullptr;
      std::vector<uint8_t> out;
      int rc = Z_OK;
      bool ok = true;
      while (ok && rc != Z_STREAM_END) {
        // Input is refilled only when zlib has used up the last block, so one block of up to 16384
        // bytes may feed several rounds of output.
        if (z.avail_in == 0) {
          if (left == 0) {
            ok = false;  // the stream ends before its end mark
            break;
          }
          int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
          s.ReadBuffer(in.data(), n);
          left -= n;
          z.next_in = in.data();
          z.avail_in = static_cast<uInt>(n);
        }
        size_t have = out.size();
        if (have >= SoundMaxSampleSize) {
          ok = false;  // inflates beyond any sound a scheme should hold
          break;
        }
        size_t step = std::min<size_t>(16384, SoundMaxSampleSize - have);
        out.resize(have + step);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(step);
        rc = inflate(&z, Z_NO_FLUSH);
        // Cuts the buffer back to what was really produced: with a step of 16384 and 4384 bytes
        // left unused, 12000 are kept. The next round appends right behind them.
        out.resize(have + step - z.avail_out);
        // Z_BUF_ERROR only says that this round could make no progress; the loop goes on with more
        // input or more room.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) ok = false;
      }
      inflateEnd(&z);
      if (ok && !out.empty()) {
        Data = std::move(out);
        Size = static_cast<int32_t>(Data.size());
      }
    } catch (const Exception&) {
      Data.clear();
      Size = 0;
    }
  }
  return Data.empty() ? nullptr : Data.data();
}

// Loaded stays false on each early return, which tells LoadScheme to fall back to the empty
// scheme.
TSoundScheme::TSoundScheme(const std::string& path) {
  if (path.empty()) {
    Loaded = true;
    return;
  }
  Plugin = std::make_unique<TDataPlugin>();
  if (!Plugin->Open(ResolveDataFilePath(path), kSoundSchemeSignature)) return;
  for (int i = 0; i < Plugin->Elements->Count(); i++) {
    if (Plugin->Elements->Items(i)->Name != "SOUND") continue;
    auto sample = std::make_unique<TSoundSample>();
    sample->Scheme = this;
    if (!sample->Load(Plugin.get(), i)) return;
    // When a name occurs twice, the later sample takes it, matching IndexOfEvent, which searches
    // from the end.
    Names[sample->Name] = sample.get();
    Samples.push_back(std::move(sample));
  }
  // Typewriters and their keys must be numbered from 1 without gaps, since counting stops at the
  // first missing name. With keys 01 to 04 and 06 present, KeyCounts holds 4 and key 06 is not
  // used.
  for (int t = 1; t <= 9; t++) {
    if (!FindSample(TypewriterName("TW_%d_KEY_%.2d", t, 1))) break;
    int keys = 1;
    while (keys < 99 && FindSample(TypewriterName("TW_%d_KEY_%.2d", t, keys + 1))) keys++;
    KeyCounts[t] = static_cast<uint8_t>(keys);
    TypewriterCount++;
  }
  Loaded = true;
}

// The samples hold element lists built on the plugin, so they go first. Left to the compiler,
// members are destroyed in reverse order of declaration and Plugin would go before them.
TSoundScheme::~TSoundScheme() {
  Names.clear();
  Samples.clear();
  Plugin.reset();
}

int TSoundScheme::IndexOfEvent(int event) const {
  for (int i = static_cast<int>(Samples.size()) - 1; i >= 0; i--)
    if (Samples[static_cast<size_t>(i)]->EventId == event) return i;
  return -1;
}

// size is 0 whenever nullptr is returned, both for an event without a sample and for one whose
// WAVE cannot be inflated.
const uint8_t* TSoundScheme::GetEventData(int event, int32_t& size) {
  size = 0;
  int i = IndexOfEvent(event);
  if (i < 0) return nullptr;
  TSoundSample& s = *Samples[static_cast<size_t>(i)];
  const uint8_t* d = s.GetData();
  size = s.Size;
  return d;
}

TSoundSample* TSoundScheme::FindSample(const std::string& name) const {
  auto it = Names.find(name);
  return it == Names.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Playing

TASThread::~TASThread() {
  Terminate();
  WaitFor();
}

// Polls every 50 ms, so the end is noticed up to about that much late. The thread reads its
// stream's fields throughout, so the stream must outlive it; TAudioStream::Stop sees to that by
// joining.
void TASThread::Execute() {
  while (!Terminated()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Stream->Playing) break;
    if (Stream->Buffer->PlayedBytes() >= static_cast<uint32_t>(Stream->DataSize)) break;
  }
  // The stream is stopped by its owner in the main thread; here it is only marked as ended.
  Stream->ended_ = true;
}

TAudioStream::TAudioStream(const std::string* path, const uint8_t* data, int32_t size) {
  std::vector<uint8_t> file;
  if (path) {
    try {
      TFileStream f(*path, fmOpenRead | fmShareDenyWrite);
      int64_t n = f.GetSize();
      if (n <= 0 || n > SoundMaxSampleSize) return;
      file.resize(static_cast<size_t>(n));
      f.ReadBuffer(file.data(), n);
    } catch (const Exception&) {
      return;
    }
    data = file.data();
    size = static_cast<int32_t>(file.size());
  }
  if (!data || size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return;
  // The chunks: every size is checked against what is left of the file.
  const uint8_t* samples = nullptr;
  uint32_t pos = 12, total = static_cast<uint32_t>(size);
  while (pos + 8 <= total) {
    uint32_t id = GetLE32(data + pos);
    uint32_t chunk = GetLE32(data + pos + 4);
    // A zero id is taken as padding after the last chunk and ends the walk.
    if (id == 0) break;
    pos += 8;
    // pos is at most total here, so the subtraction cannot wrap, whereas adding a huge chunk size
    // to pos could.
    if (chunk > total - pos) return;
    if (memcmp(data + pos - 8, "fmt ", 4) == 0) {
      Format.assign(data + pos, data + pos + chunk);
    } else if (memcmp(data + pos - 8, "data", 4) == 0) {
      DataSize = static_cast<int32_t>(chunk);
      samples = data + pos;
      // The walk ends at the samples, so a "fmt " chunk placed after them is not seen and the
      // sound is rejected.
      break;
    }
    // A chunk of 5 bytes moves pos on by 6.
    pos += chunk + (chunk & 1);  // an odd chunk is followed by a pad byte
  }
  TAudioFormat format;
  if (DataSize <= 0 || Format.empty() || !SaneWaveFormat(Format, format)) {
    DataSize = 0;
    return;
  }
  uint32_t frame = static_cast<uint32_t>(format.Channels * format.BitsPerSample / 8);
  // Drops an incomplete last frame: 1003 bytes of 16-bit stereo, with 4 bytes per frame, become
  // 1000.
  uint32_t dataSize = static_cast<uint32_t>(DataSize) / frame * frame;
  DataSize = static_cast<int32_t>(dataSize);
  if (dataSize == 0 || dataSize / GetLE32(&Format[8]) >= SoundMaxSeconds) {
    DataSize = 0;
    return;
  }
  // The volume is applied to a copy because data may be the sample's cached bytes, which have to
  // keep their full level for the next playing.
  std::vector<uint8_t> sound(samples, samples + dataSize);
  ApplyVolume(sound.data(), dataSize, format,
              std::pow(10.0, SoundVolumeHundredthsDb(SoundSettings ? SoundSettings->Volume : 8) / 2000.0));
  Buffer = TAudioVoice::Create(format, sound.data(), dataSize);
  if (!Buffer) return;
  // Playing is set before the watcher starts, because Execute leaves its loop as soon as it reads
  // 0. Buffer and DataSize, which it also reads, are final by then.
  Playing = 1;
  Buffer->Play();
  Watcher = std::make_unique<TASThread>(this);
  Watcher->Start();
}

TAudioStream::~TAudioStream() { Stop(); }

// Can be called again, or after the sound has ended by itself. Joining the watcher may take up to
// one of its 50 ms sleeps; afterwards nothing else touches the stream, so its members can be
// destroyed.
void TAudioStream::Stop() {
  if (Playing) {
    Playing = 0;
    if (Buffer) Buffer->Stop();
  }
  if (Watcher) {
    Watcher->Terminate();
    Watcher->WaitFor();
    Watcher.reset();
  }
}

TSoundManager::TSoundManager() {
  if (!SoundSettings) SoundSettings = new TSoundSettings();
  SoundSettings->Load();
  // The settings file is written while the manager lives; the sound keys go with it.
  ConfigLinks().SaveSoundSettings = [](TSettingsStorage& store) {
    if (SoundSettings) SoundSettings->Save(store);
  };
}

// Destroying is set first so that Play waits for the exit sound instead of queueing it. That sound
// travels through the global SoundManager, which must still point here. The streams release their
// voices before AudioQuit, and the settings go last because playing reads them.
TSoundManager::~TSoundManager() {
  Destroying = true;
  PlayEventSound(evExit);
  Streams.clear();
  AudioQuit();
  UnloadScheme();
  ConfigLinks().SaveSoundSettings = nullptr;
  delete SoundSettings;
  SoundSettings = nullptr;
}

int TSoundManager::PlayingCount() const {
  int n = 0;
  for (auto& s : Streams)
    if (s->IsPlaying()) n++;
  return n;
}

void TSoundManager::ReleaseFinished() {
  // Goes backwards so that erasing an entry does not shift those still to be looked at.
  for (size_t i = Streams.size(); i-- > 0;)
    if (!Streams[i]->IsPlaying()) Streams.erase(Streams.begin() + static_cast<std::ptrdiff_t>(i));
}

// Always ends with a usable scheme. If the named one cannot be loaded, its name is cleared, so the
// next Save stores no scheme. Sounds are suspended meanwhile because an event played now would
// find SchemeLoaded at 0 and start loading again.
void TSoundManager::LoadScheme() {
  UnloadScheme();
  SuspendSounds();
  Scheme = std::make_unique<TSoundScheme>(SoundSettings->SchemeName);
  if (!Scheme->Loaded) {
    SoundSettings->SchemeName.clear();
    Scheme = std::make_unique<TSoundScheme>(std::string());
  }
  ResumeSounds();
  SchemeLoaded++;
}

void TSoundManager::UnloadScheme() {
  if (!SchemeLoaded) return;
  Scheme.reset();
  SchemeLoaded--;
}

// With anyScheme the answer is true for every event once a scheme is loaded, and the empty scheme
// counts too. Otherwise disabling an event outweighs both its override and its sample.
bool TSoundManager::HasEventSound(int event, bool anyScheme) {
  if (!SchemeLoaded) LoadScheme();
  if (!SchemeLoaded) return false;
  if (anyScheme) return true;
  if (SoundSettings->IsDisabled(event)) return false;
  if (SoundSettings->FindOverride(event)) return true;
  return Scheme->HasEvent(event);
}

TSoundSample* TSoundManager::ChooseSample(int event) {
  if (!SchemeLoaded) LoadScheme();
  if (!Scheme) return nullptr;
  // Clamps the setting to what the scheme offers: with 3 typewriters, 0 gives 1 and 5 gives 3. A
  // scheme without any gives 0, which skips the typewriter names and leaves only the lookup by
  // event id.
  int t = std::min(Scheme->TypewriterCount, std::max(1, SoundSettings->Typewriter));
  std::string name;
  if (t != 0) {
    if (event == evKeystroke) {
      if (LastTypedChar == 32) {
        name = TypewriterName("TW_%d_SPACE", t);
        if (!Scheme->FindSample(name)) name.clear();
      }
      if (name.empty()) {
        int keys = std::max<int>(1, Scheme->KeyCounts[t]);
        // Each character has a fixed key sound: with 4 keys, character 65 gives 65 % 4 + 1 = 2, so
        // KEY_02. Adding keys before the second modulo keeps a negative LastTypedChar in range: -3
        // also gives 2.
        name = TypewriterName("TW_%d_KEY_%.2d", t, ((LastTypedChar % keys) + keys) % keys + 1);
      }
    } else if (event == evCarriageReturn) {
      name = TypewriterName("TW_%d_RET", t);
    } else if (event == evMarginBell) {
      name = TypewriterName("TW_%d_BELL", t);
    }
  }
  if (!name.empty())
    if (TSoundSample* s = Scheme->FindSample(name); s && s->WaveElement) return s;
  int i = Scheme->IndexOfEvent(event);
  return i < 0 ? nullptr : Scheme->Samples[static_cast<size_t>(i)].get();
}

// An override is final: if its file is missing or unusable the event stays silent. A missing or
// unreadable scheme sample, by contrast, falls through to the system sounds, which only the
// notification and the four message events have.
void TSoundManager::PlayEvent(int event) {
  if (event == 0 || SoundSuspendCount > 0 || SoundSettings->IsDisabled(event)) return;
  if (!SchemeLoaded) LoadScheme();
  if (!SchemeLoaded) return;
  if (const std::string* path = SoundSettings->FindOverride(event)) {
    Play(path, nullptr, event, 0);
    return;
  }
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (TSoundSample* s = ChooseSample(event)) {
    data = s->GetData();
    size = s->Size;
  }
  if (data) {
    Play(nullptr, data, event, size);
    return;
  }
  // Play, which normally uses up this mark, is not reached on this path; left set, it could
  // suppress a later sound.
  NoRepeatEvent = 0;
  switch (event) {
    case evNotification:
      PlaySystemSound(64);
      break;
    case evWarningMsg:
      PlaySystemSound(48);
      break;
    case evErrorMsg:
      PlaySystemSound(16);
      break;
    case evInformationMsg:
      PlaySystemSound(64);
      break;
    case evConfirmationMsg:
      PlaySystemSound(32);
      break;
    default:
      break;
  }
}

void TSoundManager::Play(const std::string* path, const uint8_t* data, int event, int32_t size) {
  int noRepeat = NoRepeatEvent;
  NoRepeatEvent = 0;
  if (path && access(path->c_str(), F_OK) != 0) return;
  if (!SoundAudioRoute) return;  // no device: sounds are off for the run
  if (!AudioInit()) {
    SoundAudioRoute = false;
    return;
  }
  if (Destroying) {
    // The exit sound plays to its end before the program goes on closing (at most a few seconds).
    TAudioStream s(path, data, size);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (s.IsPlaying() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  ReleaseFinished();
  int ordinary = 0;
  for (size_t i = Streams.size(); i-- > 0;) {
    int e = Streams[i]->EventId;
    // Drops the event while an earlier sound of the same kind is still playing, but only when the
    // caller asked for that through NoRepeatEvent.
    if (noRepeat != 0 && e == noRepeat && e == event) return;
    if (!IsPriorityEvent(e)) ordinary++;
  }
  // At most six ordinary sounds play at once; a seventh is dropped rather than queued. Finished
  // streams were released above and do not count.
  if (ordinary >= 6 && !IsPriorityEvent(event)) return;
  auto stream = std::make_unique<TAudioStream>(path, data, size);
  // A WAVE the device cannot take stays silent; other sounds still play.
  if (!stream->Buffer) return;
  stream->EventId = event;
  Streams.push_back(std::move(stream));
}

TSoundProbe& SoundProbe() {
  static TSoundProbe probe;
  return probe;
}

std::function<bool()>& ActiveDocKeyRepeating() {
  static std::function<bool()> query;
  return query;
}

// Sets no NoRepeatEvent, unlike PlayEventSound, so quick typing may overlap its own sounds. The
// probe is told first, even when there is no manager or the event is disabled.
void PlayKeySound(int event) {
  if (event != 0 && SoundSuspendCount <= 0 && SoundProbe().Played) SoundProbe().Played(event);
  if (SoundManager) SoundManager->PlayEvent(event);
}

bool EventHasSound(int event) {
  if (SoundProbe().HasSound) return SoundProbe().HasSound(event);
  return SoundManager && SoundManager->HasEventSound(event, false);
}

void PlayEventSound(int event) {
  if (event != 0 && SoundSuspendCount <= 0 && SoundProbe().Played) SoundProbe().Played(event);
  if (!SoundManager) return;
  if (event == evSafeguard) SoundManager->NoRepeatEvent = evSafeguard;
  // While a key is held down these events arrive faster than their sounds end, so repeats are
  // marked to be dropped. The query is tested before the call because calling an empty
  // std::function throws.
  if ((event == evDeletion || event == evCopy || event == evPaste || event == evCarriageReturn) &&
      ActiveDocKeyRepeating() && ActiveDocKeyRepeating()())
    SoundManager->NoRepeatEvent = event;
  SoundManager->PlayEvent(event);
}

bool TypingSoundEnabled() { return !SoundSettings || !SoundSettings->IsDisabled(evKeystroke); }

// Calls nest, and sounds return only when the count is back at 0, so each suspend needs exactly
// one resume.
void SuspendSounds() { SoundSuspendCount++; }
void ResumeSounds() { SoundSuspendCount--; }

// Unless forced, it returns false without downloading when the file already exists or the user
// declines. The settings change only after a successful download: the new scheme is selected,
// every disabled event is enabled again and the scheme is loaded at once.
bool DownloadStandardScheme(bool force) {
  if (!SoundManager) return false;
  WideString path = GetDataFilePath(u"Standard.qsn");
  if (!force) {
    if (access(WideToUtf8(path).c_str(), F_OK) == 0) return false;
    if (!AskYesNo(Msg(SAskDownloadStandardScheme))) return false;
  }
  BeginProgress(0, MsgW(SDownloadingSoundScheme));
  bool ok = DownloadFile("", MakerWebHost, "download/sounds/Standard.qsn", path, MainStatusBarProgress(), doStatusBarProgress | 2);
  if (ok) {
    SoundSettings->SchemeName = "Standard.qsn";
    SoundSettings->DisabledEvents.clear();
    SoundManager->LoadScheme();
    RemoveNotifications(8);  // the offer of this download
  }
  EndProgress();
  return ok;
}

int FillTypewriterList(TStringList& items) {
  int n = 1;
  if (SoundManager && SoundManager->SchemeLoaded && SoundManager->Scheme)
    n = std::max(1, SoundManager->Scheme->TypewriterCount);
  // The items are rebuilt only when their number changes; otherwise the list is left untouched.
  if (items.Count() != n) {
    items.Clear();
    for (int i = 1; i <= n; i++) items.Add(FormatMsgW(STypewriterN, {TFormatArg(i)}));
  }
  int tw = SoundSettings ? SoundSettings->Typewriter : 0;
  // The same clamping as in ChooseSample, turned into a zero-based index: with 3 typewriters, a
  // setting of 5 selects index 2 and a setting of 0 index 0.
  return std::min(n, std::max(1, tw)) - 1;
}
