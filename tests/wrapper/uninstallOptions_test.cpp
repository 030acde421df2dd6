/*
 * Checks how readUninstallOptions turns msiexec-style arguments, split by
 * SysInfo::splitMsiexecArgs, into properties, a log file with mode and attribute bits, ignored
 * arguments and a UI level. Each test walks a table of command lines under SCOPED_TRACE, so a
 * failure names its input. The first test renders properties and ignored arguments as bracketed
 * text, so order, names and values compare as one string. The second compares the message a bad
 * log option fails with, and the third reads only uiLevel.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>

#include "SysInfo.h"
#include "TestSupport.h"
#include "uninstallOptions.h"

namespace {

// The bits that "*" in a log option stands for, without verbose or extra debug; cases add
// INSTALLLOGMODE_VERBOSE for "v" and INSTALLLOGMODE_EXTRADEBUG for "x". "/log" with no letters and
// "/liwearucmop" (i, w, e, a, r, u, c, m, o, p) each give this same set, while a bare "/l" gives a
// smaller one.
const DWORD allButVerbose = INSTALLLOGMODE_INFO | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_ERROR |
                            INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_USER |
                            INSTALLLOGMODE_COMMONDATA | INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_OUTOFDISKSPACE |
                            INSTALLLOGMODE_PROPERTYDUMP;

} // namespace

TEST(ReadUninstallOptionsTest, PropertiesLogAndIgnoredArguments) {
    const struct {
        std::wstring text;
        std::string properties;  // <NAME=VALUE> in name order
        // Empty, with logMode and logAttributes 0, when the line holds no log option.
        std::wstring logFile;
        DWORD logMode;
        DWORD logAttributes;
        // Arguments not taken, in order; REBOOT and REMOVE in any letter case land here, while
        // names that only begin with them, such as REBOOTX and REMOVE_LOG, stay properties.
        std::string ignored;
    } cases[] = {
        {L"uninstall", "", L"", 0, 0, ""},
        {L"/qn uninstall /norestart /quiet /passive /qb- /QN+ -qr", "", L"", 0, 0, ""},
        {L"uninstall KEEPDATA=1 NOTE=\"a \"\"b\"\" c\"", "<KEEPDATA=1><NOTE=a \"b\" c>", L"", 0, 0, ""},
        {L"NOTE=before uninstall _x.y=\"\"", "<NOTE=before><_x.y=>", L"", 0, 0, ""},
        {L"uninstall /l*v log.txt", "", L"log.txt", allButVerbose | INSTALLLOGMODE_VERBOSE, 0, ""},
        {L"/L*VX \"my log.txt\" uninstall", "", L"my log.txt",
         allButVerbose | INSTALLLOGMODE_VERBOSE | INSTALLLOGMODE_EXTRADEBUG, 0, ""},
        {L"uninstall /log x.log", "", L"x.log", allButVerbose, 0, ""},
        {L"uninstall -le+! x.log", "", L"x.log", INSTALLLOGMODE_ERROR, INSTALLLOGATTRIBUTES_APPEND | INSTALLLOGATTRIBUTES_FLUSHEACHLINE,
         ""},
        {L"uninstall /liwearucmop x.log", "", L"x.log", allButVerbose, 0, ""},
        {L"uninstall /l x.log", "", L"x.log",
         INSTALLLOGMODE_INFO | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_ACTIONSTART |
             INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_OUTOFDISKSPACE,
         0, ""},
        // The last log option counts.
        {L"/lv a.log uninstall /le b.log", "", L"b.log", INSTALLLOGMODE_ERROR, 0, ""},
        {L"uninstall REBOOT=Force", "", L"", 0, 0, "<REBOOT=Force>"},
        // The whole product goes: features named for removal are not taken.
        {L"uninstall REMOVE=F2 KEEP=1", "<KEEP=1>", L"", 0, 0, "<REMOVE=F2>"},
        // Wine's installer upper-cases the names: neither property reaches it in any case.
        {L"reboot=Force uninstall Remove=ALL \"rEbOoT=x y\" REMOVE_LOG=1 REBOOTX=1", "<REBOOTX=1><REMOVE_LOG=1>", L"",
         0, 0, "<reboot=Force><Remove=ALL><rEbOoT=x y>"},
        {L"/x {code} uninstall Uninstall 1NAME=x =v /forcerestart \"\" = == / - NAME", "", L"", 0, 0,
         "</x><{code}><Uninstall><1NAME=x><=v></forcerestart><><=><==></><-><NAME>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.text));
        const UninstallOptions options = readUninstallOptions(SysInfo::splitMsiexecArgs(c.text));
        std::string properties;
        // An empty value still shows as "<_x.y=>", so a property given with "" differs from one
        // that was dropped.
        for (const auto& p : options.properties) {
            properties += "<" + tstrings::toUtf8(p.first) + "=" + tstrings::toUtf8(p.second) + ">";
        }
        EXPECT_EQ(c.properties, properties);
        EXPECT_EQ(c.logFile, options.logFile);
        EXPECT_EQ(c.logMode, options.logMode);
        EXPECT_EQ(c.logAttributes, options.logAttributes);
        // The last case expects "<>", so an empty quoted argument is kept as an ignored item of
        // its own.
        EXPECT_EQ(c.ignored, testing_support::bracketed(options.ignored));
    }
}

TEST(ReadUninstallOptionsTest, ALogOptionWithoutAFileOrWithAnUnknownModeFails) {
    const struct {
        std::wstring text;
        std::string message;
    } cases[] = {
        {L"uninstall /l*v", "The log option /l*v needs a file name"},
        {L"uninstall /log \"\"", "The log option /log needs a file name"},
        {L"/lq log.txt uninstall", "The log option /lq has an unknown mode letter 'q'"},
        {L"/l*vz log.txt uninstall", "The log option /l*vz has an unknown mode letter 'z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.text));
        // The expected text quotes the option as typed, e.g. "/l*vz" names 'z' after the known
        // letters '*' and 'v', and "/log \"\"" shows that an empty quoted name counts as no file.
        EXPECT_EQ(c.message,
                  testing_support::baseMessageOf([&] { readUninstallOptions(SysInfo::splitMsiexecArgs(c.text)); }));
    }
}

// /passive and the /qb forms show the removal's progress, as msiexec /x /passive does; a silent
// form anywhere, and every other form, keep it without UI.
TEST(ReadUninstallOptionsTest, ProgressOptionsAskForTheBasicUiWithProgressOnly) {
    // OR on the enum values gives an int, hence the cast back to INSTALLUILEVEL.
    const INSTALLUILEVEL progress = static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_BASIC | INSTALLUILEVEL_PROGRESSONLY);
    // "/passive" and every "/qb" form with "!" add the hidden Cancel button, e.g. "/qb-!" gives
    // BASIC | PROGRESSONLY | HIDECANCEL.
    const INSTALLUILEVEL progressNoCancel = static_cast<INSTALLUILEVEL>(progress | INSTALLUILEVEL_HIDECANCEL);
    const struct {
        std::wstring text;
        INSTALLUILEVEL level;
    } cases[] = {
        {L"uninstall", INSTALLUILEVEL_NONE},
        {L"uninstall /qn", INSTALLUILEVEL_NONE},
        {L"uninstall /quiet", INSTALLUILEVEL_NONE},
        {L"uninstall /q /qr /qf /qn+ /norestart", INSTALLUILEVEL_NONE},
        {L"uninstall /passive", progressNoCancel},
        {L"-PASSIVE uninstall", progressNoCancel},
        {L"uninstall /qb", progress},
        {L"uninstall /QB+", progress},
        {L"uninstall -qb-", progress},
        {L"uninstall /qb!", progressNoCancel},
        {L"uninstall /qb!-", progressNoCancel},
        {L"uninstall /qb-!", progressNoCancel},
        // The last progress form counts; a silent one anywhere wins.
        {L"uninstall /passive /qb", progress},
        {L"uninstall /passive /qn", INSTALLUILEVEL_NONE},
        {L"/quiet uninstall /qb", INSTALLUILEVEL_NONE},
        // Values and lookalikes are no options.
        {L"uninstall NOTE=\" /passive \"", INSTALLUILEVEL_NONE},
        {L"uninstall /passivex /qbn qb", INSTALLUILEVEL_NONE},
        {L"uninstall /passive NOTE=\" /qn \"", progressNoCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.text));
        // Quoted values stay whole after splitting, so in "/passive NOTE=\" /qn \"" the /qn is
        // part of NOTE and the level stays progressNoCancel.
        EXPECT_EQ(c.level, readUninstallOptions(SysInfo::splitMsiexecArgs(c.text)).uiLevel);
    }
}
