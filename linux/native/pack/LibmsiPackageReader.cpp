// The package's properties on Linux, read through libmsi (the library under msitools).
#include <libmsi.h>

#include <memory>

#include "ErrorHandling.h"
#include "SystemPackPlatform.h"

namespace pack {

namespace {

// These deleters hand GLib and GObject results to their own release functions, so each one is
// released on every path out of scope, throws included.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

void ignoreLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libmsi reports some failures on standard error as well as to its caller; the tool says them once.
class QuietLibraryLog {
public:
    // Replaces GLib's default log handler for the lifetime of the object and puts the earlier one
    // back when it is destroyed.
    QuietLibraryLog() : saved(g_log_set_default_handler(ignoreLogMessage, nullptr)) {}
    ~QuietLibraryLog() { g_log_set_default_handler(saved, nullptr); }
    QuietLibraryLog(const QuietLibraryLog&) = delete;
    QuietLibraryLog& operator=(const QuietLibraryLog&) = delete;

private:
    GLogFunc saved;
};

// Gives ": " and the GError's message for appending to a sentence, or nothing when there is no
// error or no message.
std::string errorText(GError* error) {
    return error && error->message ? std::string(": ") + error->message : std::string();
}

} // namespace

PackageProperties SystemPackPlatform::readPackageProperties(const std::string& path) {
    const QuietLibraryLog quiet;
    GError* rawError = nullptr;
    // A package that cannot be opened read-only fails with a plain sentence; any GError left by
    // the open is released through error.
    GObjectPtr<LibmsiDatabase> database(libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!database) {
        KX_THROW("'" + path + "' is not a Windows Installer package");
    }
    GObjectPtr<LibmsiQuery> query(
        libmsi_query_new(database.get(), "SELECT `Property`, `Value` FROM `Property`", &rawError));
    error.reset(rawError);
    if (!query || !libmsi_query_execute(query.get(), nullptr, &rawError)) {
        error.reset(rawError);
        KX_THROW("cannot read the Property table of '" + path + "'" + errorText(error.get()));
    }
    PackageProperties properties;
    // Maps each wanted Property name to the field it fills. A name missing from the table leaves
    // its field empty, and a name on several rows keeps the last value fetched.
    const std::pair<const char*, std::string*> wanted[] = {
        {"ProductCode", &properties.productCode},
        {"ProductName", &properties.productName},
        {"ProductVersion", &properties.productVersion},
        {"Manufacturer", &properties.manufacturer},
    };
    while (GObjectPtr<LibmsiRecord> record{libmsi_query_fetch(query.get(), nullptr)}) {
        const std::unique_ptr<gchar, GFree> name(libmsi_record_get_string(record.get(), 1));
        const std::unique_ptr<gchar, GFree> value(libmsi_record_get_string(record.get(), 2));
        for (const auto& w : wanted) {
            // Names compare exactly, case included, and a row whose name or value is null is
            // skipped.
            if (name && value && std::string(name.get()) == w.first) {
                *w.second = value.get();
            }
        }
    }
    return properties;
}

} // namespace pack
