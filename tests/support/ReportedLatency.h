#pragma once

// The latency the plug-in reports, in samples, at the rates the tests play: the same in every
// switch state (the largest the chain can need), so it changes only when a stage's delay does.
constexpr int reportedLatency44k = 9877;
constexpr int reportedLatency48k = 9932;
constexpr int reportedLatency96k = 15746;
