/*
 * Tests the msi wrappers: the settings types install, uninstall and configure, which build an
 * installer command line; msi::action, which applies a UI level, callback and log through a state
 * object and then makes the installer call; UILevelGuard; and CallbackTrigger::adapter, which
 * forwards installer messages to an msi::Callback. The helpers at the top pin and restore the
 * process-wide installer UI level and make sure the sample product ends up uninstalled. They also
 * supply receivers and actions that throw, so errors can be followed into statuses and log events.
 * Most tests use the real installer; the last group swaps in RecordingInstaller through
 * msi::internal::ApiSubstitute to check the calls and UI levels without installing anything.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ErrorHandling.h"
#include "MsiUtils.h"
#include "RecordingInstaller.h"
#include "TestSupport.h"

namespace {

// The sample product's code is held twice: as a Guid for the msi helpers, and as text for direct
// installer API calls and for the expected log lines.
const Guid simpleProduct(std::wstring(L"{7A2D0370-1652-441C-B472-AC12E324B234}"));
const wchar_t* const simpleProductText = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

// MsiSetInternalUI with INSTALLUILEVEL_NOCHANGE leaves the level alone and returns the one in
// force, so this reads the level without changing it.
INSTALLUILEVEL currentUILevel() {
    return msi::api().MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr);
}

// Puts a known UI level in force for a test and restores the one before.
class UILevelScope {
public:
    // MsiSetInternalUI returns the level it replaced; keeping it lets the destructor put it back
    // even when a test ends early on a failed ASSERT.
    explicit UILevelScope(INSTALLUILEVEL level) : before(msi::api().MsiSetInternalUI(level, nullptr)) {}
    ~UILevelScope() { msi::api().MsiSetInternalUI(before, nullptr); }

private:
    INSTALLUILEVEL before;
};

// Leaves the simple product uninstalled whatever a test did.
class RemoveSimpleProductAtEnd {
public:
    // The install test declares this object first, so it is destroyed last, after every other
    // local, including when an ASSERT ends the test early.
    ~RemoveSimpleProductAtEnd() {
        if (msi::isProductInstalled(simpleProduct)) {
            const UILevelScope quiet(INSTALLUILEVEL_NONE);
            // The removal runs under a quiet UI level with restarts suppressed; its result is not
            // checked, because this only tidies up.
            msi::api().MsiConfigureProductExW(simpleProductText, INSTALLLEVEL_MAXIMUM, INSTALLSTATE_ABSENT,
                                              L"REBOOT=ReallySuppress");
        }
    }
};

// Records every message and then throws, as a careless receiver might.
class ThrowingCallback : public msi::Callback {
public:
    // Each message is stored before the throw, so calls lists every message the adapter passed on
    // even though each one ends in an exception. throwUnknown switches from a std::runtime_error
    // to a thrown int, which carries no message.
    void notify(INSTALLMESSAGE type, UINT flags, const std::wstring& text) override {
        calls.push_back({type, flags, text});
        if (throwUnknown) {
            throw 42;
        }
        throw std::runtime_error("receiver broke");
    }

    struct Call {
        INSTALLMESSAGE type;
        UINT flags;
        std::wstring text;
    };
    std::vector<Call> calls;
    bool throwUnknown = false;
};

// A test action whose installer call is replaced by a throw.
struct exploding : msi::ActionSettings<exploding> {
    // This takes the place of the installer call msi::action would make, so every run of such an
    // action ends in one of the two exceptions chosen by throwUnknown.
    static msi::ActionStatus perform(const exploding&, const std::wstring&) {
        if (throwUnknown) {
            throw 7;
        }
        throw std::runtime_error("perform broke");
    }
    static bool throwUnknown;
};
// The flag is static so a test can choose the kind of exception before each run without an
// instance.
bool exploding::throwUnknown = false;

// Notes the installer's UI level at the moment each event is logged.
class LevelNotingAppender : public testing_support::CapturingAppender {
public:
    void append(const LogEvent& event) override {
        // The level is read as each event arrives, so a test can tell whether an error was logged
        // while the action's UI level was still in force or after it was undone.
        levels.push_back(currentUILevel());
        CapturingAppender::append(event);
    }
    std::vector<INSTALLUILEVEL> levels;
};

} // namespace

// Each case sets extra text and properties on a fresh msi::install and compares the command line.
// A value is quoted when it is empty or holds a space, tab or quote, and inner quotes are doubled,
// so say"hi" gives A="say""hi""". A value without those stays bare, even one ending in a
// backslash. Extra text is trimmed and put first. Properties come in ordinal order, upper case
// before lower (A, B, Z, a). Setting a name twice keeps the last value.
TEST(ActionCommandLineTest, PropertiesAndExtraText) {
    typedef std::vector<std::pair<std::wstring, std::wstring>> Props;
    const struct {
        Props props;
        std::wstring extra;
        std::wstring expected;
    } cases[] = {
        {{}, L"", L""},
        {{{L"A", L""}}, L"", L"A=\"\""},
        {{{L"A", L"two words"}}, L"", L"A=\"two words\""},
        {{{L"A", L"tab\there"}}, L"", L"A=\"tab\there\""},
        {{{L"A", L"say\"hi\""}}, L"", L"A=\"say\"\"hi\"\"\""},
        {{{L"A", L"a \"b\""}}, L"", L"A=\"a \"\"b\"\"\""},
        {{{L"A", L"C:\\x\\"}}, L"", L"A=C:\\x\\"},
        {{}, L" A=1 ", L"A=1"},
        {{{L"REBOOT", L"ReallySuppress"}}, L" A=1 ", L"A=1 REBOOT=ReallySuppress"},
        {{}, L"\t/qn \t", L"/qn"},
        {{}, L"  ", L""},
        {{{L"Z", L"3"}, {L"B", L"2"}, {L"a", L"4"}, {L"A", L"1"}}, L"", L"A=1 B=2 Z=3 a=4"},
        {{{L"A", L"first"}, {L"A", L"second"}}, L"", L"A=second"},
    };
    for (const auto& c : cases) {
        msi::install data;
        data.extraCmdLine(c.extra);
        for (const auto& p : c.props) {
            data.property(p.first, p.second);
        }
        // Streaming the expected text labels a failing case, since the cases have no names.
        EXPECT_EQ(c.expected, data.getCmdLineArgs()) << c.expected;
    }
}

TEST(ActionCommandLineTest, UninstallSuppressesRestarts) {
    msi::uninstall removal;
    // An uninstall starts with REBOOT=ReallySuppress already set and an empty product code.
    EXPECT_EQ(L"REBOOT=ReallySuppress", removal.getCmdLineArgs());
    EXPECT_EQ(Guid(), removal.productCode());
    // The setters return the object, so calls chain; the new property DATA sorts ahead of the
    // preset REBOOT.
    EXPECT_EQ(L"DATA=1 REBOOT=ReallySuppress", removal.property(L"DATA", L"1").productCode(simpleProduct).getCmdLineArgs());
    EXPECT_EQ(simpleProduct, removal.productCode());
    // The preset property can be removed like any other; with both removed, only the extra text is
    // left.
    EXPECT_EQ(L"/l* x.log", removal.removeProperty(L"REBOOT").removeProperty(L"DATA").extraCmdLine(L"/l* x.log").getCmdLineArgs());
}

TEST(ActionSettingsTest, AccessorsChain) {
    ThrowingCallback receiver;
    msi::action<msi::install> setup;
    // A new action defaults to a silent UI level and no callback.
    EXPECT_EQ(INSTALLUILEVEL_NONE, setup.uiLevel());
    EXPECT_EQ(nullptr, setup.callback());
    // Action setters and the settings' property setter chain in one expression.
    setup.packagePath(L"C:\\p.msi").uiLevel(INSTALLUILEVEL_BASIC).logFile(L"C:\\l.log").callback(&receiver).property(L"X", L"1");
    EXPECT_EQ(L"C:\\p.msi", setup.packagePath());
    EXPECT_EQ(INSTALLUILEVEL_BASIC, setup.uiLevel());
    EXPECT_EQ(L"C:\\l.log", setup.logFile());
    EXPECT_EQ(&receiver, setup.callback());
    EXPECT_EQ((msi::ActionData::Properties{{L"X", L"1"}}), setup.properties());
    EXPECT_EQ(L"", setup.extraCmdLine());

    msi::configure change;
    EXPECT_EQ(simpleProduct, change.productCode(simpleProduct).productCode());
    // Unlike uninstall, configure adds nothing to the command line by default.
    EXPECT_EQ(L"", change.getCmdLineArgs());
}

TEST(ActionStateTest, SettingsHoldWhileTheStateLivesAndAreUndoneAfter) {
    const UILevelScope before(INSTALLUILEVEL_BASIC);
    ThrowingCallback receiver;
    msi::install data;
    data.uiLevel(INSTALLUILEVEL_REDUCED).callback(&receiver);
    {
        // createState puts the data's UI level in force. Because a callback is set, it also
        // installs CallbackTrigger::adapter as the external UI handler for as long as the state
        // lives.
        const auto state = data.createState();
        EXPECT_EQ(INSTALLUILEVEL_REDUCED, currentUILevel());
        // Asking for the handler replaces it; put it back for the state to remove.
        const INSTALLUI_HANDLERW handler = msi::api().MsiSetExternalUIW(nullptr, 0, nullptr);
        EXPECT_EQ(&msi::CallbackTrigger::adapter, handler);
        // This reinstalls the adapter with the receiver as its context, so the state finds the
        // handler it set.
        msi::api().MsiSetExternalUIW(handler, 0xFFFFFFFF, &receiver);
    }
    // Leaving the scope restores the level that UILevelScope set, and the query below finds no
    // handler left.
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
    EXPECT_EQ(nullptr, msi::api().MsiSetExternalUIW(nullptr, 0, nullptr));

    // Without a callback no handler is installed.
    msi::install plain;
    {
        const auto state = plain.createState();
        // The default level NONE is put in force even without a callback.
        EXPECT_EQ(INSTALLUILEVEL_NONE, currentUILevel());
        EXPECT_EQ(nullptr, msi::api().MsiSetExternalUIW(nullptr, 0, nullptr));
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
}

TEST(UILevelGuardTest, SetsNoneByDefaultAndRestores) {
    const UILevelScope before(INSTALLUILEVEL_FULL);
    {
        // A default-constructed guard sets INSTALLUILEVEL_NONE; guards nest, and each one restores
        // the level it found.
        const msi::UILevelGuard guard;
        EXPECT_EQ(INSTALLUILEVEL_NONE, currentUILevel());
        {
            const msi::UILevelGuard inner(INSTALLUILEVEL_BASIC);
            EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
        }
        EXPECT_EQ(INSTALLUILEVEL_NONE, currentUILevel());
    }
    EXPECT_EQ(INSTALLUILEVEL_FULL, currentUILevel());
}

TEST(CallbackAdapterTest, ForwardsSplitMessagesAndSwallowsEveryException) {
    testing_support::CapturingAppender log;
    ThrowingCallback receiver;
    // One word joins an INSTALLMESSAGE type with message-box flags, as the installer passes them;
    // the checks below show that the adapter hands them to the receiver separately.
    const UINT word = INSTALLMESSAGE_WARNING | MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

    // A null context or a null text returns 0 without calling the receiver or logging.
    EXPECT_EQ(0, msi::CallbackTrigger::adapter(nullptr, word, L"ignored"));
    EXPECT_EQ(0, msi::CallbackTrigger::adapter(&receiver, word, nullptr));
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(log.events.empty());

    // The receiver throws, yet the adapter still answers 0 after logging the exception at ERROR
    // under its own function name.
    EXPECT_EQ(0, msi::CallbackTrigger::adapter(&receiver, word, L"Disk almost full"));
    ASSERT_EQ(1u, receiver.calls.size());
    EXPECT_EQ(INSTALLMESSAGE_WARNING, receiver.calls[0].type);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), receiver.calls[0].flags);
    EXPECT_EQ(L"Disk almost full", receiver.calls[0].text);
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"ERROR", log.events[0].levelName);
    EXPECT_EQ(L"Exception with message 'receiver broke' caught", log.events[0].message);
    EXPECT_EQ(L"msi::CallbackTrigger::adapter", log.events[0].functionName);

    receiver.throwUnknown = true;
    // An exception without a message is logged as unknown; a type passed alone arrives with flags
    // 0.
    EXPECT_EQ(0, msi::CallbackTrigger::adapter(&receiver, INSTALLMESSAGE_INFO, L""));
    ASSERT_EQ(2u, log.events.size());
    EXPECT_EQ(L"Unknown exception caught", log.events[1].message);
    EXPECT_EQ(INSTALLMESSAGE_INFO, receiver.calls[1].type);
    EXPECT_EQ(0u, receiver.calls[1].flags);
}

TEST(ActionRunTest, ExceptionBecomesStatus1359AfterTheSettingsAreUndone) {
    const UILevelScope before(INSTALLUILEVEL_BASIC);
    // Both kinds of exception end the same way: status 1359 (ERROR_INTERNAL_ERROR) with the text
    // "Unknown error", and one ERROR event from MsiUtils.h.
    for (const bool unknown : {false, true}) {
        exploding::throwUnknown = unknown;
        LevelNotingAppender log;
        msi::action<exploding> run;
        // The nothrow form of the call turns the exception into a status instead of letting it
        // out.
        const msi::ActionStatus status = run(std::nothrow);
        EXPECT_EQ(1359u, status.getValue());
        EXPECT_EQ("Unknown error", status.getMessage());
        ASSERT_EQ(1u, log.events.size());
        EXPECT_EQ(L"ERROR", log.events[0].levelName);
        EXPECT_EQ(unknown ? L"Unknown exception caught" : L"Exception with message 'perform broke' caught",
                  log.events[0].message);
        EXPECT_EQ(L"MsiUtils.h", log.events[0].fileName);
        // The action's default level is NONE, so BASIC at the moment of logging shows the
        // exception was logged only after the state had restored the caller's level.
        EXPECT_EQ(INSTALLUILEVEL_BASIC, log.levels[0]);
        EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
    }
}

TEST(ActionRunTest, FailedInstallIsAStatusNotAnException) {
    testing_support::CapturingAppender log;
    // The "failing" package makes MsiInstallProduct return 1603 (ERROR_INSTALL_FAILURE). Both the
    // status and the ERROR line read "function(arguments) failed [code]", and the empty part after
    // the comma is the command line.
    const std::wstring package = testing_support::packagePath(L"failing");
    msi::action<msi::install> setup;
    setup.packagePath(package);
    const msi::ActionStatus status = setup(std::nothrow);
    const std::wstring expected = L"MsiInstallProduct(" + package + L", ) failed [1603]";
    EXPECT_EQ(1603u, status.getValue());
    EXPECT_EQ(tstrings::toUtf8(expected), status.getMessage());
    EXPECT_TRUE(log.contains(L"ERROR", expected));

    msi::action<msi::configure> change;
    change.productCode(simpleProduct);
    // Configuring a product that is not installed gives 1605 (ERROR_UNKNOWN_PRODUCT). In the SDK
    // headers, 65535 is INSTALLLEVEL_MAXIMUM and 3 is INSTALLSTATE_LOCAL.
    EXPECT_EQ(1605u, change(std::nothrow).getValue());
    EXPECT_TRUE(log.contains(L"ERROR", std::wstring(L"MsiConfigureProductEx(") + simpleProductText + L", 65535, 3, ) failed [1605]"));
}

TEST(ActionRunTest, InstallThenUninstallARealProduct) {
    const RemoveSimpleProductAtEnd cleanup;
    const UILevelScope before(INSTALLUILEVEL_BASIC);
    // The spaces in the folder names make the command line quote INSTALLDIR, as the logged call
    // below expects.
    testing_support::TempDir dir(L"vorlan act");
    const std::wstring installDir = dir / L"target dir";
    const std::wstring logFile = dir / L"install.log";
    // The install below only proves something on a machine without the sample product.
    ASSERT_FALSE(msi::isProductInstalled(simpleProduct));

    {
        testing_support::CapturingAppender log;
        ThrowingCallback receiver;
        msi::action<msi::install> setup;
        setup.packagePath(testing_support::packagePath(L"simple")).property(L"INSTALLDIR", installDir).logFile(logFile).callback(&receiver);
        const msi::ActionStatus status = setup(std::nothrow);
        ASSERT_EQ(0u, status.getValue()) << status.getMessage();
        EXPECT_EQ("", status.getMessage());
        // INSTALLDIR appears quoted because its value holds a space.
        EXPECT_TRUE(log.contains(L"INFO", L"MsiInstallProduct(" + setup.packagePath() + L", INSTALLDIR=\"" + installDir + L"\") succeeded"));
        // The installer went on although every message made the receiver throw.
        EXPECT_FALSE(receiver.calls.empty());
        EXPECT_TRUE(log.contains(L"ERROR", L"Exception with message 'receiver broke' caught"));
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
    EXPECT_TRUE(msi::isProductInstalled(simpleProduct));
    EXPECT_EQ(L"1.0.0", msi::getProductInfo(simpleProduct, L"VersionString"));
    EXPECT_EQ(L"Vorlan Sample", msi::getProductInfo(simpleProduct, L"ProductName"));
    EXPECT_TRUE(testing_support::exists(installDir + L"\\hello.txt"));
    // The install log is kept so it can be compared after the uninstall.
    const std::string logged = testing_support::readFile(logFile);
    EXPECT_FALSE(logged.empty());

    // 65535 and 2 are INSTALLLEVEL_MAXIMUM and INSTALLSTATE_ABSENT; the command line is
    // uninstall's preset REBOOT property.
    const std::wstring call = std::wstring(L"MsiConfigureProductEx(") + simpleProductText + L", 65535, 2, REBOOT=ReallySuppress) ";
    {
        testing_support::CapturingAppender log;
        msi::action<msi::uninstall> removal;
        removal.productCode(simpleProduct);
        const msi::ActionStatus status = removal(std::nothrow);
        EXPECT_EQ(0u, status.getValue()) << status.getMessage();
        EXPECT_EQ("", status.getMessage());
        // A successful call logs exactly one INFO message and no error.
        EXPECT_EQ((std::vector<std::wstring>{call + L"succeeded"}), log.messages(L"INFO"));
        EXPECT_TRUE(log.messages(L"ERROR").empty());
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
    EXPECT_FALSE(msi::isProductInstalled(simpleProduct));
    // Logging ended with the action that asked for it.
    EXPECT_EQ(logged, testing_support::readFile(logFile));

    {
        testing_support::CapturingAppender log;
        msi::action<msi::uninstall> removal;
        removal.productCode(simpleProduct);
        const msi::ActionStatus status = removal(std::nothrow);
        // The product is gone now, so a second removal fails with 1605, and the status then tests
        // false.
        EXPECT_EQ(1605u, status.getValue());
        EXPECT_FALSE(status);
        EXPECT_EQ(tstrings::toUtf8(call + L"failed [1605]"), status.getMessage());
        ASSERT_EQ(1u, log.events.size());
        EXPECT_EQ(L"ERROR", log.events[0].levelName);
        EXPECT_EQ(call + L"failed [1605]", log.events[0].message);
        // The function logged is the action's call operator for the uninstall type, and the file
        // is the header that holds it.
        EXPECT_EQ(L"msi::action<class msi::uninstall>::operator ()", log.events[0].functionName);
        EXPECT_EQ(L"MsiUtils.h", log.events[0].fileName);
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
}

// ---- The elevation-only UI level and the action's log setting, against an installer double ----

namespace {

using testing_support::RecordingInstaller;

// This is INSTALLUILEVEL_NONE with the UACONLY flag added, 0x202 or 514, the value the guard and
// the recording installer are checked against below.
const INSTALLUILEVEL noneButElevation = static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY);

} // namespace

TEST(UILevelGuardTest, ElevationOnlyLevelWhereTheInstallerTakesItPlainNoneWhereNot) {
    const struct {
        bool takesFlag;
        int inForce;
        std::vector<int> levelsSet;  // the last one restores the caller's level
        bool fallbackTraced;
    } cases[] = {
        {true, 0x202, {0x202, INSTALLUILEVEL_FULL}, false},
        {false, INSTALLUILEVEL_NONE, {0x202, INSTALLUILEVEL_NONE, INSTALLUILEVEL_FULL}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takesFlag);
        // RecordingInstaller::table builds an API table whose MsiSetInternalUI either takes the
        // flag or refuses it. ApiSubstitute puts the table in place while it lives, so the guard's
        // calls reach RecordingInstaller.
        const msi::Api table = RecordingInstaller::table(c.takesFlag);
        const msi::internal::ApiSubstitute substitute(table);
        testing_support::CapturingAppender log;
        {
            const msi::UILevelGuard guard(noneButElevation);
            // Where the flag is refused, the guard follows its first try with plain NONE, which
            // gives the second case its three recorded levels.
            EXPECT_EQ(c.inForce, RecordingInstaller::level);
        }
        // Either way, the last level set is the caller's, FULL.
        EXPECT_EQ(INSTALLUILEVEL_FULL, RecordingInstaller::level);
        EXPECT_EQ(c.levelsSet, RecordingInstaller::levelsSet);
        EXPECT_EQ(c.fallbackTraced, log.contains(L"TRACE", L"The installer does not take UI level 514; using 2"));
    }
}

// Wine's installer answers INSTALLUILEVEL_NOCHANGE to the flag: the fallback is what runs here.
TEST(UILevelGuardTest, WinesInstallerGetsPlainNoneAndTheCallersLevelBack) {
    const UILevelScope before(INSTALLUILEVEL_BASIC);
    testing_support::CapturingAppender log;
    {
        const msi::UILevelGuard guard(noneButElevation);
        EXPECT_EQ(INSTALLUILEVEL_NONE, currentUILevel());
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, currentUILevel());
    EXPECT_TRUE(log.contains(L"TRACE", L"The installer does not take UI level 514; using 2"));
}

TEST(ActionLogTest, TheLogIsOnWithItsModesForTheActionOnly) {
    const msi::Api table = RecordingInstaller::table(true);
    const msi::internal::ApiSubstitute substitute(table);
    msi::action<msi::uninstall> removal;
    removal.productCode(simpleProduct)
        .uiLevel(noneButElevation)
        .logFile(L"C:\\logs\\r.txt")
        .logMode(INSTALLLOGMODE_ERROR | INSTALLLOGMODE_VERBOSE)
        .logAttributes(INSTALLLOGATTRIBUTES_APPEND);
    // The uninstall runs through the recording table, which reports success.
    EXPECT_EQ(0u, removal(std::nothrow).getValue());
    const std::wstring mode = std::to_wstring(INSTALLLOGMODE_ERROR | INSTALLLOGMODE_VERBOSE);
    // Each record is mode, file and attributes. First come the action's modes, its file and
    // INSTALLLOGATTRIBUTES_APPEND (1). Once the action is over, a call with mode 0 and no file
    // turns the log off.
    EXPECT_EQ((std::vector<std::wstring>{mode + L",C:\\logs\\r.txt,1", L"0,<null>,0"}), RecordingInstaller::logCalls);
    // The removal itself gets the product code and the preset REBOOT=ReallySuppress.
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(simpleProductText) + L" REBOOT=ReallySuppress"}),
              RecordingInstaller::removals);
    // The elevation-only level is taken at once, and FULL comes back at the end.
    EXPECT_EQ((std::vector<int>{0x202, INSTALLUILEVEL_FULL}), RecordingInstaller::levelsSet);
}

TEST(ActionLogTest, ALogTheInstallerRefusesStopsTheActionBeforeItsCall) {
    const msi::Api table = RecordingInstaller::table(true);
    const msi::internal::ApiSubstitute substitute(table);
    // This makes the recording MsiEnableLog fail with ERROR_INVALID_PARAMETER (87).
    RecordingInstaller::logAnswer = ERROR_INVALID_PARAMETER;
    testing_support::CapturingAppender log;
    msi::action<msi::uninstall> removal;
    removal.productCode(simpleProduct).logFile(L"C:\\logs\\r.txt");
    // The refused log ends the action with 1359 before the removal call is made, and the UI level
    // is still restored.
    EXPECT_EQ(1359u, removal(std::nothrow).getValue());
    EXPECT_TRUE(RecordingInstaller::removals.empty());
    EXPECT_EQ(INSTALLUILEVEL_FULL, RecordingInstaller::level);
    const auto errors = log.messages(L"ERROR");
    ASSERT_EQ(1u, errors.size());
    // With no mode set, the action asks for INSTALLLOGMODE_VERBOSE with attributes 0; the system
    // error shown is the code the double returned.
    EXPECT_NE(std::wstring::npos, errors[0].find(L"MsiEnableLog(" + std::to_wstring(INSTALLLOGMODE_VERBOSE) +
                                                 L", C:\\logs\\r.txt, 0) failed. System error [87]"))
        << errors[0];
}
