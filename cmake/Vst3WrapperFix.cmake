# JUCE 7.0.5's VST3 wrapper has three faults that let a host's bad input corrupt memory or
# take the host down, and one that loses a host's writes:
# - it trusts the private-data length stored at the end of a state blob, so a corrupt or
#   hostile blob makes it read far outside the buffer and crash the host;
# - it copies a block longer than the host announced in setupProcessing into channel
#   buffers sized for the announcement, writing past them;
# - it sizes its buffers for whatever setupProcessing announces, so a negative block size
#   throws std::bad_alloc out through the VST3 interface into the host;
# - while the host is stopped it applies a controller write at once and again from the next
#   block's process data, so the second copy undoes what the plug-in wrote in between.
# The bundle is therefore built from a copy of the installed wrapper, made here in the
# build tree, that refuses a blob whose trailer does not fit, runs an oversize block in
# pieces no longer than the announced size, and refuses a setup that nothing can be
# prepared for, and skips the second copy of a controller write. Further down it passes the
# plug-in's answers to host writes on in order (asking the host to read every value again once it
# has handed an answer from a block's output to the edit controller) and trims the wrapper's own
# cost per block (an allocation on the audio thread among it); nothing else changes.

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

# Unusable setups: refused before anything is sized, so the previous setup stays.
set(_setup_start
"        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;

        processSetup = newSetup;")
set(_setup_checked
"        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;

        // A rate that is not a positive finite number, or no samples per block, sizes nothing.
        if (! (std::isfinite (newSetup.sampleRate) && newSetup.sampleRate > 0.0) || newSetup.maxSamplesPerBlock < 1)
            return kInvalidArgument;

        processSetup = newSetup;")
string(FIND "${_text}" "${_setup_start}" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5's: review cmake/Vst3WrapperFix.cmake")
endif()
string(REPLACE "${_setup_start}" "${_setup_checked}" _text "${_text}")

# Oversize blocks: the two dispatch lines go through a piece-wise step.
set(_dispatch
"            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);")
set(_dispatch_in_pieces
"            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudioInPieces<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudioInPieces<double> (data);")
set(_process_audio
"    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)")
file(READ "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperPieces.inc" _pieces)
foreach(_needle IN ITEMS _dispatch _process_audio)
    string(FIND "${_text}" "${${_needle}}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5's: review cmake/Vst3WrapperFix.cmake")
    endif()
endforeach()
string(REPLACE "${_dispatch}" "${_dispatch_in_pieces}" _text "${_text}")
string(REPLACE "${_process_audio}" "${_pieces}${_process_audio}" _text "${_text}")
# Controller writes made while the host is stopped, and the plug-in's own edits announced from the
# message thread, are not played again from the next block's process data (see
# Vst3WrapperEchoes.inc).
function(orvel_wrapper_replace text_var old new)
    string(FIND "${${text_var}}" "${old}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5's: review cmake/Vst3WrapperFix.cmake")
    endif()
    string(REPLACE "${old}" "${new}" _replaced "${${text_var}}")
    set(${text_var} "${_replaced}" PARENT_SCOPE)
endfunction()

file(READ "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperEchoes.inc" _echoes)
set(_cache_index_line
"    int findCacheIndexForParamID (Vst::ParamID paramID) const noexcept { return vstParamIDs.indexOf (paramID); }")
orvel_wrapper_replace(_text "${_cache_index_line}" "${_cache_index_line}\n${_echoes}")
set(_cache_setup
"        cachedParamValues = CachedParamValues { { vstParamIDs.begin(), vstParamIDs.end() } };")
orvel_wrapper_replace(_text "${_cache_setup}" "${_cache_setup}\n        buildControllerWriteNotes();")
orvel_wrapper_replace(_text
"                if (! owner.vst3IsPlaying)
                    setValueAndNotifyIfChanged (param, (float) v);"
"                if (! owner.vst3IsPlaying)
                {
                    owner.beginHostWrite();
                    setValueAndNotifyIfChanged (param, (float) v);
                    if (owner.audioProcessor != nullptr)
                        owner.audioProcessor->noteControllerWrite (param, (float) v);
                    owner.announceHostWriteAnswers();
                }")
# The plug-in's answers to a host's write reach the host in order with the host's own writes: on
# the edit controller at once, on the thread the write came on; from the process data in the same
# block's output changes. Told later from the plug-in's own message thread, an answer could land
# on the host's side after a value the host wrote since, and the host would send it back over that
# value (see core/HostWriteAnswers.h).
orvel_wrapper_replace(_text
"#include \"../utility/juce_IncludeModuleHeaders.h\""
"#include \"../utility/juce_IncludeModuleHeaders.h\"
#include \"${CMAKE_CURRENT_LIST_DIR}/../core/HostWriteAnswers.h\"")
file(READ "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperAnswers.inc" _answers)
set(_param_changed_line
"    void paramChanged (Steinberg::int32 parameterIndex, Vst::ParamID vstParamId, double newValue)")
orvel_wrapper_replace(_text "${_param_changed_line}" "${_answers}\n${_param_changed_line}")
orvel_wrapper_replace(_text
"                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                        setValueAndNotifyIfChanged (*param, (float) change->value);"
"                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                        if (! comPluginInstance->isEchoOfControllerWrite (*param, (float) change->value))
                            setValueAndNotifyIfChanged (*param, (float) change->value);")
# The plug-in's own edits, announced to the host from the message thread, come back in the next
# block's process data like the controller writes above: noted the same way.
orvel_wrapper_replace(_text
"            EditController::setParamNormalized (vstParamId, newValue);
            performEdit (vstParamId, newValue);"
"            EditController::setParamNormalized (vstParamId, newValue);
            if (audioProcessor != nullptr)
                if (auto* param = audioProcessor->getParamForVSTParamID (vstParamId))
                    audioProcessor->noteControllerWrite (*param, (float) newValue);
            performEdit (vstParamId, newValue);")
orvel_wrapper_replace(_text
"        if (data.inputParameterChanges != nullptr)
            processParameterChanges (*data.inputParameterChanges);"
"        if (data.inputParameterChanges != nullptr)
        {
            auto* answers = dynamic_cast<::HostWriteAnswers*> (pluginInstance);
            if (answers != nullptr)
                answers->beginHostWrite();
            processParameterChanges (*data.inputParameterChanges);
            if (answers != nullptr)
            {
                AudioProcessorParameter* answered[32];
                const int count = answers->endHostWrite (answered, 32);
                for (int i = 0; i < count; ++i)
                    comPluginInstance->reportAnswerInOutput (*answered[i]);
            }
        }
        comPluginInstance->controllerWriteBlockDone();")

# Per-block costs of the wrapper, none of which changes what a host sees or receives:
# - the output changes passed over every parameter's flag word in every block; a flag raised after
#   each value set lets a block with no change skip that pass (a value set during a pass raises it
#   again, so it goes out with the next block at the latest, as before);
# - the processor's host-write interface above was looked up with a dynamic_cast in every block;
# - the input buses' channel mapping was copied in every block, which allocates on the audio
#   thread (a patched copy of juce_VST3Common.h, used by this wrapper alone, takes it by reference).
orvel_wrapper_replace(_text
"    void setParameterValue (Steinberg::int32 paramIndex, float value)
    {
        cachedParamValues.set (paramIndex, value);
    }

    template <typename Callback>
    void forAllChangedParameters (Callback&& callback)
    {
        cachedParamValues.ifSet"
"    void setParameterValue (Steinberg::int32 paramIndex, float value)
    {
        cachedParamValues.set (paramIndex, value);
        anyParameterValueSet.store (true, std::memory_order_release);
    }

    std::atomic<bool> anyParameterValueSet { false };

    template <typename Callback>
    void forAllChangedParameters (Callback&& callback)
    {
        if (! anyParameterValueSet.exchange (false, std::memory_order_acq_rel))
            return;

        cachedParamValues.ifSet")
orvel_wrapper_replace(_text
"            auto* answers = dynamic_cast<::HostWriteAnswers*> (pluginInstance);"
"            auto* answers = hostWriteAnswers();")
orvel_wrapper_replace(_text
"    //==============================================================================
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override"
"    ::HostWriteAnswers* hostWriteAnswers() noexcept
    {
        if (! hostWriteAnswersLookedUp)
        {
            cachedHostWriteAnswers = dynamic_cast<::HostWriteAnswers*> (pluginInstance);
            hostWriteAnswersLookedUp = true;
        }
        return cachedHostWriteAnswers;
    }

    ::HostWriteAnswers* cachedHostWriteAnswers = nullptr;
    bool hostWriteAnswersLookedUp = false;

    //==============================================================================
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override")

set(_common_src "${ORVEL_JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
file(READ "${_common_src}" _common)
orvel_wrapper_replace(_common
"            const auto mapping = map[busIndex];"
"            const auto& mapping = map[busIndex];")
file(WRITE "${_patched_dir}/juce_VST3Common.h.in" "${_common}")
configure_file("${_patched_dir}/juce_VST3Common.h.in" "${_patched_dir}/juce_VST3Common.h" COPYONLY)
orvel_wrapper_replace(_text
"#include <juce_audio_processors/format_types/juce_VST3Common.h>"
"#include \"${_patched_dir}/juce_VST3Common.h\"")

# Editing a piece pasted in above configures the copy again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperPieces.inc"
    "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperEchoes.inc"
    "${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperAnswers.inc")

# The copy lives outside JUCE's tree, so its relative includes become absolute.
string(REPLACE "#include \"../utility/" "#include \"${_wrapper_dir}/utility/" _text "${_text}")

file(WRITE "${_patched}.in" "${_text}")
configure_file("${_patched}.in" "${_patched}" COPYONLY)

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_patched}")
