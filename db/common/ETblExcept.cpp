// Builds a numbered engine error: its message template found through the code map and filled with
// the arguments.
#include "db/common/ETblExcept.h"

#include "db/common/ETblConst.h"

// The first entry with the code wins. A code the map lacks gives 0, so the constructors then use
// the text at index 0 of ETblMessages.
std::int32_t ETblMessageIndexOf(std::int32_t NativeCode) {
  for (const TETblCodePair& p : ETblCodeMap)
    if (p.Code == NativeCode) return p.MessageIndex;
  return 0;
}

ETblException::ETblException(std::int32_t NativeCode, std::string_view ComponentName) : Exception("") {
  Build(NativeCode, ETblMessages[std::size_t(ETblMessageIndexOf(NativeCode))], ComponentName);
}

ETblException::ETblException(FormattedTag, std::int32_t NativeCode, std::initializer_list<TVarRec> Args,
                             std::string_view ComponentName)
    : Exception("") {
  Build(NativeCode, Format(ETblMessages[std::size_t(ETblMessageIndexOf(NativeCode))], Args), ComponentName);
}

ETblException ETblException::CreateFmt(std::int32_t NativeCode, std::initializer_list<TVarRec> Args,
                                       std::string_view ComponentName) {
  return ETblException(FormattedTag{}, NativeCode, Args, ComponentName);
}

// Text arrives already formatted and is only joined on here, so a percent sign that came in
// through an argument stays as it is. An empty ComponentName adds no prefix.
void ETblException::Build(std::int32_t NativeCode, const std::string& Text, std::string_view ComponentName) {
  NativeError = NativeCode;
  MessageIndex = ETblMessageIndexOf(NativeCode);
  std::string text = Text;
  if (!ComponentName.empty()) text = std::string(ComponentName) + ": " + text;
  // Pads with blanks to five places, which the loop turns into zeros: 42 becomes "   42", then
  // "00042". A longer code keeps all its digits.
  std::string code = Format("%5d", {NativeCode});
  for (char& c : code)
    if (c == ' ') c = '0';
  Message = text + " - Native error: " + code;
}
