#include "db/common/ETblSQLTypes.h"

#include <random>

#include "platform/core/Threads.h"

std::string MakeTemporaryName(const std::string& Prefix) {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646);
  std::uint32_t n = draw(generator) + GetTickCount();
  return Prefix + std::to_string(n % 100000);
}

bool IsNumericType(std::uint8_t DataType) {
  switch (DataType) {
    case 2: case 3: case 4: case 6: case 7: case 14: case 25:
      return true;
    default:
      return false;
  }
}
