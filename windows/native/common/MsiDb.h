#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <new>
#include <string>

#include "Guid.h"
#include "UniqueHandle.h"

namespace msi {

class CAImpl;
class DatabaseView;

// One record of the installer; an empty record (handle 0) stands for the absence of a row.
class DatabaseRecord {
public:
    DatabaseRecord() = default;
    // A new record with `fieldCount` fields (MsiCreateRecord).
    explicit DatabaseRecord(UINT fieldCount);
    // The view's next row; raises NoMoreItemsError when there is none.
    explicit DatabaseRecord(DatabaseView& view);

    DatabaseRecord(DatabaseRecord&&) = default;
    DatabaseRecord& operator=(DatabaseRecord&&) = default;

    // Replace this record with the view's next row.
    DatabaseRecord& fetch(DatabaseView& view);
    DatabaseRecord& tryFetch(DatabaseView& view);

    UINT getFieldCount() const;
    std::wstring getString(UINT index) const;
    int getInteger(UINT index) const;

    DatabaseRecord& setString(UINT index, const std::wstring& text);
    DatabaseRecord& setInteger(UINT index, int value);
    DatabaseRecord& setStreamFromFile(UINT index, const std::wstring& path);
    // Copies the whole stream, from its start whatever was read before, in 1 MiB pieces through a
    // staged writer: the file is replaced only when the whole stream was read.
    void saveStreamToFile(UINT index, const std::wstring& path) const;

    bool empty() const { return !handle; }
    MSIHANDLE getHandle() const { return handle.get(); }

private:
    friend class DatabaseView;
    struct Adopt {};
    DatabaseRecord(Adopt, MSIHANDLE record) : handle(record) {}

    UniqueMSIHANDLE handle;
};

// An installer database opened read-only.
class Database {
public:
    // The installed product's cached package ("LocalPackage").
    explicit Database(const Guid& productCode);
    explicit Database(const std::wstring& path);
    // The active database of a running installation; its path reads "*CA*".
    explicit Database(const CAImpl& ca);

    Database(Database&&) = default;
    Database& operator=(Database&&) = default;

    // The Value of the Property table's row for `name`; a missing row raises NoMoreItemsError.
    std::wstring getProperty(const std::wstring& name) const;
    // Empty text instead of any failure; only failures other than a missing row are logged.
    std::wstring getProperty(const std::nothrow_t&, const std::wstring& name) const;

    const std::wstring& getPath() const { return path; }
    MSIHANDLE getHandle() const { return handle.get(); }

private:
    std::wstring path;
    UniqueMSIHANDLE handle;
};

// One executed query. Must not outlive its database.
class DatabaseView {
public:
    DatabaseView(const Database& db, const std::wstring& query, const DatabaseRecord& params = DatabaseRecord());

    DatabaseView(const DatabaseView&) = delete;
    DatabaseView& operator=(const DatabaseView&) = delete;

    // The next row, or an empty record when there is none, also every time it is asked again (the
    // installer itself would start over at the first row).
    DatabaseRecord tryFetch();
    // The next row; raises NoMoreItemsError when there is none.
    DatabaseRecord fetch();
    DatabaseView& modify(const DatabaseRecord& record, MSIMODIFY mode);

    const std::wstring& getQuery() const { return query; }
    const Database& getDatabase() const { return *db; }

private:
    std::wstring query;
    const Database* db;
    UniqueMSIHANDLE handle;
    bool finished = false;
};

// MsiViewClose, then the handle; a failed close is only logged and leaves the handle open.
// Never throws.
void closeDatabaseView(MSIHANDLE view);

} // namespace msi
