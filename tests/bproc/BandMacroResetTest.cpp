/*
 * Tests the band macro helpers against a full parameter tree. computeBandFrequencies is checked
 * against the fixed band grid and against the per-band and global shifts. flattenBproc must return
 * every per-band "direct" parameter except the sidechain targets to its layout default.
 * resetVibeAndAeq must clear the vibe and AEQ state and flatten as well. Each test builds its own
 * ParameterTreeHost, so no parameter state carries over between tests. A HostEars listener is
 * attached only around the call under test, and the tests require value changes to reach the host
 * without any change gestures.
 */
#include "PresetTestSupport.h"

#include "bproc/BandMacroReset.h"

#include <gtest/gtest.h>

#include <cmath>

using preset_tests::ParameterTreeHost;

namespace
{
// Counts what the host hears: value changes and change gestures.
struct HostEars final : juce::AudioProcessorListener
{
    // Every reported value change counts once, whichever parameter and value it carries.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end both count, so a single complete gesture adds 2 and any gesture at all makes
    // the count non-zero.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0, gestures = 0;
};

// Parameter IDs are a family prefix followed by the band index, e.g. ("directEq", 4) gives
// "directEq4".
juce::String id (const char* prefix, int index) { return juce::String (prefix) + juce::String (index); }

// The per-band parameters that flattening resets: every "direct" family of the layout but the
// sidechain targets, which say where a band listens rather than what it does.
std::vector<juce::RangedAudioParameter*> flattenedParameters (ParameterTreeHost& host)
{
    std::vector<juce::RangedAudioParameter*> found;
    for (auto* p : host.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // "directScTgt" also starts with "direct", so it has to be excluded explicitly; parameters
        // that are not ranged are skipped.
        if (ranged != nullptr && ranged->getParameterID().startsWith ("direct")
            && !ranged->getParameterID().startsWith ("directScTgt"))
            found.push_back (ranged);
    }
    return found;
}
} // namespace

TEST (BandMacroReset, BandFrequenciesFollowTheShifts)
{
    ParameterTreeHost host;
    const auto& grid = bandGridFrequencies();
    // With no shift set, every band must sit on its grid frequency to within 10 ppm.
    const auto flat = computeBandFrequencies (host.apvts);
    for (size_t b = 0; b < grid.size(); ++b)
        EXPECT_NEAR (flat[b], grid[b], grid[b] * 1e-5f) << b;

    // A shift of 1 moves a band to the geometric mean of its grid frequency and the next one up
    // (123 and 177 Hz for band 5), and -1 moves it to the mean with the one below (86 Hz). A shift
    // of 0.5 goes half of that distance in log frequency, hence the 0.25 power. The end bands
    // mirror their only neighbour: band 0 uses 20/29 below 20 Hz and band 20 uses 20000/13904
    // above 20 kHz.
    const struct
    {
        int band;
        float shift;
        float hz;
    } cases[] = {
        { 5, 1.0f, std::sqrt (123.0f * 177.0f) }, // about 147.5
        { 5, -1.0f, std::sqrt (123.0f * 86.0f) }, // about 102.8
        { 5, 2.0f, std::sqrt (123.0f * 177.0f) }, // beyond 1 acts as 1
        { 5, 0.5f, 123.0f * std::pow (177.0f / 123.0f, 0.25f) },
        { 0, -1.0f, 20.0f * std::sqrt (20.0f / 29.0f) },          // about 16.6
        { 20, 1.0f, 20000.0f * std::sqrt (20000.0f / 13904.0f) }, // about 23987
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.band) + " at " + juce::String (c.shift));
        // A fresh host per case means that only this one band has a shift set.
        ParameterTreeHost shifted;
        shifted.set (id ("directFreqShift", c.band), c.shift);
        const auto f = computeBandFrequencies (shifted.apvts);
        EXPECT_NEAR (f[(size_t) c.band], c.hz, c.hz * 1e-4f);
        for (size_t b = 0; b < f.size(); ++b)
        {
            // A per-band shift is local to its band: every other band must stay on the grid.
            if ((int) b != c.band)
            {
                EXPECT_NEAR (f[b], grid[b], grid[b] * 1e-5f) << "band " << b << " moved";
            }
        }
    }

    // The global shifts move the edges; the pointer form reads missing controls as 0.
    host.set ("bandShiftLow", 1.0f);
    // A low edge shift of 1 moves band 0 from 20 Hz to 30 Hz.
    EXPECT_NEAR (computeBandFrequencies (host.apvts)[0], 30.0f, 1e-3f);
    const std::array<std::atomic<float>*, 21> none{};
    // With every control pointer null, the only input is the -1 argument, and it puts band 20 at
    // 20000 / 1.15, about 17391 Hz.
    EXPECT_NEAR (computeBandFrequencies (0.0f, -1.0f, none)[20], 20000.0f / 1.15f, 0.1f);
}

TEST (BandMacroReset, FlattenReturnsEveryDirectParameterButTheSidechainTarget)
{
    ParameterTreeHost host;
    const auto flattened = flattenedParameters (host);
    ASSERT_FALSE (flattened.empty());
    // Each family must have exactly one member per band, 21 in all.
    ASSERT_EQ (flattened.size() % 21, 0u) << "a family that not every band has";
    // Each one well away from its default, switches flipped.
    for (auto* p : flattened)
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    // The sidechain targets are moved off their defaults too, so that their survival after
    // flattening shows.
    for (int b = 0; b < 21; ++b)
        host.set (id ("directScTgt", b), 800.0f);

    HostEars ears;
    host.processor.addListener (&ears);
    // Since each flattened parameter was moved away from its default, each one must report exactly
    // one change and no gesture.
    flattenBproc (host.apvts);
    host.processor.removeListener (&ears);

    // Flat is each parameter's default in the layout.
    const ParameterTreeHost layoutDefaults;
    for (auto* p : flattened)
    {
        const auto pid = p->getParameterID();
        EXPECT_NEAR (host.raw (pid), layoutDefaults.raw (pid), 1e-4f) << pid;
    }
    for (int b = 0; b < 21; ++b)
        EXPECT_FLOAT_EQ (host.raw (id ("directScTgt", b)), 800.0f);
    EXPECT_EQ (ears.changes, (int) flattened.size());
    EXPECT_EQ (ears.gestures, 0);
}

TEST (BandMacroReset, ResetClearsTheMacrosAndFlattens)
{
    ParameterTreeHost host;
    const std::pair<const char*, float> before[] = {
        { "vibeAmount", 0.7f },     { "stackedMode", 1.0f },  { "bandShiftLow", 0.3f }, { "aeqKnob3", 0.5f },
        { "aeqKnob11", -1.0f },     { "aeqShift0", 0.4f },    { "aeqQ7", -0.6f },       { "directEq4", 5.0f },
        { "directScTgt2", 300.0f }, { "directHaasR9", 2.0f },
    };
    for (const auto& [pid, value] : before)
        host.set (pid, value);
    // autoMode starts above 0.5, so the later check for 0 can only pass if the reset actually
    // changed it.
    ASSERT_GT (host.raw ("autoMode"), 0.5f);

    // These vectors stand for the vibe amounts and AEQ rows kept outside the parameter tree; they
    // are passed in with the locks that guard them, and one entry is made non-zero so the clearing
    // can be seen.
    std::vector<float> amounts{ 0.3f, 0.0f, 0.9f };
    std::vector<std::array<float, 12>> rows (2);
    rows[1][4] = 0.8f;
    juce::CriticalSection vibeLock, aeqLock;

    HostEars ears;
    host.processor.addListener (&ears);
    resetVibeAndAeq (host.apvts, { amounts, vibeLock, rows, aeqLock });
    host.processor.removeListener (&ears);

    EXPECT_EQ (amounts, std::vector<float> (3, 0.0f));
    for (const auto& row : rows)
        for (float v : row)
            EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (host.raw ("vibeAmount"), 0.0f);
    EXPECT_EQ (host.raw ("autoMode"), 0.0f);
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_NEAR (host.raw (id ("aeqKnob", k)), 0.0f, 1e-6f) << k;
        EXPECT_NEAR (host.raw (id ("aeqShift", k)), 0.0f, 1e-6f) << k;
        EXPECT_NEAR (host.raw (id ("aeqQ", k)), 0.0f, 1e-6f) << k;
    }
    EXPECT_NEAR (host.raw ("directEq4"), 0.0f, 1e-6f);
    // A non-EQ direct parameter goes back to its layout default rather than to 0.
    EXPECT_NEAR (host.raw ("directHaasR9"), ParameterTreeHost().raw ("directHaasR9"), 1e-4f);

    // Left as they were.
    EXPECT_FLOAT_EQ (host.raw ("directScTgt2"), 300.0f);
    // The mode and global shift set before the reset are not macro state, so they must keep their
    // values.
    EXPECT_EQ (host.raw ("stackedMode"), 1.0f);
    EXPECT_NEAR (host.raw ("bandShiftLow"), 0.3f, 1e-6f);
    EXPECT_EQ (ears.gestures, 0);
    EXPECT_GT (ears.changes, 0);
}
