/*
 * Runs the host program in child processes under the C locale and under a German locale whose
 * decimal mark is a comma, and checks that every parameter's value texts match. runHostIn wraps
 * the host in a shell that sets LC_ALL. The test first confirms the locale really took effect,
 * then compares the two runs.
 */
#include "E2eSupport.h"

namespace
{
// Runs our host in a child process with LC_ALL set, and returns its JSON.
juce::var runHostIn (const juce::String& locale, const juce::StringArray& arguments)
{
    const juce::String script = "LC_ALL=" + locale + " exec \"$0\" \"$@\"";
    // The host's path follows the script as $0, so exec runs it with the remaining arguments as
    // $@.
    juce::StringArray args{ "/bin/sh", "-c", script, E2e::hostProgram().getFullPathName() };
    args.addArray (arguments);

    juce::ChildProcess host;
    // A host that fails to start gives a void var, which fails the checks that follow.
    if (!host.start (args, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (120000);
    return juce::JSON::parse (output);
}
} // namespace

TEST (Locale, ValueTextsAreTheSameWhereTheDecimalMarkIsAComma)
{
    constexpr auto german = "de_DE.UTF-8";

    // The host really runs with "," as its decimal mark, or this test would prove nothing.
    const auto info = runHostIn (german, { "info", E2e::bundle().getFullPathName() });
    ASSERT_EQ (info["host"]["decimalPoint"].toString(), ",")
        << "the locale " << german << " is missing (tools/scripts/deps.sh makes it)";

    const juce::StringArray params{ "params", E2e::bundle().getFullPathName(), "--values", "0,0.013,0.37,0.5,0.999,1" };
    const auto plain = runHostIn ("C", params);
    const auto comma = runHostIn (german, params);
    ASSERT_TRUE (plain.isArray());
    // The parameter count is pinned, so adding or removing a parameter changes this number.
    ASSERT_EQ (plain.size(), 738);
    ASSERT_EQ (comma.size(), plain.size());

    int differing = 0, withDecimals = 0;
    for (int i = 0; i < plain.size(); ++i)
    {
        const auto& textsC = *plain[i]["texts"].getArray();
        const auto& textsDe = *comma[i]["texts"].getArray();
        ASSERT_EQ (textsC.size(), textsDe.size());
        for (int k = 0; k < textsC.size(); ++k)
        {
            const auto expected = textsC[k]["text"].toString();
            withDecimals += expected.containsChar ('.') ? 1 : 0;
            // Every mismatch is counted, but only the first five are reported.
            if (textsDe[k]["text"].toString() != expected && ++differing <= 5)
                ADD_FAILURE() << plain[i]["name"].toString() << " at " << (double) textsC[k]["value"] << ": \""
                              << textsDe[k]["text"].toString() << "\" instead of \"" << expected << "\"";
        }
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (withDecimals, 500) << "texts with a decimal point are what this compares";
}
