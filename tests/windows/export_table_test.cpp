// The DLL's export table as a program finds it: every export by name and by ordinal, every other slot
// empty, 12007 slots, and imports from system DLLs only.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Export {
  int ordinal;
  std::string name;
  bool built;
};

// The generator's manifest of every export, built or reserved (RAVO_MANIFEST, a Windows path).
std::vector<Export> read_manifest() {
  // Stays empty when the variable is unset or the file cannot be opened, which the count check in
  // SetUp then reports.
  std::vector<Export> exports;
  const char* path = std::getenv("RAVO_MANIFEST");
  if (path == nullptr) return exports;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string ordinal, name, symbol, form, built;
    std::getline(fields, ordinal, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, symbol, '\t');
    std::getline(fields, form, '\t');
    std::getline(fields, built, '\t');
    // Only "yes" counts as built; any other text leaves the export reserved. The symbol and form
    // columns are read just to reach the fifth.
    exports.push_back({std::stoi(ordinal), name, built == "yes"});
  }
  return exports;
}

// Loads the DLL afresh for each test and walks its headers in memory, where the module handle is
// the image's base address.
class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(L"RavoPrinterDll.dll");
    ASSERT_NE(module, nullptr);
    exports = read_manifest();
    ASSERT_EQ(exports.size(), 496u) << "RAVO_MANIFEST names the manifest of all 496 exports";
  }
  void TearDown() override { FreeLibrary(module); }

  // Turns an offset from the image base, as PE tables store addresses, into a typed pointer. It
  // points into the loaded module, so it is valid only until TearDown.
  template <class T>
  const T* at(DWORD rva) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
  }
  // The DOS header at offset 0 gives the place of the NT headers, read here in their 64-bit
  // layout.
  const IMAGE_DATA_DIRECTORY& directory(int which) const {
    const auto* dos = at<IMAGE_DOS_HEADER>(0);
    return at<IMAGE_NT_HEADERS64>(static_cast<DWORD>(dos->e_lfanew))->OptionalHeader.DataDirectory[which];
  }

  HMODULE module = nullptr;
  std::vector<Export> exports;
};

TEST_F(ExportTable, EveryExportIsFoundByNameAndByOrdinal) {
  int built = 0;
  for (const Export& e : exports) {
    if (!e.built) continue;
    ++built;
    SCOPED_TRACE(e.name);
    const FARPROC by_name = GetProcAddress(module, e.name.c_str());
    EXPECT_NE(by_name, nullptr);
    // MAKEINTRESOURCEA packs the ordinal into the name argument, so this is a lookup by number
    // that must reach the same address.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal)), by_name);
  }
  EXPECT_GT(built, 0);
}

TEST_F(ExportTable, EveryOtherOrdinalIsEmpty) {
  std::set<int> used;
  for (const Export& e : exports)
    if (e.built) used.insert(e.ordinal);
  // Runs one past the last slot, 12007, so an ordinal beyond the table is tried too.
  for (int ordinal = 1; ordinal <= 12008; ++ordinal) {
    if (used.count(ordinal)) continue;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
  }
  EXPECT_EQ(used.count(1200), 0u);
  EXPECT_EQ(used.count(1207), 0u);
}

TEST_F(ExportTable, HasOneSlotPerOrdinalFrom1To12007AndSortedNames) {
  const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(entry.VirtualAddress, 0u);
  const auto* table = at<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);
  EXPECT_EQ(table->Base, 1u);
  // An ordinal is its slot's index plus Base, so with Base 1 the slots cover 1 to 12007, empty
  // ones included.
  EXPECT_EQ(table->NumberOfFunctions, 12007u);
  EXPECT_STREQ(at<char>(table->Name), "RavoPrinterDll.dll");
  std::size_t built = 0;
  for (const Export& e : exports) built += e.built;
  // Reserved exports have a slot but no name, so the name count matches the built ones alone.
  ASSERT_EQ(table->NumberOfNames, built);
  const auto* names = at<DWORD>(table->AddressOfNames);
  for (DWORD i = 1; i < table->NumberOfNames; ++i)  // the loader looks names up by binary search
    EXPECT_LT(std::strcmp(at<char>(names[i - 1]), at<char>(names[i])), 0) << at<char>(names[i]);
}

TEST_F(ExportTable, ImportsOnlySystemDlls) {
  const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(entry.VirtualAddress, 0u);
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  int count = 0;
  // The import array carries no length; a descriptor with a zero Name ends it.
  for (const auto* import = at<IMAGE_IMPORT_DESCRIPTOR>(entry.VirtualAddress); import->Name != 0; ++import) {
    const char* dll = at<char>(import->Name);
    ++count;
    SCOPED_TRACE(dll);
    std::wstring path = std::wstring(system) + L"\\";
    // Widening char by char is enough for a plain ASCII file name.
    for (const char* c = dll; *c; ++c) path += static_cast<wchar_t>(*c);
    // A DLL counts as the system's when a file of its name exists in the system directory.
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "not a system DLL";
    EXPECT_NE(std::strncmp(dll, "lib", 3), 0) << "a mingw runtime DLL";
  }
  EXPECT_GT(count, 0);
}

}  // namespace
