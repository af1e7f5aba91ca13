#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <thread>

#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/ElementFiles.h"
#include "foundation/Settings.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Format.h"
#include "platform/sys/Audio.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

namespace {

std::string Deflate(const std::string& data) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(n);
  return out;
}

// A sample made by sox: 8-bit mono at 11,025 Hz unless told otherwise.
std::string SoxWave(const TTempDir& t, const std::string& name, double seconds, int frequency,
                    const std::string& format = "-r 11025 -b 8 -c 1 -e unsigned-integer") {
  std::string path = t / (name + ".wav");
  std::string out;
  EXPECT_EQ(RunTool("sox -n " + format + " " + Quote(path) + " synth " + std::to_string(seconds) + " sine " +
                        std::to_string(frequency),
                    &out),
            0)
      << out;
  return ReadFile(path);
}

std::string Sound(const std::string& event, const std::string* wave) {
  std::string inner = ContainerElement("EVENT", event);
  if (wave) inner += ContainerElement("WAVE", Deflate(*wave));
  return ContainerElement("SOUND", inner);
}

// A WAVE file from its parts.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                 const std::string& before = "", int avgDelta = 0) {
  std::string fmt(16, '\0');
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  PutLE16(&fmt[0], tag);
  PutLE16(&fmt[2], channels);
  PutLE32(&fmt[4], rate);
  PutLE32(&fmt[8], rate * align + static_cast<uint32_t>(avgDelta));
  PutLE16(&fmt[12], align);
  PutLE16(&fmt[14], bits);
  auto chunk = [](const char* id, const std::string& body) {
    std::string c(id, 4);
    c.resize(8);
    PutLE32(&c[4], static_cast<uint32_t>(body.size()));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
  };
  std::string body = "WAVE" + chunk("fmt ", fmt) + before + chunk("data", data);
  std::string riff = "RIFF    ";
  PutLE32(&riff[4], static_cast<uint32_t>(body.size()));
  return riff + body;
}

// Sounds with a user data folder and a settings file of their own.
class SoundsHome : public ScratchHome {
 protected:
  void TearDown() override {
    SettingsStore.reset();
    ScratchHome::TearDown();
  }
};

// A sound manager over a scheme file, destroyed at the end of the test.
struct TManager {
  explicit TManager(const std::string& scheme) {
    SoundManager = new TSoundManager();
    SoundSettings->SchemeName = scheme;
    SoundSettings->Volume = 10;
  }
  ~TManager() {
    delete SoundManager;
    SoundManager = nullptr;
  }
  TSoundManager* operator->() { return SoundManager; }
};

}  // namespace

TEST(Sounds, EventNamesVolumesAndBufferLengths) {
  struct {
    const char* name;
    int id;
  } names[] = {{"START", 200},
               {"ABOUT", 9000},
               {"ZOZOZERIZ", 2190},
               {"TYPE_KEY_A", 12100},
               {"TYPE_KEY_Z", 12125},
               {"TYPE_KEY_0", 12200},
               {"TYPE_KEY_9", 12209},
               {"WRITINGTARGET", 15000},
               {"start", -1},
               {"", -1},
               {"TYPE_CAPS_NUM_LOCK_WARNING", 12470},
               {"NOSUCH", -1}};
  for (auto& n : names) EXPECT_EQ(EventIdByName(n.name), n.id) << n.name;

  const int db[] = {-2000, -1397, -1045, -795, -602, -443, -309, -193, -91, 0};
  for (int v = 1; v <= 10; v++) EXPECT_EQ(SoundVolumeHundredthsDb(v), db[v - 1]) << v;
}

TEST_F(SoundsHome, SchemeMapsKeysAndEvents) {
  TTempDir t;
  std::string a = SoxWave(t, "a", 0.05, 440), b = SoxWave(t, "b", 0.05, 880);
  std::string scheme = ContainerSignature(kSoundSchemeSignature) + Sound("START", &a) + ContainerElement("OTHER", "x") +
                       Sound("START", &b) + Sound("OPENDOC", nullptr) + Sound("TW_1_KEY_01", &a) +
                       Sound("TW_1_KEY_03", &a) + Sound("TW_1_SPACE", &b) + Sound("TW_4_KEY_01", &a);
  for (int k = 1; k <= 26; k++) scheme += Sound(Format("TW_2_KEY_%.2d", {TFormatArg(k)}), &a);
  WriteFile(DataPath("Mine.qsn"), scheme);

  TManager m("Mine.qsn");  // a bare name lies in the user data folder
  ASSERT_NE(m->ChooseSample(evStart), nullptr);
  TSoundScheme& s = *m->Scheme;
  EXPECT_EQ(s.Samples.size(), 33u);
  EXPECT_EQ(s.TypewriterCount, 2);  // no typewriter 3, so typewriter 4 does not count
  EXPECT_EQ(s.KeyCounts[1], 1);     // key 02 is missing
  EXPECT_EQ(s.KeyCounts[2], 26);
  // The later of two samples of one event sounds; a sample without a wave has no event.
  EXPECT_EQ(m->ChooseSample(evStart), s.Samples[1].get());
  EXPECT_EQ(s.Samples[2]->EventId, -1);
  EXPECT_EQ(m->ChooseSample(2020), nullptr);
  EXPECT_EQ(m->ChooseSample(2000), nullptr);

  struct {
    int typewriter, ch, event;
    const char* sample;
  } cases[] = {
      {2, 65, evKeystroke, "TW_2_KEY_14"}, {2, 32, evKeystroke, "TW_2_KEY_07"}, {1, 32, evKeystroke, "TW_1_SPACE"},
      {0, 32, evKeystroke, "TW_1_SPACE"},  {1, 66, evKeystroke, "TW_1_KEY_01"}, {5, 65, evKeystroke, "TW_2_KEY_14"},
  };
  for (auto& c : cases) {
    SoundSettings->Typewriter = c.typewriter;
    m->LastTypedChar = c.ch;
    TSoundSample* chosen = m->ChooseSample(c.event);
    ASSERT_NE(chosen, nullptr) << c.sample;
    EXPECT_EQ(chosen->Name, c.sample);
  }
  TStringList items;
  SoundSettings->Typewriter = 5;
  EXPECT_EQ(FillTypewriterList(items), 1);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(WideToUtf8(items[1]), "Typewriter 2");

  // The inflated wave is the sox file.
  const uint8_t* data = s.Samples[1]->GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(s.Samples[1]->Size)), b);
}

TEST(Sounds, PlaysCapsAndSilences) {
  TTempDir t;
  // Never the machine's sound device. The disk driver waits a second per buffer, so thirty seconds
  // of sound play for several minutes and outlast the test however loaded the machine is.
  AudioQuit();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (t / "out.raw").c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1000", 1);
  ASSERT_TRUE(AudioInit()) << "SDL_AUDIODRIVER=disk should always open";
  std::string longWave = SoxWave(t, "long", 30.0, 440);
  std::string scheme = ContainerSignature(kSoundSchemeSignature) + Sound("NEWDOC", &longWave) +
                       Sound("NOTIF", &longWave) + Sound("AUTOSAVE", &longWave) + Sound("WARNINGMSG", &longWave);
  WriteFile(t / "s.qsn", scheme);
  WriteFile(t / "override.wav", longWave);
  TManager m(t / "s.qsn");

  // Seven quick ordinary events: the seventh is dropped; a notification still plays.
  for (int i = 0; i < 7; i++) PlayEventSound(2000);
  EXPECT_EQ(m->PlayingCount(), 6);
  PlayEventSound(evNotification);
  EXPECT_EQ(m->PlayingCount(), 7);
  // The safeguard sound is not doubled while it plays.
  PlayEventSound(evSafeguard);
  PlayEventSound(evSafeguard);
  EXPECT_EQ(m->PlayingCount(), 8);

  // Suspended twice and resumed once: silent.
  SuspendSounds();
  SuspendSounds();
  ResumeSounds();
  PlayEventSound(evNotification);
  EXPECT_EQ(m->PlayingCount(), 8);
  ResumeSounds();

  // A disabled event stays silent even with an override.
  SoundSettings->Overrides.emplace_back(t / "override.wav", evNotification);
  SoundSettings->DisabledEvents.push_back(evNotification);
  PlayEventSound(evNotification);
  EXPECT_EQ(m->PlayingCount(), 8);
  SoundSettings->DisabledEvents.clear();
  PlayEventSound(evNotification);  // the override plays
  EXPECT_EQ(m->PlayingCount(), 9);
  // An override whose file is gone is silent; the scheme's sample is not tried instead.
  SoundSettings->Overrides[0].first = t / "gone.wav";
  PlayEventSound(evNotification);
  EXPECT_EQ(m->PlayingCount(), 9);
  // The keystroke override serves every typing event; the double click takes the click's.
  SoundSettings->Overrides.emplace_back("k.wav", evKeystroke);
  SoundSettings->Overrides.emplace_back("c.wav", evMouseClick);
  EXPECT_EQ(*SoundSettings->FindOverride(12430), "k.wav");
  EXPECT_EQ(*SoundSettings->FindOverride(12100), "k.wav");
  EXPECT_EQ(SoundSettings->FindOverride(12460), nullptr);
  EXPECT_EQ(*SoundSettings->FindOverride(evMouseDoubleClick), "c.wav");

  // Stopped streams are released by the next sound.
  for (auto& s : m->Streams) s->Stop();
  PlayEventSound(evWarningMsg);
  EXPECT_EQ(m->Streams.size(), 1u);
  EXPECT_TRUE(TypingSoundEnabled());
}

TEST(Sounds, PlaysThroughTheDiskDriver) {
  TTempDir t;
  AudioQuit();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (t / "out.raw").c_str(), 1);
  // About a second of real time for three seconds of sound: the sound is still playing when the
  // test looks, however loaded the machine, and the wait below stays short.
  setenv("SDL_DISKAUDIODELAY", "20", 1);
  std::string wave = SoxWave(t, "w", 3.0, 660, "-r 44100 -b 16 -c 2 -e signed-integer");
  WriteFile(t / "s.qsn", ContainerSignature(kSoundSchemeSignature) + Sound("START", &wave));
  {
    TManager m(t / "s.qsn");
    PlayEventSound(evStart);
    ASSERT_EQ(m->PlayingCount(), 1);
    for (int i = 0; i < 3000 && m->PlayingCount() > 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m->PlayingCount(), 0);
  }
  AudioQuit();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The device (float stereo at 44,100 Hz) received the samples of the wave unchanged at volume 10.
  std::string out = ReadFile(t / "out.raw");
  ASSERT_EQ(wave.substr(36, 4), "data");
  std::string expected;
  for (size_t i = 44; i < 44 + 2000; i += 2) {
    float f = static_cast<float>(GetLE16s(&wave[i])) / 32768.0f;
    expected.append(reinterpret_cast<const char*>(&f), 4);
  }
  EXPECT_NE(out.find(expected), std::string::npos) << "disk output of " << out.size() << " bytes";
}

TEST(Sounds, WaveFilesAreChecked) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(AudioInit());
  std::string pcm8(1000, '\x90');
  std::string pcm16(2000, '\x10');
  std::string odd = std::string("LIST", 4) + std::string("\x03\0\0\0abc\0", 8);
  std::string tooLong = Wave(1, 1, 11025, 8, pcm8);
  PutLE32(&tooLong[tooLong.size() - 1000 - 4], 5000);
  std::string cut = Wave(1, 1, 11025, 8, pcm8).substr(0, 30);
  struct {
    const char* what;
    std::string wave;
    bool plays;
  } cases[] = {
      {"8-bit mono", Wave(1, 1, 11025, 8, pcm8), true},
      {"16-bit stereo", Wave(1, 2, 22050, 16, pcm16), true},
      {"odd chunk before the data", Wave(1, 1, 11025, 8, pcm8, odd), true},
      {"data chunk past the end", tooLong, false},
      {"cut inside the format", cut, false},
      {"no channels", Wave(1, 0, 11025, 8, pcm8), false},
      {"average rate that disagrees", Wave(1, 1, 11025, 8, pcm8, "", 7), false},
      {"24-bit", Wave(1, 1, 11025, 24, pcm16.substr(0, 999)), false},
      {"compressed format", Wave(2, 1, 11025, 8, pcm8), false},
      {"empty data", Wave(1, 1, 11025, 8, ""), false},
      {"longer than a minute", Wave(1, 1, 1000, 8, std::string(61000, '\x80')), false},
      {"not RIFF", "RIFX" + Wave(1, 1, 11025, 8, pcm8).substr(4), false},
  };
  for (auto& c : cases) {
    TAudioStream s(nullptr, reinterpret_cast<const uint8_t*>(c.wave.data()), static_cast<int32_t>(c.wave.size()));
    EXPECT_EQ(s.Buffer != nullptr, c.plays) << c.what;
  }
}

TEST(Sounds, BadSchemesFallBackToTheEmptyScheme) {
  TTempDir t;
  std::string wave = Wave(1, 1, 11025, 8, std::string(100000, '\x80'));
  std::string bomb = ContainerSignature(kSoundSchemeSignature) + Sound("START", &wave);
  std::string broken = bomb;
  PutLE32(&broken[4], GetLE32(&broken[4]) + 10);  // the SOUND element passes the end of the file
  std::string innerBad = ContainerSignature(kSoundSchemeSignature) +
                         ContainerElement("SOUND", ContainerElement("EVENT", "START").substr(0, 9));
  std::string garbage =
      ContainerSignature(kSoundSchemeSignature) +
      ContainerElement("SOUND", ContainerElement("EVENT", "START") + ContainerElement("WAVE", "not zlib"));
  WriteFile(t / "broken.qsn", broken);
  WriteFile(t / "inner.qsn", innerBad);
  for (const char* name : {"broken.qsn", "inner.qsn"}) {
    TManager m(t / name);
    TMessageLog log;
    m->LoadScheme();
    EXPECT_EQ(SoundSettings->SchemeName, "") << name;
    EXPECT_TRUE(m->Scheme->Loaded) << name;
    EXPECT_EQ(m->Scheme->Samples.size(), 0u) << name;
    // The container reader names a broken file; a broken sample inside is refused quietly.
    EXPECT_EQ(log.Last().find("is not a valid data plugin") != std::string::npos, std::string(name) == "broken.qsn")
        << name;
  }
  // A sample that inflates beyond the bound, or is no zlib stream, stays silent.
  WriteFile(t / "bomb.qsn", bomb);
  WriteFile(t / "garbage.qsn", garbage);
  uint32_t saved = SoundMaxSampleSize;
  SoundMaxSampleSize = 50000;
  for (const char* name : {"bomb.qsn", "garbage.qsn"}) {
    TManager m(t / name);
    PlayEventSound(evStart);
    EXPECT_EQ(m->Streams.size(), 0u) << name;
    EXPECT_EQ(m->Scheme->Samples[0]->GetData(), nullptr) << name;
  }
  SoundMaxSampleSize = saved;
}

TEST_F(SoundsHome, SettingsTravelWithTheSettingsFile) {
  const std::string data = DataPath("");
  const std::string path = DataPath("Quorvale.ini");
  WriteFile(path,
            "[General]\r\nRunCount=1\r\n\r\n"
            "[Sounds\\General Settings]\r\nSoundScheme=%Sounds/My.qsn\r\nVolume=3\r\nTW=2\r\n\r\n"
            "[Sounds\\Disabled Events]\r\n0=12000\r\n1=900\r\n3=5\r\n\r\n"
            "[Sounds\\Overrides]\r\n0=200\r\nWav0=/x/a.wav\r\n1=1000\r\nWav1=\r\n2=2065\r\nWav2=%b.wav\r\n");
  OpenSettings();
  SoundManager = new TSoundManager();
  // Stored path forms come back as full paths; reading stops at the first missing index, and an
  // override without a file is skipped.
  EXPECT_EQ(SoundSettings->SchemeName, data + "Sounds/My.qsn");
  EXPECT_EQ(SoundSettings->Volume, 3);
  EXPECT_EQ(SoundSettings->Typewriter, 2);
  EXPECT_EQ(SoundSettings->DisabledEvents, (std::vector<int>{12000, 900}));
  EXPECT_EQ(SoundSettings->Overrides,
            (std::vector<std::pair<std::string, int>>{{"/x/a.wav", 200}, {data + "b.wav", 2065}}));

  // Saving the settings writes the sound keys with them, paths in their stored forms.
  ASSERT_TRUE(SaveSettings(false));
  std::string saved = ReadFile(path);
  EXPECT_NE(saved.find("[Sounds\\General Settings]\r\nSoundScheme=%Sounds/My.qsn\r\nVolume=3\r\nTW=2\r\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[Sounds\\Disabled Events]\r\n0=12000\r\n1=900\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Sounds\\Overrides]\r\n0=200\r\nWav0=/x/a.wav\r\n1=2065\r\nWav1=%b.wav"), std::string::npos)
      << saved;

  // Defaults are not written: no sound section at all.
  *SoundSettings = TSoundSettings();
  SoundSettings->Typewriter = 1;
  ASSERT_TRUE(SaveSettings(false));
  EXPECT_EQ(ReadFile(path).find("Sounds"), std::string::npos);
  delete SoundManager;
  SoundManager = nullptr;
  EXPECT_FALSE(ConfigLinks().SaveSoundSettings);

  // A volume out of range is clamped; one that is no number reads as 8.
  for (auto [text, volume] : {std::pair{"11", 10}, {"0", 1}, {"loud", 8}}) {
    WriteFile(path, std::string("[Sounds\\General Settings]\r\nVolume=") + text + "\r\n");
    TIniFile ini(Utf8ToWide(path), TIniFile::imRead);
    TSoundSettings s;
    s.Load(ini);
    EXPECT_EQ(s.Volume, volume) << text;
  }
}
