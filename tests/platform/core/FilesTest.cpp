/*
 * Tests Win32-style file calls, and a few helpers in core, against real files in a POSIX temporary
 * folder. Most tests create a fresh TempDir, set files up with WriteAll, act through the API, then
 * check three things: the result, the code left by GetLastError, and what the disk holds. Open and
 * Handle carry nearly all of the opens, with a Handle's scope deciding when a share mode or a
 * pending deletion ends. Because the last error is shared state that later calls may overwrite, it
 * is read straight after the call it belongs to.
 */
#include "platform/core/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/FileBlocks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// Closes a handle at the end of a scope.
struct Handle {
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h(h) {}
  ~Handle() {
    // Both failure values are skipped, so wrapping a failed open makes no API call and the last
    // error survives for the check that follows. A test that closes the handle early must set h to
    // INVALID_HANDLE_VALUE, or this would close it a second time.
    if (valid()) CloseHandle(h);
  }
  // Two copies would both close the same handle, so copying is ruled out.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  HANDLE h;
};

HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileA(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

std::int64_t SizeOf(HANDLE h) {
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  return size.QuadPart;
}

// Returns the new position, or -1 on failure. A real position is never negative, so -1 cannot be
// mistaken for one, and the last error is left for the caller to check.
std::int64_t Seek(HANDLE h, std::int64_t offset, DWORD method) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(h, distance, &position, method)) return -1;
  return position.QuadPart;
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = SR | SW;

TEST(Files, ShareModesConflictWithinTheProcess) {
  TempDir dir;
  const std::string file = dir.file("shared.bin");
  WriteAll(file, "data");
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  };
  // The check runs both ways: each open's access must be allowed by the other's share mode. In the
  // second row the newcomer wants to write while the first shares only reading, so it fails. In
  // the fifth the first shares reading, but it holds write access itself and the newcomer shares
  // only reading, so that fails too.
  const Case cases[] = {
      {R, SR, R, SR, true},  // readers sharing reading
      {R, SR, W, SRW, false},  // the reader does not share writing
      {RW, SR, W, SRW, false},  // a writer denying writes blocks a second writer
      {RW, SR, R, SRW, true},  // ... but lets a reader in that shares writing
      {RW, SR, R, SR, false},  // ... not one that refuses to share the writer's access
      {R, 0, R, SRW, false},  // exclusive
      {W, SRW, W, SRW, true},  // writers sharing everything
      {0, 0, R, SRW, true},  // an open for attributes only takes no part
      {R, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    // The index is the distance of c from the start of the array, which works only because c is a
    // reference to the element and not a copy.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Both handles close at the end of each round, so no row sees the opens of the one before.
    Handle first(Open(file, c.access1, c.share1, OPEN_EXISTING));
    ASSERT_TRUE(first.valid());
    Handle second(Open(file, c.access2, c.share2, OPEN_EXISTING));
    EXPECT_EQ(second.valid(), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // The conflict holds under another spelling of the name, and ends with the close.
  {
    Handle writer(Open(file, RW, SR, OPEN_EXISTING));
    const std::string other = dir.path().string() + "\\SHARED.BIN";
    EXPECT_FALSE(Handle(Open(other, W, SRW, OPEN_EXISTING)).valid());
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Deleting and renaming need every open to share deletion.
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileA(file.c_str(), dir.file("moved.bin").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A truncating open is refused before it can touch the data.
    EXPECT_FALSE(Handle(Open(file, W, SRW, CREATE_ALWAYS)).valid());
  }
  // Still the original content: the refused CREATE_ALWAYS did not empty the file.
  EXPECT_EQ(ReadAll(file), "data");
  Handle writer(Open(file, W, SRW, OPEN_EXISTING));
  EXPECT_TRUE(writer.valid());
  {
    Handle sharing(Open(file, R, SRW | FILE_SHARE_DELETE, OPEN_EXISTING));
    // The writer did not share deletion, so it has to go before the move. What remains open is a
    // handle that does share it, which shows that an open file can be renamed when its holders
    // agree.
    CloseHandle(writer.h);
    writer.h = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(MoveFileA(file.c_str(), dir.file("moved.bin").c_str()));
  }
  EXPECT_EQ(ReadAll(dir.file("moved.bin")), "data");
}

TEST(Files, CreationDispositions) {
  TempDir dir;
  const std::string existing = dir.file("existing.txt"), missing = dir.file("missing.txt");
  struct Case {
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;  // GetLastError() after the call
    std::string content;  // of the file afterwards
  };
  // A content of "-" means that no file may exist afterwards, while an empty string means a file
  // of no bytes. CREATE_ALWAYS and OPEN_ALWAYS succeed either way, and only ERROR_ALREADY_EXISTS
  // tells the caller that the file was there before.
  const Case cases[] = {
      {true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
      {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Rows truncate one file and create the other, so both are put back to a known state each
    // time.
    WriteAll(existing, "old");
    unlink(missing.c_str());
    const std::string& name = c.exists ? existing : missing;
    {
      Handle h(Open(name, RW, 0, c.disposition));
      EXPECT_EQ(h.valid(), c.opens);
      // Checked for successful opens too, so an error left over from an earlier call would fail
      // the row. It is read inside the scope, before the handle is closed.
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.content == "-") EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    else EXPECT_EQ(ReadAll(name), c.content);
  }
  // A missing folder on the way gives a different code from a missing last name, which the table
  // above reports as ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(Handle(Open(dir.file("no/such/folder.txt"), R, 0, OPEN_EXISTING)).valid());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Handle(Open(dir.path().string(), R, SRW, OPEN_EXISTING)).valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Files, ReadWriteSeekAndTruncate) {
  TempDir dir;
  Handle h(Open(dir.file("data.bin"), RW, 0, CREATE_NEW, FILE_FLAG_RANDOM_ACCESS));
  ASSERT_TRUE(h.valid());
  std::string bytes(100, '\0');
  // Each byte equals its own offset, so a slice read back shows where it came from.
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h.h, bytes.data(), 100, &done, nullptr));
  EXPECT_EQ(done, 100u);
  // 60 back from the end of 100 bytes is 40. SetEndOfFile cuts at the file pointer, so bytes 0 to
  // 39 remain and the pointer stands exactly at the new end.
  EXPECT_EQ(Seek(h.h, -60, FILE_END), 40);
  ASSERT_TRUE(SetEndOfFile(h.h));
  EXPECT_EQ(SizeOf(h.h), 40);
  EXPECT_EQ(Seek(h.h, 0, FILE_CURRENT), 40);
  char buffer[100];
  EXPECT_TRUE(ReadFile(h.h, buffer, 10, &done, nullptr));
  EXPECT_EQ(done, 0u);  // at the end: success with nothing read
  EXPECT_EQ(Seek(h.h, 30, FILE_BEGIN), 30);
  // Asks for 100 bytes at offset 30 of a 40-byte file: a short read of 10 is a success, and done
  // carries the real count.
  EXPECT_TRUE(ReadFile(h.h, buffer, 100, &done, nullptr));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(30, 10));
  // 41 back from the end of 40 bytes would be position -1. The pointer stays at 40, where the last
  // read left it.
  EXPECT_EQ(Seek(h.h, -41, FILE_END), -1);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(Seek(h.h, 0, FILE_CURRENT), 40);  // a failed seek moves nothing

  Handle reader(Open(dir.file("DATA.BIN"), R, SRW, OPEN_EXISTING));
  EXPECT_FALSE(reader.valid());  // the writer shares nothing
  CloseHandle(h.h);
  h.h = INVALID_HANDLE_VALUE;
  Handle readOnly(Open(dir.file("DATA.BIN"), R, SR, OPEN_EXISTING));
  ASSERT_TRUE(readOnly.valid());
  EXPECT_FALSE(WriteFile(readOnly.h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(readOnly.h));
  // A value that none of the opens here returned must be refused with an error rather than
  // followed as a pointer.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7777), buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, SeeksAndSizesPastFourGigabytes) {
  TempDir dir;
  Handle h(Open(dir.file("sparse.bin"), RW, 0, CREATE_NEW));
  ASSERT_TRUE(h.valid());
  // Needs more than 32 bits: 5368709243 splits into a high half of 1 and a low half of 1073741947,
  // which is how GetFileSize hands it back below.
  const std::int64_t big = (5LL << 30) + 123;  // 5 GiB and a bit, never written
  ASSERT_EQ(Seek(h.h, big, FILE_BEGIN), big);
  // SetEndOfFile also extends a file to the pointer, so the size is reached without writing any
  // data.
  ASSERT_TRUE(SetEndOfFile(h.h));
  EXPECT_EQ(SizeOf(h.h), big);
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h.h, &high), static_cast<DWORD>(big));
  EXPECT_EQ(high, static_cast<DWORD>(big >> 32));

  // Write and read back a few bytes just past 4 GiB, through the 32-bit call as well.
  LONG distanceHigh = 1;
  // The distance is split into halves: high 1 and low 16 make 4294967312. The new position comes
  // back the same way, the low half as the result and the high half through the pointer.
  EXPECT_EQ(SetFilePointer(h.h, 16, &distanceHigh, FILE_BEGIN), 16u);
  EXPECT_EQ(distanceHigh, 1);
  DWORD done;
  ASSERT_TRUE(WriteFile(h.h, "tail", 4, &done, nullptr));
  EXPECT_EQ(Seek(h.h, 0, FILE_CURRENT), (1LL << 32) + 20);
  char buffer[8] = {};
  EXPECT_EQ(Seek(h.h, -4, FILE_CURRENT), (1LL << 32) + 16);
  ASSERT_TRUE(ReadFile(h.h, buffer, 4, &done, nullptr));
  EXPECT_EQ(std::string(buffer, 4), "tail");
  // The write landed inside the file, so the end is still at the size set above.
  EXPECT_EQ(Seek(h.h, -1, FILE_END), big - 1);

  EXPECT_EQ(Seek(h.h, 100, FILE_BEGIN), 100);
  ASSERT_TRUE(SetEndOfFile(h.h));
  EXPECT_EQ(SizeOf(h.h), 100);
}

TEST(Files, DeleteOnCloseWaitsForTheLastHandle) {
  TempDir dir;
  const std::string file = dir.file("scratch.tmp");
  {
    // Deletion is shared here because the second open below must be able to coexist with a handle
    // that is going to delete the file.
    Handle h(
        Open(file, RW, SRW | FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY));
    ASSERT_TRUE(h.valid());
    DWORD done;
    WriteFile(h.h, "abc", 3, &done, nullptr);
    Handle second(Open(file, R, SRW | FILE_SHARE_DELETE, OPEN_EXISTING));
    ASSERT_TRUE(second.valid());
    // Closing the delete-on-close handle only marks the file. The name stays until the second
    // handle goes at the end of the scope, and new opens are refused meanwhile, even ones that
    // share everything.
    CloseHandle(h.h);
    h.h = INVALID_HANDLE_VALUE;
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);  // still held
    EXPECT_FALSE(Handle(Open(file, R, SRW | FILE_SHARE_DELETE, OPEN_EXISTING)).valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);  // delete pending
  }
  EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A delete-on-close open needs the others to share deletion.
  WriteAll(file, "x");
  // This handle shares only reading, so the next open is refused although it asks for no more than
  // read access: the delete-on-close flag counts as wanting to delete.
  Handle plain(Open(file, R, SR, OPEN_EXISTING));
  EXPECT_FALSE(Handle(Open(file, R, SRW | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE)).valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

// Lists what a pattern matches, in the order the search gives it. If attributes is given, it
// receives one value per name at the same index. No match gives an empty list, and there is then
// no search handle to close.
std::vector<std::string> Find(const std::string& pattern, std::vector<DWORD>* attributes = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
    if (attributes) attributes->push_back(data.dwFileAttributes);
  } while (FindNextFileA(h, &data));
  // FindNextFileA returns false both at the end and on a failure, so the code tells a complete
  // listing from a broken one. It must be read before FindClose.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST(Files, FindWithWildcardsIgnoresCase) {
  TempDir dir;
  // Each file holds as many bytes as its name, which gives the size check at the end of the test a
  // value that depends on the file.
  for (const char* name : {"Alpha.MP3", "beta.mp3", "gamma.txt", ".hidden", "Délta.Mp3", "b.mp3x"})
    WriteAll(dir.path() / name, std::string(std::strlen(name), 'x'));
  CreateDirectoryA(dir.file("Sub").c_str(), nullptr);
  const std::string base = dir.path().string() + "\\";
  using Names = std::vector<std::string>;
  struct Case {
    std::string mask;
    Names expected;
  };
  // The vectors are compared whole, so order counts as well as membership: names sort ignoring
  // case, which puts b.mp3x before beta.mp3 and Sub last. "*.*" matches everything, even Sub,
  // which has no dot, and "*.mp3" does not take in b.mp3x. Case folding reaches beyond ASCII, as
  // the É row shows.
  const Case cases[] = {
      {"*.mp3", {"Alpha.MP3", "beta.mp3", "Délta.Mp3"}},
      {"?eta.*", {"beta.mp3"}},
      {"ALPHA.mp3", {"Alpha.MP3"}},
      {"DÉLTA.MP3", {"Délta.Mp3"}},
      {"d*", {"Délta.Mp3"}},
      {"*a*.*3", {"Alpha.MP3", "beta.mp3", "Délta.Mp3"}},
      {"sub", {"Sub"}},
      {"*", {".", "..", ".hidden", "Alpha.MP3", "b.mp3x", "beta.mp3", "Délta.Mp3", "gamma.txt", "Sub"}},
      {"*.*", {".", "..", ".hidden", "Alpha.MP3", "b.mp3x", "beta.mp3", "Délta.Mp3", "gamma.txt", "Sub"}},
      {"nothing*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(base + c.mask), c.expected) << c.mask;
  EXPECT_EQ(FindFirstFileA((base + "nothing*").c_str(), nullptr), INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA((base + "nothing*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((base + "missing\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Sizes, attributes and names in the UTF-16 form.
  std::vector<DWORD> attributes;
  Names all = Find(base + "*", &attributes);
  // Looks the name up in all and uses its index in the parallel list, so n must be one of the
  // listed names.
  auto attributesOf = [&](const std::string& n) {
    return attributes[std::find(all.begin(), all.end(), n) - all.begin()];
  };
  EXPECT_EQ(attributesOf("Sub"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attributesOf(".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(attributesOf("beta.mp3"), FILE_ATTRIBUTE_ARCHIVE);
  WIN32_FIND_DATAW wide;
  HANDLE h = FindFirstFileW(AnsiToWide(base + "dé*").c_str(), &wide);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(wide.cFileName), u"Délta.Mp3");
  // The size counts bytes, not UTF-16 units: é takes two bytes in UTF-8, so the nine-character
  // name gives 10.
  EXPECT_EQ(wide.nFileSizeLow, std::strlen("Délta.Mp3"));
  EXPECT_EQ(wide.nFileSizeHigh, 0u);
  FindClose(h);
}

TEST(Files, PathsResolveIgnoringCaseWithEitherSeparator) {
  TempDir dir;
  const std::string base = dir.path().string();
  ASSERT_TRUE(CreateDirectoryA((base + "\\Setup").c_str(), nullptr));
  WriteAll(dir.path() / "Setup" / "Default.set", "settings");
  {
    Handle h(Open(base + "\\setup\\default.SET", R, SR, OPEN_EXISTING));
    ASSERT_TRUE(h.valid());
    char buffer[16];
    DWORD done;
    ASSERT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "settings");
  }
  // A new file lands in the existing folder rather than in a second one.
  Handle(Open(base + "/SETUP\\folders.dat", W, 0, CREATE_NEW));
  // Read through the exact spelling on disk, so a second folder called SETUP would make this fail.
  EXPECT_EQ(ReadAll(dir.path() / "Setup" / "folders.dat"), "");
  EXPECT_EQ(GetFileAttributesA((base + "\\SETUP\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryA((base + "\\setup").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Parts that exist take their spelling on disk, the missing rest is kept as given, and
  // backslashes become slashes.
  EXPECT_EQ(core::ResolveFilePath(base + "\\SETUP\\new\\x.txt"), base + "/Setup/new/x.txt");
  // Changing only the case of a name renames it.
  ASSERT_TRUE(MoveFileA((base + "\\Setup\\default.set").c_str(), (base + "\\Setup\\DEFAULT.SET").c_str()));
  EXPECT_EQ(Find(base + "\\Setup\\*.set"), std::vector<std::string>{"DEFAULT.SET"});

  // The current directory takes part in relative names.
  char old[4096];
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the temporary folder goes away.
  ASSERT_GT(GetCurrentDirectoryA(sizeof old, old), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA((base + "\\SETUP").c_str()));
  EXPECT_EQ(ReadAll(core::ResolveFilePath("default.set")), "settings");
  char full[4096];
  char* filePart = nullptr;
  // The path is worked out from its text: folder a does not exist, yet "b\.." cancels out. The
  // result starts with Setup as spelled on disk, although the directory was set as SETUP.
  DWORD n = GetFullPathNameA("a\\b\\..\\c.txt", sizeof full, full, &filePart);
  EXPECT_EQ(std::string(full, n), base + "/Setup/a/c.txt");
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, "c.txt");
  // When the buffer is too small the result is the size needed, including the terminating null,
  // hence the + 1. On success the count leaves the null out.
  EXPECT_EQ(GetCurrentDirectoryA(4, full), base.size() + std::strlen("/Setup") + 1);
  ASSERT_TRUE(SetCurrentDirectoryA(old));
  EXPECT_FALSE(SetCurrentDirectoryA((base + "/none").c_str()));
}

TEST(Files, AttributesFollowPermissionsAndNames) {
  TempDir dir;
  const std::string file = dir.file("track.mp3");
  WriteAll(file, "abc");
  WriteAll(dir.path() / ".config", "");
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA(dir.file(".config").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(dir.path().c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(dir.file("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Only the read-only bit changes the answer: the archive bit is still reported for the file,
  // although it was not passed in.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(AnsiToWide(file).c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // A read-only file cannot be opened for writing, replaced or deleted, even by root.
  EXPECT_FALSE(Handle(Open(file, W, SRW, OPEN_EXISTING)).valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Handle(Open(file, R, SRW, OPEN_EXISTING)).valid());
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  WriteAll(dir.path() / "other.mp3", "new");
  EXPECT_FALSE(MoveFileExA(dir.file("other.mp3").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // FILE_ATTRIBUTE_NORMAL clears the read-only state, and the same write open and delete that were
  // refused above now succeed.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(Handle(Open(file, W, SRW, OPEN_EXISTING)).valid());
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, CopyMoveAndFolders) {
  TempDir dir;
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  WriteAll(a, "first");
  WriteAll(b, "second");
  // TRUE means fail if the target exists. The copy then reports ERROR_FILE_EXISTS, whereas the
  // plain move below reports ERROR_ALREADY_EXISTS for the same situation.
  EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(ReadAll(b), "first");
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // New content, since b already holds "first" from the copy and a replacement by the same text
  // would not show.
  WriteAll(a, "third");
  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadAll(b), "third");
  EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(MoveFileA(a.c_str(), dir.file("c.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  const std::string folder = dir.file("Folder");
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(dir.file("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(MoveFileA(b.c_str(), (folder + "\\b.txt").c_str()));
  // The folder has to be emptied first. It goes at the end of the test, once the file in it has
  // been deleted under another spelling.
  EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileA(folder.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileW(AnsiToWide(folder + "\\B.TXT").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(dir.file("FOLDER").c_str()));
}

TEST(Files, TimesRoundTrip) {
  TempDir dir;
  Handle h(Open(dir.file("t.bin"), RW, 0, CREATE_NEW));
  ASSERT_TRUE(h.valid());
  SYSTEMTIME s{};
  s.wYear = 2001;
  s.wMonth = 2;
  s.wDay = 3;
  s.wHour = 4;
  s.wMinute = 5;
  s.wSecond = 6;
  s.wMilliseconds = 789;
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&s, &written));
  // The null arguments leave the creation and access times alone; only the last write time is set.
  ASSERT_TRUE(SetFileTime(h.h, nullptr, nullptr, &written));
  FILETIME back;
  ASSERT_TRUE(GetFileTime(h.h, nullptr, nullptr, &back));
  EXPECT_EQ(CompareFileTime(&back, &written), 0);
  CloseHandle(h.h);
  h.h = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data;
  HANDLE f = FindFirstFileA(dir.file("T.BIN").c_str(), &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FindClose(f);
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);
  std::string listed;
  // An outside tool reads the time as well, so a conversion that is wrong in the same way in both
  // directions would still be caught. The first 29 characters are the date, the time and nine
  // decimals, without the newline.
  ASSERT_EQ(testsupport::Run("TZ=UTC date -r " + dir.file("t.bin") + " '+%F %T.%N'", &listed), 0);
  EXPECT_EQ(listed.substr(0, 29), "2001-02-03 04:05:06.789000000");
}

TEST(Files, TemporaryNamesAndVolumes) {
  TempDir dir;
  char name1[MAX_PATH], name2[MAX_PATH];
  // A number of 0 asks the call to pick a free one and create the file, so the second call must
  // give another name. Only the first three characters of the prefix are used, followed by the
  // number in upper-case hex.
  UINT n1 = GetTempFileNameA(dir.path().c_str(), "tagvane", 0, name1);
  UINT n2 = GetTempFileNameA(dir.path().c_str(), "tagvane", 0, name2);
  ASSERT_NE(n1, 0u);
  ASSERT_NE(n2, 0u);
  EXPECT_NE(std::string(name1), std::string(name2));
  char expected[64];
  std::snprintf(expected, sizeof expected, "/tag%X.tmp", n1);
  EXPECT_EQ(std::string(name1), dir.path().string() + expected);
  EXPECT_NE(GetFileAttributesA(name1), INVALID_FILE_ATTRIBUTES);  // created, empty
  // A number other than 0 is used as it is and returned: 0x1ab gives x1AB.tmp.
  EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "x", 0x1ab, name1), 0x1abu);
  EXPECT_EQ(std::string(name1), dir.path().string() + "/x1AB.tmp");
  EXPECT_EQ(GetTempFileNameA(dir.file("missing").c_str(), "x", 0, name1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  char temp[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, temp);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(temp[n - 1], '/');

  ULARGE_INTEGER freeToCaller, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &freeToCaller, &total, &totalFree));
  // The space open to the caller can be less than all the free space, for example where blocks are
  // reserved, but never more.
  EXPECT_LE(freeToCaller.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  std::string df;
  // Compared with df only where that tool exists and runs; -B1 makes it print bytes, and tail
  // drops the heading.
  if (testsupport::HaveTool("df") &&
      testsupport::Run("df -B1 --output=size " + dir.path().string() + " | tail -1", &df) == 0) {
    EXPECT_EQ(total.QuadPart, std::stoull(df));
  }
  char fs[32];
  DWORD maxComponent = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationA(dir.path().c_str(), nullptr, 0, nullptr, &maxComponent, &flags, fs, sizeof fs));
  EXPECT_GT(std::strlen(fs), 0u);
  EXPECT_EQ(maxComponent, 255u);
  EXPECT_FALSE(GetVolumeInformationA(dir.file("none").c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
}

TEST(Files, SystemMessages) {
  EXPECT_EQ(SystemErrorMessage(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_EQ(SystemErrorMessage(ERROR_SHARING_VIOLATION),
            "The process cannot access the file because it is being used by another process.");
  EXPECT_EQ(SystemErrorMessage(999999), "Unknown error 999999.");
  SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

}  // namespace

namespace {

// A positioned write lands at its offset (growing the file past its end) and leaves the
// file pointer where it was; a read-only handle and a negative offset are refused.
TEST(Files, PositionedWritesLeaveTheFilePointer) {
  TempDir dir;
  const std::string file = dir.file("at.bin");
  WriteAll(file, "0123456789");
  {
    Handle h(Open(file, RW, 0, OPEN_EXISTING));
    ASSERT_TRUE(h.valid());
    DWORD n = 0;
    // Traced: "abc" at 3 gives 012abc6789, then "Z" at 12 grows the file to 13 bytes with zeros at
    // 10 and 11. The pointer is still 0, so the plain write puts "x" over the first byte.
    ASSERT_TRUE(core::WriteFileAt(h.h, 3, "abc", 3, &n));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(core::WriteFileAt(h.h, 12, "Z", 1, &n));
    EXPECT_EQ(Seek(h.h, 0, FILE_CURRENT), 0);
    ASSERT_TRUE(WriteFile(h.h, "x", 1, &n, nullptr));
    EXPECT_FALSE(core::WriteFileAt(h.h, -1, "y", 1, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A refused write also resets the count, which held 1 from the write before.
    EXPECT_EQ(n, 0u);
  }
  // The length is given because the expected text contains null bytes, at which a plain C string
  // would end.
  EXPECT_EQ(ReadAll(file), std::string("x12abc6789\0\0Z", 13));
  Handle r(Open(file, R, SRW, OPEN_EXISTING));
  DWORD n = 0;
  EXPECT_FALSE(core::WriteFileAt(r.h, 0, "q", 1, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Files, ReadOnlyOpenOfRegularFiles) {
  TempDir dir;
  WriteAll(dir.file("Song.MP3"), "0123456789");
  // A plain blocking open of a pipe for reading waits until a writer comes, so an open that did
  // not guard against this would hang the test.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));

  core::FileInfo info;
  // The name as given, and the case-insensitive lookup when it does not exist as given.
  for (const std::string& name : {dir.file("Song.MP3"), dir.file("song.mp3"), dir.path().string() + "\\SONG.mp3"}) {
    SCOPED_TRACE(name);
    Handle h(core::OpenFileForReading(name, FILE_SHARE_READ, &info));
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(info.size, 10u);
    char bytes[4] = {};
    DWORD got = 0;
    // The four bytes from offset 6 end exactly at the end of the file, so this read is full, while
    // the one from offset 8 gets only two.
    ASSERT_TRUE(core::ReadFileAt(h.h, 6, bytes, sizeof bytes, &got));
    EXPECT_EQ(std::string(bytes, got), "6789");
    // Positioned reads leave the file pointer alone; a read past the end is short.
    ASSERT_TRUE(ReadFile(h.h, bytes, 2, &got, nullptr));
    EXPECT_EQ(std::string(bytes, got), "01");
    ASSERT_TRUE(core::ReadFileAt(h.h, 8, bytes, sizeof bytes, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_FALSE(core::ReadFileAt(h.h, -1, bytes, 1, &got));
  }
  // A pipe without a writer, a folder and a missing file fail at once.
  const struct {
    std::string name;
    DWORD error;
  } refused[] = {{dir.file("pipe"), ERROR_ACCESS_DENIED},
                 {dir.file("folder"), ERROR_ACCESS_DENIED},
                 {dir.file("missing.mp3"), ERROR_FILE_NOT_FOUND},
                 {dir.file("nowhere/missing.mp3"), ERROR_PATH_NOT_FOUND},
                 {dir.file("Song.MP3") + "/", ERROR_FILE_NOT_FOUND}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(core::OpenFileForReading(r.name, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), r.error);
  }
  // Share modes hold both ways against the other opens of the process.
  {
    // The writer lets readers in, but the reader does not share writing, so it is refused. Further
    // down the reader comes first and the same pair conflicts the other way round.
    Handle writer(Open(dir.file("Song.MP3"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(writer.valid());
    EXPECT_EQ(core::OpenFileForReading(dir.file("Song.MP3"), FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  Handle reader(core::OpenFileForReading(dir.file("Song.MP3"), FILE_SHARE_READ));
  ASSERT_TRUE(reader.valid());
  EXPECT_FALSE(Handle(Open(dir.file("Song.MP3"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING)).valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA(dir.file("Song.MP3").c_str()));
}

TEST(Files, BlocksReadWhatTheFileHolds) {
  TempDir dir;
  std::string bytes(100000, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: offset 0 holds 0 and offset
  // 256 holds 1. A block taken from the wrong place therefore shows up as a mismatch.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  WriteAll(dir.file("data"), bytes);
  EXPECT_EQ(core::FileBlocks::Open(dir.file("none"), FILE_SHARE_READ), nullptr);
  // Tiny blocks, ordinary ones and the whole file, over reads of every kind: inside a
  // block, across blocks, longer than a block, at the end and past it.
  for (std::size_t blockSize : {std::size_t{7}, std::size_t{4096}, core::FileBlocks::kWholeSmallFile}) {
    SCOPED_TRACE(blockSize);
    auto blocks = core::FileBlocks::Open(dir.file("data"), FILE_SHARE_READ, blockSize);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->Size(), 100000);
    std::uint32_t seed = 1;
    for (int i = 0; i < 2000; ++i) {
      // A fixed seed and unsigned wraparound give the same sequence of reads on every run and for
      // each block size.
      seed = seed * 1103515245 + 12345;
      // Offsets run from 0 to 100049, so some reads start at or past the end. Every fiftieth read
      // asks for 20000 bytes, more than a 4096-byte block; the others ask for 0 to 299.
      const std::int64_t offset = (seed >> 8) % 100050;
      const std::size_t count = i % 50 == 0 ? 20000 : (seed >> 4) % 300;
      std::string got(count, '\0');
      const std::size_t n = blocks->Read(offset, got.data(), count);
      // The end is tested first because 100000 - offset would turn negative past it and become a
      // huge unsigned count. At offset 99990 with a count of 300, 10 bytes are expected.
      const std::size_t want = offset >= 100000 ? 0 : std::min<std::size_t>(count, 100000 - offset);
      ASSERT_EQ(n, want) << offset << " " << count;
      // The offset is clamped because substr throws when it starts beyond the end of the string;
      // starting exactly at the end gives an empty one.
      ASSERT_EQ(got.substr(0, n), bytes.substr(std::min<std::size_t>(offset, bytes.size()), n)) << offset;
    }
    char one;
    EXPECT_EQ(blocks->Read(-1, &one, 1), 0u);
  }
}

}  // namespace
