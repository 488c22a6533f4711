#include "db/engine/QorTable_Utils.h"

#include "platform/rtl/SysUtils.h"

std::int32_t SplitFieldList(const std::string& Text, TStrings& List) {
  if (Text.empty()) return 0;
  auto separator = [](char c) { return c == ',' || c == ';'; };
  std::int32_t added = 0;
  std::size_t start = 0, i = 0;
  while (i < Text.size()) {
    if (!separator(Text[i])) {
      ++i;
      continue;
    }
    List.Add(Trim(std::string_view(Text).substr(start, i - start)));
    ++added;
    while (i < Text.size() && separator(Text[i])) ++i;
    start = i;
  }
  if (start < Text.size()) {
    List.Add(Trim(std::string_view(Text).substr(start)));
    ++added;
  }
  return added;
}

bool IsIndexableType(std::int32_t FieldType) {
  return (FieldType >= 1 && FieldType <= 11) || FieldType == 24 || FieldType == 25;
}
