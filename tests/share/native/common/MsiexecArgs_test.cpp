/*
 * Tests how an msiexec command line is split into arguments, then which UI level msiexec's own
 * options ask for and which file its log option names. bracketed wraps each argument in <>, so
 * empty arguments and inner spaces stay visible.
 */
#include <gtest/gtest.h>

#include "SysInfo.h"
#include "TestSupport.h"
#include "tstrings.h"

// Outside quotes, whitespace separates arguments. Quotes group text and are removed, and a doubled
// quote inside quotes gives one quote. An unclosed quote runs to the end, and backslashes are kept
// as written.
TEST(SplitMsiexecArgsTest, QuotesGroupAndDoubledQuotesStandForOne) {
    const struct {
        std::wstring text;
        std::string args;
    } cases[] = {
        {L"", ""},
        {L"  \t ", ""},
        {L"uninstall /qn", "<uninstall></qn>"},
        {L"NAME=\"a \"\"b\"\" c\"", "<NAME=a \"b\" c>"},
        {L"\"NAME=a b\"  X=\"\"", "<NAME=a b><X=>"},
        {L"/l*v \"C:\\My Logs\\r.txt\"\tP=1", "</l*v><C:\\My Logs\\r.txt><P=1>"},
        {L"\"\" x", "<><x>"},
        {L"A=\"open to the end", "<A=open to the end>"},
        {L"P=\"C:\\dir\\\\\" Q=2", "<P=C:\\dir\\\\><Q=2>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.args, testing_support::bracketed(SysInfo::splitMsiexecArgs(c.text))) << tstrings::toUtf8(c.text);
    }
}

// Unlike the C runtime's argument rules, a quote after a backslash still closes the quoted run, so
// a directory value ending in '\\' does not swallow the rest of the line.
TEST(SplitMsiexecArgsTest, ABackslashBeforeAQuoteEscapesNothing) {
    const struct {
        std::wstring text;
        std::string args;
    } cases[] = {
        {L"FOO=\"C:\\Data\\\" uninstall /qn", "<FOO=C:\\Data\\><uninstall></qn>"},
        {L"/qn INSTALLDIR=\"C:\\My App\\\" COMMENT=\"do not uninstall\"",
         "</qn><INSTALLDIR=C:\\My App\\><COMMENT=do not uninstall>"},
        {L"extract \"C:\\out dir\\\"", "<extract><C:\\out dir\\>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.args, testing_support::bracketed(SysInfo::splitMsiexecArgs(c.text))) << tstrings::toUtf8(c.text);
    }
}

TEST(UiRequestTest, MsiexecsOwnOptionsOnly) {
    using SysInfo::UiRequest;
    const struct {
        std::wstring text;
        UiRequest request;
    } cases[] = {
        {L"", UiRequest::FULL},
        {L"INSTALLDIR=C:\\x /l*v log.txt", UiRequest::FULL},
        {L"/qb", UiRequest::FULL},
        {L"/qr /qf /qb+ /qb!", UiRequest::FULL},
        {L"/q", UiRequest::SILENT},
        {L"/qn", UiRequest::SILENT},
        {L"-QN+", UiRequest::SILENT},
        {L"/qn-", UiRequest::SILENT},
        {L"/Quiet", UiRequest::SILENT},
        {L"uninstall /qn /passive", UiRequest::SILENT},
        {L"/passive", UiRequest::NO_MODAL},
        {L"-qb-", UiRequest::NO_MODAL},
        {L"/qb!-", UiRequest::NO_MODAL},
        {L"/QB-!", UiRequest::NO_MODAL},
        // A value, however it reads, is not an option.
        {L"NOTE=\" /qn \"", UiRequest::FULL},
        {L"\"NOTE= /quiet\" /qb", UiRequest::FULL},
        {L"/qnx /quieter qn /", UiRequest::FULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.request), static_cast<int>(SysInfo::uiRequestOf(SysInfo::splitMsiexecArgs(c.text))))
            << tstrings::toUtf8(c.text);
    }
}

TEST(LogFileOfTest, TheFileOfMsiexecsLogOption) {
    const struct {
        std::wstring text;
        std::wstring file;
    } cases[] = {
        {L"", L""},
        {L"/qn INSTALLDIR=C:\\x", L""},
        {L"/l*v \"C:\\My Logs\\setup.log\" /qn", L"C:\\My Logs\\setup.log"},
        {L"/qn -L*VX+! a.log", L"a.log"},
        {L"/l b.log", L"b.log"},
        {L"/log c.log", L"c.log"},
        {L"/LOG \"d e.log\"", L"d e.log"},
        {L"uninstall /lv first.log /l* second.log", L"second.log"},
        // Not log options: an unknown mode letter, other words.
        {L"/lz x.log /logx y.log /lang z.log", L""},
        // A value, however it reads, is not an option.
        {L"NOTE=\" /l*v n.log\"", L""},
        // An option without its file names none.
        {L"/l*v", L""},
        {L"/l*v \"\"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tstrings::toUtf8(c.file), tstrings::toUtf8(SysInfo::logFileOf(SysInfo::splitMsiexecArgs(c.text))))
            << tstrings::toUtf8(c.text);
    }
}
