// Custom actions that the installation tests run inside Wine's msiexec: they read and set
// properties that decide where and whether files are installed, call another action, hand data to
// a deferred action that writes what it parsed to a report file, and one throws. Others carry a
// secret through a hidden property to deferred actions marked hide-target.
#include <string>

#include "MsiCAEntry.h"
#include "StagedFileWriter.h"

namespace {

std::wstring yesNo(bool value) {
    return value ? L"1" : L"0";
}

} // namespace

KX_CUSTOM_ACTION(Prepare, ca) {
    KX_LOG(INFO, L"Preparing " + ca.getProperty(L"ProductName"));
    const std::wstring root = ca.getProperty(L"TARGET_ROOT");
    ca.setProperty(L"INSTALLDIR", msi::normalizeDirectoryPath(root + L"/Vorlan CA//"));
    if (ca.getProperty(L"ASK_EXTRA") == L"yes") {
        ca.setProperty(L"EXTRA_WANTED", L"1");
    }
    ca.setPropertyIfEmpty(L"GREETING", L"hello").removeProperty(L"DROPPED");
    ca.doAction(L"MarkDone");
    ca.setProperty(L"WriteReport", L"report=" + root + L"\\report.txt" + L"*modes=" + ca.getModes() +
                                       L"*scheduled=" + yesNo(ca.isInMode(MSIRUNMODE_SCHEDULED)) +
                                       L"*product=" + ca.getProductCode().toString() +
                                       L"*greeting=" + ca.getProperty(L"GREETING") + L"*done=" +
                                       ca.getProperty(L"DONE_BY_ACTION") + L"*dropped=" +
                                       ca.getProperty(L"DROPPED") + L"**tail*with=stars");
}

KX_CUSTOM_ACTION(MarkDone, ca) {
    ca.setProperty(L"DONE_BY_ACTION", L"1");
}

KX_DEFERRED_CUSTOM_ACTION(WriteReport, ca) {
    std::wstring report;
    for (const auto& arg : ca.getParsedArgs()) {
        report += arg.first + L"=" + arg.second + L"\n";
    }
    report += L"deferred modes=" + ca.getModes() + L"\n";
    report += L"deferred scheduled=" + yesNo(ca.isInMode(MSIRUNMODE_SCHEDULED)) + L"\n";
    // Running deferred, an action given an argument property still reads CustomActionData.
    const msi::DeferredCA named(ca.getHandle(), L"GREETING");
    report += L"named reads=" + named.getArgs().substr(0, 7) + L"\n";
    const std::string bytes = tstrings::toUtf8(report);
    FileUtils::StagedFileWriter writer(ca.getParsedArg(L"report"));
    writer.write(bytes.data(), bytes.size());
    writer.commit();
    KX_LOG(INFO, L"Report written for " + ca.getParsedArg(L"product"));
}

KX_DEFERRED_CUSTOM_ACTION(Fail, ca) {
    KX_THROW(tstrings::TextBuilder() << L"Custom action broke on purpose with " << ca.getArgs().size() << L" characters");
}

namespace {

// Holds "]" so that the installer's formatting of a bracketed text cannot swallow all of it.
const wchar_t secretPin[] = L"Open]Sesame-4711";

} // namespace

// SECRET_PIN is named in the package's MsiHiddenProperties; UseSecret and BadSecretArgs carry the
// hide-target bit.
KX_CUSTOM_ACTION(PrepareSecret, ca) {
    ca.setProperty(L"SECRET_PIN", secretPin).setProperty(L"PLAIN_NEIGHBOUR", L"plain value");
    const std::wstring pin = ca.getProperty(L"SECRET_PIN");
    ca.setProperty(L"UseSecret", L"marker=" + ca.getProperty(L"TARGET_ROOT") + L"\\secret.txt**" + pin);
    ca.setProperty(L"BadSecretArgs", L"pin=" + pin + L"*" + pin);
    // References to the hidden property, which the installer's formatting would resolve, and text
    // that it would take for its own syntax.
    ca.setProperty(L"CONNECTION", L"Server=db;Pin=[SECRET_PIN]");
    KX_LOG(INFO, L"Connecting with Pin=[SECRET_PIN]");
    KX_LOG(INFO, L"As written: [1] { } [\\[] {[SECRET_PIN]} [ProductName]");
}

// Writes whether the secret arrived whole, never the secret itself.
KX_DEFERRED_CUSTOM_ACTION(UseSecret, ca) {
    const std::string verdict = ca.getParsedArg(L"") == secretPin ? "pin arrived" : "pin differs";
    FileUtils::StagedFileWriter writer(ca.getParsedArg(L"marker"));
    writer.write(verdict.data(), verdict.size());
    writer.commit();
}

// Its arguments do not parse, so it fails before its body (the package ignores its status).
KX_DEFERRED_CUSTOM_ACTION(BadSecretArgs, ca) {
    KX_LOG(INFO, L"parsed " + ca.getParsedArg(L"pin"));
}
