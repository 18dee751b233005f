# The test programs' own code only builds, feeds and checks; what they measure runs in the
# library and the bundle, built fully optimised. Their files build at -O1, which takes a good
# part off a cold build on two cores (the precompiled headers stay valid: both levels optimise).
function(orvel_quick_test_code target)
    get_target_property(sources ${target} SOURCES)
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
        $<$<CONFIG:Release>:-O1>)
endfunction()
