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

void wrapPackage(const PackOptions& options, PackPlatform& platform) {
    std::unique_ptr<ByteSource> package;
    PackageProperties properties;
    if (!options.noPackage) {
        package = platform.openInput(options.package);
        checkPackageSize(options.package, package->size());
        properties = platform.readPackageProperties(options.package);
    }
    SetupContents contents;
    chooseProductCode(options, properties, contents);
    contents.version.productName = properties.productName;
    contents.version.productVersion = properties.productVersion;
    contents.version.manufacturer = properties.manufacturer;
    contents.version.originalFilename = platform.fileName(options.output);
    if (!options.icon.empty()) {
        contents.icon = readAll(*platform.openInput(options.icon));
        try {
            readIconFile(contents.icon, 1);
        } catch (const KxError<std::runtime_error>& e) {
            KX_THROW("the icon " + quoted(options.icon) + " is refused: " + e.baseMessage());
        }
    }
    if (package && platform.isSameFile(options.package, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the package itself");
    }
    const std::unique_ptr<StagedOutput> output = platform.createOutput(options.output);
    writeSetupImage(prebuiltSetupProgram(), package.get(), contents, *output);
    output->commit();
}

} // namespace

PackOptions parseCommandLine(const std::vector<std::string>& args) {
    PackOptions options;
    bool haveOutput = false;
    bool haveIcon = false;
    bool havePackage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "-o" || a == "--icon") && hasValue) {
            bool& seen = a == "-o" ? haveOutput : haveIcon;
            if (seen || args[i + 1].empty()) {
                KX_THROW(usage);
            }
            seen = true;
            (a == "-o" ? options.output : options.icon) = args[++i];
        } else if (a == "--product-code-text" && hasValue && !options.haveProductCodeText) {
            options.haveProductCodeText = true;
            options.productCodeText = args[++i];
        } else if (a == "--no-product-code") {
            options.noProductCode = true;
        } else if (a == "--no-package") {
            options.noPackage = true;
        } else if (!a.empty() && a[0] != '-' && !havePackage) {
            havePackage = true;
            options.package = a;
        } else {
            KX_THROW(usage);
        }
    }
    if (havePackage == options.noPackage || !haveOutput || (options.noProductCode && options.haveProductCodeText)) {
        KX_THROW(usage);
    }
    return options;
}

int runPackTool(const std::vector<std::string>& args, PackPlatform& platform, std::ostream& err) {
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "vorlan-pack " << VORLAN_PACK_VERSION << std::endl;
        return 0;
    }
    const QuietLog quiet;
    try {
        wrapPackage(parseCommandLine(args), platform);
        return 0;
    } catch (const KxErrorBase& e) {
        err << "vorlan-pack: " << e.baseMessage() << std::endl;
    } catch (const std::exception& e) {
        err << "vorlan-pack: " << e.what() << std::endl;
    }
    return 1;
}

} // namespace pack
