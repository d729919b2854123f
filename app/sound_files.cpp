// The twenty sound files, read whole into memory at start-up when "SOUND"
// is on (current directory first, then the program's directory), and freed
// at exit. The run plays its four from the run's own copies.
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/run_control.h"
#include "common/types_settings.h"
#include "platform/backend.h"
#include "platform/shell_helpers.h"

const char* const sound_file_names[SOUND_FILE_COUNT] = {
    "aircut1.wav", "cutting1.wav", "grinder1.wav", "grinder2.wav", "grindoff.wav", "hake.wav",  "hera1.wav",
    "hera2.wav",   "heraoku.wav",  "kanoku.wav",   "paper.wav",    "paperoku.wav", "pi.wav",    "pokin.wav",
    "toolchg.wav", "press.wav",    "touch.wav",    "welding.wav",  "weldoku.wav",  "workset.wav",
};
std::array<std::vector<uint8_t>, SOUND_FILE_COUNT> sound_images;
int32_t sounds_loaded = 0;

namespace {

// A file larger than this is not a sound effect: it stays silent.
constexpr long MAX_SOUND_BYTES = 64L << 20;

int ReadWhole(const std::string& cp932_path, std::vector<uint8_t>* out) {
  std::FILE* f = OpenFileStream(cp932_path, "rb");
  if (!f) return 0;
  std::vector<uint8_t> data;
  int ok = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size >= 0 && size <= MAX_SOUND_BYTES && std::fseek(f, 0, SEEK_SET) == 0) {
      data.resize(static_cast<size_t>(size));
      ok = std::fread(data.data(), 1, data.size(), f) == data.size() ? 1 : 0;
    }
  }
  std::fclose(f);
  if (ok) *out = std::move(data);
  return ok;
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

void LoadSoundFiles() {
  if (!settings.sound_on || sounds_loaded) return;
  sounds_loaded = 1;
  for (int i = 0; i < SOUND_FILE_COUNT; ++i) {
    sound_images[static_cast<size_t>(i)].clear();
    if (!ReadWhole(sound_file_names[i], &sound_images[static_cast<size_t>(i)]))
      ReadWhole(settings.program_dir + sound_file_names[i], &sound_images[static_cast<size_t>(i)]);
  }
  run_sounds.aircut = AsString(sound_images[SOUND_AIRCUT]);
  run_sounds.cutting = AsString(sound_images[SOUND_CUTTING]);
  run_sounds.toolchg = AsString(sound_images[SOUND_TOOLCHG]);
  run_sounds.pokin = AsString(sound_images[SOUND_POKIN]);
}

void FreeSoundFiles() {
  for (auto& image : sound_images) {
    image.clear();
    image.shrink_to_fit();
  }
  run_sounds = RunSounds();
  sounds_loaded = 0;
}

void PlaySoundFile(const char* file_name, uint32_t flags) {
  for (int i = 0; i < SOUND_FILE_COUNT; ++i) {
    if (std::strcmp(sound_file_names[i], file_name) != 0) continue;
    const std::vector<uint8_t>& image = sound_images[static_cast<size_t>(i)];
    if (!image.empty()) PlaySoundImage(image, flags);
    return;
  }
}
