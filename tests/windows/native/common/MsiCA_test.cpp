/*
 * Tests the custom-action helpers against a real installer session. They cover argument parsing,
 * directory path normalization, the property facade and how it masks values in the log, errors
 * from failing installer calls, deferred-action arguments, delivery of log lines to the installer,
 * and the entry wrapper that turns a body's outcome into a status. Each test opens a `Session` on
 * a test package. An `InfoMessages` or `CapturingAppender` is created before the calls whose
 * output it should see and is read afterwards. `bodyOf` strips the installer line header so tests
 * compare only level and message. The threaded tests order their threads with `Turns` and count
 * lines under mutexes, because the callbacks and appends arrive from several threads.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ErrorHandling.h"
#include "MsiApi.h"
#include "MsiCA.h"
#include "MsiCAEntry.h"
#include "MsiDb.h"
#include "MsiUtils.h"
#include "TestSupport.h"

namespace {

// Product code of the simple test package, compared with what the facade reads back from a
// session.
const Guid simpleProduct(std::wstring(L"{7A2D0370-1652-441C-B472-AC12E324B234}"));

// Opens the simple test package; get() gives the handle that facades, DeferredCA and the free
// functions take.
class Session : public testing_support::PackageSession {
public:
    Session() : PackageSession(testing_support::packagePath(L"simple")) {}
};

// A library line in the installer's log without "Orda " and its bracketed time and place:
// "INFO: message". Other texts stay whole.
std::wstring bodyOf(const std::wstring& text) {
    // The first "] " ends the header, so a later "] " inside the message is left in the body.
    const std::wstring::size_type headEnd = text.find(L"] ");
    // Texts shorter than the prefix, or without the closing bracket, come back unchanged. Example:
    // "Orda [04:08:51.007 Sample.cpp:42 (sample::run)] WARNING: disk almost full" gives "WARNING:
    // disk almost full".
    if (text.compare(0, 6, L"Orda [") != 0 || headEnd == std::wstring::npos) {
        return text;
    }
    return text.substr(headEnd + 2);
}

// The installer's information messages of this process, as the installer formatted them.
class InfoMessages : public msi::Callback {
public:
    // The trigger member is built from this object, so messages are collected from construction
    // until the object goes away.
    InfoMessages() : trigger(this) {}

    // Only information messages are kept; other message types and the numeric argument are
    // dropped.
    void notify(INSTALLMESSAGE type, UINT, const std::wstring& text) override {
        if (type == INSTALLMESSAGE_INFO) {
            texts.push_back(text);
        }
    }

    // Each text goes through bodyOf, so time, thread and source location drop out of the
    // comparison.
    std::vector<std::wstring> bodies() const {
        std::vector<std::wstring> result;
        for (const std::wstring& text : texts) {
            result.push_back(bodyOf(text));
        }
        return result;
    }

    // Public so tests can clear it between steps and read only what the next calls produce.
    std::vector<std::wstring> texts;

private:
    msi::CallbackTrigger trigger;
};

// Fixed fields make the formatted line predictable. Only the thread id varies: the current
// thread's id is left out of the line, while another id shows as "(TID: n)".
LogEvent sampleEvent(DWORD threadId) {
    LogEvent event;
    event.time.hour = 4;
    event.time.minute = 8;
    event.time.second = 51;
    event.time.milliseconds = 7;
    event.threadId = threadId;
    event.levelName = L"WARNING";
    event.fileName = L"Sample.cpp";
    event.line = 42;
    event.functionName = L"sample::run";
    event.message = L"disk almost full";
    return event;
}

// Returns the text of any std::exception the call throws, or "(no error)" when it returns
// normally. Other thrown types pass through to the caller.
template <class F>
std::string whatOf(F call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// From the cases: '*' separates pieces and the first '=' splits key from value. A repeated key
// keeps its last value. "**" ends the pieces, and everything after it is stored whole under the
// empty key. An empty text gives an empty container.
TEST(ParseArgsTest, Table) {
    typedef msi::DeferredCA::ArgsCtnr Args;
    const struct {
        const wchar_t* text;
        Args expected;
    } cases[] = {
        {L"a=1*b=2", {{L"a", L"1"}, {L"b", L"2"}}},
        {L"a=1*a=3", {{L"a", L"3"}}},
        {L"a=1**x*y=z", {{L"a", L"1"}, {L"", L"x*y=z"}}},
        {L"a=b=c", {{L"a", L"b=c"}}},
        {L"", {}},
        {L"**", {{L"", L""}}},
        {L"**a=1**b", {{L"", L"a=1**b"}}},
        {L"=v*k=", {{L"", L"v"}, {L"k", L""}}},
        {L"C=C:\\Program Files\\x*n=ö\u4e16", {{L"C", L"C:\\Program Files\\x"}, {L"n", L"ö\u4e16"}}},
    };
    // Each case parses into a fresh container; the UTF-8 case text is printed when it fails.
    for (const auto& c : cases) {
        Args parsed;
        msi::DeferredCA::parseArgs(parsed, c.text);
        EXPECT_EQ(c.expected, parsed) << tstrings::toUtf8(c.text);
    }
}

// parseArgs merges into what the container already holds. Keys absent from the text, like "keep",
// survive; keys present, including the empty rest key, are overwritten.
TEST(ParseArgsTest, NewValuesWinOverEarlierOnes) {
    msi::DeferredCA::ArgsCtnr args = {{L"a", L"old"}, {L"keep", L"1"}, {L"", L"old rest"}};
    msi::DeferredCA::parseArgs(args, L"a=new**new rest");
    EXPECT_EQ((msi::DeferredCA::ArgsCtnr{{L"a", L"new"}, {L"keep", L"1"}, {L"", L"new rest"}}), args);
}

// A piece without '=' throws, naming that piece. "a=1*" fails on the empty piece after the
// trailing '*', and in "x**y" the failing piece is the "x" before "**".
TEST(ParseArgsTest, PieceWithoutEqualsSign) {
    const struct {
        const wchar_t* text;
        const char* piece;
    } cases[] = {{L"a=1*", ""}, {L"a=1*bare*c=3", "bare"}, {L"x**y", "x"}};
    for (const auto& c : cases) {
        msi::DeferredCA::ArgsCtnr args = {{L"kept", L"1"}};
        try {
            msi::DeferredCA::parseArgs(args, c.text);
            ADD_FAILURE() << "no error: " << tstrings::toUtf8(c.text);
        } catch (const KxError<std::runtime_error>& e) {
            EXPECT_EQ("Missing expected '=' character in [" + std::string(c.piece) + "] string.", e.baseMessage());
            // what() adds the source file and function name that baseMessage() leaves out.
            EXPECT_NE(std::string::npos, std::string(e.what()).find("MsiCA.cpp(")) << e.what();
            EXPECT_NE(std::string::npos, std::string(e.what()).find("parseArg()")) << e.what();
        }
        // The container is unchanged after the error, even when pieces before the bad one parsed.
        EXPECT_EQ((msi::DeferredCA::ArgsCtnr{{L"kept", L"1"}}), args);
    }
}

// Slashes become backslashes, and a trailing run of separators collapses to one backslash, which
// is added when missing. Example: "C:\a\\\" becomes "C:\a\". An empty path stays empty, and the
// leading double backslash of a share path is kept.
TEST(NormalizeDirectoryPathTest, Table) {
    const struct {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"", L""},
        {L"C:/a/b//", L"C:\\a\\b\\"},
        {L"C:", L"C:\\"},
        {L"C:\\a\\", L"C:\\a\\"},
        {L"C:\\a\\\\\\", L"C:\\a\\"},
        {L"C:\\a", L"C:\\a\\"},
        {L"\\\\server/share/", L"\\\\server\\share\\"},
        {L"relative/dir", L"relative\\dir\\"},
        {L"/", L"\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, msi::normalizeDirectoryPath(c.path)) << tstrings::toUtf8(c.path);
    }
}

TEST(CAFacadeTest, PropertiesOfASession) {
    Session session;
    msi::CAFacade ca(session.get());
    // Created after the facade, so it captures exactly the TRACE lines of the calls below.
    testing_support::CapturingAppender log;
    // setProperty returns the facade, so calls chain.
    ca.setProperty(L"FIRST", L"one").setProperty(L"SECOND", L"two words");
    EXPECT_EQ(L"one", ca.getProperty(L"FIRST"));
    EXPECT_EQ(L"two words", msi::getSessionProperty(session.get(), L"SECOND"));
    EXPECT_EQ((std::vector<std::wstring>{L"Setting MSI property 'FIRST' to 'one'",
                                         L"Setting MSI property 'SECOND' to 'two words'"}),
              log.messages(L"TRACE"));
    // Each event records the function that logged it.
    EXPECT_EQ(L"msi::CAImpl::setProperty", log.events[0].functionName);

    log.events.clear();
    // Removing a property that was never set is logged like any other and does not throw.
    ca.removeProperty(L"FIRST").removeProperty(L"NEVER_SET");
    EXPECT_EQ(L"", ca.getProperty(L"FIRST"));
    EXPECT_EQ((std::vector<std::wstring>{L"Removing MSI property 'FIRST'", L"Removing MSI property 'NEVER_SET'"}),
              log.messages(L"TRACE"));

    // Only FIRST, emptied above, takes the new value; SECOND keeps its earlier one.
    ca.setPropertyIfEmpty(L"FIRST", L"filled").setPropertyIfEmpty(L"SECOND", L"not taken");
    EXPECT_EQ(L"filled", ca.getProperty(L"FIRST"));
    EXPECT_EQ(L"two words", ca.getProperty(L"SECOND"));
    EXPECT_EQ(simpleProduct, ca.getProductCode());
    EXPECT_EQ(L"Vorlan Sample", ca.getProperty(L"ProductName"));
}

TEST(CAFacadeTest, HiddenValuesAreMaskedInTheLog) {
    Session session;
    msi::CAFacade ca(session.get());
    // The hidden list is matched by whole names after splitting on ';' and trimming. " PASSWORD"
    // matches PASSWORD, but PASSWORD_HINT is logged in clear.
    ca.setProperty(L"MsiHiddenProperties", L"PIN; PASSWORD");
    // Created after the hidden list is set, so that setProperty line is not among the expected
    // messages.
    testing_support::CapturingAppender log;
    ca.setProperty(L"PASSWORD", L"Sesame 4711").setProperty(L"USER", L"ada");
    ca.setProperty(L"PASSWORD_HINT", L"not hidden").setProperty(L"PIN", L"1234");
    // Secret() masks the logged value even when the name is not in the hidden list.
    ca.setProperty(L"TOKEN", L"tk-99", msi::Secret());
    EXPECT_EQ((std::vector<std::wstring>{L"Setting MSI property 'PASSWORD' to '**********'",
                                         L"Setting MSI property 'USER' to 'ada'",
                                         L"Setting MSI property 'PASSWORD_HINT' to 'not hidden'",
                                         L"Setting MSI property 'PIN' to '**********'",
                                         L"Setting MSI property 'TOKEN' to '**********'"}),
              log.messages(L"TRACE"));
    // The values themselves are set.
    EXPECT_EQ(L"Sesame 4711", ca.getProperty(L"PASSWORD"));
    EXPECT_EQ(L"1234", ca.getProperty(L"PIN"));
    EXPECT_EQ(L"tk-99", ca.getProperty(L"TOKEN"));

    // Only when empty, and marked secret.
    log.events.clear();
    // The second call finds API_KEY already filled. It logs nothing and leaves k-1 in place.
    ca.setPropertyIfEmpty(L"API_KEY", L"k-1", msi::Secret()).setPropertyIfEmpty(L"API_KEY", L"k-2", msi::Secret());
    EXPECT_EQ(std::vector<std::wstring>{L"Setting MSI property 'API_KEY' to '**********'"}, log.messages(L"TRACE"));
    EXPECT_EQ(L"k-1", ca.getProperty(L"API_KEY"));

    // Arguments read from a hidden property do not show in a format error; from any other, they do.
    ca.setProperty(L"MsiHiddenProperties", L"SECRET_ARGS");
    // DeferredCA reads its arguments from the named property. When that property is hidden, the
    // bad piece in the error is masked too.
    ca.setProperty(L"SECRET_ARGS", L"user=ada*Sesame 4711").setProperty(L"PLAIN_ARGS", L"user=ada*oops");
    EXPECT_EQ("Missing expected '=' character in [**********] string.",
              testing_support::baseMessageOf([&] { msi::DeferredCA args(session.get(), L"SECRET_ARGS"); }));
    EXPECT_EQ("Missing expected '=' character in [oops] string.",
              testing_support::baseMessageOf([&] { msi::DeferredCA args(session.get(), L"PLAIN_ARGS"); }));
}

// A bracketed reference is logged and stored as text; neither the log nor the facade substitutes
// the hidden value.
TEST(CAFacadeTest, AReferenceToAHiddenPropertyReachesTheInstallersLogAsWritten) {
    Session session;
    InfoMessages installer;
    msi::CAFacade ca(session.get());
    ca.setProperty(L"MsiHiddenProperties", L"DB_PASSWORD").setProperty(L"DB_PASSWORD", L"Sesame4711");
    // Drops whatever reached the installer before the logging scope opens.
    installer.texts.clear();
    {
        // For this block, log lines also go to the installer as information messages, with the
        // level in front of the message.
        const msi::WithMsiLogAppender logging(session.get());
        ca.setProperty(L"CONN", L"Server=db;Pwd=[DB_PASSWORD]");
        KX_LOG(INFO, L"Connecting with Pwd=[DB_PASSWORD]");
    }
    EXPECT_EQ((std::vector<std::wstring>{L"TRACE: Setting MSI property 'CONN' to 'Server=db;Pwd=[DB_PASSWORD]'",
                                         L"INFO: Connecting with Pwd=[DB_PASSWORD]"}),
              installer.bodies());
    // The property holds the reference, not the value: the installer does not format a value set.
    EXPECT_EQ(L"Server=db;Pwd=[DB_PASSWORD]", ca.getProperty(L"CONN"));
}

// A property named after an action that carries the hide-target bit is masked in the log, as if it
// were hidden.
TEST(CAFacadeTest, DataOfAHideTargetActionIsMaskedInTheLog) {
    // The package's UseSecret action carries the hide-target bit, WriteReport does not.
    testing_support::PackageSession session(testing_support::packagePath(L"custom_actions"));
    msi::CAFacade ca(session.get());
    testing_support::CapturingAppender log;
    ca.setProperty(L"UseSecret", L"pin=Sesame 4711").setProperty(L"WriteReport", L"report=x");
    EXPECT_EQ((std::vector<std::wstring>{L"Setting MSI property 'UseSecret' to '**********'",
                                         L"Setting MSI property 'WriteReport' to 'report=x'"}),
              log.messages(L"TRACE"));
}

// An empty value throws before anything is logged and before the property changes; removeProperty
// is the way to clear one.
TEST(CAFacadeTest, EmptyValueIsRefusedBeforeAnythingHappens) {
    Session session;
    msi::CAFacade ca(session.get());
    ca.setProperty(L"KEPT", L"value");
    testing_support::CapturingAppender log;
    try {
        ca.setProperty(L"KEPT", L"");
        FAIL() << "no error";
    } catch (const KxError<std::runtime_error>& e) {
        EXPECT_STREQ("Attempt to assign empty value to 'KEPT' MSI property", e.baseMessage());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::CAImpl::setProperty()")) << e.what();
    }
    // Nothing was logged, because the check comes before the TRACE line.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(L"value", ca.getProperty(L"KEPT"));
}

TEST(CAFacadeTest, FailedInstallerCalls) {
    Session session;
    msi::CAFacade ca(session.get());
    try {
        ca.doAction(L"NoSuchAction");
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        // The message must start with this text; the error number after it is not compared.
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("MsiDoAction(NoSuchAction) failed. MSI error [")) << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::CAFacade::doAction()")) << e.what();
    }
    // A facade on a handle number that the installer rejects, so each call below throws with the
    // installer's error.
    msi::CAFacade dead(57005);
    const struct {
        std::string expected;
        std::function<void()> call;
    } cases[] = {
        // Which properties are hidden cannot be read either: the value is not shown.
        {"MsiSetProperty(A, **********) failed. MSI error [6]", [&] { dead.setProperty(L"A", L"b"); }},
        {"MsiSetProperty(A, **********) failed. MSI error [6]", [&] { dead.setProperty(L"A", L"b", msi::Secret()); }},
        {"MsiSetProperty(A, NULL) failed. MSI error [6]", [&] { dead.removeProperty(L"A"); }},
        {"MsiGetProperty(57005, A) failed. MSI error [6]", [&] { dead.getProperty(L"A"); }},
        {"MsiGetActiveDatabase() failed. MSI error [1627]", [&] { msi::Database db(dead); }},
    };
    for (const auto& c : cases) {
        const std::string what = whatOf(c.call);
        EXPECT_NE(std::string::npos, what.find(c.expected)) << what;
    }
    // The database error also names the function that opened it.
    EXPECT_NE(std::string::npos, whatOf([&] { msi::Database db(dead); }).find("openDatabase()"));
    // Reading modes on the rejected handle does not throw; all 19 positions read '0'.
    EXPECT_EQ(L"0000000000000000000", dead.getModes());
}

TEST(CAFacadeTest, ActionsModesAndTheActiveDatabase) {
    Session session;
    msi::CAFacade ca(session.get());
    // The modes and database below are read after these two actions have run.
    ca.doAction(L"CostInitialize").doAction(L"CostFinalize");
    const std::wstring modes = ca.getModes();
    ASSERT_EQ(19u, modes.size());
    // Each character of the mode string is '1' exactly when isInMode reports that run mode.
    for (int mode = 0; mode < 19; ++mode) {
        EXPECT_EQ(ca.isInMode(static_cast<MSIRUNMODE>(mode)) ? L'1' : L'0', modes[mode]) << mode;
    }
    // This immediate session is not running a scheduled script.
    EXPECT_FALSE(ca.isInMode(MSIRUNMODE_SCHEDULED));

    // A database built from the facade is the session's active database, whose path reads "*CA*"
    // rather than a file path.
    const msi::Database db(ca);
    EXPECT_EQ(L"*CA*", db.getPath());
    EXPECT_EQ(L"Vorlan Sample", db.getProperty(L"ProductName"));
    // A twenty-character value comes back whole through the database.
    EXPECT_EQ(L"ABCDEFGHIJKLMNOPQRST", db.getProperty(L"TWENTY_CHARS"));
}

TEST(DeferredCATest, ArgumentsOutsideTheScript) {
    Session session;
    // The named property and CustomActionData are set on the same session, so each DeferredCA
    // below can show which one it reads.
    msi::CAFacade(session.get()).setProperty(L"MY_ARGS", L"a=1*b=x=y**rest*of=it").setProperty(L"CustomActionData", L"c=3");
    const msi::DeferredCA named(session.get(), L"MY_ARGS");
    // getArgs gives the raw text, while getParsedArg looks up one parsed key.
    EXPECT_EQ(L"a=1*b=x=y**rest*of=it", named.getArgs());
    EXPECT_EQ(L"1", named.getParsedArg(L"a"));
    EXPECT_EQ(L"x=y", named.getParsedArg(L"b"));
    EXPECT_EQ(L"rest*of=it", named.getParsedArg(L""));
    try {
        // Asking for a key that is not among the arguments throws instead of returning an empty
        // value.
        named.getParsedArg(L"c");
        FAIL() << "no error";
    } catch (const KxError<std::runtime_error>& e) {
        EXPECT_STREQ("Argument << 'c' not found.", e.baseMessage());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::DeferredCA::getParsedArg()")) << e.what();
    }

    // Without a property name the arguments come from CustomActionData.
    const msi::DeferredCA unnamed(session.get());
    EXPECT_EQ((msi::DeferredCA::ArgsCtnr{{L"c", L"3"}}), unnamed.getParsedArgs());

    msi::CAFacade(session.get()).setProperty(L"BAD_ARGS", L"a=1*oops");
    // A bad piece throws already while the DeferredCA is being built.
    EXPECT_EQ("Missing expected '=' character in [oops] string.",
              testing_support::baseMessageOf([&] { msi::DeferredCA bad(session.get(), L"BAD_ARGS"); }));
}

TEST(MsiLogAppenderTest, EventsReachTheInstallerAsWritten) {
    Session session;
    InfoMessages installer;
    // Created after InfoMessages, so appended lines reach its callback.
    msi::MsiLogAppender appender(session.get());
    // Properties that the installer's formatting would put in place of a reference to them.
    msi::CAFacade ca(session.get());
    ca.setProperty(L"MsiHiddenProperties", L"DB_PASSWORD");
    ca.setProperty(L"DB_PASSWORD", L"Sesame4711").setProperty(L"X", L"x-value");
    // The current thread's id is left out of the header; 777 differs from it, so the second line
    // shows "(TID: 777)".
    appender.append(sampleEvent(::GetCurrentThreadId()));
    appender.append(sampleEvent(777));
    EXPECT_EQ((std::vector<std::wstring>{L"Orda [04:08:51.007 Sample.cpp:42 (sample::run)] WARNING: disk almost full",
                                         L"Orda [04:08:51.007 (TID: 777) Sample.cpp:42 (sample::run)] WARNING: disk almost full"}),
              installer.texts);

    // Brackets, braces, escapes and references reach the installer unchanged; no property is
    // substituted and no escape is undone.
    const std::wstring messages[] = {
        L"[X] stays [X]",
        L"Pwd=[DB_PASSWORD]",
        L"[1] and [2]",
        L"{",
        L"}",
        L"{[X]} and {{x}}",
        L"[\\[]",
        L"[\\]]",
        L"[~] [%PATH] [#File] [!File] [$Comp] [ProductName]",
        L"unclosed [X and ] alone",
        L"C:\\dir\\ \\[X]\\",
    };
    // Each message is sent alone and must come back as the one and only text.
    for (const std::wstring& message : messages) {
        installer.texts.clear();
        LogEvent event = sampleEvent(::GetCurrentThreadId());
        event.message = message;
        appender.append(event);
        EXPECT_EQ(std::vector<std::wstring>{L"Orda [04:08:51.007 Sample.cpp:42 (sample::run)] WARNING: " + message},
                  installer.texts);
    }
}

// The scope puts its own appender on the default logger and forwards to the previous one. The
// capturing appender therefore sees every line, and is back in place when the scope ends.
TEST(MsiLogAppenderTest, ScopeAddsTheInstallerToTheDefaultLogger) {
    Session session;
    InfoMessages installer;
    testing_support::CapturingAppender log;
    {
        msi::WithMsiLogAppender scope(session.get());
        EXPECT_NE(&log, defaultLogger().getAppender());
        KX_LOG(INFO, L"inside the scope");
        // A line logged on another thread while the scope is open also reaches the installer.
        std::thread([] { KX_LOG(ERROR, L"from another thread"); }).join();
        {
            // The inner scope on the same session does not deliver the nested line twice.
            msi::WithMsiLogAppender inner(session.get());
            KX_LOG(WARNING, L"nested");
        }
        KX_LOG(TRACE, L"after the inner scope");
    }
    EXPECT_EQ(&log, defaultLogger().getAppender());
    // Outside every scope, lines reach only the capturing appender.
    KX_LOG(INFO, L"outside the scope");
    EXPECT_EQ((std::vector<std::wstring>{L"inside the scope", L"from another thread", L"nested", L"after the inner scope",
                                         L"outside the scope"}),
              log.messages());
    // A nested scope (an action run by another in the same host) delivers each line once.
    EXPECT_EQ((std::vector<std::wstring>{L"INFO: inside the scope", L"ERROR: from another thread",
                                         L"WARNING: nested", L"TRACE: after the inner scope"}),
              installer.bodies());
}

namespace {

// A message handler of this process that logs each information message it is given.
class LoggingHandler : public msi::Callback {
public:
    LoggingHandler() : trigger(this) {}

    void notify(INSTALLMESSAGE type, UINT, const std::wstring& text) override {
        if (type == INSTALLMESSAGE_INFO) {
            // Counts deliveries, which shows whether the handler's own line came back to the
            // installer.
            ++calls;
            // Its line repeats the installer's body of the message it was given.
            KX_LOG(INFO, L"handler saw " + bodyOf(text));
        }
    }
    int calls = 0;

private:
    msi::CallbackTrigger trigger;
};

} // namespace

TEST(MsiLogAppenderTest, AHandlerThatLogsFromInsideADeliveryEndsThere) {
    Session session;
    LoggingHandler handler;
    testing_support::CapturingAppender log;
    {
        msi::WithMsiLogAppender scope(session.get());
        KX_LOG(INFO, L"outer");
    }
    // The handler's own line goes to the appender before, not back to the installer.
    EXPECT_EQ(1, handler.calls);
    // The handler's line comes before "outer" in the log. The installer is reached before the
    // previous appender, and the line logged during that delivery is not sent back to the
    // installer.
    EXPECT_EQ((std::vector<std::wstring>{L"handler saw INFO: outer", L"outer"}), log.messages());
}

namespace {

// Counts the events of each message, from any thread.
class CountingAppender : public LogAppender {
public:
    CountingAppender() : previous(defaultLogger().setAppender(this)) {}
    ~CountingAppender() override { defaultLogger().setAppender(previous); }

    void append(const LogEvent& event) override {
        // Lines arrive from several threads at once, so the map is changed under the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        ++counts[event.message];
    }
    std::map<std::wstring, int> counts;
    std::mutex mutex;

private:
    LogAppender* previous;
};

// The installer's information messages, counted by text, from any thread.
class CountedInfoMessages : public msi::Callback {
public:
    CountedInfoMessages() : trigger(this) {}

    void notify(INSTALLMESSAGE type, UINT, const std::wstring& text) override {
        if (type == INSTALLMESSAGE_INFO) {
            std::lock_guard<std::mutex> lock(mutex);
            ++counts[bodyOf(text)];
        }
    }
    std::map<std::wstring, int> counts;
    std::mutex mutex;

private:
    msi::CallbackTrigger trigger;
};

// Lets threads take turns in a fixed order.
class Turns {
public:
    void waitFor(int turn) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form rechecks after every wakeup, so a spurious or early wakeup does not
        // start a turn.
        changed.wait(lock, [&] { return current == turn; });
    }
    void pass() {
        std::lock_guard<std::mutex> lock(mutex);
        ++current;
        // All waiters are woken, since only the one whose number matches may go on.
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int current = 0;
};

} // namespace

// Sequence: first opens a scope and logs (turn 0), second opens its own (turn 1), first closes
// (turn 2), then second logs, closes, and logs once more (turn 3).
TEST(MsiLogAppenderTest, ScopesOnTwoThreadsEndingOutOfOrder) {
    Session session;
    CountedInfoMessages installer;
    CountingAppender log;
    Turns turns;
    // First begins, second begins, first ends, second logs and ends.
    std::thread first([&] {
        turns.waitFor(0);
        {
            msi::WithMsiLogAppender scope(session.get());
            KX_LOG(INFO, L"first");
            turns.pass();
            turns.waitFor(2);
        }
        turns.pass();
    });
    std::thread second([&] {
        turns.waitFor(1);
        {
            msi::WithMsiLogAppender scope(session.get());
            turns.pass();
            turns.waitFor(3);
            // Logged after the first scope ended. It still reaches the installer once, because
            // this thread's scope is open.
            KX_LOG(INFO, L"second, after the first ended");
        }
        // Logged after both scopes closed, so only the counting appender sees it.
        KX_LOG(INFO, L"after both");
    });
    first.join();
    second.join();
    // The default appender ends as the counting appender, although the scopes did not end in
    // reverse order.
    EXPECT_EQ(&log, defaultLogger().getAppender());
    EXPECT_EQ((std::map<std::wstring, int>{{L"first", 1}, {L"second, after the first ended", 1}, {L"after both", 1}}),
              log.counts);
    EXPECT_EQ((std::map<std::wstring, int>{{L"INFO: first", 1}, {L"INFO: second, after the first ended", 1}}),
              installer.counts);
}

TEST(MsiLogAppenderTest, OverlappingScopesAndLoggingThreads) {
    Session session;
    CountedInfoMessages installer;
    CountingAppender log;
    // Six action threads of 150 rounds each give 900 "action" lines.
    const int threads = 6;
    const int rounds = 150;
    std::atomic<bool> scopesDone{false};
    std::atomic<int> workerLines{0};
    std::vector<std::thread> running;
    // Workers of no action of their own, logging all the time.
    for (int w = 0; w < 2; ++w) {
        // Two workers log without a scope of their own until all actions are done.
        running.emplace_back([&] {
            while (!scopesDone) {
                KX_LOG(TRACE, L"worker");
                ++workerLines;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::vector<std::thread> actions;
    for (int t = 0; t < threads; ++t) {
        actions.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                msi::WithMsiLogAppender scope(session.get());
                KX_LOG(INFO, L"action");
                // Example: (round + t) % 3 == 0 holds for 50 of the 150 rounds on each thread, so
                // 300 nested lines in all.
                if ((round + t) % 3 == 0) {
                    // A nested action on the same thread.
                    msi::WithMsiLogAppender nested(session.get());
                    KX_LOG(INFO, L"nested");
                }
                std::this_thread::yield();
            }
        });
    }
    for (std::thread& action : actions) {
        action.join();
    }
    // Set only after every action thread has joined, so workers keep logging across all the
    // scopes.
    scopesDone = true;
    for (std::thread& worker : running) {
        worker.join();
    }
    EXPECT_EQ(&log, defaultLogger().getAppender());
    int nested = 0;
    // Recounts the nested rounds with the same condition the threads used.
    for (int t = 0; t < threads; ++t) {
        for (int round = 0; round < rounds; ++round) {
            nested += (round + t) % 3 == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(threads * rounds, log.counts[L"action"]);
    EXPECT_EQ(nested, log.counts[L"nested"]);
    EXPECT_EQ(workerLines.load(), log.counts[L"worker"]);
    // Each line of an action reaches the installer once; a worker's only while some scope is open.
    EXPECT_EQ(threads * rounds, installer.counts[L"INFO: action"]);
    EXPECT_EQ(nested, installer.counts[L"INFO: nested"]);
    // A worker line reaches the installer only while some scope is open, so at most as often as it
    // was logged.
    EXPECT_GE(workerLines.load(), installer.counts[L"TRACE: worker"]);
}

namespace {

void setsAProperty(msi::CAFacade& ca) {
    ca.setProperty(L"ENTRY_RAN", L"yes");
}
// Calls the entry wrapper again with the same handle from inside a running body. This is the
// nested case of one action running another.
void runsAnotherAction(msi::CAFacade& ca) {
    KX_LOG(INFO, L"outer action");
    // What MsiDoAction of an action of the same DLL comes to in the host: a nested entry call.
    msi::runCustomAction(ca.getHandle(), &setsAProperty);
}
void throwsAnError(msi::CAFacade&) {
    KX_THROW("body broke");
}
// Throws a value that is not an exception class. It takes a DeferredCA, so the wrapper parses
// CustomActionData before the body runs.
void throwsSomethingElse(msi::DeferredCA&) {
    throw 7;
}
void throwsBadAlloc(msi::CAFacade&) {
    throw std::bad_alloc();
}
void throwsOutOfRange(msi::CAFacade&) {
    // The start position 9 is past the end of the five-character string, so substr throws
    // std::out_of_range.
    std::wstring(L"short").substr(9);
}
void throwsInvalidArgument(msi::CAFacade&) {
    // A null destination makes format throw; the test expects the message "Destination buffer
    // can't be NULL".
    tstrings::format(nullptr);
}

} // namespace

TEST(CustomActionEntryTest, StatusAndLogOfTheBody) {
    Session session;
    InfoMessages installer;
    testing_support::CapturingAppender log;
    // A body that returns normally gives ERROR_SUCCESS, and its property line reaches the
    // installer while the wrapper runs it.
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), msi::runCustomAction(session.get(), &setsAProperty));
    EXPECT_EQ(L"yes", msi::getSessionProperty(session.get(), L"ENTRY_RAN"));
    EXPECT_EQ(std::vector<std::wstring>{L"TRACE: Setting MSI property 'ENTRY_RAN' to 'yes'"}, installer.bodies());

    installer.texts.clear();
    // The nested call delivers each line once, outer line first.
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), msi::runCustomAction(session.get(), &runsAnotherAction));
    EXPECT_EQ((std::vector<std::wstring>{L"INFO: outer action", L"TRACE: Setting MSI property 'ENTRY_RAN' to 'yes'"}),
              installer.bodies());

    // Every exception fails the action with one ERROR line that keeps what it says.
    const struct {
        // Captureless lambdas convert to this function pointer type, so each entry carries its own
        // body.
        UINT (*run)(MSIHANDLE);
        const wchar_t* start;
        const wchar_t* end;
    } failures[] = {
        {[](MSIHANDLE h) { return msi::runCustomAction(h, &throwsAnError); },
         L"ERROR: Exception with message 'MsiCA_test.cpp(", L"throwsAnError(): body broke' caught"},
        {[](MSIHANDLE h) { return msi::runCustomAction(h, &throwsBadAlloc); },
         L"ERROR: Exception with message '", L"std::bad_alloc' caught"},
        {[](MSIHANDLE h) { return msi::runCustomAction(h, &throwsOutOfRange); },
         L"ERROR: Exception with message 'basic_string::substr", L"' caught"},
        {[](MSIHANDLE h) { return msi::runCustomAction(h, &throwsInvalidArgument); },
         L"ERROR: Exception with message 'Destination buffer can't be NULL' caught", L""},
        {[](MSIHANDLE h) { return msi::runCustomAction(h, &throwsSomethingElse); },
         L"ERROR: Unknown exception caught", L""},
    };
    for (const auto& failure : failures) {
        installer.texts.clear();
        // Any exception gives ERROR_INSTALL_FAILURE.
        EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), failure.run(session.get())) << tstrings::toUtf8(failure.start);
        // Exactly one line is written for a failure.
        ASSERT_EQ(1u, installer.texts.size()) << tstrings::toUtf8(failure.start);
        const std::wstring text = bodyOf(installer.texts[0]);
        EXPECT_EQ(0u, text.find(failure.start)) << tstrings::toUtf8(text);
        // The body must end with the expected text; an empty end matches any body.
        EXPECT_TRUE(text.size() >= std::wcslen(failure.end) &&
                    text.compare(text.size() - std::wcslen(failure.end), std::wstring::npos, failure.end) == 0)
            << tstrings::toUtf8(text);
    }

    // Arguments that do not parse fail the action before its body runs.
    msi::CAFacade(session.get()).setProperty(L"CustomActionData", L"broken");
    installer.texts.clear();
    EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), msi::runCustomAction(session.get(), &throwsSomethingElse));
    ASSERT_EQ(1u, installer.texts.size());
    // The error reports the parse failure, not the body's int, which confirms the body was
    // skipped.
    EXPECT_NE(std::wstring::npos, installer.texts[0].find(L"parseArg(): Missing expected '=' character in [broken] string.' caught"))
        << installer.texts[0];
    // After all these runs, successful and failed, the capturing appender is back on the default
    // logger.
    EXPECT_EQ(&log, defaultLogger().getAppender());
}
