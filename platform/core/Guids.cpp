// Random GUIDs and their registry text form, both ways.
#include "platform/core/Guids.h"

#include <sys/random.h>

#include <cstdio>
#include <random>

// Makes random GUIDs and converts them to and from braced text. CoCreateGuid and GuidFromString
// both gather 16 bytes in the order the text shows them, then pack them into the fields high byte
// first, whatever the host's byte order. StringFromGUID2 widens the output of GuidToString, which
// is plain ASCII.
HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_POINTER;
  BYTE bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for, so the loop continues from got; the
    // fallback likewise fills only what remains.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) {
      // No kernel randomness: fall back on the library's source.
      std::random_device device;
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<BYTE>(device());
      break;
    }
    got += static_cast<size_t>(n);
  }
  // A byte of 0xA7 becomes 0x47, so the third group of the text starts with 4.
  bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  guid->Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters and a NUL, which fits in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

int StringFromGUID2(const GUID& guid, char16_t* buffer, int size) {
  std::string text = GuidToString(guid);
  // A size below 39 returns 0 with the buffer untouched.
  if (!buffer || size < static_cast<int>(text.size()) + 1) return 0;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[text.size()] = u'\0';
  return static_cast<int>(text.size()) + 1;
}

bool GuidFromString(std::string_view text, GUID* guid) {
  // {8-4-4-4-12}
  if (!guid || text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::string_view body = text.substr(1, 36);
  BYTE bytes[16];
  int n = 0;
  for (size_t i = 0; i < body.size();) {
    // These are the dash positions once the braces are off: 8 digits, then three groups of 4, each
    // followed or preceded by a dash.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (body[i] != '-') return false;
      ++i;
      continue;
    }
    auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0'
          : c >= 'a' && c <= 'f'  ? c - 'a' + 10
          : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                  : -1;
    };
    // Every group has an even number of digits, so a pair never straddles a dash and i + 1 stays
    // inside the 36 characters.
    int hi = hex(body[i]), lo = hex(body[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<BYTE>(hi * 16 + lo);
    i += 2;
  }
  // Reached only after all 32 digits have filled the 16 bytes, so a failed parse leaves *guid
  // unchanged.
  guid->Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return true;
}
