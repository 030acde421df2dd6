#pragma once

#include <string>

#include "ExplainedError.h"

// The sentences that tell the person who runs the program what went wrong and what to do, for the
// failures a user meets; each ends the first paragraph of the error box.
Explanation damagedProgram();
// folder: the user's temporary folder, as TMP names it.
Explanation unusableTempFolder(const std::wstring& folder);
Explanation unwritableExtractFolder(const std::wstring& folder);
Explanation msiexecNotStarted(const std::wstring& msiexecPath);
