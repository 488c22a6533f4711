// The registry: per-user keys and typed values kept in a store file under the XDG
// config folder ($XDG_CONFIG_HOME/norlith-tagvane/registry, by default under
// ~/.config). HKEY_CURRENT_USER is that store; the other roots are present, empty and
// read-only. Key and value names compare ignoring case. Changes are held in memory
// and written to the file at a save point: RegFlushKey (on any key) and the end of the
// process (exit; a change made after that, by a static destructor, is written at
// once). Each save point writes the file once, by a temporary file renamed over it.
// Changes another process made to the file are picked up at the next call, with this
// process's unwritten changes made again on top of them. A store file that is not a
// regular file (a pipe, a device) or is larger than 64 MiB is never waited on nor read:
// it is moved aside to "registry.refused", the store starts empty, and
// core::RegistryLoadProblem says so.
// Functions return ERROR_SUCCESS or an error code (they do not set the last error).
// Any thread may call: one lock guards the store. An HKEY is the caller's until
// RegCloseKey; a key deleted meanwhile answers ERROR_KEY_DELETED.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/core/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

// Sub-key paths are separated by '\'; empty components (a leading '\') are ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCloseKey(HKEY key);
// Writes the changes not yet in the file (the whole store, whichever key is given);
// ERROR_CANTWRITE when the file cannot be written (the changes stay held for the next
// save point) or a refused store file could not be moved aside (it is never written over).
LONG RegFlushKey(HKEY key);

// String values are held as UTF-16; the 8-bit forms pass them as UTF-8.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// With data null, *size gets the size needed; a buffer too small gives ERROR_MORE_DATA
// with the size needed in *size.
LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Sub-keys come in name order, values in the order they were first set.
// *nameLength: in, the buffer's size in characters; out, the name's length without NUL.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, LPSTR keyClass,
                   DWORD* classLength, FILETIME* lastWrite);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);

LONG RegDeleteValueA(HKEY key, LPCSTR name);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Only a key without sub-keys can be deleted (else ERROR_ACCESS_DENIED).
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// A key with everything below it; a null sub-key empties the key itself.
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWrite);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWrite);

namespace core {

// Why the store file was not read when it was last loaded, in words for the user (what it
// is, where it was moved); empty when it was read or there was none.
std::string RegistryLoadProblem();
// What the store would write after reading `text` as its file (tests, fuzzing); lines it
// cannot read are dropped. Touches neither the store nor the disk.
std::string RegistryStoreText(std::string_view text);
// How many times the store file has been written in this process (tests).
std::uint64_t RegistryStoreWrites();

}  // namespace core
