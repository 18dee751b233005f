#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace OrvelHost
{

using ClassId = std::array<std::uint8_t, 16>;

/** What the module's factory says about itself (PFactoryInfo). */
struct FactoryInfo
{
    juce::String vendor, url, email;
    std::int32_t flags = 0;
    bool zeroPadded = false; // every text field is zero after its terminator
};

/** One class of the factory, as published through IPluginFactory, 2 and 3. */
struct ClassInfo
{
    ClassId cid{};
    std::int32_t cardinality = 0;
    juce::String category, name;

    // IPluginFactory2 (8-bit texts); valid when hasInfo2.
    bool hasInfo2 = false;
    std::uint32_t classFlags = 0;
    juce::String subCategories, vendor, version, sdkVersion;
    bool zeroPadded = false;

    // IPluginFactory3 (UTF-16 texts); valid when hasUnicode.
    bool hasUnicode = false;
    juce::String unicodeName, unicodeSubCategories, unicodeVendor, unicodeVersion, unicodeSdkVersion;
    bool unicodeZeroPadded = false;
};

/** The result of opening a module binary and reading its factory. */
struct ModuleInfo
{
    juce::File binary;
    juce::String error; // empty when the module opened and its factory answered
    bool hasGetPluginFactory = false, hasModuleEntry = false, hasModuleExit = false;
    bool moduleEntryOk = false, moduleExitOk = false;
    bool hasFactory2 = false, hasFactory3 = false;
    FactoryInfo factory;
    std::vector<ClassInfo> classes;
};

/** The shared object inside a bundle ("X.vst3/Contents/x86_64-linux/X.so"); a path
    to a .so is returned as it is. Returns a non-existent file when there is none. */
juce::File findModuleBinary (const juce::File& bundleOrBinary);

/** Opens the module with dlopen, calls ModuleEntry, reads the factory through the VST3
    interfaces, then releases it, calls ModuleExit and closes the module. */
ModuleInfo readModuleInfo (const juce::File& bundleOrBinary);

/** The four 32-bit words the identifier was built from, in the SDK's byte order for
    this platform (non-COM on Linux). */
std::array<std::uint32_t, 4> classIdWords (const ClassId& cid);

/** "ABCDEF01-9182-FAEB-4D61-6E7548737A78" from the four words. */
juce::String classIdGuidText (const ClassId& cid);

/** The 16 raw bytes as upper-case hex pairs separated by spaces. */
juce::String classIdHexBytes (const ClassId& cid);

} // namespace OrvelHost
