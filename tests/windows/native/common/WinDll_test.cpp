/*
 * Exercises the Dll wrapper against a fixture library found in the build tree. It covers loading
 * by path or from the system directory, looking functions up with and without failIfMissing, and
 * the errors thrown when a library or a function is absent. isLoaded asks the loader whether a
 * module of that path is mapped without changing its reference count. That lets the tests check
 * that the library stays loaded while any Dll object (original, copy or assignee) holds it, and is
 * gone once the last one is destroyed. Copies and assignments are checked to keep the same module
 * handle rather than reloading by the stored path, and a moved-from object is checked to refuse
 * lookups.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ErrorHandling.h"
#include "SysInfo.h"
#include "TestSupport.h"
#include "WinDll.h"
#include "WinErrorHandling.h"

namespace {

// Signature the fixture's exported function is called through: no arguments, an int result, 42 in
// these tests.
typedef int (*AnswerFunction)();

std::wstring answerDllPath() {
    return testing_support::findInBuildTree(L"fixtures", L"answer.dll");
}

// Another library under the same file name as answer.dll, without its function.
std::wstring otherDllPath() {
    return testing_support::findInBuildTree(L"fixtures", L"msimessages.dll");
}

// Puts the current directory back at the end.
class CurrentDirectory {
public:
    // Captures the directory on construction, so a test that changes it cannot leave later tests
    // resolving relative paths somewhere else.
    CurrentDirectory() : saved(std::filesystem::current_path()) {}
    ~CurrentDirectory() {
        std::error_code ignored;
        // The error_code overload keeps a failed restore from throwing out of a destructor.
        std::filesystem::current_path(saved, ignored);
    }

private:
    std::filesystem::path saved;
};

bool isLoaded(const std::wstring& path) {
    HMODULE module = nullptr;
    // GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT keeps the check itself from holding the module,
    // which would make every later not-loaded expectation fail.
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module) != 0;
}

} // namespace

TEST(DllTest, FunctionsOfALoadedLibrary) {
    const std::wstring path = answerDllPath();
    // Precondition: nothing has left the fixture mapped already, otherwise the final not-loaded
    // check would prove nothing.
    ASSERT_FALSE(isLoaded(path));
    {
        const Dll dll(tstrings::TextBuilder() << path);
        EXPECT_EQ(path, dll.getPath());
        EXPECT_TRUE(isLoaded(path));
        void* const function = dll.getFunction("vorlanAnswer", true);
        ASSERT_NE(nullptr, function);
        EXPECT_EQ(42, reinterpret_cast<AnswerFunction>(function)());
        // The lookup without failIfMissing returns the identical address.
        EXPECT_EQ(function, dll.getFunction("vorlanAnswer", false));
    }
    // Leaving the block destroys dll, which must release the library.
    EXPECT_FALSE(isLoaded(path));
}

TEST(DllTest, MissingFunction) {
    const std::wstring path = answerDllPath();
    const Dll dll(tstrings::TextBuilder() << path);
    // The same missing name gives nullptr when failIfMissing is false and a KxError<SysError> when
    // it is true.
    EXPECT_EQ(nullptr, dll.getFunction("noSuchFunction", false));
    try {
        dll.getFunction("noSuchFunction", true);
        FAIL() << "no error";
    } catch (const KxError<SysError>& e) {
        // The base message starts with the call and its arguments and carries the system code,
        // while what() also names the throwing function.
        const std::string expected = "GetProcAddress(" + tstrings::toUtf8(path) + ", noSuchFunction) failed";
        EXPECT_EQ(0u, std::string(e.baseMessage()).find(expected)) << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.baseMessage()).find("System error [127]")) << e.baseMessage();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Dll::getFunction")) << e.what();
    }
}

TEST(DllTest, CopyOutlivesItsOriginal) {
    const std::wstring path = answerDllPath();
    std::unique_ptr<Dll> original(new Dll(tstrings::TextBuilder() << path));
    {
        const Dll copy(*original);
        EXPECT_EQ(path, copy.getPath());
        // The original goes while the copy lives, so the copy must hold its own reference for the
        // module to stay mapped.
        original.reset();
        EXPECT_TRUE(isLoaded(path));
        EXPECT_EQ(42, reinterpret_cast<AnswerFunction>(copy.getFunction("vorlanAnswer", true))());

        // A copy assigned over another library gives that one up and holds its own reference.
        Dll assigned(tstrings::TextBuilder() << L"version.dll", FromSystemDir());
        assigned = copy;
        EXPECT_EQ(path, assigned.getPath());
        EXPECT_NE(nullptr, assigned.getFunction("vorlanAnswer", false));
    }
    // Both copy and assigned are destroyed here, so every reference taken by copying and assigning
    // has been released.
    EXPECT_FALSE(isLoaded(path));
}

TEST(DllTest, FromTheSystemDirectory) {
    const Dll dll(tstrings::TextBuilder() << L"kernel32.dll", FromSystemDir());
    // With FromSystemDir the stored path is the system directory and the name joined by a
    // backslash.
    EXPECT_EQ(SysInfo::getSystemDir() + L"\\kernel32.dll", dll.getPath());
    // kernel32 is already loaded in the process, so the handle must be the existing one.
    EXPECT_EQ(::GetModuleHandleW(L"kernel32.dll"), dll.getHandle());
    EXPECT_NE(nullptr, dll.getFunction("GetTickCount", true));
}

TEST(DllTest, LibraryThatDoesNotLoad) {
    testing_support::TempDir dir;
    const std::wstring path = dir / L"missing.dll";
    try {
        Dll dll(tstrings::TextBuilder() << path);
        FAIL() << "no error";
    } catch (const KxError<SysError>& e) {
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("LoadLibraryW(" + tstrings::toUtf8(path) + ") failed"))
            << e.baseMessage();
        // what() names the helper in the anonymous namespace that raised the load failure.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("`anonymous-namespace'::loadLibrary")) << e.what();
    }
}

TEST(DllTest, CopyHoldsTheSameModuleNotOneOfTheSameName) {
    // A library loaded by a relative path, and then, from another folder, a different library
    // under the same relative path: after a change of the current directory the copy's path names
    // the other one.
    testing_support::TempDir first(L"dll-a");
    testing_support::TempDir second(L"dll-b");
    std::filesystem::create_directory(first / L"sub");
    std::filesystem::create_directory(second / L"sub");
    std::filesystem::copy_file(answerDllPath(), first / L"sub\\answer.dll");
    std::filesystem::copy_file(otherDllPath(), second / L"sub\\answer.dll");
    CurrentDirectory restore;
    // The relative load below resolves against first.
    std::filesystem::current_path(first.path());
    {
        const Dll original(tstrings::TextBuilder() << L"sub\\answer.dll");
        const Dll sameName(tstrings::TextBuilder() << (second / L"sub\\answer.dll"));
        ASSERT_NE(original.getHandle(), sameName.getHandle());
        // From here on, the stored relative path would name second's library, the one without
        // vorlanAnswer.
        std::filesystem::current_path(second.path());

        const Dll copy(original);
        // Equal handles show the copy took a reference on the same module instead of loading again
        // by path.
        EXPECT_EQ(original.getHandle(), copy.getHandle());
        EXPECT_EQ(L"sub\\answer.dll", copy.getPath());
        // Found only because the copy holds first's library; a reload by path would get the
        // library without it.
        EXPECT_NE(nullptr, copy.getFunction("vorlanAnswer", false));
        Dll assigned(tstrings::TextBuilder() << L"version.dll", FromSystemDir());
        assigned = original;
        EXPECT_EQ(original.getHandle(), assigned.getHandle());
    }
    // All three objects are gone, so first's library must be unloaded; restore sets the directory
    // back at the end of the test.
    EXPECT_FALSE(isLoaded(first / L"sub\\answer.dll"));
}

TEST(DllTest, MovedFromObjectRefusesLookups) {
    Dll original(tstrings::TextBuilder() << answerDllPath());
    const Dll moved(std::move(original));
    EXPECT_NE(nullptr, moved.getFunction("vorlanAnswer", true));
    // GetTickCount is in the program too: a lookup without a library would find it there.
    for (const bool failIfMissing : {true, false}) {
        try {
            original.getFunction("GetTickCount", failIfMissing);
            ADD_FAILURE() << "no error, failIfMissing " << failIfMissing;
        } catch (const KxError<std::runtime_error>& e) {
            EXPECT_EQ("Dll holds no library (moved from): GetTickCount cannot be looked up", std::string(e.baseMessage()));
            EXPECT_NE(std::string::npos, std::string(e.what()).find("Dll::getFunction")) << e.what();
        }
    }
    // A copy of it holds nothing either, and refuses the same way.
    const Dll copy(original);
    EXPECT_EQ(nullptr, copy.getHandle());
    EXPECT_THROW(copy.getFunction("GetTickCount", false), KxError<std::runtime_error>);
}
