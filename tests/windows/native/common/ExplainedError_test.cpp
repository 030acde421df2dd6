/*
 * Checks explainFailure, which runs a step and, when it fails with one of the library's errors or
 * a runtime_error, throws an error whose shown text is a sentence made by the given Explanation
 * from the failure's reason, a blank line, then the cause's text. explainedFailureOf runs each
 * step through folderProblem and returns the shown text and the logged what() text. Errors that
 * already carry a sentence keep it. Other exception types pass through untouched, and a step that
 * succeeds hands its result back, even a move-only one.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>

#include "ExplainedError.h"
#include "TestSupport.h"
#include "WinErrorHandling.h"

namespace {

// The sentence names the reason it was given, so that each case shows what reached it.
const Explanation folderProblem = [](const std::wstring& reason) {
    // The reason is joined with a colon only when there is one: "x" gives "The folder cannot be
    // used: x.", while an empty reason gives "The folder cannot be used.".
    return L"The folder cannot be used" + (reason.empty() ? std::wstring() : L": " + reason) + L".";
};

// What the launch frame would show of an error and what it would log.
struct Caught {
    // The base message, without the site that what() adds in front.
    std::string shown;
    std::string logged;
};

// Returns "(no error)" with an empty log when the step does not throw, so a missing failure shows
// as a mismatch.
template <class Step>
Caught explainedFailureOf(Step step) {
    try {
        explainFailure(folderProblem, step);
    } catch (const KxErrorBase& e) {
        // The logged text is read through runtime_error, to which the caught error is cast.
        return {e.baseMessage(), dynamic_cast<const std::runtime_error&>(e).what()};
    }
    return {"(no error)", ""};
}

} // namespace

TEST(ExplainFailureTest, TheSentenceWithTheSystemsReasonThenTheTechnicalText) {
    const std::string denied = tstrings::toUtf8(systemMessageText(ERROR_ACCESS_DENIED));
    // errno is set to ENOSPC before crtErrorText so noSpace holds that code's text.
    errno = ENOSPC;
    const std::string noSpace = crtErrorText();
    // An empty text would let the third case match on empty strings alone.
    ASSERT_NE("", noSpace);
    const struct {
        const char* name;
        std::function<void()> step;
        std::string shown;
        std::string loggedEnd;  // the log keeps the cause's text with its site
    } cases[] = {
        {"a failed platform call: its code's description",
         [] { KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "CreateDirectory(C:\\x\\) failed", ::CreateDirectoryW, ERROR_ACCESS_DENIED); },
         "The folder cannot be used: " + denied + ".\n\nCreateDirectory(C:\\x\\) failed. System error [5](system error 5 (" +
             denied + "))",
         "(): CreateDirectory(C:\\x\\) failed. System error [5](system error 5 (" + denied + "))"},
        {"a failure told by a text alone: no reason",
         [] { KX_THROW("Illegal characters in prefix=a:b"); },
         "The folder cannot be used.\n\nIllegal characters in prefix=a:b", "(): Illegal characters in prefix=a:b"},
        {"the runtime library's error: its errno text, as the frame shows it",
         [] {
             // Set again inside the step because the runtime case's reason and body are taken from
             // errno when the failure is handled, and the calls in between may change it.
             errno = ENOSPC;
             throw std::runtime_error("basic_ios::clear");
         },
         "The folder cannot be used: " + noSpace + ".\n\n" + noSpace, "basic_ios::clear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Caught caught = explainedFailureOf(c.step);
        EXPECT_EQ(c.shown, caught.shown);
        // Guards the substr below: a log shorter than the expected end would make the start offset
        // wrap around.
        ASSERT_GE(caught.logged.size(), c.loggedEnd.size()) << caught.logged;
        // Only the end is compared, since the site text that precedes the cause in the log is not
        // fixed.
        EXPECT_EQ(c.loggedEnd, caught.logged.substr(caught.logged.size() - c.loggedEnd.size()));
    }
}

TEST(ExplainFailureTest, TheInnerSentenceStaysAndOtherErrorsPassUnchanged) {
    const Explanation inner = [](const std::wstring&) { return std::wstring(L"Inner."); };
    // The outer folderProblem does not wrap again: the shown text keeps only "Inner." and the
    // cause.
    const Caught twice = explainedFailureOf([&] { explainFailure(inner, [] { KX_THROW("cause"); }); });
    EXPECT_EQ("Inner.\n\ncause", twice.shown);

    // bad_alloc and a thrown int are not runtime errors of the library's kind, so they leave with
    // their own type.
    EXPECT_THROW(explainFailure(folderProblem, [] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_THROW(explainFailure(folderProblem, [] { throw 42; }), int);
}

TEST(ExplainFailureTest, AStepThatSucceedsGivesItsResult) {
    EXPECT_EQ(42, explainFailure(folderProblem, [] { return 42; }));
    // A move-only result comes back out of explainFailure.
    std::unique_ptr<int> moved = explainFailure(folderProblem, [] { return std::unique_ptr<int>(new int(7)); });
    EXPECT_EQ(7, *moved);
}
