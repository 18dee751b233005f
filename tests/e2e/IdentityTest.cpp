/*
 * Checks the plug-in's identity as a host reads it from the built bundle: the module's exported
 * entry points, the factory's vendor and flags, both classes with their identifiers and texts, the
 * host's own reading of identifier bytes, the framework's description, and the errors for missing
 * or broken bundles. Most tests share one reading of the module, made by moduleInfo on first use.
 */
#include "E2eSupport.h"

#include "tools/host/ModuleScan.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <cstring>

using OrvelHost::ClassId;

namespace
{
// Reads the bundle once, on the first call, into a function-local static; every later test sees
// that same result, so a bundle that fails to read shows up in each test through its error text or
// empty fields.
const OrvelHost::ModuleInfo& moduleInfo()
{
    static const auto info = OrvelHost::readModuleInfo (E2e::bundle());
    return info;
}

// One class the factory must report, matched by position in the factory's class list: its
// category, the four 32-bit words of its identifier, and the same identifier as GUID text.
struct ExpectedClass
{
    const char* category;
    std::array<std::uint32_t, 4> words;
    const char* guid;
};

// "Manu" and "Hszx" are the manufacturer and plug-in codes in the last two words.
const ExpectedClass expectedClasses[] = {
    { "Audio Module Class",
      { 0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x48737A78 },
      "ABCDEF01-9182-FAEB-4D61-6E7548737A78" },
    { "Component Controller Class",
      { 0xABCDEF01, 0x1234ABCD, 0x4D616E75, 0x48737A78 },
      "ABCDEF01-1234-ABCD-4D61-6E7548737A78" },
};
} // namespace

TEST (Identity, ModuleExportsEntryPointsAndOpensCleanly)
{
    const auto& info = moduleInfo();
    EXPECT_TRUE (info.error.isEmpty()) << info.error;
    EXPECT_TRUE (info.hasGetPluginFactory);
    EXPECT_TRUE (info.hasModuleEntry);
    EXPECT_TRUE (info.hasModuleExit);
    EXPECT_TRUE (info.moduleEntryOk);
    EXPECT_TRUE (info.moduleExitOk);
}

TEST (Identity, FactoryInformation)
{
    const auto& f = moduleInfo().factory;
    EXPECT_EQ (f.vendor, "Kelvrin");
    EXPECT_EQ (f.email, "");
    EXPECT_EQ (f.flags, 16) << "only the Unicode flag";
    EXPECT_TRUE (f.zeroPadded) << "text fields end in zero bytes";
    EXPECT_TRUE (moduleInfo().hasFactory2);
    EXPECT_TRUE (moduleInfo().hasFactory3);
}

TEST (Identity, TwoClassesWithTheirIdentifiersAndTexts)
{
    const auto& classes = moduleInfo().classes;
    // The count is asserted first so that the loop can index expectedClasses by the same position;
    // the factory must therefore list the audio class before the controller class.
    ASSERT_EQ (classes.size(), std::size (expectedClasses));

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& c = classes[i];
        const auto& expected = expectedClasses[i];
        SCOPED_TRACE (expected.category);

        EXPECT_EQ (c.category, expected.category);
        EXPECT_EQ (OrvelHost::classIdWords (c.cid), expected.words);
        EXPECT_EQ (OrvelHost::classIdGuidText (c.cid), expected.guid);
        // 2147483647 is the largest signed 32-bit value, and the test expects exactly that
        // cardinality for both classes.
        EXPECT_EQ (c.cardinality, 2147483647);
        EXPECT_EQ (c.name, "Orvel Brask");

        ASSERT_TRUE (c.hasInfo2);
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.subCategories, "Fx");
        EXPECT_EQ (c.vendor, "Kelvrin");
        EXPECT_EQ (c.version, "1.0.0");
        EXPECT_EQ (c.sdkVersion, kVstVersionString) << "the SDK the plug-in was built with";
        EXPECT_TRUE (c.zeroPadded);

        // The Unicode form carries the same texts.
        ASSERT_TRUE (c.hasUnicode);
        EXPECT_EQ (c.unicodeName, c.name);
        EXPECT_EQ (c.unicodeSubCategories, c.subCategories);
        EXPECT_EQ (c.unicodeVendor, c.vendor);
        EXPECT_EQ (c.unicodeVersion, c.version);
        EXPECT_EQ (c.unicodeSdkVersion, c.sdkVersion);
        EXPECT_TRUE (c.unicodeZeroPadded);
    }
}

TEST (Identity, HostReadsIdentifierWordsInTheSdkLayout)
{
    // The host's own reading of the 16 bytes, checked against the SDK's macro for this platform.
    const Steinberg::TUID raw = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x48737A78);
    // The 16 bytes are copied raw, so the check depends only on classIdWords reading them in the
    // layout that INLINE_UID produces on this platform.
    ClassId cid{};
    std::memcpy (cid.data(), raw, cid.size());

    const std::array<std::uint32_t, 4> expected{ 0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x48737A78 };
    EXPECT_EQ (OrvelHost::classIdWords (cid), expected);
    EXPECT_EQ (OrvelHost::classIdGuidText (cid), "ABCDEF01-9182-FAEB-4D61-6E7548737A78");
}

TEST (Identity, FrameworkHostDescription)
{
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& d = plugin->getDescription();
    EXPECT_EQ (d.name, "Orvel Brask");
    EXPECT_EQ (d.manufacturerName, "Kelvrin");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getInstance().getName(), "Orvel Brask");
}

TEST (Identity, MissingOrBrokenBundlesGiveAnErrorNotACrash)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such.vst3");
    EXPECT_TRUE (OrvelHost::readModuleInfo (missing).error.isNotEmpty());

    juce::String error;
    // Loading must fail by returning null and filling the error text, not by throwing or crashing.
    EXPECT_TRUE (OrvelHost::HostedPlugin::load (missing, error) == nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    // A file that is not a shared object.
    juce::TemporaryFile notAModule (".so");
    ASSERT_TRUE (notAModule.getFile().replaceWithText ("not a module"));
    const auto broken = OrvelHost::readModuleInfo (notAModule.getFile());
    // The prefix separates a file the shared-object loader refused from a path that does not
    // exist, which the first check covers.
    EXPECT_TRUE (broken.error.startsWith ("dlopen failed")) << broken.error;
}
