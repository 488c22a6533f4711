// The text form of the settings store: sections, "name=value" lines, typed by the
// look of the value.
#include <string>
#include <vector>

#include "hue/HueIni.h"
#include "hue/HueStrUtils.h"
#include "hue/HueTools.h"
#include "platform/core/CodePages.h"

namespace {

enum class TTextKind { Boolean, IntPair, Integer, Binary, String };

struct TTypedText {
  TTextKind Kind = TTextKind::String;
  std::int32_t A = 0, B = 0;
  std::vector<BYTE> Bytes;
  int Size = 0;
};

// What a plain value text reads as.
TTypedText Classify(const std::string& Text) {
  TTypedText t;
  std::string upper = UpperCase(Text);
  if (upper == "TRUE" || upper == "FALSE") {
    t.Kind = TTextKind::Boolean;
    t.A = upper == "TRUE";
  } else if (StrToIntPair(Text, t.A, t.B) == 0 && IntPairToStr(t.A, t.B) == Text) {
    t.Kind = TTextKind::IntPair;
  } else if (HueVal(Text, t.A) == 0 && IntToStr(t.A) == Text) {
    t.Kind = TTextKind::Integer;
  } else if (Text.starts_with("454C") && HexTextToBinary(Text, t.Bytes, t.Size)) {
    // A text that only starts like a binary value stays the text it is.
    t.Kind = TTextKind::Binary;
  }
  return t;
}

bool HasLineBreak(std::string_view S) { return S.find_first_of("\r\n") != std::string_view::npos; }

// "..." around the whole text: the form quoted values take.
bool QuotedShape(std::string_view S) { return S.size() >= 2 && S.front() == '"' && S.back() == '"'; }

// True when Comment starts somewhere outside double quotes, where a line would be cut.
bool HasCommentOutsideQuotes(std::string_view S, std::string_view Comment) {
  if (Comment.empty()) return false;
  bool quoted = false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (!quoted && S.substr(i).starts_with(Comment)) return true;
    if (S[i] == '"') quoted = !quoted;
  }
  return false;
}

// Values that a plain "name=value" line would not bring back as written get quoted:
// "..." with inner quotes doubled and \\, \r, \n for backslash and line breaks. A
// reader takes a quoted text apart only when its content needs the quotes, so the
// quoted-looking values of older files keep their quotes.
std::string QuoteValue(std::string_view S) {
  std::string q = "\"";
  for (char c : S) {
    switch (c) {
      case '"': q += "\"\""; break;
      case '\\': q += "\\\\"; break;
      case '\r': q += "\\r"; break;
      case '\n': q += "\\n"; break;
      default: q += c;
    }
  }
  q += '"';
  return q;
}

bool UnquoteValue(std::string_view S, std::string& Out) {
  if (!QuotedShape(S)) return false;
  std::string_view inner = S.substr(1, S.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '"') {
      if (i + 1 >= inner.size() || inner[i + 1] != '"') return false;
      out += '"';
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= inner.size()) return false;
      char e = inner[++i];
      if (e == '\\') out += '\\';
      else if (e == 'r') out += '\r';
      else if (e == 'n') out += '\n';
      else return false;
    } else {
      out += c;
    }
  }
  Out = std::move(out);
  return true;
}

// A list item needs quotes when a line would not hold it.
bool ItemNeedsQuotes(std::string_view S, std::string_view Comment) {
  return HasLineBreak(S) || QuotedShape(S) || HasCommentOutsideQuotes(S, Comment);
}

// A string value needs quotes also when its text would read as another kind.
bool StringNeedsQuotes(const std::string& S, std::string_view Comment) {
  return ItemNeedsQuotes(S, Comment) || Classify(S).Kind != TTextKind::String;
}

std::string ItemText(const std::string& Item, std::string_view Comment) {
  return ItemNeedsQuotes(Item, Comment) ? QuoteValue(Item) : Item;
}

std::string ReadItemText(const std::string& Text, std::string_view Comment) {
  std::string inner;
  if (UnquoteValue(Text, inner) && ItemNeedsQuotes(inner, Comment)) return inner;
  return Text;
}

}  // namespace

void THueIniFile::ParseLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) {
  Name.clear();
  Value.clear();
  HasDivider = false;
  bool quoted = false;
  std::string* part = &Name;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    char c = Line[i];
    if (!quoted) {
      if (!FComment.empty() && Line.compare(i, FComment.size(), FComment) == 0) break;
      if (!HasDivider && c == FDivChar) {
        HasDivider = true;
        part = &Value;
        continue;
      }
      if (c == '"') quoted = true;
    } else if (c == '"') {
      quoted = false;
    }
    part->push_back(c);
  }
}

void THueIniFile::AssignText(THueIniEntry& Node, const std::string& Text) const {
  Node.ClearValue();
  std::string inner;
  if (UnquoteValue(Text, inner) && StringNeedsQuotes(inner, FComment)) {
    Node.SetString(inner);
    return;
  }
  TTypedText t = Classify(Text);
  switch (t.Kind) {
    case TTextKind::Boolean:
      Node.ValueKind = hvkBoolean;
      Node.BoolValue = t.A != 0;
      break;
    case TTextKind::IntPair:
      Node.ValueKind = hvkIntPair;
      Node.IntValue = t.A;
      Node.IntValue2 = t.B;
      break;
    case TTextKind::Integer:
      Node.ValueKind = hvkInteger;
      Node.IntValue = t.A;
      break;
    case TTextKind::Binary:
      Node.ValueKind = hvkBinary;
      Node.BinValue = std::move(t.Bytes);
      Node.BinSize = t.Size;
      break;
    case TTextKind::String: Node.SetString(Text); break;
  }
}

void THueIniFile::ParseText(std::string_view Data) {
  const std::string delim(1, FDelimiter);
  THueIniEntry* target = FRoot.get();
  int n = 0;
  std::size_t pos = 0;
  std::string name, value;
  bool hasDivider;
  while (pos < Data.size()) {
    std::size_t end = Data.find_first_of("\r\n", pos);
    std::string line(Data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) pos = Data.size();
    else pos = end + ((Data[end] == '\r' && end + 1 < Data.size() && Data[end + 1] == '\n') ? 2 : 1);
    ++n;

    if (line.empty() || (!FComment.empty() && line.starts_with(FComment))) continue;
    if (line.front() == '[') {
      std::string path = (line.size() >= 2 && line.back() == ']') ? line.substr(1, line.size() - 2) : line.substr(1);
      FCurrent = FRoot.get();
      FCurrentPath = delim;
      target = OpenKeyTree(delim + path, true) ? FCurrent : nullptr;
      FCurrent = FRoot.get();
      FCurrentPath = delim;
      continue;
    }

    ParseLine(line, name, value, hasDivider);
    if (!hasDivider) {
      value = name;
      name = "#" + IntToStr(n);
    }
    if (target == nullptr) continue;

    int index = -1;
    if (!name.empty() && name.back() == ']') {
      std::size_t open = name.find('['), close = name.find(']');
      if (open != std::string::npos && open < close) {
        std::int32_t i;
        if (HueVal(name.substr(open + 1, close - open - 1), i) == 0) index = i;
        name.erase(open);
      }
    }
    if (name.empty()) continue;

    THueIniEntry* child = target->FindChild(name);
    if (child == nullptr) child = target->AddChild(name, false);
    else if (!(index >= 0 && child->ValueKind == hvkStrings)) child->ClearValue();
    if (index >= 0) {
      if (child->ValueKind != hvkStrings) {
        child->ClearValue();
        child->ValueKind = hvkStrings;
        child->ListValue = std::make_unique<TStringList>();
      }
      child->ListValue->Add(ReadItemText(value, FComment));
    } else {
      AssignText(*child, value);
    }
  }
}

std::string THueIniFile::ValueLine(const THueIniEntry& Node) const {
  std::string text;
  switch (Node.ValueKind) {
    case hvkBoolean: text = FSimple ? (Node.BoolValue ? "1" : "0") : (Node.BoolValue ? "true" : "false"); break;
    case hvkInteger: text = IntToStr(Node.IntValue); break;
    case hvkString:
      text = StringNeedsQuotes(Node.StrValue, FComment) ? QuoteValue(Node.StrValue) : Node.StrValue;
      break;
    case hvkIntPair: text = IntPairToStr(Node.IntValue, Node.IntValue2); break;
    case hvkBinary: text = BinaryToHexText(Node.BinValue.data(), Node.BinSize); break;
    case hvkStrings: {
      std::string lines;
      for (int i = 0; i < Node.ListValue->Count(); ++i) {
        if (i > 0) lines += "\r\n";
        lines += Node.Name + "[" + IntToStr(i) + "]" + FDivChar + ItemText(Node.ListValue->Get(i), FComment);
      }
      return lines;
    }
    default: return {};
  }
  if (Node.Name.empty() || Node.Name.front() == '#') {
    // A bare line must not look like a section, a comment, an empty line or a
    // "name=value" line; when it would, the value keeps its name.
    std::string probeName, probeValue;
    bool divider;
    const_cast<THueIniFile*>(this)->ParseLine(text, probeName, probeValue, divider);
    bool bareOk = !text.empty() && text.front() != '[' && !divider && probeName == text;
    if (bareOk || Node.Name.empty()) return text;
  }
  return Node.Name + FDivChar + text;
}

std::string THueIniFile::SaveToText() {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    if (!text.ends_with("\r\n")) out += "\r\n";
  };
  if (!FWarningMessage.empty()) line(FComment + FWarningMessage);

  auto values = [&](const THueIniEntry* key) {
    for (int i = 0; i < key->ChildCount(); ++i) {
      const THueIniEntry* child = key->Child(i);
      if (child->ValueKind == hvkNone) continue;
      if (child->ValueKind == hvkStrings && child->ListValue->Count() == 0) continue;
      line(ValueLine(*child));
    }
  };
  values(FRoot.get());
  ForEachSection([&](const THueIniEntry& key, const std::string& path) {
    line("");
    out += '[';
    out += path;
    line("]");
    values(&key);
  });
  return out;
}

namespace {

// The length of the UTF-8 sequence at Data[At], 0 when none starts there (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut off).
std::size_t Utf8Sequence(std::string_view Data, std::size_t At) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Data[i]); };
  const unsigned char b = byte(At);
  if (b < 0x80) return 1;
  std::size_t n;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07;
  else return 0;
  if (At + n > Data.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(At + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(At + i) & 0x3F);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// UTF-16 after its byte-order mark into UTF-8; false (Line the line of the fault) for a
// NUL or a lone surrogate. An odd last byte is half a unit: the file was cut there, and the
// text ends before it.
bool Utf16ToText(std::string_view Data, bool BigEndian, std::string& Out, int& Line) {
  const auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(Data[i]), b = static_cast<unsigned char>(Data[i + 1]);
    return static_cast<char16_t>(BigEndian ? (a << 8) | b : (b << 8) | a);
  };
  Line = 1;
  const std::size_t units = Data.size() / 2;
  std::u16string text;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = unit(2 * i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(2 * i + 2) >= 0xDC00 && unit(2 * i + 2) <= 0xDFFF) {
      text += c;
      text += unit(2 * ++i);
      continue;
    }
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) {
      Out.clear();
      return false;
    }
    if (c == u'\n') ++Line;
    text += c;
  }
  Out = WideToMultiByte(CP_UTF8, text);
  return true;
}

// The line (from 1) holding Data[At].
int LineAt(std::string_view Data, std::size_t At) {
  int line = 1;
  for (std::size_t i = 0; i < At; ++i)
    if (Data[i] == '\n' || (Data[i] == '\r' && (i + 1 >= Data.size() || Data[i + 1] != '\n'))) ++line;
  return line;
}

}  // namespace

THueIniText HueIniTextOf(std::string_view Bytes) {
  THueIniText t;
  const auto starts = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
  const bool utf16 = starts("\xFF\xFE") || starts("\xFE\xFF");
  if (utf16) {
    if (!Utf16ToText(Bytes.substr(2), starts("\xFE\xFF"), t.Text, t.Line)) {
      t.Garbled = true;
      return t;
    }
  } else {
    if (starts("\xEF\xBB\xBF")) Bytes.remove_prefix(3);
    for (std::size_t i = 0; i < Bytes.size();) {
      const std::size_t n = Bytes[i] == '\0' ? 0 : Utf8Sequence(Bytes, i);
      if (n == 0) {
        t.Garbled = true;
        t.Line = LineAt(Bytes, i);
        return t;
      }
      i += n;
    }
    t.Text = Bytes;
  }
  t.Line = 0;
  // An odd UTF-16 file ends in half a unit: cut, even after a line end.
  const bool halfUnit = utf16 && Bytes.size() % 2 != 0;
  if (halfUnit || t.Text.empty() || (t.Text.back() != '\n' && t.Text.back() != '\r')) {
    t.Cut = true;
    const std::size_t lastBreak = t.Text.find_last_of("\r\n");
    t.CutAt = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    t.Line = LineAt(t.Text, t.CutAt);
  }
  return t;
}
