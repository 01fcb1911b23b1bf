// The game's sounds, synthesised once at start instead of loaded from files.
//
// Each sound is a mono float buffer in [-1, 1] that starts and ends at silence (short fades),
// so a voice cut off or started mid-mix never clicks. Synthesis is deterministic: the noise
// comes from a fixed-seed generator, so the same sample rate gives the same samples.
#pragma once

#include <string_view>
#include <vector>

namespace vk {

enum class Sound { Shot, Hit, EnemyDeath, Completion };
constexpr int kSoundCount = 4;

std::string_view soundName(Sound s);
std::vector<float> synthesize(Sound s, int sampleRate);

}  // namespace vk
