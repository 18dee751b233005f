# The test programs' own code only builds, feeds and checks; what they measure runs in the
# library and the bundle, built fully optimised. Their files build at -O1, which takes a good
# part off a cold build on two cores (the precompiled headers stay valid: both levels optimise).
function(orvel_quick_test_code target)
    orvel_own_code(${target} OPTIONS $<$<CONFIG:Release>:-O1>)
endfunction()
