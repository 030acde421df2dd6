/*
 * Table tests for FileUtils' path-text functions, which take both '\\' and '/' as separators. They
 * cover parent and file name, suffixes, joining, stripping trailing separators, the comparable
 * form, root length and PathBuilder.
 */
#include <gtest/gtest.h>

#include "FileUtils.h"

using namespace FileUtils;

TEST(PathTextTest, ParentPath) {
    // A trailing "." component and trailing separators go first, so "a\\b\\." and "a/b/." both
    // give "a". Then the last component and the whole run of separators before it are removed. A
    // drive root gives "C:", and a lone leading separator gives "".
    const struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"C:\\a\\b", L"C:\\a"}, {L"C:\\a", L"C:"}, {L"C:\\", L"C:"}, {L"a", L""}, {L"\\a", L""},
        {L"a\\b\\", L"a\\b"}, {L"a\\\\\\b", L"a"}, {L"a\\b\\.", L"a"}, {L"a/b/.", L"a"}, {L"\\.", L""},
        {L"a/b", L"a"}, {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, parentPath(c.in)) << c.in;
    }
}

TEST(PathTextTest, FileNameAndSuffixes) {
    // The suffix starts at the last dot of the file name, so a dot in a directory ("a.b\\c") is
    // ignored, "x.tar.gz" ends in ".gz", and ".profile" is all suffix.
    const struct { const wchar_t* in; const wchar_t* name; const wchar_t* suffix; const wchar_t* stripped; } cases[] = {
        {L"C:\\a\\b.txt", L"b.txt", L".txt", L"C:\\a\\b"},
        {L"b.txt", L"b.txt", L".txt", L"b"},
        {L"C:\\a\\", L"", L"", L"C:\\a\\"},
        {L"x.tar.gz", L"x.tar.gz", L".gz", L"x.tar"},
        {L"a.b\\c", L"c", L"", L"a.b\\c"},
        {L"a\\..", L"..", L"", L"a\\."},
        {L"..", L"..", L"", L"."},
        {L"a\\.profile", L".profile", L".profile", L"a\\"},
        {L"name.", L"name.", L".", L"name"},
        {L"a..", L"a..", L".", L"a."},
        {L"a/b.c", L"b.c", L".c", L"a/b"},
        {L"abc", L"abc", L"", L"abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, fileName(c.in)) << c.in;
        EXPECT_EQ(c.suffix, pathSuffix(c.in)) << c.in;
        EXPECT_EQ(c.stripped, stripSuffix(c.in)) << c.in;
    }
}

TEST(PathTextTest, ChangeSuffix) {
    // changeSuffix replaces an existing suffix or appends one when there is none. An empty new
    // suffix just removes the old one.
    EXPECT_EQ(L"a\\b.log", changeSuffix(L"a\\b.txt", L".log"));
    EXPECT_EQ(L"a\\b.log", changeSuffix(L"a\\b", L".log"));
    EXPECT_EQ(L"a\\b", changeSuffix(L"a\\b.txt", L""));
    EXPECT_EQ(L"a.b\\c.x", changeSuffix(L"a.b\\c", L".x"));
}

TEST(PathTextTest, JoinAndStrip) {
    // Trailing separators of the first part and a leading one of the second meet as a single
    // backslash, '/' included. An empty side leaves the other unchanged, and a bare drive "C:"
    // still gets a separator.
    const struct { const wchar_t* a; const wchar_t* b; const wchar_t* out; } joins[] = {
        {L"C:\\a\\", L"\\b", L"C:\\a\\b"}, {L"a/", L"b", L"a\\b"}, {L"", L"b", L"b"}, {L"a", L"", L"a"},
        {L"\\", L"b", L"\\b"}, {L"C:", L"x", L"C:\\x"}, {L"a", L"\\\\b", L"a\\\\b"}, {L"a\\/", L"/b", L"a\\b"},
    };
    for (const auto& c : joins) {
        EXPECT_EQ(c.out, joinPath(c.a, c.b)) << c.a << L" + " << c.b;
    }
    EXPECT_EQ(L"a\\b", stripTrailingSeparators(L"a\\b\\/"));
    EXPECT_EQ(L"", stripTrailingSeparators(L"\\"));
    EXPECT_EQ(L"C:", stripTrailingSeparators(L"C:\\"));
    EXPECT_EQ(L"", stripTrailingSeparators(L""));
    // ASCII letters are lowered and '/' becomes '\\', while the non-ASCII letter stays as it is.
    EXPECT_EQ(L"c:\\temp\\abc\u00C4", toComparablePath(L"C:/Temp/ABC\u00C4"));
    EXPECT_TRUE(isPathSeparator(L'/'));
    EXPECT_TRUE(isPathSeparator(L'\\'));
    EXPECT_FALSE(isPathSeparator(L':'));
}

TEST(PathTextTest, RootLength) {
    const struct { const wchar_t* in; const wchar_t* root; } cases[] = {
        {L"C:\\Temp\\a", L"C:\\"}, {L"c:/Temp", L"c:/"}, {L"C:", L"C:"}, {L"C:a\\b", L"C:"},
        {L"\\Temp\\a", L"\\"}, {L"/Temp", L"/"},
        {L"\\\\server\\share\\a\\b", L"\\\\server\\share\\"}, {L"//server/share/a", L"//server/share/"},
        {L"\\\\server\\share", L"\\\\server\\share"}, {L"\\\\server", L"\\\\server"},
        {L"\\\\?\\C:\\Temp\\a", L"\\\\?\\C:\\"}, {L"\\\\?\\C:", L"\\\\?\\C:"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\"},
        {L"\\\\?\\Volume{0b1c}\\a", L"\\\\?\\Volume{0b1c}\\"}, {L"\\\\.\\C:\\a", L"\\\\.\\C:\\"},
        {L"a\\b", L""}, {L"1:\\a", L""}, {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.root).size(), rootLength(c.in)) << c.in;
    }
}

TEST(PathBuilderTest, Composes) {
    // Pieces are joined with one backslash, an empty piece adds no separator, and the builder
    // converts implicitly to std::wstring.
    EXPECT_EQ(L"C:\\Temp\\123.tmp\\main.msi", (PathBuilder() << L"C:\\Temp\\123.tmp\\" << L"main.msi").str());
    EXPECT_EQ(L"", PathBuilder().str());
    EXPECT_EQ(L"main.msi", (PathBuilder() << L"" << L"main.msi").str());
    const std::wstring converted = PathBuilder() << L"a" << L"b" << L"c";
    EXPECT_EQ(L"a\\b\\c", converted);
}
