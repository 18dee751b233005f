#pragma once

#include "tools/host/HostedPlugin.h"
#include "tools/host/Render.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable juce::String values in failure messages.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace juce

namespace E2e
{

/** The built bundle ("Orvel Brask.vst3"); ORVEL_E2E_BUNDLE in the environment overrides it. */
juce::File bundle();

/** The orvel_host program of this build. */
juce::File hostProgram();

/** Loads a fresh instance; on failure records a test failure and returns nullptr. */
std::unique_ptr<OrvelHost::HostedPlugin> loadPlugin();

/** The host's bypass switch that the framework's VST3 client appends ('byps'). */
constexpr std::uint32_t hostBypassId = 0x62797073;

/** Renders an impulse of the given amplitude at `offset` through the prepared plug-in,
    long enough for the reported latency plus a margin, and returns where the output
    peak lies (-1 for silence) together with the buffer's facts. */
OrvelHost::BufferStats renderImpulse (OrvelHost::HostedPlugin& plugin, int blockSize, int offset,
                                      float amplitude = 0.5f);

} // namespace E2e
