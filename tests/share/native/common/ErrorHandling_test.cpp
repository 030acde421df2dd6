/*
 * Checks the error helpers: how KX_FUNCTION and qualifiedFunctionName turn compiler signatures
 * into the qualified names that messages show, how makeError and KX_THROW build exceptions whose
 * what() carries file, line and function while baseMessage() keeps only the text, how joinMessages
 * punctuates, and how the caught-exception reports log. CapturingAppender collects the default
 * logger's events for as long as it lives, since no test here installs it by hand.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <stdexcept>

#include "ErrorHandling.h"
#include "TestSupport.h"

namespace {

const char* fileFunctionName() { return KX_FUNCTION; }

struct Holder {
    static const char* member() { return KX_FUNCTION; }
    const char* operator()() const { return KX_FUNCTION; }
};

template <class T>
struct Tmpl {
    const char* operator()() const { return KX_FUNCTION; }
};

struct Payload {};

} // namespace

namespace app {
const char* nestedFunction(int, const char*) { return KX_FUNCTION; }
} // namespace app

// Names come out in one form: an anonymous namespace as `anonymous-namespace', a space in
// "operator ()", and "class" before a class template argument.
TEST(SourceSiteTest, FunctionNamesAreQualifiedAsMessagesShowThem) {
    EXPECT_STREQ("app::nestedFunction", app::nestedFunction(1, ""));
    EXPECT_STREQ("`anonymous-namespace'::fileFunctionName", fileFunctionName());
    EXPECT_STREQ("`anonymous-namespace'::Holder::member", Holder::member());
    EXPECT_STREQ("`anonymous-namespace'::Holder::operator ()", Holder()());
    EXPECT_STREQ("`anonymous-namespace'::Tmpl<class `anonymous-namespace'::Payload>::operator ()", Tmpl<Payload>()());
}

TEST(SourceSiteTest, DerivationTable) {
    // Each row is a GCC-style pretty signature, and the expected names match the form checked
    // above. Return type and parameters are dropped, "{anonymous}" is renamed, and the "[with T =
    // msi::uninstall]" clause is put back into the template as "class msi::uninstall". The '<' of
    // "operator<" is not taken as template arguments, and a bare "main" comes back unchanged.
    const struct { const char* pretty; const char* expected; } cases[] = {
        {"int app::launch(const std::nothrow_t&, void (*)(), LogAppender*)", "app::launch"},
        {"int Executor::execAndWaitForExit()", "Executor::execAndWaitForExit"},
        {"std::__cxx11::basic_string<wchar_t> FileUtils::toAbsolutePath(const std::wstring&)", "FileUtils::toAbsolutePath"},
        {"Dll::Dll(const tstrings::TextBuilder&)", "Dll::Dll"},
        {"{anonymous}::Channel::~Channel()", "`anonymous-namespace'::Channel::~Channel"},
        {"HMODULE {anonymous}::loadLibrary(const std::wstring&)", "`anonymous-namespace'::loadLibrary"},
        {"msi::ActionStatus msi::action<T>::operator()(const std::nothrow_t&) [with T = msi::uninstall]",
         "msi::action<class msi::uninstall>::operator ()"},
        {"bool operator<(const Guid&, const Guid&)", "operator<"},
        {"main", "main"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.expected, qualifiedFunctionName(c.pretty)) << c.pretty;
    }
}

TEST(KxErrorTest, WhatCarriesTheSiteAndBaseMessageDoesNot) {
    // The path mixes both separators. fileName keeps what follows the last separator of either
    // kind, and a path with no separator comes back whole.
    const SourceSite site{"C:\\src\\windows/native/common\\F.cpp", "G", 69};
    const auto e = makeError("T text", site);
    EXPECT_STREQ("F.cpp(69) at G(): T text", e.what());
    EXPECT_STREQ("T text", e.baseMessage());
    EXPECT_EQ(L"F.cpp", site.fileName());
    EXPECT_EQ(L"plain", (SourceSite{"plain", "f", 1}).fileName());
}

TEST(KxErrorTest, ThrownThroughTheMacroAndCaughtAsEitherBase) {
    int line = 0;
    try {
        // __LINE__ is read on the same line as KX_THROW, so it equals the line that the macro
        // records.
        line = __LINE__; KX_THROW(tstrings::TextBuilder() << "value " << 42);
    } catch (const KxErrorBase& e) {
        EXPECT_STREQ("value 42", e.baseMessage());
        // The exception is also a std::runtime_error, and that base's what() gives the
        // site-qualified text rather than the bare message.
        const auto* runtime = dynamic_cast<const std::runtime_error*>(&e);
        ASSERT_NE(nullptr, runtime);
        const std::string expected = "ErrorHandling_test.cpp(" + std::to_string(line) +
                                     ") at KxErrorTest_ThrownThroughTheMacroAndCaughtAsEitherBase_Test::TestBody(): value 42";
        EXPECT_EQ(expected, runtime->what());
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(JoinMessagesTest, Table) {
    // First parts lose only trailing whitespace, so "  lead" keeps its indent, and second parts
    // are trimmed at both ends. A first part ending in one of : . ? ; , ! is joined with a space,
    // any other with ". ". A part that is empty after trimming leaves just the other one.
    const struct { const char* a; const char* b; const char* expected; } cases[] = {
        {"Failed", "detail", "Failed. detail"},
        {"Failed:", "detail", "Failed: detail"},
        {"Failed.", " detail ", "Failed. detail"},
        {"Why?", "x", "Why? x"},
        {"a;", "x", "a; x"},
        {"a,", "x", "a, x"},
        {"a!", "x", "a! x"},
        {"first  ", "   ", "first"},
        {"", "  second \n", "second"},
        {" \t ", "second", "second"},
        {"  lead", "x", "  lead. x"},
        {"line\r\n", "x", "line. x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, joinMessages(c.a, c.b)) << "'" << c.a << "' + '" << c.b << "'";
    }
}

// crtErrorText reads errno when it is called, so each assignment changes the text it returns.
TEST(CrtErrorTextTest, DescribesTheCurrentErrno) {
    errno = ENOENT;
    EXPECT_EQ("No such file or directory", crtErrorText());
    errno = EACCES;
    EXPECT_EQ("Permission denied", crtErrorText());
}

TEST(LogExceptionTest, ReportsAtTheCatchingSite) {
    testing_support::CapturingAppender log;
    const SourceSite thrower{"src/Thrower.cpp", "Thrower::run", 10};
    const SourceSite catcher{"src\\Catcher.cpp", "Catcher::guard", 77};
    // The event takes the catcher's site, while the thrower's site only appears inside the
    // message, through what().
    logCaughtException(catcher, makeError("boom", thrower));
    logUnknownException(catcher);
    ASSERT_EQ(2u, log.events.size());
    EXPECT_EQ(L"ERROR", log.events[0].levelName);
    EXPECT_EQ(L"Catcher.cpp", log.events[0].fileName);
    EXPECT_EQ(77, log.events[0].line);
    EXPECT_EQ(L"Catcher::guard", log.events[0].functionName);
    EXPECT_EQ(L"Exception with message 'Thrower.cpp(10) at Thrower::run(): boom' caught", log.events[0].message);
    EXPECT_EQ(L"Unknown exception caught", log.events[1].message);
    EXPECT_EQ(L"ERROR", log.events[1].levelName);
}

TEST(LogExceptionTest, AFailingLogDoesNotEscapeTheReports) {
    // The appender is installed by hand and the saved one is put back afterwards. Each report must
    // reach it once, giving two calls, and neither may let its failure out.
    testing_support::FailingAppender failing;
    LogAppender* const saved = defaultLogger().setAppender(&failing);
    const SourceSite site{"src/Catcher.cpp", "Catcher::guard", 7};
    EXPECT_NO_THROW(logCaughtException(site, makeError("boom", site)));
    EXPECT_NO_THROW(logUnknownException(site));
    defaultLogger().setAppender(saved);
    EXPECT_EQ(2, failing.calls);
}
