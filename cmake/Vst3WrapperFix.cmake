# JUCE 7.0.5's VST3 wrapper trusts the private-data length stored at the end of a state
# blob: a corrupt or hostile blob makes it read far outside the buffer and crash the host.
# The bundle is therefore built from a copy of the installed wrapper, made here in the
# build tree, that refuses a blob whose trailer does not fit. Nothing else changes.

set(_wrapper_dir "${ORVEL_JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_wrapper_src "${_wrapper_dir}/VST3/juce_VST3_Wrapper.cpp")
set(_patched_dir "${CMAKE_BINARY_DIR}/juce_vst3_wrapper")
set(_patched "${_patched_dir}/juce_VST3_Wrapper.cpp")

file(READ "${_wrapper_src}" _text)

set(_unchecked
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);")
set(_checked
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // A trailer whose length does not fit the blob is corrupt: keep the current state.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);")

string(FIND "${_text}" "${_unchecked}" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5's: review cmake/Vst3WrapperFix.cmake")
endif()

string(REPLACE "${_unchecked}" "${_checked}" _text "${_text}")
# The copy lives outside JUCE's tree, so its relative includes become absolute.
string(REPLACE "#include \"../utility/" "#include \"${_wrapper_dir}/utility/" _text "${_text}")

file(WRITE "${_patched}.in" "${_text}")
configure_file("${_patched}.in" "${_patched}" COPYONLY)

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_patched}")
