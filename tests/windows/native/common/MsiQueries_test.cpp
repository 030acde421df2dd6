/*
 * Tests msi::getProperty's growing buffer with a fake reader, then getSessionProperty and
 * getProductInfo against a real session and an unknown product. It also tests
 * waitForInstallationCompletion against the installer's global mutex. FakeReader's static value
 * and offered log are shared between each test case and the reader, and are reset before every
 * case. The mutex test uses a lock, a condition variable and two flags to keep a holder thread in
 * step, so the wait is checked while the mutex is held, after it is released, and when nobody
 * holds it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ErrorHandling.h"
#include "MsiApi.h"
#include "MsiQueries.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

namespace {

// A reader that behaves like the installer's: it copies what fits, terminated, and answers
// ERROR_MORE_DATA when the value and its terminator do not fit. The length it then reports is
// misleading on purpose: the reader of the buffer must not use it.
struct FakeReader {
    // The text read returns, set by the test before each case.
    static std::wstring value;
    // Every buffer length offered to read, in call order.
    static std::vector<DWORD> offered;

    static UINT WINAPI read(LPCWSTR, UINT, LPWSTR buffer, DWORD* length) {
        offered.push_back(*length);
        // A value of n characters needs n + 1 slots. For example, 20 characters in a buffer of 20
        // returns ERROR_MORE_DATA.
        if (value.size() + 1 > *length) {
            buffer[0] = L'\0';
            *length = 1;
            return ERROR_MORE_DATA;
        }
        value.copy(buffer, value.size());
        buffer[value.size()] = L'\0';
        *length = static_cast<DWORD>(value.size());
        return ERROR_SUCCESS;
    }

    // Always answers 1605 (ERROR_UNKNOWN_PRODUCT), with the argument list of a handle-based
    // reader.
    static UINT WINAPI fail(MSIHANDLE, LPCWSTR, LPWSTR, DWORD*) { return ERROR_UNKNOWN_PRODUCT; }
};

std::wstring FakeReader::value;
std::vector<DWORD> FakeReader::offered;

const Guid unknownProduct(std::wstring(L"{0F3C5B1E-9D7A-4C2E-8B6F-1A2B3C4D5E6F}"));

} // namespace

TEST(GetPropertyTest, BufferDoublesFromTwentyUntilTheValueFits) {
    const struct {
        size_t length;
        std::vector<DWORD> offered;
    } cases[] = {
        {0, {20}},          {19, {20}},         {20, {20, 40}},         {21, {20, 40}},
        {39, {20, 40}},     {40, {20, 40, 80}}, {100, {20, 40, 80, 160}},
    };
    for (const auto& c : cases) {
        FakeReader::value.clear();
        for (size_t i = 0; i < c.length; ++i) {
            // Letters a to z, repeating, up to the given length.
            FakeReader::value += static_cast<wchar_t>(L'a' + i % 26);
        }
        FakeReader::offered.clear();
        // The arguments after the name are passed on to the reader as its first two parameters.
        EXPECT_EQ(FakeReader::value, msi::getProperty(&FakeReader::read, "FakeRead", L"first", 3u)) << c.length;
        EXPECT_EQ(c.offered, FakeReader::offered) << c.length;
    }
}

TEST(GetPropertyTest, FailureNamesTheReaderAndItsArguments) {
    try {
        // The handle is printed as an unsigned number, 4000000000, in the message.
        msi::getProperty(&FakeReader::fail, "FakeRead", static_cast<MSIHANDLE>(4000000000u), L"NAME");
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        EXPECT_EQ(1605u, e.getCode());
        EXPECT_STREQ("FakeRead(4000000000, NAME) failed. MSI error [1605](No description)", e.baseMessage());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("getProperty")) << e.what();
    }
}

TEST(SessionPropertyTest, ValuesOfARealSession) {
    testing_support::PackageSession session(testing_support::packagePath(L"simple"));
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"ProductName", L"Vorlan Sample"},                // shorter than 20
        {L"TWENTY_CHARS", L"ABCDEFGHIJKLMNOPQRST"},        // exactly 20: one retry
        {L"LONG_VALUE", L"The quick brown fox jumps over the lazy dog, twice over and again."},
        {L"ProductCode", L"{7A2D0370-1652-441C-B472-AC12E324B234}"},
        {L"NO_SUCH_PROPERTY", L""},                        // empty, not an error
    };
    for (const auto& c : cases) {
        // Both forms must agree. A missing property reads as "" in both, without an error.
        EXPECT_EQ(c.value, msi::getSessionProperty(session.get(), c.name)) << c.name;
        EXPECT_EQ(c.value, msi::getSessionProperty(std::nothrow, session.get(), c.name)) << c.name;
    }
}

TEST(SessionPropertyTest, InvalidHandle) {
    try {
        msi::getSessionProperty(57005, L"ProductName");
        FAIL() << "no error";
    } catch (const msi::Error& e) {
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), e.getCode());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("MsiGetProperty(57005, ProductName) failed. MSI error [6]"))
            << e.what();
    }
    // The nothrow form turns the same failure into an empty string.
    EXPECT_EQ(L"", msi::getSessionProperty(std::nothrow, 57005, L"ProductName"));
}

TEST(ProductInfoTest, UnknownProduct) {
    try {
        msi::getProductInfo(unknownProduct, L"VersionString");
        FAIL() << "no error";
    } catch (const msi::Error& e) {
        EXPECT_EQ(1605u, e.getCode());
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find(
                      "MsiGetProductInfo({0F3C5B1E-9D7A-4C2E-8B6F-1A2B3C4D5E6F}, VersionString) failed. MSI error [1605]"))
            << e.what();
    }
    EXPECT_EQ(L"", msi::getProductInfo(std::nothrow, unknownProduct, L"VersionString"));
    EXPECT_FALSE(msi::isProductInstalled(unknownProduct));
}

TEST(InstallationWaitTest, NoInstallationRunning) {
    testing_support::CapturingAppender log;
    // With no installer mutex present, the wait succeeds at once for any timeout and logs nothing.
    EXPECT_TRUE(msi::waitForInstallationCompletion(0));
    EXPECT_TRUE(msi::waitForInstallationCompletion(100));
    EXPECT_TRUE(log.events.empty());
}

TEST(InstallationWaitTest, MutexHeldByAnotherThread) {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool done = false;
    // The installer's mutex, held by a thread of its own as a running installation would hold it.
    std::thread holder([&] {
        // TRUE makes this thread the owner on creation. held is set only if the handle is valid,
        // and the mutex is released from this same thread because only its owner can release it.
        UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, L"Global\\_MSIExecute"));
        std::unique_lock<std::mutex> guard(lock);
        held = static_cast<bool>(mutex);
        changed.notify_all();
        changed.wait(guard, [&] { return done; });
        ::ReleaseMutex(mutex.get());
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The waits below start only after the holder owns the mutex.
        changed.wait(guard, [&] { return held; });
    }
    testing_support::CapturingAppender log;
    // A zero timeout returns false without logging, while 50 ms logs the wait result 258
    // (WAIT_TIMEOUT).
    EXPECT_FALSE(msi::waitForInstallationCompletion(0));
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(msi::waitForInstallationCompletion(50));
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"INFO", log.events[0].levelName);
    EXPECT_EQ(L"finish waiting for mutex: 258", log.events[0].message);
    EXPECT_EQ(L"msi::waitForInstallationCompletion", log.events[0].functionName);

    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    // After the join the holder's handle is closed, so the named mutex would vanish without the
    // handle opened next.
    holder.join();
    // A mutex that nobody holds: the wait succeeds at once.
    log.events.clear();
    // Keeps a named mutex in existence without owning it, so the wait finds it free.
    UniqueHandle stillOpen(::CreateMutexW(nullptr, FALSE, L"Global\\_MSIExecute"));
    EXPECT_TRUE(msi::waitForInstallationCompletion(1000));
    ASSERT_EQ(1u, log.events.size());
    // The result is 0, which is WAIT_OBJECT_0.
    EXPECT_EQ(L"finish waiting for mutex: 0", log.events[0].message);
    // The wait does not keep the mutex: another thread can take it.
    std::thread([] {
        UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\_MSIExecute"));
        // Taking the mutex from another thread succeeds, so the wait above did not keep it.
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(mutex.get(), 0));
        ::ReleaseMutex(mutex.get());
    }).join();
}
