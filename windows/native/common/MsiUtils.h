#pragma once

#include <windows.h>

#include <msi.h>

#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "ErrorHandling.h"
#include "Guid.h"
#include "Log.h"
#include "MsiApi.h"
#include "MsiError.h"
#include "MsiQueries.h"
#include "MsiStatus.h"

#ifndef INSTALLUILEVEL_UACONLY
// No installer UI but the elevation prompt, added to a level; newer than MinGW's msi.h.
#define INSTALLUILEVEL_UACONLY static_cast<INSTALLUILEVEL>(0x200)
#endif

namespace msi {

// Receives the installer's messages while an action runs.
class Callback {
public:
    virtual ~Callback() = default;
    // type: the top 8 bits of the installer's message word, left in place; flags: the low 24 bits.
    virtual void notify(INSTALLMESSAGE type, UINT flags, const std::wstring& text) = 0;
};

// Sets the installer's internal UI level for its own lifetime and puts the previous one back. An
// installer that does not know INSTALLUILEVEL_UACONLY leaves the level unchanged: the level is then
// set again without that flag, and the fallback traced.
class UILevelGuard {
public:
    explicit UILevelGuard(INSTALLUILEVEL level = INSTALLUILEVEL_NONE);
    ~UILevelGuard();

    UILevelGuard(const UILevelGuard&) = delete;
    UILevelGuard& operator=(const UILevelGuard&) = delete;

private:
    INSTALLUILEVEL previous;
};

// What every action hands the installer besides its target.
class ActionData {
public:
    typedef std::map<std::wstring, std::wstring> Properties;

    // The installer's process-wide settings of a running action; ending it undoes them.
    class State {
    public:
        virtual ~State() = default;
    };

    std::unique_ptr<State> createState() const;
    // Extra command line, trimmed, then " NAME=value" for each property in name order.
    std::wstring getCmdLineArgs() const;

    const Properties& properties() const { return props; }
    const std::wstring& extraCmdLine() const { return extra; }
    INSTALLUILEVEL uiLevel() const { return level; }
    const std::wstring& logFile() const { return log; }
    DWORD logMode() const { return logModes; }
    DWORD logAttributes() const { return logAttrs; }
    Callback* callback() const { return receiver; }

protected:
    ActionData() = default;

    Properties props;
    std::wstring extra;
    INSTALLUILEVEL level = INSTALLUILEVEL_NONE;
    std::wstring log;
    DWORD logModes = INSTALLLOGMODE_VERBOSE;
    DWORD logAttrs = 0;
    Callback* receiver = nullptr;
};

// The setters of ActionData, returning the concrete action so that they chain with its own.
template <class Derived>
class ActionSettings : public ActionData {
public:
    Derived& property(const std::wstring& name, const std::wstring& value) {
        props[name] = value;
        return self();
    }
    Derived& removeProperty(const std::wstring& name) {
        props.erase(name);
        return self();
    }
    Derived& extraCmdLine(const std::wstring& text) {
        extra = text;
        return self();
    }
    Derived& uiLevel(INSTALLUILEVEL value) {
        level = value;
        return self();
    }
    // An empty path means no installer log.
    Derived& logFile(const std::wstring& path) {
        log = path;
        return self();
    }
    // What the log records (INSTALLLOGMODE_*) and how it is written (INSTALLLOGATTRIBUTES_*).
    Derived& logMode(DWORD modes) {
        logModes = modes;
        return self();
    }
    Derived& logAttributes(DWORD attributes) {
        logAttrs = attributes;
        return self();
    }
    // Not owned; must outlive every run of the action.
    Derived& callback(Callback* value) {
        receiver = value;
        return self();
    }

    using ActionData::callback;
    using ActionData::extraCmdLine;
    using ActionData::logAttributes;
    using ActionData::logFile;
    using ActionData::logMode;
    using ActionData::uiLevel;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Settings of an action on an installed product, named by its product code.
template <class Derived>
class ProductActionSettings : public ActionSettings<Derived> {
public:
    Derived& productCode(const Guid& code) {
        product = code;
        return static_cast<Derived&>(*this);
    }
    const Guid& productCode() const { return product; }

private:
    Guid product;
};

// Removes an installed product; restarts are suppressed.
class uninstall : public ProductActionSettings<uninstall> {
public:
    uninstall();

    static ActionStatus perform(const uninstall& data, const std::wstring& commandLine);
};

// Installs every feature of an installed product locally.
class configure : public ProductActionSettings<configure> {
public:
    static ActionStatus perform(const configure& data, const std::wstring& commandLine);
};

// Installs a package.
class install : public ActionSettings<install> {
public:
    install& packagePath(const std::wstring& path) {
        package = path;
        return *this;
    }
    const std::wstring& packagePath() const { return package; }

    static ActionStatus perform(const install& data, const std::wstring& commandLine);

private:
    std::wstring package;
};

// Installs the external UI handler for its own lifetime; the handler forwards every message to the
// Callback given as context.
class CallbackTrigger {
public:
    explicit CallbackTrigger(Callback* callback);
    ~CallbackTrigger();

    CallbackTrigger(const CallbackTrigger&) = delete;
    CallbackTrigger& operator=(const CallbackTrigger&) = delete;

    // Never lets an exception into the installer and never claims a message: always 0.
    static int WINAPI adapter(LPVOID context, UINT messageWord, LPCWSTR text);
};

// An action that can be run.
template <class T>
class action : public T {
public:
    // Sets up the installer's settings, makes the one installer call and undoes the settings.
    // Never throws: an exception becomes status 1359 with the message "Unknown error".
    ActionStatus operator()(const std::nothrow_t&);
};

template <class T>
ActionStatus action<T>::operator()(const std::nothrow_t&) {
    try {
        const std::unique_ptr<ActionData::State> state = this->createState();
        const std::wstring commandLine = this->getCmdLineArgs();
        const ActionStatus status = T::perform(*this, commandLine);
        if (!status) {
            KX_LOG(ERROR, tstrings::fromUtf8(status.getMessage()));
        }
        return status;
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
    return ActionStatus(ERROR_INTERNAL_ERROR, "Unknown error");
}

} // namespace msi
