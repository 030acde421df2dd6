#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <map>
#include <string>

#include "Guid.h"
#include "Log.h"

namespace msi {

// Marks a value secret for one call: logs and error texts show a mask in its place.
struct Secret {};

// What a custom action can do with the installer handle it was given. The handle belongs to the
// installer, which closes it.
class CAImpl {
public:
    explicit CAImpl(MSIHANDLE installerHandle) : handle(installerHandle) {}

    // Empty when the property is not set.
    std::wstring getProperty(const std::wstring& name) const;
    // An empty value is refused: use removeProperty. Logs and error texts show the value only
    // when the property is not hidden (isHiddenProperty) and the value not marked Secret.
    void setProperty(const std::wstring& name, const std::wstring& value);
    void setProperty(const std::wstring& name, const std::wstring& value, Secret);
    void removeProperty(const std::wstring& name);
    Guid getProductCode() const;
    bool isInMode(MSIRUNMODE mode) const;
    // "0" or "1" for each run mode from 0 to 18.
    std::wstring getModes() const;
    // Deferred, rollback or commit: the action runs from the installation script.
    bool runsFromScript() const;
    // Whether logs and error texts must keep the property's value out, as the installer keeps it
    // out of its own log: the property is named in MsiHiddenProperties, or names a custom action
    // with the hide-target bit (its value becomes that action's CustomActionData). Always so when
    // the action runs from the script, which cannot see which properties are hidden, or when it
    // cannot be found out.
    bool isHiddenProperty(const std::wstring& name) const;

    MSIHANDLE getHandle() const { return handle; }

private:
    void setProperty(const std::wstring& name, const std::wstring& value, bool secret);

    MSIHANDLE handle;
};

// The interface offered to custom-action code; setters return it so that calls chain.
class CAFacade : public CAImpl {
public:
    explicit CAFacade(MSIHANDLE installerHandle) : CAImpl(installerHandle) {}

    CAFacade& setProperty(const std::wstring& name, const std::wstring& value) {
        CAImpl::setProperty(name, value);
        return *this;
    }
    CAFacade& setProperty(const std::wstring& name, const std::wstring& value, Secret secret) {
        CAImpl::setProperty(name, value, secret);
        return *this;
    }
    CAFacade& removeProperty(const std::wstring& name) {
        CAImpl::removeProperty(name);
        return *this;
    }
    CAFacade& setPropertyIfEmpty(const std::wstring& name, const std::wstring& value);
    CAFacade& setPropertyIfEmpty(const std::wstring& name, const std::wstring& value, Secret);
    CAFacade& doAction(const std::wstring& actionName);
};

// A custom action that takes arguments "name=value*name=value**rest": from CustomActionData when
// it runs deferred, otherwise from the named property (CustomActionData when no name is given).
// The arguments are read and parsed when it is made; a format error names the offending piece
// only when the property it came from is not hidden.
class DeferredCA : public CAFacade {
public:
    typedef std::map<std::wstring, std::wstring> ArgsCtnr;

    explicit DeferredCA(MSIHANDLE handle, const std::wstring& argsPropertyName = std::wstring());

    std::wstring getArgs() const;
    const std::wstring& getParsedArg(const std::wstring& name) const;
    const ArgsCtnr& getParsedArgs() const { return parsedArgs; }

    // Parses `text` into `arguments`; the new values replace earlier ones of the same name, and
    // everything after the first "**" is one value under the empty name.
    static void parseArgs(ArgsCtnr& arguments, const std::wstring& text);

private:
    // The property that getArgs reads.
    std::wstring argsSource() const;

    ArgsCtnr parsedArgs;
    std::wstring argsPropertyName;
};

// Forward slashes made backslashes, ending in exactly one backslash; empty stays empty.
std::wstring normalizeDirectoryPath(std::wstring path);

// Sends every event into the installer's log as an information message "Orda [1]".
class MsiLogAppender : public LogAppender {
public:
    explicit MsiLogAppender(MSIHANDLE handle);
    ~MsiLogAppender() override = default;

    // Never lets anything out: it runs inside destructors, catch blocks and the installer's own
    // call of the action. An event that cannot be delivered is dropped.
    void append(const LogEvent& event) override;

private:
    MSIHANDLE handle;
    DWORD threadId;
};

// For its lifetime, the default logger's events also go into the installer's log. Scopes may
// overlap on several threads and end in any order; an event reaches one installer log only (that
// of the innermost scope of its thread), so the lines of a nested action do not come twice.
class WithMsiLogAppender {
public:
    explicit WithMsiLogAppender(MSIHANDLE handle);
    ~WithMsiLogAppender();

    WithMsiLogAppender(const WithMsiLogAppender&) = delete;
    WithMsiLogAppender& operator=(const WithMsiLogAppender&) = delete;

private:
    MsiLogAppender msiAppender;
};

} // namespace msi
