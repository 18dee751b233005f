/*
 * Opens a Linux VST3 module binary with dlopen, runs ModuleEntry, and reads its factory and class
 * descriptions through IPluginFactory, IPluginFactory2 and IPluginFactory3 into a ModuleInfo. It
 * then releases the factory, calls ModuleExit and closes the module. Failures are recorded in
 * ModuleInfo rather than thrown. Each info struct is filled with a sentinel byte before the module
 * writes it, so isZeroPadded can tell whether the module zeroed the rest of each text field.
 * Helpers at the end format a 16-byte class id as four words, as GUID text, or as hex bytes.
 */
#include "tools/host/ModuleScan.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <dlfcn.h>

namespace OrvelHost
{

namespace
{
using ModuleEntryProc = bool (*) (void*);
using ModuleExitProc = bool (*)();

// A sentinel so that a field the module left untouched is caught by the padding check.
constexpr unsigned char unwrittenByte = 0xA5;

// Counts characters up to the first zero, but never more than N. A field filled to its end without
// a terminator gives N: "ab" followed by zeros in char8[8] gives 2, while eight letters give 8.
template <typename Char, size_t N>
size_t boundedLength (const Char (&text)[N])
{
    size_t n = 0;
    while (n < N && text[n] != 0)
        ++n;
    return n;
}

template <size_t N>
juce::String fromField (const Steinberg::char8 (&text)[N])
{
    // The explicit length keeps an unterminated, full field from being read past its end.
    return juce::String::fromUTF8 (text, (int) boundedLength (text));
}

template <size_t N>
juce::String fromField (const Steinberg::char16 (&text)[N])
{
    // The field may be full without a terminator: copy it into a terminated buffer.
    juce::CharPointer_UTF16::CharType buffer[N + 1] = {};
    // The buffer has N + 1 zeroed slots, so buffer[N] remains a terminator even when all N
    // characters are copied.
    const auto n = boundedLength (text);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = (juce::CharPointer_UTF16::CharType) text[i];
    return juce::String (juce::CharPointer_UTF16 (buffer));
}

// True when the field holds a terminator and only zeros after it.
template <typename Char, size_t N>
bool isZeroPadded (const Char (&text)[N])
{
    const auto n = boundedLength (text);
    // A field without any terminator counts as not padded.
    if (n == N)
        return false;
    for (size_t i = n; i < N; ++i)
        if (text[i] != 0)
            return false;
    return true;
}

template <typename Info>
void markUnwritten (Info& info)
{
    // Every byte, the text fields included, starts as the sentinel. A module that writes only a
    // terminator leaves sentinel bytes after it, and isZeroPadded then fails.
    std::memset (static_cast<void*> (&info), unwrittenByte, sizeof (Info));
}

ClassId toClassId (const Steinberg::TUID cid)
{
    ClassId result{};
    // The 16 bytes are copied in the order the module stored them; byte order is only interpreted
    // later by classIdWords.
    std::memcpy (result.data(), cid, result.size());
    return result;
}

// Releases an interface pointer obtained from the module when it goes out of scope.
template <typename Interface>
struct Held
{
    Interface* ptr = nullptr;
    // Releases the pointer once when the holder leaves scope, even on early returns.
    ~Held()
    {
        if (ptr != nullptr)
            ptr->release();
    }
};

void readClasses (Steinberg::IPluginFactory& factory, Steinberg::IPluginFactory2* factory2,
                  Steinberg::IPluginFactory3* factory3, ModuleInfo& result)
{
    // A zero or negative count reads no classes.
    const auto count = factory.countClasses();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        ClassInfo info;

        Steinberg::PClassInfo basic;
        markUnwritten (basic);
        // A failing class is skipped and the others are still read. Only the last failure's
        // message remains in result.error.
        if (factory.getClassInfo (i, &basic) != Steinberg::kResultOk)
        {
            result.error = "getClassInfo failed for class " + juce::String (i);
            continue;
        }

        info.cid = toClassId (basic.cid);
        info.cardinality = basic.cardinality;
        info.category = fromField (basic.category);
        info.name = fromField (basic.name);

        if (factory2 != nullptr)
        {
            Steinberg::PClassInfo2 info2;
            markUnwritten (info2);
            // A failed getClassInfo2 only leaves hasInfo2 false; no error is recorded.
            if (factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
            {
                info.hasInfo2 = true;
                info.classFlags = info2.classFlags;
                info.subCategories = fromField (info2.subCategories);
                info.vendor = fromField (info2.vendor);
                info.version = fromField (info2.version);
                info.sdkVersion = fromField (info2.sdkVersion);
                // category and name are checked here even though their text is taken from the
                // basic info.
                info.zeroPadded = isZeroPadded (info2.category) && isZeroPadded (info2.name)
                                  && isZeroPadded (info2.subCategories) && isZeroPadded (info2.vendor)
                                  && isZeroPadded (info2.version) && isZeroPadded (info2.sdkVersion);
            }
        }

        if (factory3 != nullptr)
        {
            Steinberg::PClassInfoW infoW;
            markUnwritten (infoW);
            // A failed Unicode query only leaves hasUnicode false.
            if (factory3->getClassInfoUnicode (i, &infoW) == Steinberg::kResultOk)
            {
                info.hasUnicode = true;
                info.unicodeName = fromField (infoW.name);
                info.unicodeSubCategories = fromField (infoW.subCategories);
                info.unicodeVendor = fromField (infoW.vendor);
                info.unicodeVersion = fromField (infoW.version);
                info.unicodeSdkVersion = fromField (infoW.sdkVersion);
                info.unicodeZeroPadded = isZeroPadded (infoW.category) && isZeroPadded (infoW.name)
                                         && isZeroPadded (infoW.subCategories) && isZeroPadded (infoW.vendor)
                                         && isZeroPadded (infoW.version) && isZeroPadded (infoW.sdkVersion);
            }
        }

        // The class is kept even when the version 2 or Unicode queries failed; the has flags tell
        // which parts are valid.
        result.classes.push_back (info);
    }
}

void readFactory (Steinberg::IPluginFactory& factory, ModuleInfo& result)
{
    Steinberg::PFactoryInfo info;
    markUnwritten (info);
    // Without factory info, no classes are read at all.
    if (factory.getFactoryInfo (&info) != Steinberg::kResultOk)
    {
        result.error = "getFactoryInfo failed";
        return;
    }

    result.factory.vendor = fromField (info.vendor);
    result.factory.url = fromField (info.url);
    result.factory.email = fromField (info.email);
    result.factory.flags = info.flags;
    result.factory.zeroPadded = isZeroPadded (info.vendor) && isZeroPadded (info.url) && isZeroPadded (info.email);

    Held<Steinberg::IPluginFactory2> factory2;
    Held<Steinberg::IPluginFactory3> factory3;
    // Both held pointers are released when readFactory returns, after readClasses has finished
    // with them.
    factory.queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2.ptr));
    factory.queryInterface (Steinberg::IPluginFactory3_iid, reinterpret_cast<void**> (&factory3.ptr));
    result.hasFactory2 = factory2.ptr != nullptr;
    result.hasFactory3 = factory3.ptr != nullptr;

    readClasses (factory, factory2.ptr, factory3.ptr, result);
}
} // namespace

juce::File findModuleBinary (const juce::File& bundleOrBinary)
{
    // An existing file is taken as the binary itself.
    if (bundleOrBinary.existsAsFile())
        return bundleOrBinary;

    // Only the x86_64 Linux architecture directory is searched.
    const auto archDir = bundleOrBinary.getChildFile ("Contents").getChildFile ("x86_64-linux");
    const auto expected = archDir.getChildFile (bundleOrBinary.getFileNameWithoutExtension() + ".so");
    if (expected.existsAsFile())
        return expected;

    // A renamed bundle still holds its original binary name.
    const auto candidates = archDir.findChildFiles (juce::File::findFiles, false, "*.so");
    // For example, a bundle renamed from Bar.vst3 to Foo.vst3 has no Foo.so but still has Bar.so,
    // which is found here. When there is no .so at all, the non-existent expected path is returned
    // and readModuleInfo reports the missing binary.
    return candidates.isEmpty() ? expected : candidates.getFirst();
}

ModuleInfo readModuleInfo (const juce::File& bundleOrBinary)
{
    ModuleInfo result;
    result.binary = findModuleBinary (bundleOrBinary);

    if (!result.binary.existsAsFile())
    {
        result.error = "no module binary in " + bundleOrBinary.getFullPathName();
        return result;
    }

    // RTLD_NOW resolves every symbol at open time, so unresolved dependencies fail here.
    // RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* handle = dlopen (result.binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* message = dlerror();
        result.error = "dlopen failed: " + juce::String (message != nullptr ? message : "unknown error");
        return result;
    }

    // dlsym gives nullptr for an absent symbol, and that is recorded in the has flags.
    auto* entry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
    auto* exit = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit"));
    auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
    result.hasModuleEntry = entry != nullptr;
    result.hasModuleExit = exit != nullptr;
    result.hasGetPluginFactory = getFactory != nullptr;

    // A Linux module must not be used before ModuleEntry succeeded.
    result.moduleEntryOk = entry != nullptr && entry (handle);

    // Only the first problem in this order is reported: entry, then GetPluginFactory, then the
    // factory itself.
    if (!result.moduleEntryOk)
        result.error = entry == nullptr ? "ModuleEntry is missing" : "ModuleEntry failed";
    else if (getFactory == nullptr)
        result.error = "GetPluginFactory is missing";
    else
    {
        // The holder ends with this block, so the factory is released before ModuleExit and
        // dlclose, while the module's code is still loaded.
        Held<Steinberg::IPluginFactory> factory;
        factory.ptr = getFactory();

        if (factory.ptr == nullptr)
            result.error = "GetPluginFactory returned no factory";
        else
            readFactory (*factory.ptr, result);
    }

    // ModuleExit runs only after a successful ModuleEntry.
    if (result.moduleEntryOk && exit != nullptr)
        result.moduleExitOk = exit();

    // Every path that opened the module closes it here.
    dlclose (handle);
    return result;
}

std::array<std::uint32_t, 4> classIdWords (const ClassId& cid)
{
    const auto byteAt = [&cid] (int i) { return (std::uint32_t) cid[(size_t) i]; };
    // Joins four bytes with the first byte as most significant: 01 02 03 04 gives 0x01020304.
    const auto bigEndian = [&byteAt] (int i)
    { return (byteAt (i) << 24) | (byteAt (i + 1) << 16) | (byteAt (i + 2) << 8) | byteAt (i + 3); };

#if COM_COMPATIBLE
    // Windows layout: a little-endian first word, then the two halves of the second
    // word, each little-endian (see INLINE_UID in funknown.h).
    const auto first = (byteAt (3) << 24) | (byteAt (2) << 16) | (byteAt (1) << 8) | byteAt (0);
    // For bytes 04 05 06 07, first is taken from bytes 0 to 3, and second becomes 0x05040706.
    const auto second = (byteAt (5) << 24) | (byteAt (4) << 16) | (byteAt (7) << 8) | byteAt (6);
    return { first, second, bigEndian (8), bigEndian (12) };
#else
    // All four words are read big-endian.
    return { bigEndian (0), bigEndian (4), bigEndian (8), bigEndian (12) };
#endif
}

juce::String classIdGuidText (const ClassId& cid)
{
    const auto w = classIdWords (cid);
    // paddedLeft keeps leading zeros: 0x1A with 4 digits becomes "001A".
    const auto hex = [] (std::uint32_t value, int digits)
    { return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', digits).toUpperCase(); };

    // The word halves give the 8-4-4-4 groups. The last group is the low half of word 2 joined
    // directly to word 3, 12 digits in all.
    return hex (w[0], 8) + "-" + hex (w[1] >> 16, 4) + "-" + hex (w[1] & 0xffff, 4) + "-" + hex (w[2] >> 16, 4) + "-"
           + hex (w[2] & 0xffff, 4) + hex (w[3], 8);
}

juce::String classIdHexBytes (const ClassId& cid)
{
    juce::StringArray bytes;
    for (auto b : cid)
        bytes.add (juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase());
    return bytes.joinIntoString (" ");
}

} // namespace OrvelHost
