/*
 * Plays sounds by mixing them in an SDL audio callback. Create opens the device on first use,
 * converts the whole sound to 44.1 kHz float stereo and lists its state in g_voices; Mix then adds
 * up the playing voices for each block. The device lock guards that list against the audio thread,
 * while atomic flags carry play, stop and progress between threads. Where both locks are needed,
 * g_lock is taken first.
 */
#include "platform/sys/Audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

struct TAudioVoice::TState {
  std::vector<float> Samples;  // interleaved stereo at the device's rate
  size_t Position = 0;         // in floats; advanced by the mixer
  // Size in bytes of the sound as given to Create, the unit PlayedBytes reports in.
  uint32_t SourceSize = 0;
  std::atomic<bool> Playing{false};
  std::atomic<bool> Ended{false};
  std::atomic<uint32_t> Played{0};
};

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

std::mutex g_lock;
int g_state = 0;  // 0 not tried, 1 open, -1 unusable
SDL_AudioDeviceID g_device = 0;
std::vector<TAudioVoice::TState*> g_voices;  // guarded by the device lock

void Mix(void*, Uint8* stream, int len) {
  float* out = reinterpret_cast<float*>(stream);
  size_t n = static_cast<size_t>(len) / sizeof(float);
  // Voices are added onto the buffer, so it must start as silence.
  std::fill(out, out + n, 0.0f);
  for (TAudioVoice::TState* v : g_voices) {
    if (!v->Playing || v->Ended) continue;
    size_t take = std::min(n, v->Samples.size() - v->Position);
    const float* src = v->Samples.data() + v->Position;
    for (size_t i = 0; i < take; i++) out[i] += src[i];
    v->Position += take;
    // Scales the position back to source bytes: 1000 of 4000 floats of a 1000-byte sound gives
    // 250. The product needs 64 bits, and Samples is never empty because Create refuses such a
    // voice.
    v->Played = static_cast<uint32_t>(static_cast<uint64_t>(v->SourceSize) * v->Position / v->Samples.size());
    if (v->Position >= v->Samples.size()) v->Ended = true;
  }
  // Summed voices can pass full scale: 0.8 + 0.7 is cut to 1.0.
  for (size_t i = 0; i < n; i++) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace

bool AudioInit() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_state == 0) {
    // Set before trying, so a failure is remembered and not retried until AudioQuit sets the state
    // back to 0.
    g_state = -1;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = kRate;
      want.format = AUDIO_F32SYS;
      want.channels = kChannels;
      want.samples = 1024;
      want.callback = Mix;
      // No changes allowed: SDL converts our float stereo to what the hardware takes.
      g_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (g_device != 0) {
        // SDL opens a device paused; this starts the callback.
        SDL_PauseAudioDevice(g_device, 0);
        g_state = 1;
      } else {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }
  return g_state == 1;
}

void AudioQuit() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_state == 1) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    // The callback has stopped once the device is closed, so no device lock is needed. The list
    // does not own the voices.
    g_voices.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_state = 0;
}

std::unique_ptr<TAudioVoice> TAudioVoice::Create(const TAudioFormat& f, const void* data, uint32_t size) {
  if (!AudioInit() || size == 0) return nullptr;
  SDL_AudioFormat format;
  if (f.Float && f.BitsPerSample == 32)
    format = AUDIO_F32LSB;
  else if (!f.Float && f.BitsPerSample == 8)
    format = AUDIO_U8;
  else if (!f.Float && f.BitsPerSample == 16)
    format = AUDIO_S16LSB;
  else if (!f.Float && f.BitsPerSample == 32)
    format = AUDIO_S32LSB;
  else
    return nullptr;
  if (f.Frequency <= 0 || f.Channels <= 0 || f.Channels > 8) return nullptr;
  SDL_AudioStream* conv =
      SDL_NewAudioStream(format, static_cast<Uint8>(f.Channels), f.Frequency, AUDIO_F32SYS, kChannels, kRate);
  if (!conv) return nullptr;
  std::unique_ptr<TAudioVoice> voice(new TAudioVoice());
  voice->state_ = std::make_unique<TState>();
  TState& s = *voice->state_;
  s.SourceSize = size;
  // Without the flush, the stream could hold back the last samples while waiting for more input.
  bool ok = SDL_AudioStreamPut(conv, data, static_cast<int>(size)) == 0 && SDL_AudioStreamFlush(conv) == 0;
  int available = ok ? SDL_AudioStreamAvailable(conv) : 0;
  if (available > 0) {
    s.Samples.resize(static_cast<size_t>(available) / sizeof(float));
    int got = SDL_AudioStreamGet(conv, s.Samples.data(), available);
    s.Samples.resize(got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0);
  }
  SDL_FreeAudioStream(conv);
  if (s.Samples.empty()) return nullptr;
  SDL_LockAudioDevice(g_device);
  // The state has its own heap block, so this pointer stays valid when the returned voice changes
  // hands.
  g_voices.push_back(&s);
  SDL_UnlockAudioDevice(g_device);
  return voice;
}

TAudioVoice::~TAudioVoice() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_state != 1) return;
  SDL_LockAudioDevice(g_device);
  // The state is freed after this body, so Mix must lose its pointer to it first.
  g_voices.erase(std::remove(g_voices.begin(), g_voices.end(), state_.get()), g_voices.end());
  SDL_UnlockAudioDevice(g_device);
}

// Continues from where Stop left the position. It does not rewind, so a voice that has ended stays
// silent.
void TAudioVoice::Play() { state_->Playing = true; }

void TAudioVoice::Stop() { state_->Playing = false; }

uint32_t TAudioVoice::PlayedBytes() const { return state_->Ended ? state_->SourceSize : state_->Played.load(); }

bool TAudioVoice::Ended() const { return state_->Ended; }
