// Sound output through SDL2's audio subsystem (no video). One output device is opened on first
// use; each sound is a voice, converted once to the device's format and mixed with the other
// voices that play at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct TAudioFormat {
  int Frequency = 0;
  int Channels = 0;
  int BitsPerSample = 0;  // 8 (unsigned), 16 or 32 (signed), or 32 with Float
  bool Float = false;
};

// Opens the output device once; false when no audio driver or device works.
bool AudioInit();
// Closes it (at exit, and in tests that switch drivers). No voice may be alive.
void AudioQuit();

class TAudioVoice {
 public:
  // A voice holding the whole sound; nullptr when the device is missing or the format cannot be
  // converted. The voice starts paused.
  static std::unique_ptr<TAudioVoice> Create(const TAudioFormat& format, const void* data, uint32_t size);
  ~TAudioVoice();
  TAudioVoice(const TAudioVoice&) = delete;
  TAudioVoice& operator=(const TAudioVoice&) = delete;

  void Play();
  void Stop();
  // How much of the source data has been played, in source bytes.
  uint32_t PlayedBytes() const;
  bool Ended() const;

  struct TState;

 private:
  TAudioVoice() = default;
  std::unique_ptr<TState> state_;
};
