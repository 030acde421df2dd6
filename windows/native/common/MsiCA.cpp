/*
 * Serves custom actions through the session handle. CAImpl reads and sets properties and masks a
 * value in traces and errors when it is secret or hidden: in script, listed in
 * MsiHiddenProperties, or named after a custom action with the hide-target bit. CAFacade adds
 * conditional setting and running of actions. DeferredCA parses its argument text once, in its
 * constructor. MsiLogAppender and WithMsiLogAppender send log events into the installer's log for
 * the life of a scope.
 */
#include "MsiCA.h"

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "HiddenValue.h"
#include "MsiApi.h"
#include "MsiDb.h"
#include "MsiError.h"
#include "MsiLogRouting.h"
#include "MsiQueries.h"
#include "tstrings.h"

namespace msi {

namespace {

// Run modes 0 through 18; getModes gives one digit for each, in that order.
const int runModeCount = 19;

// msidbCustomActionTypeHideTarget: the installer keeps the action's data out of its log.
const int hideTargetBit = 0x2000;

// Names are split at ';' and trimmed, so "A; B" hides "B"; the comparison is case-sensitive.
bool listedInHiddenProperties(const CAImpl& ca, const std::wstring& name) {
    for (const std::wstring& listed : tstrings::split(ca.getProperty(L"MsiHiddenProperties"), L";")) {
        if (tstrings::trim(listed) == name) {
            return true;
        }
    }
    return false;
}

// The _Tables check comes first, so a package without a CustomAction table answers false instead
// of failing the query. A deferred action's data arrives in a property named after the action,
// which is why the name is looked up as an action.
bool namesHideTargetAction(const CAImpl& ca, const std::wstring& name) {
    const Database db(ca);
    DatabaseRecord table(1);
    table.setString(1, L"CustomAction");
    DatabaseView tables(db, L"SELECT `Name` FROM `_Tables` WHERE `Name` = ?", table);
    if (tables.tryFetch().empty()) {
        return false;
    }
    DatabaseRecord action(1);
    action.setString(1, name);
    DatabaseView actions(db, L"SELECT `Type` FROM `CustomAction` WHERE `Action` = ?", action);
    const DatabaseRecord row = actions.tryFetch();
    return !row.empty() && (row.getInteger(1) & hideTargetBit) != 0;
}

// The installer formats the text of a message it logs: "[NAME]" becomes a property's value (a
// hidden one's too), "{...}" a conditional part. Each bracket and brace is written in the
// installer's escape form "[\c]", which gives the character itself, so that the line reads as
// written.
std::wstring escapedForFormatting(const std::wstring& text) {
    // For example, "a[b]" becomes "a[\[]b[\]]".
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        if (c == L'[' || c == L']' || c == L'{' || c == L'}') {
            escaped += L"[\\";
            escaped += c;
            escaped += L']';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The installer answers 0 when there is no database to give.
MSIHANDLE openDatabase(const CAImpl& ca) {
    const MSIHANDLE handle = api().MsiGetActiveDatabase(ca.getHandle());
    if (handle == 0) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiGetActiveDatabase() failed", ERROR_FUNCTION_FAILED));
    }
    return handle;
}

// Splits at the first '=', so "A=x=y" gives A the value "x=y". A repeated name keeps its last
// value. When hidden, the error shows the mask instead of the text.
void parseArg(DeferredCA::ArgsCtnr& arguments, const std::wstring& piece, bool hidden) {
    const std::wstring::size_type separator = piece.find(L'=');
    if (separator == std::wstring::npos) {
        KX_THROW(tstrings::TextBuilder() << L"Missing expected '=' character in [" << (hidden ? hiddenValueMask : piece)
                                         << L"] string.");
    }
    arguments[piece.substr(0, separator)] = piece.substr(separator + 1);
}

void parsePart(DeferredCA::ArgsCtnr& arguments, const std::wstring& part, bool hidden) {
    if (part.empty()) {
        return;
    }
    for (const std::wstring& piece : tstrings::split(part, L"*")) {
        parseArg(arguments, piece, hidden);
    }
}

// Text before the first "**" is split into name=value pairs at '*'. Everything after it is kept
// whole under the empty name, so "A=1*B=2**x*y=z" gives A=1, B=2 and ""="x*y=z". The insert then
// adds earlier arguments only under names not parsed now, so the new text wins. The swap leaves
// the merged result in arguments.
void parseArguments(DeferredCA::ArgsCtnr& arguments, const std::wstring& text, bool hidden) {
    DeferredCA::ArgsCtnr parsed;
    const std::wstring::size_type rest = text.find(L"**");
    if (rest == std::wstring::npos) {
        parsePart(parsed, text, hidden);
    } else {
        parsePart(parsed, text.substr(0, rest), hidden);
        parsed[std::wstring()] = text.substr(rest + 2);
    }
    parsed.insert(arguments.begin(), arguments.end());
    arguments.swap(parsed);
}

} // namespace

Database::Database(const CAImpl& ca) : path(L"*CA*"), handle(openDatabase(ca)) {}

std::wstring CAImpl::getProperty(const std::wstring& name) const {
    return getSessionProperty(handle, name);
}

void CAImpl::setProperty(const std::wstring& name, const std::wstring& value) {
    setProperty(name, value, false);
}

void CAImpl::setProperty(const std::wstring& name, const std::wstring& value, Secret) {
    setProperty(name, value, true);
}

void CAImpl::setProperty(const std::wstring& name, const std::wstring& value, bool secret) {
    // Removing a property goes through removeProperty, which passes null.
    if (value.empty()) {
        KX_THROW(tstrings::TextBuilder() << L"Attempt to assign empty value to '" << name << L"' MSI property");
    }
    // Asked only when a text will show the value.
    const auto shown = [&]() -> std::wstring { return secret || isHiddenProperty(name) ? hiddenValueMask : value; };
    KX_LOG(TRACE, tstrings::TextBuilder() << L"Setting MSI property '" << name << L"' to '" << shown() << L"'");
    const UINT result = api().MsiSetPropertyW(handle, name.c_str(), value.c_str());
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiSetProperty(" << name << L", " << shown() << L") failed", result));
    }
}

void CAImpl::removeProperty(const std::wstring& name) {
    KX_LOG(TRACE, tstrings::TextBuilder() << L"Removing MSI property '" << name << L"'");
    // A null value deletes the property from the session.
    const UINT result = api().MsiSetPropertyW(handle, name.c_str(), nullptr);
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiSetProperty(" << name << L", NULL) failed", result));
    }
}

Guid CAImpl::getProductCode() const {
    // Throws when ProductCode is not GUID text.
    return Guid(getProperty(L"ProductCode"));
}

bool CAImpl::isInMode(MSIRUNMODE mode) const {
    return api().MsiGetMode(handle, mode) != FALSE;
}

std::wstring CAImpl::getModes() const {
    std::wstring modes;
    // The character at index n answers mode n: a scheduled action shows '1' at index 16.
    for (int mode = 0; mode < runModeCount; ++mode) {
        modes += isInMode(static_cast<MSIRUNMODE>(mode)) ? L'1' : L'0';
    }
    return modes;
}

bool CAImpl::runsFromScript() const {
    return isInMode(MSIRUNMODE_SCHEDULED) || isInMode(MSIRUNMODE_ROLLBACK) || isInMode(MSIRUNMODE_COMMIT);
}

bool CAImpl::isHiddenProperty(const std::wstring& name) const {
    // In script every value is masked without asking the database.
    if (runsFromScript()) {
        return true;
    }
    try {
        return listedInHiddenProperties(*this, name) || namesHideTargetAction(*this, name);
    } catch (const std::exception&) {
        // Not knowing is no reason to show it.
        return true;
    }
}

CAFacade& CAFacade::setPropertyIfEmpty(const std::wstring& name, const std::wstring& value) {
    // An unset property also reads as empty, so it gets the value too.
    if (getProperty(name).empty()) {
        setProperty(name, value);
    }
    return *this;
}

CAFacade& CAFacade::setPropertyIfEmpty(const std::wstring& name, const std::wstring& value, Secret secret) {
    if (getProperty(name).empty()) {
        setProperty(name, value, secret);
    }
    return *this;
}

CAFacade& CAFacade::doAction(const std::wstring& actionName) {
    const UINT result = api().MsiDoActionW(getHandle(), actionName.c_str());
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiDoAction(" << actionName << L") failed", result));
    }
    return *this;
}

DeferredCA::DeferredCA(MSIHANDLE handle, const std::wstring& argsPropertyName)
    : CAFacade(handle), argsPropertyName(argsPropertyName) {
    // The source is checked for hiding so that a malformed piece is masked in the error; in
    // scheduled mode it always is.
    const std::wstring source = argsSource();
    parseArguments(parsedArgs, getProperty(source), isHiddenProperty(source));
}

std::wstring DeferredCA::argsSource() const {
    // A deferred action sees only CustomActionData. An immediate one given a name, such as "X",
    // reads property X instead.
    if (!isInMode(MSIRUNMODE_SCHEDULED) && !argsPropertyName.empty()) {
        return argsPropertyName;
    }
    return L"CustomActionData";
}

std::wstring DeferredCA::getArgs() const {
    return getProperty(argsSource());
}

const std::wstring& DeferredCA::getParsedArg(const std::wstring& name) const {
    // The reference stays valid while this object and its parsed arguments are unchanged.
    const ArgsCtnr::const_iterator found = parsedArgs.find(name);
    if (found == parsedArgs.end()) {
        KX_THROW(tstrings::TextBuilder() << L"Argument << '" << name << L"' not found.");
    }
    return found->second;
}

void DeferredCA::parseArgs(ArgsCtnr& arguments, const std::wstring& text) {
    // Errors here show the text unmasked.
    parseArguments(arguments, text, false);
}

std::wstring normalizeDirectoryPath(std::wstring path) {
    if (path.empty()) {
        return path;
    }
    // For example, "C:/a/b" becomes "C:\a\b\".
    path = tstrings::replace(path, L"/", L"\\");
    return FileUtils::stripTrailingSeparators(path) + L"\\";
}

MsiLogAppender::MsiLogAppender(MSIHANDLE handle) : handle(handle), threadId(::GetCurrentThreadId()) {}

void MsiLogAppender::append(const LogEvent& event) {
    try {
        std::wstring threadPart = L" ";
        // The thread that built the appender is left out of each line; events from any other
        // thread carry its id.
        if (event.threadId != threadId) {
            threadPart = (tstrings::TextBuilder() << L" (TID: " << event.threadId << L") ").str();
        }
        // For example, "[12:03:04.005 Main.cpp:42 (run)] level: text", with " (TID: n) " before
        // the file name when the thread differs.
        const std::wstring text =
            tstrings::format(L"[%02u:%02u:%02u.%03u%s%s:%u (%s)] %s: %s", unsigned(event.time.hour),
                             unsigned(event.time.minute), unsigned(event.time.second), unsigned(event.time.milliseconds),
                             threadPart.c_str(), event.fileName.c_str(), unsigned(event.line),
                             event.functionName.c_str(), event.levelName.c_str(), event.message.c_str());
        // As the template itself, escaped: a field's text is formatted again by some installers
        // (Wine's) and not by others, a template's by all.
        DatabaseRecord record(0);
        record.setString(0, L"Orda " + escapedForFormatting(text));
        // The result is not checked.
        api().MsiProcessMessage(handle, INSTALLMESSAGE_INFO, record.getHandle());
    } catch (...) {
        // Reporting the failure would come back here through the logger; the event is dropped.
    }
}

WithMsiLogAppender::WithMsiLogAppender(MSIHANDLE handle) : msiAppender(handle) {
    // Hands this appender to the log routing and takes the same one back in the destructor, so
    // events go to the installer's log only while this object lives.
    logRouting::enter(&msiAppender);
}

WithMsiLogAppender::~WithMsiLogAppender() {
    logRouting::leave(&msiAppender);
}

} // namespace msi
