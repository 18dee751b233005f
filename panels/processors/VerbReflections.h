#pragma once

// The short glue reverb's early reflections as the VERB graph draws them, per channel: the left
// ones upward, the right ones downward, at their time scaled by SIZE.
namespace VerbReflections
{
struct Reflection
{
    float timeMs, amplitude;
};

constexpr int perChannel = 12;

constexpr Reflection left[perChannel] = { { 4.7f, 0.8f },   { 9.1f, 0.62f },  { 13.3f, 0.55f }, { 17.9f, 0.47f },
                                          { 22.6f, 0.4f },  { 27.4f, 0.35f }, { 32.9f, 0.3f },  { 38.1f, 0.25f },
                                          { 43.3f, 0.21f }, { 48.7f, 0.18f }, { 54.2f, 0.15f }, { 59.8f, 0.12f } };
constexpr Reflection right[perChannel] = { { 5.9f, 0.78f },  { 10.4f, 0.64f }, { 14.8f, 0.52f }, { 19.6f, 0.46f },
                                           { 24.1f, 0.41f }, { 29.3f, 0.33f }, { 34.7f, 0.29f }, { 39.9f, 0.24f },
                                           { 45.2f, 0.2f },  { 50.6f, 0.17f }, { 56.3f, 0.14f }, { 61.7f, 0.11f } };
} // namespace VerbReflections
