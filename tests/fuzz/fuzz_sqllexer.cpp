// SQL scripts, date masks and texts read by masks come from users and files: the
// lexer, the mask reader and the text conversions of typed values may only fail with
// the engine's error, the platform's conversion error or the parameter error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/common/ETblExcept.h"
#include "db/common/ETblSQLTypes.h"
#include "db/sql/ETblDateFormater.h"
#include "db/sql/ETblLexer.h"
#include "platform/rtl/DB.h"

namespace {

const TParams& FuzzParams() {
  static TParams* params = [] {
    auto* p = new TParams;
    p->CreateParam(ftString, "a", ptInput)->SetAsString("text");
    p->CreateParam(ftFloat, "f", ptInput)->SetAsFloat(2.5);
    p->CreateParam(ftInteger, "n", ptInput)->SetAsInteger(-3);
    p->CreateParam(ftWideString, "w", ptInput)->SetAsWideString(u"\u00e9");
    p->CreateParam(ftBlob, "b", ptInput)->SetAsBlob("xyz");
    p->CreateParam(ftDate, "d", ptInput)->SetAsDate(38051);
    p->CreateParam(ftBoolean, "t", ptInput)->SetAsBoolean(true);
    return p;
  }();
  return *params;
}

template <class F>
void Expected(F&& f) {
  try {
    f();
  } catch (const ETblException&) {
  } catch (const EConvertError&) {
  } catch (const EDatabaseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Expected([&] {
    TQorLexer lexer(text, (mode & 1) ? &FuzzParams() : nullptr);
    TToken t;
    while (lexer.NextStatement())
      while (lexer.NextToken(t)) {
      }
  });

  // Mask, a line break, the text to read by it.
  const std::size_t nl = text.find('\n');
  const std::string mask = text.substr(0, nl);
  const std::string input = nl == std::string::npos ? text : text.substr(nl + 1);
  TDateFormater formater(mask);
  Expected([&] { formater.ParseDateText(input); });
  Expected([&] { formater.FormatDateValue(double(mode) * 997.25 - 20000.0); });
  formater.GetFormattedWidth();

  // Text converted to every type, then compared and added to itself.
  const std::uint8_t target = std::uint8_t(mode % 26);
  TETblValue v, w;
  TETblValueGuard gv(v), gw(w);
  SetStringValue(v, input);
  AssignValue(v, w);
  Expected([&] { ConvertValue(v, target); });
  Expected([&] { CompareValues(v, w, mode & 2, mode & 4); });
  Expected([&] { AddValues(v, w, mode & 8); });
  return 0;
}
