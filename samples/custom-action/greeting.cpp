// A custom-action DLL written with the vorlan library: one immediate action that reads and sets
// installer properties and hands data to a deferred action, which writes a file with it, and a
// rollback action that takes the file away again if the installation fails after it. The package
// removes the file on uninstall with a RemoveFile row.
#include <string>

#include "MsiCAEntry.h"
#include "StagedFileWriter.h"
#include "WinFileDeletion.h"

// Immediate: runs while the installer plans the installation and may read any property.
KX_CUSTOM_ACTION(PrepareGreeting, ca) {
    const std::wstring name = ca.getProperty(L"USER_NAME");
    ca.setProperty(L"GREETING", L"Hello " + (name.empty() ? std::wstring(L"there") : name) + L"!");
    KX_LOG(INFO, L"Greeting prepared for " + ca.getProperty(L"ProductName"));
    // A deferred action sees only the property named like it, as CustomActionData: arguments
    // name=value separated by "*", and after "**" one last value that may hold anything.
    const std::wstring file = msi::normalizeDirectoryPath(ca.getProperty(L"INSTALLDIR")) + L"greeting.txt";
    ca.setProperty(L"WriteGreeting", L"file=" + file + L"**" + ca.getProperty(L"GREETING"));
    ca.setProperty(L"RollbackGreeting", L"file=" + file);
}

// Deferred: runs inside the installation script, with the arguments parsed from CustomActionData.
KX_DEFERRED_CUSTOM_ACTION(WriteGreeting, ca) {
    const std::string text = tstrings::toUtf8(ca.getParsedArg(L"") + L"\r\n");
    FileUtils::StagedFileWriter file(ca.getParsedArg(L"file"));
    file.write(text.data(), text.size());
    file.commit();
}

// Rollback: runs only when the installation fails after it was scheduled, and undoes what
// WriteGreeting may have written.
KX_DEFERRED_CUSTOM_ACTION(RollbackGreeting, ca) {
    FileUtils::deleteFile(ca.getParsedArg(L"file"));
}
