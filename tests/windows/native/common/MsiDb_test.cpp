/*
 * Tests the msi::Database, DatabaseView and DatabaseRecord wrappers against a package found in the
 * build tree, checking Property rows and Binary streams byte for byte against the files they were
 * built from. Most tests open the database by path, run a query in a view and fetch records from
 * it, either as returned records or into an existing record. Failures are checked three ways: by
 * code, by the start of the base message and by the function named in what(). The last test
 * installs the package, opens its installed copy by product code and then uninstalls it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "MsiApi.h"
#include "MsiDb.h"
#include "MsiUtils.h"
#include "TestSupport.h"

namespace {

// Product code of the database package: PackageOfAnInstalledProduct installs it, opens the
// installed copy by it, expects it as the ProductCode property, and removes it again.
const Guid databaseProduct(std::wstring(L"{3C0B6E52-94A1-4D8F-A2C7-6F1E8B2D9A31}"));
// No test here installs this code, and FailuresToOpen expects opening a database by it to fail
// with ERROR_UNKNOWN_PRODUCT.
const Guid unknownProduct(std::wstring(L"{0F3C5B1E-9D7A-4C2E-8B6F-1A2B3C4D5E6F}"));

std::wstring databasePath() {
    return testing_support::packagePath(L"database");
}

// The files the package's Binary rows were made from.
std::string streamSource(const std::wstring& name) {
    // Returns the file's bytes as a string, so an empty source file compares equal to a
    // zero-length saved stream.
    return testing_support::readFile(testing_support::findInBuildTree(L"packages\\streams", name + L".bin"));
}

// The Property table as msitools' own reader exported it at build time: "name\tvalue" per row.
std::vector<std::wstring> exportedPropertyRows() {
    const std::vector<std::string> lines =
        testing_support::lines(testing_support::readFile(testing_support::findInBuildTree(L"packages", L"database.Property.idt")));
    // Lines after the three header lines become rows, and blank lines are skipped.
    std::vector<std::wstring> rows;
    // Three header lines: column names, types, table name and key.
    for (size_t i = 3; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            rows.push_back(tstrings::fromUtf8(lines[i]));
        }
    }
    // Sorted so that it can be compared with rows fetched in whatever order the view returns them,
    // after those are sorted as well.
    std::sort(rows.begin(), rows.end());
    return rows;
}

template <class F>
UINT codeOf(F call) {
    try {
        call();
    } catch (const msi::Error& e) {
        return e.getCode();
    }
    return 0;
}

// Adds a row to the Property table of an open database for its life in memory (the file stays as
// it is): a read-only database still takes a temporary row.
void insertTemporaryProperty(const msi::Database& db, const std::wstring& name, const std::wstring& value) {
    msi::DatabaseView view(db, L"SELECT Property, Value FROM Property");
    // Fields are 1-based and follow the SELECT column order, so field 1 is Property and field 2 is
    // Value.
    msi::DatabaseRecord row(2);
    row.setString(1, name).setString(2, value);
    // A name already present fails here; FailuresToOpen shows this with PLAIN.
    view.modify(row, MSIMODIFY_INSERT_TEMPORARY);
}

} // namespace

TEST(DatabaseTest, EveryRowOfATableThroughAView) {
    const msi::Database db(databasePath());
    // The path given to the constructor comes back unchanged.
    EXPECT_EQ(databasePath(), db.getPath());
    msi::DatabaseView view(db, L"SELECT Property, Value FROM Property");
    std::vector<std::wstring> rows;
    // tryFetch returns an empty record once the rows run out, which ends the loop without an
    // exception.
    for (msi::DatabaseRecord row = view.tryFetch(); !row.empty(); row = view.tryFetch()) {
        EXPECT_EQ(2u, row.getFieldCount());
        // Joined with a tab to match the "name\tvalue" form of the exported rows.
        rows.push_back(row.getString(1) + L"\t" + row.getString(2));
    }
    std::sort(rows.begin(), rows.end());
    const std::vector<std::wstring> expected = exportedPropertyRows();
    EXPECT_EQ(expected, rows);
    // If both lists were empty, the comparison above would pass on its own; this pins one known
    // row.
    EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), L"PLAIN\tplain value"));

    // Past the last row: empty every time, and fetch raises.
    EXPECT_TRUE(view.tryFetch().empty());
    // A second call past the end is still empty, so reaching the end is a lasting state, not a
    // one-off signal.
    EXPECT_TRUE(view.tryFetch().empty());
    try {
        // Unlike tryFetch, fetch throws NoMoreItemsError with ERROR_NO_MORE_ITEMS (259), and its
        // message quotes the view's query text.
        view.fetch();
        FAIL() << "no error";
    } catch (const KxError<msi::NoMoreItemsError>& e) {
        EXPECT_EQ(static_cast<UINT>(ERROR_NO_MORE_ITEMS), e.getCode());
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("No more items in [SELECT Property, Value FROM Property] query"))
            << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::DatabaseView::fetch")) << e.what();
    }
    // A default-constructed record fetching in place behaves the same way at the end: tryFetch
    // gives empty and fetch throws.
    msi::DatabaseRecord record;
    EXPECT_TRUE(record.tryFetch(view).empty());
    EXPECT_THROW(record.fetch(view), msi::NoMoreItemsError);
}

TEST(DatabaseTest, RecordsFetchedIntoAnExistingRecord) {
    const msi::Database db(databasePath());
    // The WHERE clause matches exactly two rows, and their order is not fixed, hence the sort
    // below.
    msi::DatabaseView view(db, L"SELECT Value FROM Property WHERE Property = 'ProductVersion' OR Property = 'PLAIN'");
    // Constructing from a view fetches the first row, and second.fetch then takes the next one.
    msi::DatabaseRecord first(view);
    msi::DatabaseRecord second;
    second.fetch(view);
    std::vector<std::wstring> values = {first.getString(1), second.getString(1)};
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<std::wstring>{L"1.2.3", L"plain value"}), values);
    // Only two rows match, so a third fetch into the record comes back empty.
    EXPECT_TRUE(second.tryFetch(view).empty());
}

TEST(DatabaseTest, PropertiesPresentAbsentAndStoredEmpty) {
    const msi::Database db(databasePath());
    EXPECT_EQ(L"plain value", db.getProperty(L"PLAIN"));
    EXPECT_EQ(L"1.2.3", db.getProperty(L"ProductVersion"));
    EXPECT_EQ(L"plain value", db.getProperty(std::nothrow, L"PLAIN"));

    try {
        // A missing property throws, and the message shows the name placed inside the query text.
        db.getProperty(L"NO_SUCH_PROPERTY");
        FAIL() << "no error";
    } catch (const KxError<msi::NoMoreItemsError>& e) {
        EXPECT_EQ(0u, std::string(e.baseMessage())
                          .find("No more items in [SELECT Value FROM Property WHERE Property = 'NO_SUCH_PROPERTY'] query"))
            << e.baseMessage();
    }
    // The appender collects log events for as long as it lives; none are expected from the nothrow
    // form.
    testing_support::CapturingAppender log;
    EXPECT_EQ(L"", db.getProperty(std::nothrow, L"NO_SUCH_PROPERTY"));
    EXPECT_TRUE(log.events.empty());

    // A stored empty value reads as "" in both forms. The nothrow form therefore cannot tell an
    // empty value from a missing one.
    EXPECT_EQ(L"", db.getProperty(L"STORED_EMPTY"));
    EXPECT_EQ(L"", db.getProperty(std::nothrow, L"STORED_EMPTY"));
}

TEST(DatabaseTest, NameWithAQuoteCannotChangeTheQuery) {
    const msi::Database db(databasePath());
    // Put into the SQL text as it stands, this name would select the PLAIN row.
    const std::wstring injected = L"NOPE' OR Property = 'PLAIN";
    try {
        // The message below shows "?" where the name would be, and the lookup finds no row instead
        // of the PLAIN row.
        const std::wstring value = db.getProperty(injected);
        FAIL() << "read " << tstrings::toUtf8(value);
    } catch (const KxError<msi::NoMoreItemsError>& e) {
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("No more items in [SELECT Value FROM Property WHERE Property = ?] query"))
            << e.baseMessage();
    }
    testing_support::CapturingAppender log;
    EXPECT_EQ(L"", db.getProperty(std::nothrow, injected));
    EXPECT_TRUE(log.events.empty());

    // A name that really holds a quote is still found.
    insertTemporaryProperty(db, L"it's", L"quoted name");
    // The lookup still matches a name containing a quote exactly.
    EXPECT_EQ(L"quoted name", db.getProperty(L"it's"));
}

TEST(DatabaseTest, StreamsSavedByteForByte) {
    const msi::Database db(databasePath());
    testing_support::TempDir dir;
    msi::DatabaseView view(db, L"SELECT Name, Data FROM Binary");
    std::vector<std::wstring> names;
    while (true) {
        msi::DatabaseRecord row = view.tryFetch();
        if (row.empty()) {
            break;
        }
        const std::wstring name = row.getString(1);
        names.push_back(name);
        // Each Binary row is saved to its own file, named after the Name field.
        const std::wstring target = dir / (name + L".out");
        row.saveStreamToFile(2, target);
        const std::string expected = streamSource(name);
        const std::string saved = testing_support::readFile(target);
        EXPECT_EQ(expected.size(), saved.size()) << tstrings::toUtf8(name);
        // The sizes are compared first so that a failure shows a readable difference; this full
        // comparison covers the content.
        EXPECT_TRUE(expected == saved) << tstrings::toUtf8(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"empty", L"exact", L"large"}), names);
    // The three sources cover zero bytes, exactly 0x100000 bytes (1 MiB) and more than that.
    EXPECT_EQ(0x100000u, streamSource(L"exact").size());
    EXPECT_EQ(0u, streamSource(L"empty").size());
    EXPECT_LT(0x100000u, streamSource(L"large").size());
    // Only the saved files: no writer's temporary file is left beside them.
    EXPECT_EQ(3u, testing_support::listDir(dir.path()).size());
}

TEST(DatabaseTest, FailedStreamReadLeavesTheDestinationAlone) {
    const msi::Database db(databasePath());
    testing_support::TempDir dir;
    const std::wstring target = dir / L"kept.bin";
    testing_support::writeFile(target, "before");
    msi::DatabaseView view(db, L"SELECT Name, Data FROM Binary");
    // Field 1 of any Binary row is the Name string, so it does not matter which row comes first.
    const msi::DatabaseRecord row = view.fetch();
    try {
        row.saveStreamToFile(1, target);  // a string field, no stream
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        // The code comes from the stream read; only a nonzero value is required.
        EXPECT_NE(0u, e.getCode());
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("MsiRecordReadStream() failed. MSI error [")) << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::DatabaseRecord::saveStreamToFile")) << e.what();
    }
    EXPECT_EQ("before", testing_support::readFile(target));
    // Besides keeping its old content, the folder holds no leftover file next to the target.
    EXPECT_EQ(std::vector<std::wstring>{L"kept.bin"}, testing_support::listDir(dir.path()));
}

namespace {

// The row of the Binary table that holds the stream of more than 1 MiB.
msi::DatabaseRecord largeStreamRow(const msi::Database& db) {
    // fetch throws NoMoreItemsError if the package has no row named large.
    msi::DatabaseView view(db, L"SELECT Data FROM Binary WHERE Name = 'large'");
    return view.fetch();
}

} // namespace

TEST(DatabaseTest, StreamSavedAgainComesWhole) {
    const msi::Database db(databasePath());
    testing_support::TempDir dir;
    const msi::DatabaseRecord row = largeStreamRow(db);
    const std::string expected = streamSource(L"large");
    row.saveStreamToFile(1, dir / L"first.bin");
    // The second save from the same record must again produce every byte, not only what remains
    // after the first save.
    row.saveStreamToFile(1, dir / L"second.bin");
    EXPECT_TRUE(expected == testing_support::readFile(dir / L"first.bin"));
    EXPECT_TRUE(expected == testing_support::readFile(dir / L"second.bin"))
        << testing_support::readFile(dir / L"second.bin").size() << " bytes";

    // A save that fails after reading everything (the destination is a folder, so the file cannot
    // be put in place), then one to a file.
    std::filesystem::create_directory(dir / L"folder");
    // Any std::runtime_error is accepted, since only the failure itself matters here.
    EXPECT_THROW(row.saveStreamToFile(1, dir / L"folder"), std::runtime_error);
    // A failed save must not spoil the record for the next one.
    row.saveStreamToFile(1, dir / L"retry.bin");
    EXPECT_TRUE(expected == testing_support::readFile(dir / L"retry.bin"))
        << testing_support::readFile(dir / L"retry.bin").size() << " bytes";
}

// Run by tests/wrapper/full-disk-test.sh with VORLAN_SMALL_TMP naming a folder on a file system
// too small for the stream: the first save fails part-way, the retry elsewhere must be whole.
TEST(DISABLED_FullDiskTest, StreamSaveRetriedAfterAFullDisk) {
    wchar_t small[MAX_PATH] = {};
    // GetEnvironmentVariableW returns 0 when the variable is unset, and ASSERT stops the test
    // there.
    ASSERT_NE(0u, ::GetEnvironmentVariableW(L"VORLAN_SMALL_TMP", small, MAX_PATH)) << "run through full-disk-test.sh";
    const msi::Database db(databasePath());
    const msi::DatabaseRecord row = largeStreamRow(db);
    const std::wstring onFullDisk = std::wstring(small) + L"\\large.bin";
    EXPECT_THROW(row.saveStreamToFile(1, onFullDisk), std::exception);
    // The failed save leaves nothing behind on the small file system.
    EXPECT_TRUE(testing_support::listDir(small).empty());

    testing_support::TempDir dir;
    // The retry goes to an ordinary temporary folder and must produce the whole stream.
    row.saveStreamToFile(1, dir / L"retry.bin");
    const std::string expected = streamSource(L"large");
    const std::string saved = testing_support::readFile(dir / L"retry.bin");
    EXPECT_EQ(expected.size(), saved.size());
    EXPECT_TRUE(expected == saved);
}

TEST(DatabaseRecordTest, WrittenAndReadBack) {
    testing_support::TempDir dir;
    const std::wstring source = dir / L"source.bin";
    std::string bytes;
    // The values i * 7919 % 251 lie between 0 and 250, and embedded zero bytes are included. For
    // example, i = 0, 1, 2 give 0, 138 and 25.
    for (unsigned i = 0; i < 300000; ++i) {
        bytes += static_cast<char>(i * 7919u % 251u);
    }
    testing_support::writeFile(source, bytes);

    // The record has three fields, and the setters return the record so the calls can be chained.
    msi::DatabaseRecord record(3);
    EXPECT_FALSE(record.empty());
    EXPECT_EQ(3u, record.getFieldCount());
    record.setString(1, L"Grüße \u4e16").setInteger(2, -42).setStreamFromFile(3, source);
    // A non-ASCII string, including a character outside Latin-1, reads back unchanged.
    EXPECT_EQ(L"Grüße \u4e16", record.getString(1));
    EXPECT_EQ(-42, record.getInteger(2));
    // A stream set from a file can be saved from the same record without going through a database.
    record.saveStreamToFile(3, dir / L"copy.bin");
    EXPECT_TRUE(bytes == testing_support::readFile(dir / L"copy.bin"));
    // The largest 32-bit int and an empty string both read back exactly.
    record.setInteger(2, 2147483647).setString(1, L"");
    EXPECT_EQ(2147483647, record.getInteger(2));
    EXPECT_EQ(L"", record.getString(1));
}

TEST(DatabaseRecordTest, FailuresNameTheCall) {
    // Each case pairs by index with the call at the same position in calls, so the two arrays must
    // keep the same order and length.
    const struct {
        std::string expected;
        UINT code;
        const char* site;
    } cases[] = {
        {"MsiRecordGetInteger(1) failed", ERROR_FUNCTION_FAILED, "msi::DatabaseRecord::getInteger"},
        {"MsiRecordGetInteger(2) failed", ERROR_FUNCTION_FAILED, "msi::DatabaseRecord::getInteger"},
        {"MsiRecordGetFieldCount() failed", ERROR_FUNCTION_FAILED, "msi::DatabaseRecord::getFieldCount"},
        {"MsiRecordSetStream(1, Z:\\no\\such\\file.bin) failed", 0, "msi::DatabaseRecord::setStreamFromFile"},
        {"MsiRecordSetString(1, x) failed", ERROR_INVALID_HANDLE, "msi::DatabaseRecord::setString"},
        {"MsiRecordSetInteger(1, -5) failed", ERROR_INVALID_HANDLE, "msi::DatabaseRecord::setInteger"},
    };
    // Field 1 holds text that is not a number, and field 2 is never set. The getInteger calls are
    // expected to fail on both with ERROR_FUNCTION_FAILED.
    msi::DatabaseRecord text(2);
    text.setString(1, L"not a number");
    // A default-constructed record: setting any field on it fails with ERROR_INVALID_HANDLE.
    msi::DatabaseRecord none;
    const std::function<void()> calls[] = {
        [&] { text.getInteger(1); },
        [&] { text.getInteger(2); },  // never set: null
        [&] { msi::DatabaseRecord(0).getFieldCount(); },
        [&] { text.setStreamFromFile(1, L"Z:\\no\\such\\file.bin"); },
        [&] { none.setString(1, L"x"); },
        [&] { none.setInteger(1, -5); },
    };
    // The bound is taken from cases; calls must have at least as many entries.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        try {
            calls[i]();
            // ADD_FAILURE rather than FAIL, so the remaining cases still run.
            ADD_FAILURE() << "no error: " << cases[i].expected;
        } catch (const KxError<msi::Error>& e) {
            // Every message starts with the call and its arguments, followed by ". MSI error [".
            EXPECT_EQ(0u, std::string(e.baseMessage()).find(cases[i].expected + ". MSI error [")) << e.baseMessage();
            if (cases[i].code != 0) {
                EXPECT_EQ(cases[i].code, e.getCode()) << cases[i].expected;
            } else {
                EXPECT_NE(0u, e.getCode()) << cases[i].expected;
            }
            EXPECT_NE(std::string::npos, std::string(e.what()).find(cases[i].site)) << e.what();
        }
    }
}

TEST(DatabaseTest, FailuresToOpen) {
    try {
        // The message shows MSIDBOPEN_READONLY, so a database opened by path is opened read-only;
        // what() names openDatabase().
        msi::Database db(L"Z:\\no\\such\\package.msi");
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        EXPECT_NE(0u, e.getCode());
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("MsiOpenDatabase(Z:\\no\\such\\package.msi, MSIDBOPEN_READONLY) failed"))
            << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("openDatabase()")) << e.what();
    }
    const msi::Database db(databasePath());
    try {
        // A query on a table that does not exist fails in the view constructor, before any fetch.
        msi::DatabaseView view(db, L"SELECT Nothing FROM Nowhere");
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("MsiDatabaseOpenView(SELECT Nothing FROM Nowhere) failed"))
            << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::DatabaseView::DatabaseView")) << e.what();
    }
    // A duplicate key cannot be inserted.
    msi::DatabaseView view(db, L"SELECT Property, Value FROM Property");
    msi::DatabaseRecord row(2);
    row.setString(1, L"PLAIN").setString(2, L"again");
    try {
        view.modify(row, MSIMODIFY_INSERT_TEMPORARY);
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        // Mode 7 is the value of MSIMODIFY_INSERT_TEMPORARY, printed as a number in the message.
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("MsiViewModify(mode=7) failed")) << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::DatabaseView::modify")) << e.what();
    }
    // The rejected insert leaves the stored value in place.
    EXPECT_EQ(L"plain value", db.getProperty(L"PLAIN"));
    EXPECT_EQ(static_cast<UINT>(ERROR_UNKNOWN_PRODUCT), codeOf([] { msi::Database db(unknownProduct); }));
}

TEST(CloseDatabaseViewTest, ClosesOrWarns) {
    const msi::Database db(databasePath());
    MSIHANDLE view = 0;
    // The raw API is used here so that closeDatabaseView gets a handle it did not open itself.
    ASSERT_EQ(0u, msi::api().MsiDatabaseOpenViewW(db.getHandle(), L"SELECT Value FROM Property", &view));
    ASSERT_EQ(0u, msi::api().MsiViewExecute(view, 0));
    testing_support::CapturingAppender log;
    msi::closeDatabaseView(view);
    // Closing the view also releases its handle, so a second close fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), msi::api().MsiCloseHandle(view));  // already closed
    // Zero is skipped without any call or log entry.
    msi::closeDatabaseView(0);
    EXPECT_TRUE(log.events.empty());

    // This handle value is rejected with error 6. The failure is only logged as one WARNING, not
    // thrown.
    msi::closeDatabaseView(57005);
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"WARNING", log.events[0].levelName);
    EXPECT_EQ(L"MsiViewClose(57005) failed with error=6", log.events[0].message);
    EXPECT_EQ(L"msi::closeDatabaseView", log.events[0].functionName);
}

TEST(DatabaseTest, PackageOfAnInstalledProduct) {
    msi::action<msi::install> setup;
    setup.packagePath(databasePath());
    // The nothrow call returns a status instead of throwing, and 0 means the install succeeded.
    ASSERT_EQ(0u, setup(std::nothrow).getValue());
    {
        // The inner scope destroys the database, the view and the temporary folder before the
        // uninstall below runs.
        const msi::Database db(databaseProduct);
        // A database opened by product code uses the LocalPackage path of the installed copy, not
        // the source package path.
        EXPECT_EQ(msi::getProductInfo(databaseProduct, L"LocalPackage"), db.getPath());
        EXPECT_NE(databasePath(), db.getPath());
        EXPECT_EQ(L"1.2.3", db.getProperty(L"ProductVersion"));
        EXPECT_EQ(databaseProduct.toString(), db.getProperty(L"ProductCode"));
        msi::DatabaseView view(db, L"SELECT Data FROM Binary WHERE Name = 'large'");
        testing_support::TempDir dir;
        view.fetch().saveStreamToFile(1, dir / L"large.bin");
        EXPECT_TRUE(streamSource(L"large") == testing_support::readFile(dir / L"large.bin"));
    }
    msi::action<msi::uninstall> removal;
    removal.productCode(databaseProduct);
    EXPECT_EQ(0u, removal(std::nothrow).getValue());
    // After removal the product no longer reports as installed.
    EXPECT_FALSE(msi::isProductInstalled(databaseProduct));
}
