/*
 * Implements the command-line packer: parseCommandLine turns arguments into PackOptions,
 * wrapPackage reads and checks the package and icon through PackPlatform and streams the setup
 * image into a staged output, and runPackTool reports the outcome. Every refusal is thrown and
 * caught in runPackTool, which prints one line and returns exitFailed. The option tables, together
 * with OptionSet, decide which options a caller may use: the fixture-only ones are hidden from
 * packagers.
 */
#include "PackTool.h"

#include <algorithm>
#include <iostream>

#include "ErrorHandling.h"
#include "ExecutionLevel.h"
#include "GuidText.h"
#include "IconFile.h"
#include "JsonText.h"
#include "Log.h"
#include "SetupImageWriter.h"
#include "tstrings.h"

namespace pack {

namespace {

// The library's progress traces are not the tool's output: it says one line, and only on failure.
class QuietLog {
public:
    // The logger is left pointing at the member `nothing` until destruction, so the object must
    // outlive all library calls in between.
    QuietLog() : saved(defaultLogger().setAppender(&nothing)) {}
    ~QuietLog() { defaultLogger().setAppender(saved); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    NopLogAppender nothing;
    LogAppender* saved;
};

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

Bytes readAll(ByteSource& source) {
    // Sized to the size the source reports; the loop stops early when a read returns 0, and the
    // buffer is cut down to what arrived.
    Bytes bytes(static_cast<std::size_t>(source.size()));
    std::size_t done = 0;
    for (std::size_t got = 1; done < bytes.size() && got > 0; done += got) {
        got = source.read(bytes.data() + done, bytes.size() - done);
    }
    bytes.resize(done);
    return bytes;
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        // Only ASCII letters are upper-cased.
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// The product code as the setup program carries it: the package's own, checked and upper-cased,
// unless the options say otherwise.
void chooseProductCode(const PackOptions& options, const PackageProperties& properties, SetupContents& contents) {
    contents.withProductCode = !options.noProductCode;
    if (options.haveProductCodeText) {
        // Text given on the command line is taken verbatim, without the GUID check or
        // upper-casing.
        contents.productCode = options.productCodeText;
    } else if (contents.withProductCode) {
        if (properties.productCode.empty()) {
            KX_THROW("the package " + quoted(options.package) + " has no ProductCode");
        }
        if (!isProductCode(properties.productCode)) {
            KX_THROW("the ProductCode " + quoted(properties.productCode) + " of the package " + quoted(options.package)
                     + " is not a GUID in braces");
        }
        contents.productCode = upperCase(properties.productCode);
    }
}

// The package's values unless the options give others.
void chooseVersionFields(const PackOptions& options, const PackageProperties& properties, VersionFields& version) {
    auto either = [](const std::string& given, const std::string& own) { return given.empty() ? own : given; };
    version.productName = either(options.productName, properties.productName);
    version.productVersion = either(options.productVersion, properties.productVersion);
    version.manufacturer = either(options.company, properties.manufacturer);
    version.description = options.description;
    version.copyright = options.copyright;
}

// Before anything is read: an output that is a folder, device or FIFO is never replaced.
void checkOutputKind(const std::string& output, PackPlatform& platform) {
    // Other kinds of path, an existing file or none at all, pass.
    switch (platform.pathKind(output)) {
    case PathKind::folder:
        KX_THROW("the output " + quoted(output) + " is a folder");
    case PathKind::other:
        KX_THROW("the output " + quoted(output) + " is not a file");
    default:
        break;
    }
}

Bytes readIcon(const std::string& path, PackPlatform& platform) {
    const std::unique_ptr<ByteSource> source = platform.openInput(path);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (source->size() > maxIconSize) {
        KX_THROW("the icon " + quoted(path) + " is " + std::to_string(source->size())
                 + " bytes; an icon file can have at most " + std::to_string(maxIconSize) + " bytes");
    }
    Bytes icon = readAll(*source);
    try {
        // Parsed only to validate it; the icon is kept as the raw file bytes, and firstId 1 is
        // only a placeholder.
        readIconFile(icon, 1);
    } catch (const KxError<std::runtime_error>& e) {
        // The parser's reason is kept, prefixed with the path.
        KX_THROW("the icon " + quoted(path) + " is refused: " + e.baseMessage());
    }
    return icon;
}

// Answers the size of the output written.
std::uint64_t wrapPackage(const PackOptions& options, PackPlatform& platform, SetupContents& contents) {
    // The output is checked before any input is opened, so a bad output path fails without reading
    // anything.
    checkOutputKind(options.output, platform);
    std::unique_ptr<ByteSource> package;
    PackageProperties properties;
    if (!options.noPackage) {
        package = platform.openInput(options.package);
        checkPackageSize(options.package, package->size());
        // With --no-package, properties stay default-constructed and package stays null.
        properties = platform.readPackageProperties(options.package);
    }
    chooseProductCode(options, properties, contents);
    chooseVersionFields(options, properties, contents.version);
    contents.executionLevel = options.executionLevel;
    // OriginalFilename in the version resource is the output's file name.
    contents.version.originalFilename = platform.fileName(options.output);
    if (!options.icon.empty()) {
        contents.icon = readIcon(options.icon, platform);
    }
    // These checks come before the output is created, so neither input is replaced by the file
    // being written.
    if (package && platform.isSameFile(options.package, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the package itself");
    }
    if (!options.icon.empty() && platform.isSameFile(options.icon, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the icon itself");
    }
    const std::unique_ptr<StagedOutput> output = platform.createOutput(options.output);
    // package.get() is null when there is no package.
    const std::uint64_t size = writeSetupImage(prebuiltSetupProgram(), package.get(), contents, *output);
    // Commit is reached only when writeSetupImage returns without throwing.
    output->commit();
    return size;
}

[[noreturn]] void usageError(const std::string& what) {
    // Every usage error carries the usage line after its own reason.
    KX_THROW(what + "; " + usage);
}

const char* const helpText =
    "Writes OUTPUT.exe: a setup program that carries PACKAGE.msi and installs it.\n"
    "\n"
    "  -o, --output OUTPUT.exe    the setup program to write; an existing file is replaced\n"
    "  --icon FILE.ico            the program's icon, every image of the icon file\n"
    "  --product-name TEXT        the version resource's product name (default: ProductName)\n"
    "  --product-version VERSION  its product and file version (default: ProductVersion)\n"
    "  --company TEXT             its company name (default: Manufacturer)\n"
    "  --description TEXT         its file description (default: \"<product name> Setup\")\n"
    "  --copyright TEXT           its legal copyright (default: none)\n"
    "  --execution-level LEVEL    asInvoker (default), highestAvailable or requireAdministrator:\n"
    "                             the level the program asks Windows to start it at\n"
    "  --json                     print the result as one JSON object\n"
    "  --quiet                    print nothing on success\n"
    "  -h, --help                 print this text and exit\n"
    "  --version                  print the tool's version and exit\n"
    "  --                         what follows is the package, also when its name starts with '-'\n"
    "\n"
    "Long options also take their value after '=' (--output=OUTPUT.exe). Exit status: 0 when the\n"
    "program was written, 1 when anything was refused or failed (one line on standard error says\n"
    "why, and nothing is written).\n";

// The options that take a value, and where it goes. Two names for one field are one option.
struct ValueOption {
    const char* name;
    // Pointer to the PackOptions member the value is stored in.
    std::string PackOptions::*field;
    OptionSet set;
};

// Aliases share a field, so -o followed by --output counts as giving one option twice.
const ValueOption valueOptions[] = {
    {"-o", &PackOptions::output, OptionSet::packager},
    {"--output", &PackOptions::output, OptionSet::packager},
    {"--icon", &PackOptions::icon, OptionSet::packager},
    {"--product-name", &PackOptions::productName, OptionSet::packager},
    {"--product-version", &PackOptions::productVersion, OptionSet::packager},
    {"--company", &PackOptions::company, OptionSet::packager},
    {"--description", &PackOptions::description, OptionSet::packager},
    {"--copyright", &PackOptions::copyright, OptionSet::packager},
    {"--execution-level", &PackOptions::executionLevel, OptionSet::packager},
    {"--product-code-text", &PackOptions::productCodeText, OptionSet::packager},
};

struct FlagOption {
    const char* name;
    bool PackOptions::*field;
    OptionSet set;
};

// A flag counts as given twice when its field is already true.
const FlagOption flagOptions[] = {
    {"-h", &PackOptions::help, OptionSet::packager},
    {"--help", &PackOptions::help, OptionSet::packager},
    {"--version", &PackOptions::version, OptionSet::packager},
    {"--json", &PackOptions::json, OptionSet::packager},
    {"--quiet", &PackOptions::quiet, OptionSet::packager},
    {"--no-package", &PackOptions::noPackage, OptionSet::testFixtures},
    {"--no-product-code", &PackOptions::noProductCode, OptionSet::testFixtures},
};

// The option of that name that the set offers: the fixtures' options are not there for packagers.
template <class Option, std::size_t n>
const Option* findOption(const Option (&table)[n], const std::string& name, OptionSet set) {
    for (const Option& option : table) {
        // The first entry whose name matches wins; fixture-only entries match only for the
        // testFixtures set.
        if (name == option.name && (option.set == OptionSet::packager || set == OptionSet::testFixtures)) {
            return &option;
        }
    }
    return nullptr;
}

void checkOptionValues(const PackOptions& options, OptionSet set) {
    if (!isExecutionLevel(options.executionLevel)) {
        std::string levels;
        for (const char* level : executionLevels) {
            // Builds "asInvoker, highestAvailable, requireAdministrator" for the message.
            levels += (levels.empty() ? "" : ", ") + std::string(level);
        }
        usageError("unknown execution level " + quoted(options.executionLevel) + " (one of " + levels + ")");
    }
    // The setup program must be able to parse what it carries; only fixtures carry what it cannot.
    if (options.haveProductCodeText && set == OptionSet::packager
        && !isProductCode(GuidText::complete(options.productCodeText))) {
        usageError("the product code " + quoted(options.productCodeText) + " is not a GUID");
    }
}

bool namedExe(const std::string& path) {
    // The check is ASCII-case-insensitive: "setup.EXE" passes, and a name shorter than four
    // characters fails.
    return path.size() >= 4 && upperCase(path.substr(path.size() - 4)) == ".EXE";
}

// What was written, as CI reads it.
std::string jsonResult(const PackOptions& options, std::uint64_t size, const SetupContents& contents) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    parseVersion(contents.version.productVersion, high, low);
    const std::string fileVersion = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "."
                                    + std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
    return "{\"output\":" + jsonString(tstrings::utf16FromUtf8Replacing(options.output))
           + ",\"size\":" + std::to_string(size) + ",\"productCode\":"
           + (contents.withProductCode ? jsonString(tstrings::utf16FromUtf8Replacing(contents.productCode)) : "null")
           + ",\"productName\":" + jsonString(versionText(contents.version.productName))
           + ",\"productVersion\":" + jsonString(versionText(contents.version.productVersion))
           + ",\"fileVersion\":\"" + fileVersion + "\"}";
}

} // namespace

PackOptions parseCommandLine(const std::vector<std::string>& args, OptionSet set) {
    PackOptions options;
    // Each value option seen is recorded by its field, which catches duplicates across aliases and
    // later shows whether output and the product-code text were given.
    std::vector<std::string PackOptions::*> given;
    bool havePackage = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Positional arguments are anything after "--", a lone "-", an empty string, or anything
        // that does not start with '-'; an empty one is refused just below.
        if (optionsEnded || a.size() <= 1 || a[0] != '-') {
            if (havePackage) {
                usageError("more than one package: " + quoted(options.package) + " and " + quoted(a));
            }
            if (a.empty()) {
                usageError("the package's name is empty");
            }
            havePackage = true;
            options.package = a;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Long options also take "--name=value".
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        if (const FlagOption* flag = findOption(flagOptions, name, set)) {
            if (equals != std::string::npos) {
                usageError(quoted(name) + " takes no value");
            }
            if (options.*(flag->field)) {
                usageError(quoted(name) + " given twice");
            }
            options.*(flag->field) = true;
            // Help and version return at once, so later arguments and every check below are
            // skipped; "--help --bogus" succeeds.
            if (options.help || options.version) {
                return options;
            }
        } else if (const ValueOption* option = findOption(valueOptions, name, set)) {
            if (std::find(given.begin(), given.end(), option->field) != given.end()) {
                usageError(quoted(name) + " given twice");
            }
            given.push_back(option->field);
            const bool valueFollows = equals == std::string::npos;
            // A separate value must exist and be non-empty, though it may start with '-': "-o
            // --json" sets the output to "--json". An empty value after '=' is refused.
            if (valueFollows ? i + 1 >= args.size() || args[i + 1].empty() : equals + 1 == a.size()) {
                usageError("missing value for " + quoted(name));
            }
            // ++i consumes the value so the loop does not read it as an argument.
            options.*(option->field) = valueFollows ? args[++i] : a.substr(equals + 1);
        } else {
            usageError("unknown option " + quoted(name));
        }
    }
    // Set from the record of given options, so an explicitly empty product-code text still counts
    // as given.
    options.haveProductCodeText = std::find(given.begin(), given.end(), &PackOptions::productCodeText) != given.end();
    if (havePackage && options.noPackage) {
        usageError("a package and --no-package");
    }
    if (!havePackage && !options.noPackage) {
        usageError("no package given");
    }
    if (std::find(given.begin(), given.end(), &PackOptions::output) == given.end()) {
        usageError("no output given (-o)");
    }
    if (options.noProductCode && options.haveProductCodeText) {
        usageError("--no-product-code and --product-code-text");
    }
    if (options.json && options.quiet) {
        usageError("--json and --quiet");
    }
    // Value checks run last, after every structural error has had its chance.
    checkOptionValues(options, set);
    return options;
}

int runPackTool(const std::vector<std::string>& args, PackPlatform& platform, std::ostream& out, std::ostream& err,
                OptionSet set) {
    // Declared before the try block so that library traces stay silent until the function returns.
    const QuietLog quiet;
    try {
        const PackOptions options = parseCommandLine(args, set);
        if (options.help) {
            out << usage << "\n\n" << helpText << std::flush;
            // Help and version count as success, with exit status exitWritten.
            return exitWritten;
        }
        if (options.version) {
            out << "vorlan-pack " << VORLAN_PACK_VERSION << std::endl;
            return exitWritten;
        }
        SetupContents contents;
        const std::uint64_t size = wrapPackage(options, platform, contents);
        // The warning comes only after the output has been written and does not change the exit
        // status.
        if (!namedExe(options.output)) {
            err << "vorlan-pack: warning: the name of the output " << quoted(options.output)
                << " does not end in .exe, which Windows needs to start it as a program" << std::endl;
        }
        if (options.json) {
            out << jsonResult(options, size, contents) << std::endl;
        } else if (!options.quiet) {
            out << "wrote " << quoted(options.output) << " (" << size << " bytes, "
                << (contents.withProductCode ? "product code " + contents.productCode : std::string("no product code"))
                << ")" << std::endl;
        }
        return exitWritten;
    } catch (const KxErrorBase& e) {
        err << "vorlan-pack: " << e.baseMessage() << std::endl;
    } catch (const std::exception& e) {
        err << "vorlan-pack: " << e.what() << std::endl;
    }
    return exitFailed;
}

} // namespace pack
