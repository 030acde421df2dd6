// The package's properties on Windows, read through the installer database.
#include "ErrorHandling.h"
#include "MsiDb.h"
#include "SystemPackPlatform.h"

namespace pack {

PackageProperties SystemPackPlatform::readPackageProperties(const std::string& path) {
    std::unique_ptr<msi::Database> database;
    try {
        // Any KxErrorBase from opening the database becomes the same message, whatever the
        // underlying reason was.
        database = std::make_unique<msi::Database>(tstrings::fromUtf8(path));
    } catch (const KxErrorBase&) {
        KX_THROW("'" + path + "' is not a Windows Installer package");
    }
    // Each property is read with std::nothrow, so a property that cannot be read does not throw
    // here. The value is converted from UTF-16 to UTF-8.
    auto property = [&](const wchar_t* name) { return tstrings::toUtf8(database->getProperty(std::nothrow, name)); };
    PackageProperties properties;
    properties.productCode = property(L"ProductCode");
    properties.productName = property(L"ProductName");
    properties.productVersion = property(L"ProductVersion");
    properties.manufacturer = property(L"Manufacturer");
    return properties;
}

} // namespace pack
