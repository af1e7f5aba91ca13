// Event and typing sounds. Every caller goes through PlayEventSound with an event id; the one
// TSoundManager plays the sample of the loaded sound scheme (a ".qsn" container of compressed
// WAVE samples), or a WAVE file the user assigned to the event. Sounds play through the audio
// layer, several at once; when no audio device works, sounds are off for the run. Nothing here
// reports an error to the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Types.h"

class TDataPlugin;
class TDPElement;
class TDPElementList;
class TSettingsStorage;
class TAudioVoice;
class TSoundScheme;

constexpr uint32_t kSoundSchemeSignature = 0xAFE54C04;

// Events that the code refers to by number.
enum : int {
  evStart = 200,
  evExit = 220,
  evNotification = 900,
  evWarningMsg = 1000,
  evErrorMsg = 1001,
  evInformationMsg = 1002,
  evConfirmationMsg = 1003,
  evSafeguard = 2065,
  evMisspelling = 2180,
  evSuggestion = 2190,
  evAutoCorrect = 2200,
  evDeletion = 2300,
  evCopy = 2320,
  evPaste = 2340,
  evKeystroke = 12000,
  evCarriageReturn = 12400,
  evMarginBell = 12500,
  evMouseClick = 13000,
  evMouseDoubleClick = 13100,
};

// The event id of a scheme keyword ("START", "TYPE_KEY_A", ...), case-sensitive, or -1.
int EventIdByName(const std::string& keyword);

class TSoundSettings : public TObject {
 public:
  std::string SchemeName;  // UTF-8 path, or a bare name in the user data folder; "" none
  int Volume = 8;          // 1-10
  std::vector<int> DisabledEvents;
  std::vector<std::pair<std::string, int>> Overrides;  // WAVE path and event id
  int Typewriter = 0;                                  // 1-based; 0 counts as 1

  // The "Sounds\" sections of the settings; paths in their stored forms. Load() reads the
  // process-wide settings store (the defaults without one).
  void Load();
  void Load(TSettingsStorage& store);
  void Save(TSettingsStorage& store) const;
  void Assign(const TSoundSettings& source) { *this = source; }
  bool IsDisabled(int event) const;
  // The override file of an event (the double click uses the click's, every keystroke event
  // 12000-12450 the keystroke's), or nullptr.
  const std::string* FindOverride(int event) const;
};

class TSoundSample : public TObject {
 public:
  ~TSoundSample() override;
  bool Load(TDataPlugin* plugin, int index);
  // The inflated WAVE file, or nullptr when the sample has none or it cannot be inflated.
  const uint8_t* GetData();

  std::unique_ptr<TDPElementList> Elements;
  std::vector<uint8_t> Data;
  int32_t Size = 0;
  TDPElement* WaveElement = nullptr;
  std::string Name;
  TSoundScheme* Scheme = nullptr;
  int EventId = -1;

 private:
  bool inflated_ = false;
};

class TSoundScheme : public TObject {
 public:
  // An empty path gives the empty scheme (usable, without samples).
  explicit TSoundScheme(const std::string& path);
  ~TSoundScheme() override;

  int IndexOfEvent(int event) const;
  bool HasEvent(int event) const { return Loaded && IndexOfEvent(event) != -1; }
  const uint8_t* GetEventData(int event, int32_t& size);
  TSoundSample* FindSample(const std::string& name) const;

  std::vector<std::unique_ptr<TSoundSample>> Samples;
  std::map<std::string, TSoundSample*> Names;
  std::unique_ptr<TDataPlugin> Plugin;
  bool Loaded = false;
  int TypewriterCount = 0;
  uint8_t KeyCounts[10] = {};  // index 1-9
};

class TAudioStream;

// Notices the end of one sound.
class TASThread : public TThread {
 public:
  explicit TASThread(TAudioStream* stream) : Stream(stream) {}
  ~TASThread() override;
  TAudioStream* Stream;

 protected:
  void Execute() override;
};

class TAudioStream : public TObject {
 public:
  // Prepares and starts a sound from a WAVE file (path) or WAVE bytes; Buffer stays empty when
  // the WAVE is unusable or the device refuses it.
  TAudioStream(const std::string* path, const uint8_t* data, int32_t size);
  ~TAudioStream() override;
  void Stop();
  // Playing and not yet ended.
  bool IsPlaying() const { return Playing && !ended_; }

  std::unique_ptr<TAudioVoice> Buffer;
  int32_t DataSize = 0;
  std::vector<uint8_t> Format;  // the "fmt " chunk
  std::unique_ptr<TASThread> Watcher;
  std::atomic<uint8_t> Playing{0};
  int EventId = 0;

 private:
  friend class TASThread;
  std::atomic<bool> ended_{false};
};

class TSoundManager : public TObject {
 public:
  // Creates SoundSettings from the settings store; while the manager lives, saving the settings
  // writes the sound keys too.
  TSoundManager();
  ~TSoundManager() override;

  void PlayEvent(int event);
  bool HasEventSound(int event, bool anyScheme);
  void LoadScheme();
  void UnloadScheme();
  void Play(const std::string* path, const uint8_t* data, int event, int32_t size);
  // The scheme sample that PlayEvent would play for the event (typewriter samples included), or
  // nullptr. Loads the scheme when none is loaded.
  TSoundSample* ChooseSample(int event);
  // Streams that are still playing.
  int PlayingCount() const;

  int SchemeLoaded = 0;
  bool Destroying = false;
  bool ProtectPlayingSound = true;
  std::unique_ptr<TSoundScheme> Scheme;
  int LastTypedChar = 0;
  std::vector<std::unique_ptr<TAudioStream>> Streams;
  int NoRepeatEvent = 0;

 private:
  void ReleaseFinished();
};

extern TSoundManager* SoundManager;
extern TSoundSettings* SoundSettings;
extern int SoundSuspendCount;
// The largest WAVE a scheme sample may inflate to, the largest WAVE file played, and the longest
// sound in seconds.
extern uint32_t SoundMaxSampleSize;
extern uint32_t SoundMaxSeconds;
// Whether sounds go to the audio device (false after it could not be opened: sounds are off).
extern bool SoundAudioRoute;

void PlayEventSound(int event);
bool TypingSoundEnabled();
// The typing sounds' way in: plays an event through the sound manager (PlayEvent).
void PlayKeySound(int event);
// Whether an event has a sound of its own in the loaded scheme.
bool EventHasSound(int event);
// What tests see of the sounds: every event played while sounds are not suspended, and which
// events count as having a sound (without it, the manager's scheme answers).
struct TSoundProbe {
  std::function<void(int event)> Played;
  std::function<bool(int event)> HasSound;
};
TSoundProbe& SoundProbe();
// Whether the active document window sees its key repeating (more than one key-down since the
// last key-up); the document window installs it, without one never.
std::function<bool()>& ActiveDocKeyRepeating();
void SuspendSounds();
void ResumeSounds();
bool DownloadStandardScheme(bool force);
// Fills the typewriter choices ("Typewriter 1" ...) and returns the index to select.
int FillTypewriterList(TStringList& items);

// The volume of the settings (1-10) in hundredths of a decibel (-2000 .. 0).
int SoundVolumeHundredthsDb(int volume);
