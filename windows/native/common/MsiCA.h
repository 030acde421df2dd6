#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <map>
#include <string>

#include "Guid.h"
#include "Log.h"

namespace msi {

// What a custom action can do with the installer handle it was given. The handle belongs to the
// installer, which closes it.
class CAImpl {
public:
    explicit CAImpl(MSIHANDLE handle) : handle(handle) {}

    // Empty when the property is not set.
    std::wstring getProperty(const std::wstring& name) const;
    // An empty value is refused: use removeProperty.
    void setProperty(const std::wstring& name, const std::wstring& value);
    void removeProperty(const std::wstring& name);
    Guid getProductCode() const;
    bool isInMode(MSIRUNMODE mode) const;
    // "0" or "1" for each run mode from 0 to 18.
    std::wstring getModes() const;

    MSIHANDLE getHandle() const { return handle; }

private:
    MSIHANDLE handle;
};

// The interface offered to custom-action code; setters return it so that calls chain.
class CAFacade : public CAImpl {
public:
    explicit CAFacade(MSIHANDLE handle) : CAImpl(handle) {}

    CAFacade& setProperty(const std::wstring& name, const std::wstring& value) {
        CAImpl::setProperty(name, value);
        return *this;
    }
    CAFacade& removeProperty(const std::wstring& name) {
        CAImpl::removeProperty(name);
        return *this;
    }
    CAFacade& setPropertyIfEmpty(const std::wstring& name, const std::wstring& value);
    CAFacade& doAction(const std::wstring& actionName);
};

// A custom action that takes arguments "name=value*name=value**rest": from CustomActionData when
// it runs deferred, otherwise from the named property (CustomActionData when no name is given).
// The arguments are read and parsed when it is made.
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

// For its lifetime, the default logger's events also go into the installer's log.
class WithMsiLogAppender {
public:
    explicit WithMsiLogAppender(MSIHANDLE handle);
    ~WithMsiLogAppender();

    WithMsiLogAppender(const WithMsiLogAppender&) = delete;
    WithMsiLogAppender& operator=(const WithMsiLogAppender&) = delete;

private:
    MsiLogAppender msiAppender;
    LogAppender* previous;
    TeeLogAppender tee;
};

} // namespace msi
