#include <gtest/gtest.h>

#include "SysInfo.h"
#include "TestSupport.h"
#include "flowChoice.h"

namespace {

const char* nameOf(FlowChoice::Flow flow) {
    switch (flow) {
    case FlowChoice::INSTALL: return "install";
    case FlowChoice::UNINSTALL: return "uninstall";
    case FlowChoice::EXTRACT: return "extract";
    }
    return "?";
}

} // namespace

// Raw command lines, as the program is given them, to the flow it runs.
TEST(ChooseFlowTest, TheCommandLineAsMsiexecReadsItChoosesTheFlow) {
    const struct {
        std::wstring commandLine;
        const char* flow;
        std::wstring folder;
        std::string ignored;
    } cases[] = {
        // A backslash before a quote closes the value: the word after it stands on its own...
        {L"FOO=\"C:\\Data\\\" uninstall /qn", "uninstall", L"", ""},
        // ...and a value that holds the word is a value.
        {L"/qn INSTALLDIR=\"C:\\My App\\\" COMMENT=\"do not uninstall\"", "install", L"", ""},
        {L"extract \"C:\\out dir\\\"", "extract", L"C:\\out dir\\", ""},
        {L"extract \"C:\\out dir\\\" /qn \"a b\"", "extract", L"C:\\out dir\\", "</qn><a b>"},
        {L"", "install", L"", ""},
        {L"/qn /l*v x.log", "install", L"", ""},
        {L"uninstall", "uninstall", L"", ""},
        {L"/qn\tuninstall", "uninstall", L"", ""},
        {L"\"uninstall\" /qn", "uninstall", L"", ""},
        {L"\"\" uninstall", "uninstall", L"", ""},
        {L"uninstall extract", "uninstall", L"", ""},
        {L"Uninstall /uninstall -uninstall uninstallx", "install", L"", ""},
        {L"\"NOTE=x uninstall\" NOTE2=\"uninstall \"\"y\"\"\"", "install", L"", ""},
        {L"extract", "extract", L"", ""},
        {L"extract \"\"", "extract", L"", ""},
        // A folder named uninstall is a folder here.
        {L"extract uninstall", "extract", L"uninstall", ""},
        {L"\"extract\" \"C:\\a \"\"b\"\"\"", "extract", L"C:\\a \"b\"", ""},
        {L"/qn extract", "install", L"", ""},
        // msiexec's options beside extract's folder are options, never the folder.
        {L"extract /qn", "extract", L"", "</qn>"},
        {L"extract -Passive /l*v x.log \"C:\\p\" /norestart z", "extract", L"C:\\p", "<-Passive></l*v><x.log></norestart><z>"},
        {L"extract /QB- C:\\p /q", "extract", L"C:\\p", "</QB-></q>"},
        {L"extract /l*v", "extract", L"", "</l*v>"},
        {L"Extract C:\\x", "install", L"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.commandLine));
        const FlowChoice choice = chooseFlow(SysInfo::splitMsiexecArgs(c.commandLine));
        EXPECT_STREQ(c.flow, nameOf(choice.flow));
        EXPECT_EQ(c.folder, choice.folder);
        EXPECT_EQ(c.ignored, testing_support::bracketed(choice.ignored));
    }
}
