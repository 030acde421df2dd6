#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "ErrorHandling.h"

// A failure told for the person who runs the program: a plain sentence that says what happened
// and what to do, then a blank line and the technical text that support needs. The log keeps the
// cause's own text, with the site that raised it.
class ExplainedError : public KxErrorBase, public std::runtime_error {
public:
    ExplainedError(const std::string& sentence, const std::string& technical, const std::string& logged);

    const char* what() const noexcept override { return logged.c_str(); }
    // The sentence, a blank line, the technical text (the sentence alone when there is none).
    const char* baseMessage() const override { return std::runtime_error::what(); }

private:
    std::string logged;
};

// Puts the sentence together from the system's reason for the failure, in its own words ("" when
// there is none).
typedef std::function<std::wstring(const std::wstring& reason)> Explanation;

// The cause explained. The technical text is what the launch frame would show of the cause: the
// message without the site for the library's errors, crtErrorText() for the runtime's.
ExplainedError explainError(const std::exception& cause, const Explanation& explanation);

// Runs one step of a flow; an error it raises leaves explained. An error that is explained
// already keeps its sentence: the inner step knew more.
template <class Step>
auto explainFailure(const Explanation& explanation, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const ExplainedError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw explainError(e, explanation);
    }
}
