/*
 * Tests that getProductName reads the product name from a module's version resource. The test
 * program's own resource gives a non-ASCII name, and a DLL without a resource gives an empty
 * string.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "UniqueHandle.h"
#include "VersionInfo.h"

TEST(VersionInfoTest, TheProductNameComesFromTheTableTheTranslationNames) {
    EXPECT_EQ(L"Pr\u00FCfprodukt \u6771\u4EAC", SysInfo::getProductName(::GetModuleHandleW(nullptr)));
}

TEST(VersionInfoTest, AModuleWithoutAVersionResourceHasNoProductName) {
    const std::wstring dll = testing_support::findInBuildTree(L"fixtures", L"answer.dll");
    const UniqueModule module(::LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    EXPECT_EQ(L"", SysInfo::getProductName(module.get()));
}
