// A custom action written the way a project outside vorlan-setup writes one: <windows.h> first and
// without NOGDI, so that ERROR is the macro of <wingdi.h> when the library's headers are read.
#include <windows.h>

#ifndef ERROR
#error "<windows.h> was expected to define ERROR here"
#endif

#include <string>

#include "MsiCAEntry.h"
#include "StagedFileWriter.h"

void logProbe(const std::wstring& names);

// Reads the package's File table through the running installation's database, logs what it read
// at ERROR level (here and in probe_log.cpp) and writes it to the file that PROBE_OUT names.
KX_CUSTOM_ACTION(ProbeFiles, ca) {
    const msi::Database db(ca);
    msi::DatabaseView view(db, L"SELECT `FileName` FROM `File`");
    std::wstring names;
    for (msi::DatabaseRecord row = view.tryFetch(); !row.empty(); row = view.tryFetch()) {
        names += row.getString(1) + L";";
    }
    KX_LOG(ERROR, L"probe " + std::to_wstring(names.size()) + L" characters");
    logProbe(names);
    const std::string text = tstrings::toUtf8(names);
    FileUtils::StagedFileWriter out(ca.getProperty(L"PROBE_OUT"));
    out.write(text.data(), text.size());
    out.commit();
}
