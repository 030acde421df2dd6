#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ByteIo.h"

// The packing tool's own flow, the same on every platform. Paths are UTF-8 text (on Linux the
// file name bytes as they are).
namespace pack {

struct PackageProperties {
    std::string productCode;
    std::string productName;
    std::string productVersion;
    std::string manufacturer;
};

// The output file while it is written: a temporary file beside its final name, put in place by
// commit and removed if the object ends without one.
class StagedOutput : public ByteSink {
public:
    virtual void commit() = 0;
};

// Why no file could be made in an existing folder when the system says "not found" (as /proc
// answers): its own words would read as if the folder were missing.
const char* const folderTakesNoFiles = "the file system there takes no new files";

// What a path names, as far as the tool cares.
enum class PathKind { missing, file, folder, other };

class PackPlatform {
public:
    virtual ~PackPlatform() = default;
    // Fails when the path names no readable file; refuses a device or FIFO without waiting on it.
    virtual std::unique_ptr<ByteSource> openInput(const std::string& path) = 0;
    // Through the installer database; fails for a file that is not one. Missing properties are
    // empty.
    virtual PackageProperties readPackageProperties(const std::string& path) = 0;
    // True when both paths name one existing file.
    virtual bool isSameFile(const std::string& a, const std::string& b) = 0;
    // Follows links; `other` is a device, FIFO or socket.
    virtual PathKind pathKind(const std::string& path) = 0;
    // Fails when the folder the output goes to does not exist.
    virtual std::unique_ptr<StagedOutput> createOutput(const std::string& path) = 0;
    virtual std::string fileName(const std::string& path) = 0;
};

struct PackOptions {
    std::string package;
    std::string output;
    std::string icon;
    bool help = false;
    bool version = false;
    // What the version resource says instead of the package's own values; empty: the package's.
    std::string productName;
    std::string productVersion;
    std::string company;
    std::string description;
    std::string copyright;
    std::string executionLevel = "asInvoker";
    // The result as one JSON object instead of the line; nothing on success.
    bool json = false;
    bool quiet = false;
    // A product code text embedded as given instead of the package's own: one the setup program
    // parses, unless the options are the test fixtures'.
    bool haveProductCodeText = false;
    std::string productCodeText;
    // Test fixtures' options only: no package at all, or no product code.
    bool noPackage = false;
    bool noProductCode = false;
};

// The packager's command line, or the one of the tool that makes the tests' deliberately broken
// programs: no package, no product code, a product code text the setup program cannot parse.
enum class OptionSet { packager, testFixtures };

const char* const usage = "usage: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico] [OPTION...]";

// The largest icon file taken: far above any real icon, and it keeps the few copies the writer
// holds small.
const std::uint64_t maxIconSize = 16 * 1024 * 1024;

// Fails, saying what was wrong followed by the usage text, for anything but one package, one
// output and each other option at most once (or --help or --version alone). Long options take
// their value as the next argument or after "=". After "--" every argument is the package.
PackOptions parseCommandLine(const std::vector<std::string>& args, OptionSet set = OptionSet::packager);

// Exit codes: 0 written (or help, version), 1 anything refused or failed (nothing written then).
const int exitWritten = 0;
const int exitFailed = 1;

// Wraps the package; answers the exit code. Success is one line on `out` naming the output, its
// size and the product code it carries (a JSON object with --json, nothing with --quiet), and a
// warning on `err` for an output not named .exe; --help prints the usage there, --version the
// version. A failure is one line on `err` and writes nothing.
int runPackTool(const std::vector<std::string>& args, PackPlatform& platform, std::ostream& out, std::ostream& err,
                OptionSet set = OptionSet::packager);

// The setup program without a package that this tool carries.
Bytes prebuiltSetupProgram();

} // namespace pack
