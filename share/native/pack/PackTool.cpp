#include "PackTool.h"

#include <iostream>

#include "ErrorHandling.h"
#include "IconFile.h"
#include "SetupImageWriter.h"

namespace pack {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

void wrapPackage(const PackOptions& options, PackPlatform& platform) {
    const std::unique_ptr<ByteSource> package = platform.openInput(options.package);
    if (package->size() > maxPackageSize) {
        KX_THROW("the package " + quoted(options.package) + " is " + std::to_string(package->size())
                 + " bytes; a setup program can carry at most " + std::to_string(maxPackageSize)
                 + " bytes, the largest package Windows Installer opens");
    }
    const PackageProperties properties = platform.readPackageProperties(options.package);
    if (properties.productCode.empty()) {
        KX_THROW("the package " + quoted(options.package) + " has no ProductCode");
    }
    if (!isProductCode(properties.productCode)) {
        KX_THROW("the ProductCode " + quoted(properties.productCode) + " of the package " + quoted(options.package)
                 + " is not a GUID in braces");
    }
    SetupContents contents;
    contents.productCode = properties.productCode;
    contents.version.productName = properties.productName;
    contents.version.productVersion = properties.productVersion;
    contents.version.manufacturer = properties.manufacturer;
    contents.version.originalFilename = platform.fileName(options.output);
    if (!options.icon.empty()) {
        contents.icon = platform.readFile(options.icon);
        try {
            readIconFile(contents.icon, 1);
        } catch (const KxError<std::runtime_error>& e) {
            KX_THROW("the icon " + quoted(options.icon) + " is refused: " + e.baseMessage());
        }
    }
    if (platform.isSameFile(options.package, options.output)) {
        KX_THROW("the output " + quoted(options.output) + " is the package itself");
    }
    const std::unique_ptr<StagedOutput> output = platform.createOutput(options.output);
    writeSetupImage(prebuiltSetupProgram(), *package, contents, *output);
    output->commit();
}

} // namespace

PackOptions parseCommandLine(const std::vector<std::string>& args) {
    PackOptions options;
    bool haveOutput = false;
    bool haveIcon = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--icon") && i + 1 < args.size()) {
            bool& seen = a == "-o" ? haveOutput : haveIcon;
            if (seen || args[i + 1].empty()) {
                KX_THROW(usage);
            }
            seen = true;
            (a == "-o" ? options.output : options.icon) = args[++i];
        } else if (!a.empty() && a[0] != '-' && options.package.empty()) {
            options.package = a;
        } else {
            KX_THROW(usage);
        }
    }
    if (options.package.empty() || !haveOutput) {
        KX_THROW(usage);
    }
    return options;
}

int runPackTool(const std::vector<std::string>& args, PackPlatform& platform, std::ostream& err) {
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
