#include "PackTool.h"

#include <iostream>

#include "ErrorHandling.h"
#include "IconFile.h"
#include "Log.h"
#include "SetupImageWriter.h"

namespace pack {

namespace {

// The library's progress traces are not the tool's output: it says one line, and only on failure.
class QuietLog {
public:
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
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// The product code as the setup program carries it: the package's own, checked and upper-cased,
// unless the options say otherwise.
void chooseProductCode(const PackOptions& options, const PackageProperties& properties, SetupContents& contents) {
    contents.withProductCode = !options.noProductCode;
    if (options.haveProductCodeText) {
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

// Before anything is read: an output that is a folder, device or FIFO is never replaced.
void checkOutputKind(const std::string& output, PackPlatform& platform) {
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
    if (source->size() > maxIconSize) {
        KX_THROW("the icon " + quoted(path) + " is " + std::to_string(source->size())
                 + " bytes; an icon file can have at most " + std::to_string(maxIconSize) + " bytes");
    }
    Bytes icon = readAll(*source);
    try {
        readIconFile(icon, 1);
    } catch (const KxError<std::runtime_error>& e) {
        KX_THROW("the icon " + quoted(path) + " is refused: " + e.baseMessage());
    }
    return icon;
}

// Answers the size of the output written.
std::uint64_t wrapPackage(const PackOptions& options, PackPlatform& platform, SetupContents& contents) {
    checkOutputKind(options.output, platform);
    std::unique_ptr<ByteSource> package;
    PackageProperties properties;
    if (!options.noPackage) {
        package = platform.openInput(options.package);
        checkPackageSize(options.package, package->size());
        properties = platform.readPackageProperties(options.package);
    }
    chooseProductCode(options, properties, contents);
    contents.version.productName = properties.productName;
    contents.version.productVersion = properties.productVersion;
    contents.version.manufacturer = properties.manufacturer;
    contents.version.originalFilename = platform.fileName(options.output);
    if (!options.icon.empty()) {
        contents.icon = readIcon(options.icon, platform);
    }
    if (package && platform.isSameFile(options.package, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the package itself");
    }
    if (!options.icon.empty() && platform.isSameFile(options.icon, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the icon itself");
    }
    const std::unique_ptr<StagedOutput> output = platform.createOutput(options.output);
    const std::uint64_t size = writeSetupImage(prebuiltSetupProgram(), package.get(), contents, *output);
    output->commit();
    return size;
}

[[noreturn]] void usageError(const std::string& what) {
    KX_THROW(what + "; " + usage);
}

const char* const helpText =
    "Writes OUTPUT.exe: a setup program that carries PACKAGE.msi and installs it.\n"
    "\n"
    "  -o OUTPUT.exe    the setup program to write; an existing file is replaced\n"
    "  --icon FILE.ico  the program's icon, every image of the icon file\n"
    "  --help           print this text and exit\n"
    "  --version        print the tool's version and exit\n"
    "  --               what follows is the package, also when its name starts with '-'\n";

} // namespace

PackOptions parseCommandLine(const std::vector<std::string>& args) {
    PackOptions options;
    bool haveOutput = false;
    bool haveIcon = false;
    bool havePackage = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                usageError("missing value for " + quoted(a));
            }
            return args[++i];
        };
        auto once = [&](bool& seen) {
            if (seen) {
                usageError(quoted(a) + " given twice");
            }
            seen = true;
        };
        if (!isOption) {
            if (havePackage) {
                usageError("more than one package: " + quoted(options.package) + " and " + quoted(a));
            }
            if (a.empty()) {
                usageError("the package's name is empty");
            }
            havePackage = true;
            options.package = a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            options.help = true;
            return options;
        } else if (a == "--version") {
            options.version = true;
            return options;
        } else if (a == "-o") {
            once(haveOutput);
            options.output = value();
        } else if (a == "--icon") {
            once(haveIcon);
            options.icon = value();
        } else if (a == "--product-code-text") {
            once(options.haveProductCodeText);
            options.productCodeText = value();
        } else if (a == "--no-product-code") {
            options.noProductCode = true;
        } else if (a == "--no-package") {
            options.noPackage = true;
        } else {
            usageError("unknown option " + quoted(a));
        }
    }
    if (havePackage && options.noPackage) {
        usageError("a package and --no-package");
    }
    if (!havePackage && !options.noPackage) {
        usageError("no package given");
    }
    if (!haveOutput) {
        usageError("no output given (-o)");
    }
    if (options.noProductCode && options.haveProductCodeText) {
        usageError("--no-product-code and --product-code-text");
    }
    return options;
}

int runPackTool(const std::vector<std::string>& args, PackPlatform& platform, std::ostream& out, std::ostream& err) {
    const QuietLog quiet;
    try {
        const PackOptions options = parseCommandLine(args);
        if (options.help) {
            out << usage << "\n\n" << helpText << std::flush;
            return 0;
        }
        if (options.version) {
            out << "vorlan-pack " << VORLAN_PACK_VERSION << std::endl;
            return 0;
        }
        SetupContents contents;
        const std::uint64_t size = wrapPackage(options, platform, contents);
        out << "wrote " << quoted(options.output) << " (" << size << " bytes, "
            << (contents.withProductCode ? "product code " + contents.productCode : std::string("no product code"))
            << ")" << std::endl;
        return 0;
    } catch (const KxErrorBase& e) {
        err << "vorlan-pack: " << e.baseMessage() << std::endl;
    } catch (const std::exception& e) {
        err << "vorlan-pack: " << e.what() << std::endl;
    }
    return 1;
}

} // namespace pack
