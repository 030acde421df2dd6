#include "flows.h"

#include <memory>

#include "CleanupScope.h"
#include "Executor.h"
#include "FileUtils.h"
#include "HeldDirectory.h"
#include "LeftoverSweep.h"
#include "Log.h"
#include "Resources.h"
#include "WinFileUtils.h"
#include "WinSecurity.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"
#include "userMessages.h"

namespace {

// The user's text goes on exactly as typed: split by one rule and joined again by another, quotes,
// backslashes and empty arguments would not reach msiexec as they were meant.
std::wstring msiexecCommandLine(const std::wstring& msiexecPath, const std::wstring& packagePath,
                                const std::wstring& userArgs) {
    std::wstring line = L"\"" + msiexecPath + L"\" /i \"" + packagePath + L"\"";
    if (!userArgs.empty()) {
        line += L" " + userArgs;
    }
    return line;
}

// The folder that TMP (else TEMP) names, which the system's temporary folder comes from.
std::wstring tmpVariable() {
    const std::wstring temp = SysInfo::getEnvVariable(std::nothrow, L"TEMP", std::wstring());
    return SysInfo::getEnvVariable(std::nothrow, L"TMP", temp);
}

} // namespace

// Writes the embedded package to a fresh temporary folder, runs msiexec /i on it with the
// program's own arguments, waits, and keeps msiexec's exit code; a user who cancels the write
// gets msiexec's own code for that, 1602. The folder goes in every case.
void installFlow() {
    const Resource package(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle());
    explainFailure(damagedProgram(), [&] { package.getPtr(); });

    // Elevated, the package would go to the user's own temporary folder, where the user's
    // unelevated processes could swap it before the elevated installer opens it: the folder then
    // admits only SYSTEM and Administrators from the moment it exists.
    std::unique_ptr<FileUtils::SecurityAttributes> adminOnly;
    if (SysInfo::isProcessElevated()) {
        KX_LOG(TRACE, L"Elevated: the working folder admits SYSTEM and Administrators only");
        adminOnly.reset(new FileUtils::SecurityAttributes(FileUtils::adminOnlySddl));
    }
    const std::wstring tempRoot = explainFailure(unusableTempFolder(tmpVariable()), SysInfo::getTempDir);
    // What killed runs left behind, before this run adds its own folder.
    FileUtils::sweepLeftoverWorkingFolders(tempRoot);
    const Explanation tempFolderProblem = unusableTempFolder(tempRoot);
    const std::wstring tempDir = explainFailure(tempFolderProblem, [&] {
        return FileUtils::createTempDir(L"", L".tmp", tempRoot, adminOnly ? adminOnly->get() : nullptr);
    });
    FileUtils::CleanupScope cleanup;
    cleanup.addTree(tempDir);
    // Nobody renames the folder away and puts another in its place while the run uses it.
    // Released before the clean-up deletes the folder.
    const UniqueHandle folderHold = FileUtils::holdOwnDirectory(tempDir);

    const std::wstring packagePath = FileUtils::PathBuilder() << tempDir << L"main.msi";
    const bool written =
        explainFailure(tempFolderProblem, [&] { return writePackage(package, packagePath, PackageUse::INSTALL); });
    if (!written) {
        exitCode = ERROR_INSTALL_USEREXIT;
        return;
    }
    // Nobody changes or replaces the package until msiexec is done with it; closed before the
    // clean-up deletes it.
    const UniqueHandle hold =
        explainFailure(tempFolderProblem, [&] { return FileUtils::openDenyingChanges(packagePath); });

    const std::wstring msiexecPath = SysInfo::getMsiexecPath();
    Executor msiexec(msiexecPath);
    msiexec.rawCommandLine(msiexecCommandLine(msiexecPath, packagePath, SysInfo::getCommandArgsText()));
    exitCode = explainFailure(msiexecNotStarted(msiexecPath), [&] { return msiexec.execAndWaitForExit(); });
}
