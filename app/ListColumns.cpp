// A tag field's value as the text the list's columns, the track list and the quick editor
// trade in (UTF-8), reached through the tag field table's member of TTagFull.
#include "app/ListColumns.h"

#include <variant>

#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

struct TTagAsUTF8 {
  const TTagFull& Tag;
  std::string operator()(std::u16string TTagFull::*M) const { return WideToUTF8(Tag.*M); }
  std::string operator()(std::string TTagFull::*M) const { return Tag.*M; }
  std::string operator()(std::int32_t TTagFull::*M) const { return std::to_string(Tag.*M); }
  std::string operator()(ShortString<12> TTagFull::*M) const { return (Tag.*M).str(); }
};

struct TTagFromUTF8 {
  TTagFull& Tag;
  const std::string& Text;
  void operator()(std::u16string TTagFull::*M) const { Tag.*M = UTF8ToWide(Text); }
  void operator()(std::string TTagFull::*M) const { Tag.*M = Text; }
  void operator()(std::int32_t TTagFull::*M) const { Tag.*M = StrToIntDef(Trim(Text), 0); }
  void operator()(ShortString<12> TTagFull::*M) const { Tag.*M = Text; }
};

}  // namespace

std::string TagFieldText(const TTagFull& Tag, TTagField Field) {
  return std::visit(TTagAsUTF8{Tag}, TagFieldInfo(Field).Member);
}

void SetTagFieldText(TTagFull& Tag, TTagField Field, const std::string& Text) {
  std::visit(TTagFromUTF8{Tag, Text}, TagFieldInfo(Field).Member);
}
