/*
 * Wraps the installer's database calls in objects that own their handles and turn each failed call
 * into msi::Error. A Database opens a package read-only. A DatabaseView opens and executes a query
 * on it, and records come from the view one at a time through tryFetch or fetch. getProperty
 * chains these three to read one row of the Property table. Records also carry strings, integers
 * and streams, and saveStreamToFile copies a stream field to disk through a staged writer.
 */
#include "MsiDb.h"

#include <vector>

#include "ErrorHandling.h"
#include "Log.h"
#include "MsiApi.h"
#include "MsiError.h"
#include "MsiQueries.h"
#include "MsiStatus.h"
#include "StagedFileWriter.h"
#include "tstrings.h"

namespace msi {

namespace {

// 0x100000 bytes is 1 MiB, the most one stream read asks for; a read that returns less ends the
// copy.
const DWORD streamPieceSize = 0x100000;

// The raw handle goes straight into the caller's UniqueMSIHANDLE member; a failure throws with the
// path and the installer's code.
MSIHANDLE openDatabase(const std::wstring& path) {
    MSIHANDLE handle = 0;
    const UINT result = api().MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, &handle);
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiOpenDatabase(" << path << L", MSIDBOPEN_READONLY) failed",
                             result));
    }
    return handle;
}

// The query that reads one property. A quote in the name would end the SQL literal and let the
// rest of the name rewrite the query, so such a name is passed as a parameter instead.
std::wstring propertyQuery(const std::wstring& name, DatabaseRecord& params) {
    // Example: "ProductName" gives WHERE Property = 'ProductName' and leaves params empty, while
    // "a'b" takes the parameter form below.
    if (name.find(L'\'') == std::wstring::npos) {
        return L"SELECT Value FROM Property WHERE Property = '" + name + L"'";
    }
    // The one-field record is bound to the ? marker when DatabaseView executes the query.
    params = DatabaseRecord(1);
    params.setString(1, name);
    return L"SELECT Value FROM Property WHERE Property = ?";
}

} // namespace

// openDatabase(path) reads the member path, which is initialized first only because it is declared
// before handle in the class.
Database::Database(const Guid& productCode)
    : path(getProductInfo(productCode, L"LocalPackage")), handle(openDatabase(path)) {}

Database::Database(const std::wstring& path) : path(path), handle(openDatabase(path)) {}

// The query selects only Value, so a row with any other field count is treated as a failure rather
// than read.
std::wstring Database::getProperty(const std::wstring& name) const {
    DatabaseRecord params;
    const std::wstring query = propertyQuery(name, params);
    DatabaseView view(*this, query, params);
    const DatabaseRecord record = view.fetch();
    if (record.getFieldCount() != 1) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"record.getFieldCount(" << path << L", " << query
                                                     << L") returned unexpected value",
                             0));
    }
    return record.getString(1);
}

// NoMoreItemsError derives from std::runtime_error, so its handler must come first; in the other
// order, missing rows would be logged as failures too.
std::wstring Database::getProperty(const std::nothrow_t&, const std::wstring& name) const {
    try {
        return getProperty(name);
    } catch (const NoMoreItemsError&) {
        // A missing property is an ordinary answer here.
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
    return std::wstring();
}

// Execution uses the params record's handle, which is 0 for the default empty record, meaning no
// parameters.
DatabaseView::DatabaseView(const Database& db, const std::wstring& query, const DatabaseRecord& params)
    : query(query), db(&db) {
    MSIHANDLE view = 0;
    UINT result = api().MsiDatabaseOpenViewW(db.getHandle(), query.c_str(), &view);
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiDatabaseOpenView(" << query << L") failed", result));
    }
    handle.reset(view);
    result = api().MsiViewExecute(view, params.getHandle());
    if (result != ERROR_SUCCESS) {
        // The opened view is released before the error leaves, so a failed constructor holds no
        // view.
        handle.reset();
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiViewExecute(" << query << L") failed", result));
    }
}

// Once the installer has answered ERROR_NO_MORE_ITEMS, finished stops any further MsiViewFetch
// calls.
DatabaseRecord DatabaseView::tryFetch() {
    if (finished) {
        return DatabaseRecord();
    }
    MSIHANDLE record = 0;
    const UINT result = api().MsiViewFetch(handle.get(), &record);
    if (result == ERROR_SUCCESS) {
        // The record takes ownership of the fetched handle.
        return DatabaseRecord(DatabaseRecord::Adopt(), record);
    }
    if (result == ERROR_NO_MORE_ITEMS) {
        finished = true;
        return DatabaseRecord();
    }
    KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiViewFetch(" << query << L") failed", result));
}

// Turns the empty record of tryFetch into an exception naming the query.
DatabaseRecord DatabaseView::fetch() {
    DatabaseRecord record = tryFetch();
    if (record.empty()) {
        KX_THROW_ERROR(NoMoreItemsError(tstrings::TextBuilder() << L"No more items in [" << query << L"] query"));
    }
    return record;
}

DatabaseView& DatabaseView::modify(const DatabaseRecord& record, MSIMODIFY mode) {
    const UINT result = api().MsiViewModify(handle.get(), mode, record.getHandle());
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiViewModify(mode=" << static_cast<int>(mode) << L") failed",
                             result));
    }
    return *this;
}

// MsiCreateRecord answers 0 on failure without a code, so ERROR_FUNCTION_FAILED stands in the
// error.
DatabaseRecord::DatabaseRecord(UINT fieldCount) : handle(api().MsiCreateRecord(fieldCount)) {
    if (!handle) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiCreateRecord(" << fieldCount << L") failed",
                             ERROR_FUNCTION_FAILED));
    }
}

// Move-constructs from the fetched row, so a missing row throws before any record exists.
DatabaseRecord::DatabaseRecord(DatabaseView& view) : DatabaseRecord(view.fetch()) {}

// Move assignment drops the row this record held before.
DatabaseRecord& DatabaseRecord::fetch(DatabaseView& view) {
    *this = view.fetch();
    return *this;
}

DatabaseRecord& DatabaseRecord::tryFetch(DatabaseView& view) {
    *this = view.tryFetch();
    return *this;
}

// The count is cast to int so that an error answer such as (UINT)-1 turns negative; zero fields is
// refused as well.
UINT DatabaseRecord::getFieldCount() const {
    const int count = static_cast<int>(api().MsiRecordGetFieldCount(handle.get()));
    if (count <= 0) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordGetFieldCount() failed", ERROR_FUNCTION_FAILED));
    }
    return static_cast<UINT>(count);
}

// Uses the buffer-growing reader from MsiQueries.h, with the record handle and field index as its
// two arguments.
std::wstring DatabaseRecord::getString(UINT index) const {
    return msi::getProperty(api().MsiRecordGetStringW, "MsiRecordGetString", handle.get(), index);
}

// MSI_NULL_INTEGER is returned both for a null field and for a failed call, so a null integer
// field raises here too.
int DatabaseRecord::getInteger(UINT index) const {
    const int value = api().MsiRecordGetInteger(handle.get(), index);
    if (static_cast<unsigned>(value) == MSI_NULL_INTEGER) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordGetInteger(" << index << L") failed",
                             ERROR_FUNCTION_FAILED));
    }
    return value;
}

DatabaseRecord& DatabaseRecord::setString(UINT index, const std::wstring& text) {
    const UINT result = api().MsiRecordSetStringW(handle.get(), index, text.c_str());
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordSetString(" << index << L", " << text << L") failed",
                             result));
    }
    return *this;
}

DatabaseRecord& DatabaseRecord::setInteger(UINT index, int value) {
    const UINT result = api().MsiRecordSetInteger(handle.get(), index, value);
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordSetInteger(" << index << L", " << value << L") failed",
                             result));
    }
    return *this;
}

// The installer reads the file at path into the field.
DatabaseRecord& DatabaseRecord::setStreamFromFile(UINT index, const std::wstring& path) {
    const UINT result = api().MsiRecordSetStreamW(handle.get(), index, path.c_str());
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordSetStream(" << index << L", " << path << L") failed",
                             result));
    }
    return *this;
}

void DatabaseRecord::saveStreamToFile(UINT index, const std::wstring& path) const {
    FileUtils::StagedFileWriter writer(path);
    // The record keeps its read position from earlier calls, also from one that failed part-way:
    // a null path moves it back to the start. A field without a stream refuses this too; its read
    // below then fails and says so.
    const UINT rewound = api().MsiRecordSetStreamW(handle.get(), index, nullptr);
    std::vector<char> buffer(streamPieceSize);
    DWORD length = 0;
    // A full piece may be followed by more. Example: a 2.5 MiB stream reads 1, 1, then 0.5 MiB; an
    // exact 2 MiB stream needs a third read that returns 0 bytes.
    do {
        length = streamPieceSize;
        const UINT result = api().MsiRecordReadStream(handle.get(), index, buffer.data(), &length);
        if (result != ERROR_SUCCESS) {
            KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordReadStream() failed", result));
        }
        writer.write(buffer.data(), length);
    } while (length == streamPieceSize);
    // Reached only after every read succeeded; commit is skipped, so the target file is not
    // replaced.
    if (rewound != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << L"MsiRecordSetStream(" << index << L", NULL) failed", rewound));
    }
    // Runs only once the whole stream has been read from its start.
    writer.commit();
}

void closeDatabaseView(MSIHANDLE view) {
    // A view of 0 is skipped; closeOrWarn answers true only when MsiViewClose succeeded.
    if (view != 0 && internal::closeOrWarn(&Api::MsiViewClose, "MsiViewClose", view, KX_SITE)) {
        closeMSIHANDLE(view);
    }
}

} // namespace msi
