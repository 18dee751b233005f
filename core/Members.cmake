# Processor members outside the mastering modules.
orvel_sources(OrvelBrask
    KickDetector.cpp
    ScopeRing.cpp
    AutoGain.cpp
    VolMatchMeter.cpp
    TiltVolumeStage.cpp
    SubEnhancer.cpp)
