/*
 * Turns a caught error into one for the user. The sentence comes from the explanation given the
 * system's reason, and the technical text is the cause's plain message for the library's errors,
 * crtErrorText() otherwise. The logged text is the cause's full what().
 */
#include "ExplainedError.h"

namespace {

std::string shownText(const std::string& sentence, const std::string& technical) {
    return technical.empty() ? sentence : sentence + "\n\n" + technical;
}

} // namespace

ExplainedError::ExplainedError(const std::string& sentence, const std::string& technical, const std::string& logged)
    : std::runtime_error(shownText(sentence, technical)), logged(logged) {}

ExplainedError explainError(const std::exception& cause, const Explanation& explanation) {
    const auto* kxError = dynamic_cast<const KxErrorBase*>(&cause);
    const std::string technical = kxError ? std::string(kxError->baseMessage()) : crtErrorText();
    return ExplainedError(tstrings::toUtf8(explanation(systemReasonOf(cause))), technical, cause.what());
}
