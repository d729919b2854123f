// Sound through Qt Multimedia: whole .wav images from memory, played once
// or looped, asynchronously or to the end. Without an audio device, or for
// an image that is not plain PCM, nothing is heard and the call succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

int QtPlaySound(const uint8_t* data, size_t size, uint32_t flags);
int QtPlaySoundAlias(std::string_view alias, uint32_t flags);
void QtStopSounds();
