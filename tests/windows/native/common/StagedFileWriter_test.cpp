/*
 * Tests a writer that stages bytes in a temporary file beside its destination and moves that file
 * into place only on commit. Each test makes a TempDir, constructs the writer, feeds it through
 * chained write calls, commits, and then checks the destination's bytes and the folder's listing.
 * The helpers find the writer's staged "vyk…tmp" files and read eight-byte samples at given
 * offsets. The order the writer needs is construct, write, commit. Tests cover a missing commit, a
 * failed commit, a missing folder, a read-only destination, a write after commit and a staging
 * file swapped from the host.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "StagedFileWriter.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::listDir;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Every byte value, line ends and zeros among them: a text-mode stream would change them.
std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
    }
    // The result is 256 + 4 + 3 = 263 bytes. The three zeros come from the count constructor
    // because a "\0" literal would end the string at its first zero.
    return s + "\r\n\n\r" + std::string(3, '\0');
}

// The writer's own temporary files in a folder.
std::vector<std::wstring> stagedFiles(const std::wstring& dir) {
    std::vector<std::wstring> found;
    for (const auto& name : listDir(dir)) {
        // The rfind call with position 0 can match only at the start, so it is a prefix test.
        // Prefix and suffix are those the writer passes to createTempFile, as the missing-folder
        // message shows.
        if (name.rfind(L"vyk", 0) == 0 && pathSuffix(name) == L".tmp") {
            found.push_back(name);
        }
    }
    return found;
}

// Eight bytes of a file from an offset; what there is when the file is shorter.
std::string bytesAt(const std::wstring& path, std::uint64_t offset) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    char buffer[8] = {};
    DWORD read = 0;
    // Open, seek and read failures all give "(unreadable)", which no eight-byte mark equals, so a
    // failing read shows up in the comparison. A read at or past the end gives fewer bytes, or
    // none.
    if (!file || !::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
        !::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) {
        return "(unreadable)";
    }
    return std::string(buffer, read);
}

// Little-endian bytes of the offset itself. Offset 0x0102 gives "\x02\x01" and six zeros, so a
// block landing at the wrong place carries the wrong number.
std::string offsetMark(std::uint64_t offset) {
    std::string mark(8, '\0');
    for (int i = 0; i < 8; ++i) {
        mark[i] = static_cast<char>(offset >> (8 * i));
    }
    return mark;
}

std::uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    // Joins the high and low 32-bit halves. A failed query gives 0, which a check against a
    // nonzero size then rejects.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Latin and CJK characters outside ASCII, handed to TempDir by the tests that use it.
const wchar_t* const unicodeHint = L"writer \u00F6 \u4E2D\u6587";

} // namespace

TEST(StagedFileWriterTest, CommittedFileHoldsExactlyTheBytesWritten) {
    TempDir dir(unicodeHint);
    const std::wstring target = dir / L"main \u00F6\u4E2D.msi";
    const std::string bytes = allBytes();
    CapturingAppender log;
    {
        StagedFileWriter writer(target);
        // Until the commit, only a temporary file beside the destination exists.
        const auto staged = stagedFiles(dir.path());
        // The staging file exists as soon as the writer is constructed, before any byte is
        // written.
        ASSERT_EQ(1u, staged.size());
        EXPECT_FALSE(exists(target));
        // write returns the writer, so the calls chain: 100 bytes, then a zero-length write that
        // must be accepted, then the remaining 163.
        writer.write(bytes.data(), 100).write(bytes.data() + 100, 0).write(bytes.data() + 100, bytes.size() - 100);
        writer.commit();
        // The TRACE line for the move names the staged file's full path, which the
        // CapturingAppender has recorded.
        EXPECT_TRUE(log.contains(L"TRACE", L"Moved '" + (dir / staged[0]) + L"' file to '" + target + L"'"));
    }
    EXPECT_EQ(bytes, readFile(target));
    // The staged file became the destination, so it is the folder's only entry.
    EXPECT_EQ(std::vector<std::wstring>{fileName(target)}, listDir(dir.path()));
}

TEST(StagedFileWriterTest, DestinationInDeviceForm) {
    TempDir dir(unicodeHint);
    // The "\\?\" form must still stage beside the destination. The plain-path listing then shows
    // the one committed file.
    const std::wstring target = L"\\\\?\\" + (dir / L"main.msi");
    {
        StagedFileWriter writer(target);
        writer.write("package", 7);
        writer.commit();
    }
    EXPECT_EQ("package", readFile(dir / L"main.msi"));
    EXPECT_EQ(std::vector<std::wstring>{L"main.msi"}, listDir(dir.path()));
}

TEST(StagedFileWriterTest, CommitReplacesAnExistingDestination) {
    TempDir dir(unicodeHint);
    const std::wstring target = dir / L"out.bin";
    writeFile(target, std::string(10000, 'o'));
    {
        StagedFileWriter writer(target);
        writer.write("new", 3);
        // Writing alone leaves the old 10000 bytes in place; only commit replaces them.
        EXPECT_EQ(std::string(10000, 'o'), readFile(target));
        writer.commit();
    }
    EXPECT_EQ("new", readFile(target));
    EXPECT_TRUE(stagedFiles(dir.path()).empty());
}

TEST(StagedFileWriterTest, LargeBlockInOneWrite) {
    TempDir dir;
    const std::wstring target = dir / L"big.bin";
    // 24 MiB + 7 bytes, so the length is not a whole number of MiB.
    std::string bytes(24 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The truncated (i * 131) >> 3 gives bytes that change every few positions (i = 1 gives
        // 16, i = 2 gives 32), so a dropped or repeated chunk would not match.
        bytes[i] = static_cast<char>((i * 131) >> 3);
    }
    StagedFileWriter writer(target);
    writer.write(bytes.data(), bytes.size());
    writer.commit();
    // Uses EXPECT_TRUE on == so that a failure does not print 24 MiB of bytes.
    EXPECT_TRUE(bytes == readFile(target));
}

TEST(StagedFileWriterTest, OneWriteOfMoreThanTwoGigabytesFromAMappedFile) {
    TempDir dir;
    // 2^31 + 151552 + 5 = 2147635205 bytes: beyond what a signed 32-bit count holds, and neither
    // page- nor 8-byte-aligned.
    const std::uint64_t size = (std::uint64_t(1) << 31) + 4096 * 37 + 5;
    // The source is a sparse file of that size, marked at sampled places with their own offsets:
    // around the 2 GiB line, at uneven places and at the end. Mapped, it costs only the pages
    // that are read.
    std::vector<std::uint64_t> marks = {0, (std::uint64_t(1) << 31) - 4, (std::uint64_t(1) << 31) + 4, size - 8};
    // About twenty more marks every 97 MiB + 3 bytes from offset 12345. The loop stops short of
    // the last eight bytes, which the size - 8 mark holds.
    for (std::uint64_t at = 12345; at < size - 8; at += 97 * 1024 * 1024 + 3) {
        marks.push_back(at);
    }
    const std::wstring source = dir / L"source.bin";
    {
        // Each mark is written after a seek past the end, which grows the file; the gaps between
        // marks read as zeros.
        UniqueHandle file(::CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file);
        for (const std::uint64_t at : marks) {
            LARGE_INTEGER offset;
            offset.QuadPart = static_cast<LONGLONG>(at);
            const std::string mark = offsetMark(at);
            DWORD written = 0;
            ASSERT_TRUE(::SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN));
            ASSERT_TRUE(::WriteFile(file.get(), mark.data(), 8, &written, nullptr));
        }
    }
    // The mark at size - 8 ends exactly at size, which fixes the file's length.
    ASSERT_EQ(size, fileSize(source));
    UniqueHandle file(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    UniqueHandle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    ASSERT_TRUE(mapping);
    UniqueMappedView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_TRUE(view);

    const std::wstring target = dir / L"big.msi";
    {
        StagedFileWriter writer(target);
        // The whole view goes in one write call, so any splitting into smaller writes is the
        // writer's own job.
        writer.write(view.get(), size);
        writer.commit();
    }
    EXPECT_EQ(size, fileSize(target));
    for (const std::uint64_t at : marks) {
        EXPECT_EQ(offsetMark(at), bytesAt(target, at)) << at;
    }
    // Between the marks the zeros of the source.
    EXPECT_EQ(std::string(8, '\0'), bytesAt(target, (std::uint64_t(1) << 31) + 4096));
    EXPECT_EQ(std::string(8, '\0'), bytesAt(target, size - 16));
    EXPECT_EQ((std::vector<std::wstring>{L"big.msi", L"source.bin"}), listDir(dir.path()));
}

TEST(StagedFileWriterTest, WithoutCommitNothingIsLeftAndTheDestinationIsUntouched) {
    TempDir dir(unicodeHint);
    const std::wstring fresh = dir / L"fresh.bin";
    const std::wstring existing = dir / L"existing.bin";
    writeFile(existing, "before");
    for (const auto& target : {fresh, existing}) {
        // Each writer is destroyed at the end of its loop pass without a commit.
        StagedFileWriter writer(target);
        writer.write("partial", 7);
    }
    // fresh.bin never appears, and no staged file is left behind.
    EXPECT_EQ(std::vector<std::wstring>{L"existing.bin"}, listDir(dir.path()));
    EXPECT_EQ("before", readFile(existing));
}

TEST(StagedFileWriterTest, AFailedCommitLeavesNothingAndTheDestinationUnchanged) {
    TempDir dir(unicodeHint);
    // A folder with contents cannot be replaced by a file.
    const std::wstring target = dir / L"occupied";
    // Writing a file inside the target makes the target a non-empty folder.
    writeFile(target + L"\\inside.txt", "inside");
    try {
        StagedFileWriter writer(target);
        writer.write("data", 4);
        writer.commit();
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        // The failure comes from SetFileInformationByHandle, so the commit moves the file through
        // its handle.
        EXPECT_EQ(0u, std::string(e.baseMessage()).find("SetFileInformationByHandle(")) << e.baseMessage();
    }
    // The writer was destroyed while the exception unwound, so its staged file is gone before
    // these checks.
    EXPECT_EQ(std::vector<std::wstring>{L"occupied"}, listDir(dir.path()));
    EXPECT_EQ(std::vector<std::wstring>{L"inside.txt"}, listDir(target));
    EXPECT_EQ("inside", readFile(target + L"\\inside.txt"));
}

TEST(StagedFileWriterTest, MissingDirectoryFailsAtConstruction) {
    TempDir dir;
    const std::wstring missing = dir / L"missing";
    try {
        // The staging file is created in the destination's folder at construction. A missing
        // folder therefore throws here, with system error 3.
        StagedFileWriter writer(missing + L"\\out.bin");
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        EXPECT_EQ("createTempFile(vyk, .tmp, " + tstrings::toUtf8(missing) +
                      ") failed. System error [3](system error 3 (Path not found))",
                  std::string(e.baseMessage()));
    }
    EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(StagedFileWriterTest, WriteAfterCommitFails) {
    TempDir dir;
    const std::wstring target = dir / L"out.bin";
    StagedFileWriter writer(target);
    writer.write("abc", 3);
    writer.commit();
    // After commit the writer refuses further writes with std::runtime_error, and the committed
    // bytes stay as they were.
    EXPECT_THROW(writer.write("d", 1), std::runtime_error);
    EXPECT_EQ("abc", readFile(target));
}

TEST(StagedFileWriterTest, RelativeDestinationIsStagedInTheCurrentDirectory) {
    TempDir dir;
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
    {
        StagedFileWriter writer(L"plain.txt");
        EXPECT_EQ(1u, stagedFiles(dir.path()).size());
        writer.write("p", 1);
        writer.commit();
    }
    ::SetCurrentDirectoryW(saved);
    EXPECT_EQ(std::vector<std::wstring>{L"plain.txt"}, listDir(dir.path()));
    EXPECT_EQ("p", readFile(dir / L"plain.txt"));
}

TEST(StagedFileWriterTest, AFlushedCommitHoldsTheBytesToo) {
    TempDir dir;
    const std::wstring target = dir / L"lasting.msi";
    writeFile(target, "older");
    {
        // The flushed mode gives the same visible result as the default one.
        StagedFileWriter writer(target, Durability::flushed);
        writer.write("lasting", 7);
        writer.commit();
    }
    EXPECT_EQ("lasting", readFile(target));
    EXPECT_EQ(std::vector<std::wstring>{L"lasting.msi"}, listDir(dir.path()));
}

// Windows refuses to move a file onto a read-only one and Wine does not: refused alike, before
// anything is written, and again at the commit.
TEST(StagedFileWriterTest, AReadOnlyDestinationIsRefused) {
    TempDir dir;
    const std::wstring target = dir / L"main.msi";
    writeFile(target, "kept");
    const std::string refused = "Cannot replace " + tstrings::toUtf8(target) + ": the file is read-only";
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    // The writer is constructed inside the lambda, so the constructor itself must refuse the
    // read-only destination.
    EXPECT_EQ(refused, testing_support::baseMessageOf([&] { StagedFileWriter writer(target); }));
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL));
    {
        StagedFileWriter writer(target);
        writer.write("new", 3);
        // The destination is made read-only after construction, so the commit has to check the
        // attribute again.
        ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(refused, testing_support::baseMessageOf([&] { writer.commit(); }));
    }
    EXPECT_EQ("kept", readFile(target));
    EXPECT_EQ(std::vector<std::wstring>{L"main.msi"}, listDir(dir.path()));
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Under Wine a process of the host can swap the staging file behind the handle's back (on Windows
// the handle's sharing forbids it): for a link to a file outside, or a hard link to it. The
// outside file is never written, moved or deleted, and the destination is not made.
TEST(StagedFileWriterTest, AStagingFileSwappedBehindTheHandleFailsTheCommit) {
    TempDir dir;
    const std::wstring outside = dir / L"outside.txt";
    const std::wstring folder = dir / L"staging";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    // An empty host path means there is no host system to run ln on, so the test is skipped.
    if (testing_support::hostPath(outside).empty()) {
        GTEST_SKIP() << "no host system to swap the file";
    }
    // "-sf" puts a symbolic link in place of the staging file and "-f" a hard link; both options
    // replace the existing name.
    for (const std::string option : {"-sf", "-f"}) {
        SCOPED_TRACE(option);
        writeFile(outside, "outside");
        const std::wstring target = folder + L"\\main.msi";
        std::wstring stagedPath;
        {
            StagedFileWriter writer(target);
            const auto staged = stagedFiles(folder);
            ASSERT_EQ(1u, staged.size());
            stagedPath = folder + L"\\" + staged[0];
            // The lambda waits until the staging path reads the outside file's contents from this
            // side, which shows the swap took effect.
            ASSERT_TRUE(testing_support::runHostProgram(
                "/bin/ln", {option, testing_support::hostPath(outside), testing_support::hostPath(stagedPath)},
                [&] { return readFile(stagedPath) == "outside"; }));
            writer.write("package", 7);
            // The commit notices that the file behind its handle is no longer at the staging path
            // and throws instead of moving it.
            EXPECT_EQ("The file " + tstrings::toUtf8(stagedPath) + " was replaced while it was written",
                      testing_support::baseMessageOf([&] { writer.commit(); }));
        }
        EXPECT_EQ("outside", readFile(outside));
        EXPECT_FALSE(exists(target));
        // Only the host's link is left: the swapper's, not the writer's.
        for (const auto& name : listDir(folder)) {
            EXPECT_EQ("outside", readFile(folder + L"\\" + name));
        }
        // Through Wine a deletion of the link would delete the file it leads to.
        EXPECT_TRUE(testing_support::runHostProgram("/bin/rm", {"-f", testing_support::hostPath(stagedPath)},
                                                    [&] { return listDir(folder).empty(); }));
    }
}
