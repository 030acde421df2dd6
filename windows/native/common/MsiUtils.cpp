/*
 * Runs one installer action with its settings applied only for the call. A StateImpl applies the
 * UI level, the log and the external UI handler, in that order, and undoes them in reverse when it
 * is destroyed. getCmdLineArgs builds the command line from the trimmed extra text and the quoted
 * property assignments. Each perform makes one installer call, MsiConfigureProductEx or
 * MsiInstallProduct, and handleMsiStatus turns its answer into an ActionStatus.
 */
#include "MsiUtils.h"

#include "WinErrorHandling.h"

namespace msi {

namespace {

// Installer logging for one action: into the action's file with its modes, or off.
class LogSwitch {
public:
    // An empty path switches logging off, so a log left on earlier does not record this action; a
    // failing MsiEnableLog throws.
    explicit LogSwitch(const ActionData& data) {
        if (data.logFile().empty()) {
            api().MsiEnableLogW(0, nullptr, 0);
            return;
        }
        const UINT status = api().MsiEnableLogW(data.logMode(), data.logFile().c_str(), data.logAttributes());
        if (status != ERROR_SUCCESS) {
            KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "MsiEnableLog(" << data.logMode() << ", " << data.logFile()
                                                       << ", " << data.logAttributes() << ") failed",
                               api().MsiEnableLogW, status);
        }
    }
    // Always switches logging off; an earlier log setting is not restored.
    ~LogSwitch() { api().MsiEnableLogW(0, nullptr, 0); }

    LogSwitch(const LogSwitch&) = delete;
    LogSwitch& operator=(const LogSwitch&) = delete;
};

// Members end in reverse order: the handler goes first, the UI level is restored last.
class StateImpl : public ActionData::State {
public:
    // If LogSwitch throws, the already built UILevelGuard is destroyed and so puts the previous UI
    // level back.
    explicit StateImpl(const ActionData& data)
        : uiLevel(data.uiLevel()),
          logSwitch(data),
          trigger(data.callback() ? new CallbackTrigger(data.callback()) : nullptr) {}

private:
    UILevelGuard uiLevel;
    LogSwitch logSwitch;
    std::unique_ptr<CallbackTrigger> trigger;
};

// Example: a"b becomes a""b, which holds a quote and so is returned as "a""b"; abc stays abc; an
// empty value becomes a pair of quotes.
std::wstring quotePropertyValue(const std::wstring& value) {
    const std::wstring doubled = tstrings::replace(value, L"\"", L"\"\"");
    // The installer reads a doubled quote as one only inside a quoted value: unquoted, x""y
    // reaches it as something else.
    if (doubled.empty() || doubled.find_first_of(L" \t\"") != std::wstring::npos) {
        return L"\"" + doubled + L"\"";
    }
    return doubled;
}

ActionStatus configureProduct(const Guid& productCode, INSTALLSTATE state, const std::wstring& commandLine) {
    const std::wstring code = productCode.toString();
    // INSTALLLEVEL_MAXIMUM selects every feature of the product; the call text is built
    // afterwards, only for the status message.
    const UINT status = api().MsiConfigureProductExW(code.c_str(), INSTALLLEVEL_MAXIMUM, state, commandLine.c_str());
    tstrings::TextBuilder call;
    call << L"MsiConfigureProductEx(" << code << L", " << static_cast<int>(INSTALLLEVEL_MAXIMUM) << L", "
         << static_cast<int>(state) << L", " << commandLine << L") ";
    return handleMsiStatus(call, status);
}

} // namespace

UILevelGuard::UILevelGuard(INSTALLUILEVEL level) : previous(api().MsiSetInternalUI(level, nullptr)) {
    // When the retry succeeds, previous holds the real earlier level rather than
    // INSTALLUILEVEL_NOCHANGE, so the destructor can restore it.
    if (previous == INSTALLUILEVEL_NOCHANGE && (level & INSTALLUILEVEL_UACONLY)) {
        const INSTALLUILEVEL plain = static_cast<INSTALLUILEVEL>(level & ~INSTALLUILEVEL_UACONLY);
        KX_LOG(TRACE, tstrings::TextBuilder() << "The installer does not take UI level " << static_cast<int>(level)
                                              << "; using " << static_cast<int>(plain));
        previous = api().MsiSetInternalUI(plain, nullptr);
    }
}

UILevelGuard::~UILevelGuard() {
    api().MsiSetInternalUI(previous, nullptr);
}

std::unique_ptr<ActionData::State> ActionData::createState() const {
    return std::unique_ptr<State>(new StateImpl(*this));
}

// Example: extra "  /qn " and properties B="x y", A=1 give "/qn A=1 B="x y""; the map orders the
// names, and the trim drops the leading space of the first assignment.
std::wstring ActionData::getCmdLineArgs() const {
    std::wstring args = tstrings::trim(extra, L" \t");
    std::wstring assignments;
    for (const auto& property : props) {
        assignments += L" " + property.first + L"=" + quotePropertyValue(property.second);
    }
    assignments = tstrings::trim(assignments, L" \t");
    if (!args.empty() && !assignments.empty()) {
        args += L" ";
    }
    return args + assignments;
}

uninstall::uninstall() {
    // A default that callers can change with property or drop with removeProperty.
    property(L"REBOOT", L"ReallySuppress");
}

ActionStatus uninstall::perform(const uninstall& data, const std::wstring& commandLine) {
    return configureProduct(data.productCode(), INSTALLSTATE_ABSENT, commandLine);
}

ActionStatus configure::perform(const configure& data, const std::wstring& commandLine) {
    return configureProduct(data.productCode(), INSTALLSTATE_LOCAL, commandLine);
}

ActionStatus install::perform(const install& data, const std::wstring& commandLine) {
    const UINT status = api().MsiInstallProductW(data.packagePath().c_str(), commandLine.c_str());
    tstrings::TextBuilder call;
    call << L"MsiInstallProduct(" << data.packagePath() << L", " << commandLine << L") ";
    return handleMsiStatus(call, status);
}

CallbackTrigger::CallbackTrigger(Callback* callback) {
    // The previous handler is not kept: the destructor removes the handler, it does not restore one.
    api().MsiSetExternalUIW(&CallbackTrigger::adapter, 0xFFFFFFFF, callback);
}

CallbackTrigger::~CallbackTrigger() {
    api().MsiSetExternalUIW(nullptr, 0, nullptr);
}

// A null context or null text is answered with 0 and the callback is not called.
int WINAPI CallbackTrigger::adapter(LPVOID context, UINT messageWord, LPCWSTR text) {
    if (!context) {
        return 0;
    }
    // The top byte is kept in place as the message type; the low 24 bits carry the flags.
    const INSTALLMESSAGE type = static_cast<INSTALLMESSAGE>(messageWord & 0xFF000000);
    const UINT flags = messageWord & 0x00FFFFFF;
    if (!text) {
        return 0;
    }
    try {
        static_cast<Callback*>(context)->notify(type, flags, std::wstring(text));
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
    return 0;
}

} // namespace msi
