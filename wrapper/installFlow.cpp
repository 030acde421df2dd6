#include "flows.h"

#include "CleanupScope.h"
#include "Executor.h"
#include "FileUtils.h"
#include "Resources.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"

// Writes the embedded package to a fresh temporary folder, runs msiexec /i on it with the
// program's own arguments, waits, and keeps msiexec's exit code. The folder goes in every case.
void installFlow() {
    const std::wstring tempDir = FileUtils::createTempDir(L"", L".tmp", SysInfo::getTempDir());
    FileUtils::CleanupScope cleanup;
    cleanup.addTree(tempDir);

    const std::wstring packagePath = FileUtils::PathBuilder() << tempDir << L"main.msi";
    Resource(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle()).saveToFile(packagePath);

    Executor msiexec(SysInfo::getMsiexecPath());
    msiexec.arg(L"/i").arg(packagePath);
    for (const auto& arg : SysInfo::getCommandArgs(SysInfo::EXCLUDE_PROGRAM_NAME)) {
        msiexec.arg(arg);
    }
    exitCode = msiexec.execAndWaitForExit();
}
