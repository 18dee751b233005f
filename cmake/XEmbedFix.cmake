# JUCE 7.0.5's X11 embedding component (the window our host shows a plug-in's editor in) answers
# a resize of the embedded window with a call it posts to itself holding a plain pointer. When
# the editor closes before that call runs, the call reads freed memory and takes our host down.
# The module is therefore compiled from a copy, made here in the build tree, whose posted call
# first checks that the component still exists. Nothing else changes.

set(_gui_extra_dir "${ORVEL_JUCE_MODULES_DIR}/juce_gui_extra")
set(_xembed_patched_dir "${CMAKE_BINARY_DIR}/juce_gui_extra_fixed")

file(READ "${_gui_extra_dir}/native/juce_linux_XEmbedComponent.cpp" _xembed)
set(_unguarded
"                        MessageManager::callAsync ([this] {componentMovedOrResized (owner, true, true);});")
set(_guarded
"                        MessageManager::callAsync ([this, alive = Component::SafePointer<Component> (&owner)]
                        {
                            if (alive != nullptr)
                                componentMovedOrResized (owner, true, true);
                        });")
string(FIND "${_xembed}" "${_unguarded}" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "The X11 embedding component of this JUCE differs from 7.0.5's: review cmake/XEmbedFix.cmake")
endif()
string(REPLACE "${_unguarded}" "${_guarded}" _xembed "${_xembed}")
file(WRITE "${_xembed_patched_dir}/juce_linux_XEmbedComponent.cpp.in" "${_xembed}")
configure_file("${_xembed_patched_dir}/juce_linux_XEmbedComponent.cpp.in"
               "${_xembed_patched_dir}/juce_linux_XEmbedComponent.cpp" COPYONLY)

# The module's unity file includes its parts relative to itself: outside JUCE's tree they become
# absolute, and the embedding component's part becomes the copy.
file(READ "${_gui_extra_dir}/juce_gui_extra.cpp" _unity)
string(REPLACE "#include \"native/juce_linux_XEmbedComponent.cpp\""
               "#include \"${_xembed_patched_dir}/juce_linux_XEmbedComponent.cpp\"" _unity "${_unity}")
string(REGEX REPLACE "#include \"([^/\"][^\"]*)\"" "#include \"${_gui_extra_dir}/\\1\"" _unity "${_unity}")
string(REPLACE "#include \"${_gui_extra_dir}/${_xembed_patched_dir}" "#include \"${_xembed_patched_dir}" _unity "${_unity}")
file(WRITE "${_xembed_patched_dir}/juce_gui_extra.cpp.in" "${_unity}")
configure_file("${_xembed_patched_dir}/juce_gui_extra.cpp.in" "${_xembed_patched_dir}/juce_gui_extra.cpp" COPYONLY)

get_property(_gui_extra_sources TARGET juce_gui_extra PROPERTY INTERFACE_SOURCES)
list(TRANSFORM _gui_extra_sources REPLACE ".*/juce_gui_extra\\.cpp$" "${_xembed_patched_dir}/juce_gui_extra.cpp")
set_property(TARGET juce_gui_extra PROPERTY INTERFACE_SOURCES "${_gui_extra_sources}")
list(APPEND ORVEL_FIXED_JUCE_MODULE_SOURCES "${_xembed_patched_dir}/juce_gui_extra.cpp")
