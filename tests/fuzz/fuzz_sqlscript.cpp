// Scripts come from files and from users: parsing a whole script into commands (no
// database is touched) may only fail with the engine's error, the platform's
// conversion error or the parameter error, and nothing leaks, whatever the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/common/ETblExcept.h"
#include "db/sql/ETblSQLProcessor.h"
#include "platform/rtl/DB.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TParams* params = [] {
    auto* p = new TParams;
    p->CreateParam(ftString, "a", ptInput)->SetAsString("text");
    p->CreateParam(ftInteger, "n", ptInput)->SetAsInteger(7);
    p->CreateParam(ftBlob, "b", ptInput)->SetAsBlob("xyz");
    return p;
  }();
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  try {
    TSQLScriptProcessor processor(text, params);
  } catch (const ETblException&) {
  } catch (const EConvertError&) {
  } catch (const EDatabaseError&) {
  }
  return 0;
}
