#pragma once

#include <string>

// Where an error was raised or caught, or a log record was written. The texts are static: the
// file as the build records it, the function as it is shown in messages.
struct SourceSite {
    const char* file;
    const char* function;
    int line;

    // The file's base name, the only part of the path ever shown.
    std::wstring fileName() const;
};

// The qualified name of a function as messages show it ("app::launch",
// "Executor::execAndWaitForExit", "`anonymous-namespace'::loadLibrary"), derived from GCC's
// __PRETTY_FUNCTION__: return type and parameters go, GCC's "{anonymous}" becomes
// "`anonymous-namespace'", "operator()" is shown as "operator ()" and template parameters named
// in GCC's "[with T = x]" are replaced by their class argument ("action<class msi::uninstall>").
// The result is kept for the life of the process.
const char* qualifiedFunctionName(const char* prettyFunction);

// Same text, computed once per expansion site.
#define KX_FUNCTION \
    ([](const char* kxPretty) { static const char* const kxName = ::qualifiedFunctionName(kxPretty); return kxName; }(__PRETTY_FUNCTION__))

#define KX_SITE (::SourceSite{__FILE__, KX_FUNCTION, __LINE__})
