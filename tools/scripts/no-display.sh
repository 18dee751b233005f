# shellcheck shell=bash disable=SC2034
# The X display a test sees when it has none of its own: a name the X client library refuses
# before it looks for any server (it has no colon), so no test ever meets a server it did not
# start. An empty or unset DISPLAY would not do: JUCE then tries ":0", and a test would connect to
# whatever is there (a developer's desktop, or a server another job starts and stops) and die
# with it. Tests that need a display run under with-xvfb.sh, which sets DISPLAY for its command.
# Sourced by phases.sh (so by test.sh and sanitizers.sh) and read by cmake/TestDisplay.cmake,
# which gives it to every test CTest runs.
ORVEL_NO_DISPLAY=orvel-tests-have-no-display
