// The numbered failure of the storage container, the table engine and the SQL engine.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// Anything with a Name: the component a failure is reported for.
template <class T>
concept TNamedComponent = requires(const T& C) {
  { C.Name } -> std::convertible_to<std::string_view>;
};

// Raised by the database layers for every numbered failure; catch it (or Exception) at
// the component that reports to the user. Building one reads only constant tables, so
// any thread may raise it.
class ETblException : public Exception {
public:
  // The template of the code's message as it stands (placeholders left in), prefixed
  // with "<component name>: " when the name is not empty, and followed by
  // " - Native error: " and the code in five characters, blanks as zeros.
  explicit ETblException(std::int32_t NativeCode, std::string_view ComponentName = {});
  template <TNamedComponent C>
  ETblException(std::int32_t NativeCode, const C* Component)
      : ETblException(NativeCode, Component ? std::string_view(Component->Name) : std::string_view()) {}

  // As above with the template passed through Format with Args; a template that does
  // not fit its arguments raises the format error (EConvertError) instead.
  static ETblException CreateFmt(std::int32_t NativeCode, std::initializer_list<TVarRec> Args,
                                 std::string_view ComponentName = {});
  template <TNamedComponent C>
  static ETblException CreateFmt(std::int32_t NativeCode, std::initializer_list<TVarRec> Args, const C* Component) {
    return CreateFmt(NativeCode, Args, Component ? std::string_view(Component->Name) : std::string_view());
  }

  std::int32_t MessageIndex = 0;  // template used; 0 for a code that is not in the map
  std::int32_t NativeError = 0;  // the code as the raiser gave it

private:
  struct FormattedTag {};
  ETblException(FormattedTag, std::int32_t NativeCode, std::initializer_list<TVarRec> Args,
                std::string_view ComponentName);
  void Build(std::int32_t NativeCode, const std::string& Text, std::string_view ComponentName);
};

// The message index of a native error code (0 when the code is not in the map).
std::int32_t ETblMessageIndexOf(std::int32_t NativeCode);
