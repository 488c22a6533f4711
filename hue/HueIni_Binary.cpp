// The compact binary form of the settings store: key records and value records,
// integers little-endian.
#include <vector>

#include "hue/HueIni.h"

namespace {

// The cast to unsigned makes the shifts work on plain bits, so negative values keep their two's
// complement pattern. 258 is written as 02 01 00 00.
void PutInt32(std::string& Out, std::int32_t Value) {
  auto v = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length counts bytes and no terminator follows, so S may itself hold NUL bytes. "ab" becomes
// 02 00 00 00 followed by the two letters.
void PutCounted(std::string& Out, std::string_view S) {
  PutInt32(Out, static_cast<std::int32_t>(S.size()));
  Out += S;
}

// Reads inside [Pos, End); every length is checked against what is left.
class TBinaryReader {
public:
  TBinaryReader(std::string_view Data, std::size_t Pos, std::size_t End) : FData(Data), FPos(Pos), FEnd(End) {}

  bool AtEnd() const { return FPos >= FEnd; }
  std::size_t Pos() const { return FPos; }
  // FPos must not pass FEnd, or this unsigned subtraction would wrap to a huge number. Each read
  // keeps to that by checking Left() before it advances.
  std::size_t Left() const { return FEnd - FPos; }

  bool Byte(BYTE& Value) {
    if (Left() < 1) return false;
    Value = static_cast<BYTE>(FData[FPos++]);
    return true;
  }
  bool Int32(std::int32_t& Value) {
    if (Left() < 4) return false;
    std::uint32_t v = 0;
    // The BYTE cast matters where char is signed: a byte such as 0xFF would otherwise widen to all
    // ones and overwrite the higher bytes of the result.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<BYTE>(FData[FPos + i])) << (8 * i);
    FPos += 4;
    Value = static_cast<std::int32_t>(v);
    return true;
  }
  // Out is a view into the reader's data, not a copy, so it is valid only as long as the buffer
  // behind it.
  bool Bytes(std::size_t Count, std::string_view& Out) {
    if (Left() < Count) return false;
    Out = FData.substr(FPos, Count);
    FPos += Count;
    return true;
  }
  bool Counted(std::string_view& Out) {
    std::int32_t length;
    // The sign is tested before the cast, which would turn -1 into an enormous count.
    return Int32(length) && length >= 0 && Bytes(static_cast<std::size_t>(length), Out);
  }

private:
  std::string_view FData;
  std::size_t FPos, FEnd;
};

}  // namespace

// Tag 1 starts a key record (counted path), tag 0 a value record (counted name, kind byte, counted
// data). A value record names no key: it belongs to the key record last written before it, so the
// order of records carries meaning.
std::string THueIniFile::SaveToBinary() {
  std::string out;
  auto values = [&out](const THueIniEntry* key) {
    for (int i = 0; i < key->ChildCount(); ++i) {
      const THueIniEntry* n = key->Child(i);
      if (n->ValueKind == hvkNone) continue;
      // The data is built apart from the output because its length has to be written ahead of it.
      // That length lets ParseBinary step over a value whose key it could not open.
      std::string data;
      switch (n->ValueKind) {
        case hvkBoolean: data += static_cast<char>(n->BoolValue ? 1 : 0); break;
        case hvkInteger: PutInt32(data, n->IntValue); break;
        case hvkString: PutCounted(data, n->StrValue); break;
        case hvkStrings:
          // No item count is stored; the reader takes items until the data ends, so an empty list
          // has data of length 0.
          for (int j = 0; j < n->ListValue->Count(); ++j) PutCounted(data, n->ListValue->Get(j));
          break;
        case hvkBinary: {
          // A negative BinSize is saved as an empty value. Otherwise BinValue must hold at least
          // BinSize bytes, since that many are copied from it.
          std::int32_t size = n->BinSize < 0 ? 0 : n->BinSize;
          PutInt32(data, size);
          data.append(reinterpret_cast<const char*>(n->BinValue.data()), static_cast<std::size_t>(size));
          break;
        }
        case hvkIntPair:
          PutInt32(data, n->IntValue);
          PutInt32(data, n->IntValue2);
          break;
        // This continues the for loop, not the switch, and comes before anything is added to the
        // output, so a kind not listed here leaves no half-written record.
        default: continue;
      }
      out += '\0';
      PutCounted(out, n->Name);
      out += static_cast<char>(n->ValueKind);
      PutCounted(out, data);
    }
  };

  // The root's record has an empty path, so it is always the five bytes 01 00 00 00 00.
  out += '\1';
  PutCounted(out, "");
  values(FRoot.get());
  ForEachSection([&](const THueIniEntry& key, const std::string& path) {
    out += '\1';
    PutCounted(out, path);
    values(&key);
  });
  return out;
}

// Fills the tree under FRoot as it reads, so a false result can leave it partly filled. LoadParsed
// covers this by parsing into a fresh root and putting the old tree back on failure.
bool THueIniFile::ParseBinary(std::string_view Data) {
  const std::string delim(1, FDelimiter);
  TBinaryReader r(Data, 0, Data.size());
  THueIniEntry* target = FRoot.get();
  while (!r.AtEnd()) {
    BYTE tag;
    r.Byte(tag);
    if (tag == 1) {
      std::string_view path;
      if (!r.Counted(path)) return false;
      FCurrent = FRoot.get();
      FCurrentPath = delim;
      // OpenKeyTree hands over its result through FCurrent, which is why FCurrent and FCurrentPath
      // are set to the root before the call and again after it. A null target makes the value
      // records that follow be read but dropped.
      target = path.empty() ? FRoot.get() : (OpenKeyTree(delim + std::string(path), true) ? FCurrent : nullptr);
      FCurrent = FRoot.get();
      FCurrentPath = delim;
      continue;
    }
    if (tag != 0) return false;

    std::string_view name, data;
    BYTE kind;
    if (!r.Counted(name) || !r.Byte(kind) || !r.Counted(data)) return false;
    // This comes before the test of target, so an unknown kind fails the load even under a key
    // that could not be opened.
    if (kind < hvkBoolean || kind > hvkIntPair) return false;
    if (target == nullptr) continue;  // the key could not be opened: step over

    // A reader of its own confines the value to its data: a wrong length inside it cannot run on
    // into the next record.
    TBinaryReader d(data, 0, data.size());
    THueIniEntry* node = target->FindChild(name);
    if (node == nullptr) node = target->AddChild(name, false);
    // A second list of the same name adds to the first: "a" and then "b" give both items. For the
    // other kinds the later record replaces the earlier one.
    bool appendItems = kind == hvkStrings && node->ValueKind == hvkStrings;
    if (!appendItems) node->ClearValue();
    bool ok = true;
    switch (kind) {
      case hvkBoolean: {
        BYTE b = 0;
        ok = d.Byte(b);
        node->BoolValue = b != 0;
        break;
      }
      case hvkInteger: ok = d.Int32(node->IntValue); break;
      case hvkString: {
        std::string_view s;
        ok = d.Counted(s);
        if (ok) node->SetString(s);
        break;
      }
      case hvkStrings:
        if (!appendItems) node->ListValue = std::make_unique<TStringList>();
        while (ok && !d.AtEnd()) {
          std::string_view item;
          ok = d.Counted(item);
          if (ok) node->ListValue->Add(std::string(item));
        }
        break;
      case hvkBinary: {
        std::int32_t count;
        std::string_view bytes;
        ok = d.Int32(count) && count >= 0 && d.Bytes(static_cast<std::size_t>(count), bytes);
        if (ok) {
          node->BinValue.assign(bytes.begin(), bytes.end());
          node->BinSize = count;
        }
        break;
      }
      case hvkIntPair: ok = d.Int32(node->IntValue) && d.Int32(node->IntValue2); break;
    }
    // Leftover bytes count as damage too: an integer with five bytes of data fails the load.
    if (!ok || !d.AtEnd()) return false;
    node->ValueKind = kind;
  }
  return true;
}
