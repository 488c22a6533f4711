// Writing a component tree as a form stream and reading one back, for the suites that
// check form streaming (header only: every test target can use it).
#pragma once

#include <string>

#include "platform/rtl/Classes.h"

namespace testsupport {

// The bytes WriteRootComponent gives for Root; with an Ancestor only what differs from it.
inline std::string WriteFormStream(TComponent* Root, const TPersistent* Ancestor = nullptr) {
  TStringStream s;
  TWriter w(s);
  w.SetAncestor(Ancestor);
  w.WriteRootComponent(Root);
  return s.DataString();
}

// Reads Bytes into Root with ReadRootComponent; the reader's errors reach the caller.
inline void ReadFormStream(const std::string& Bytes, TComponent* Root) {
  TStringStream s(Bytes);
  TReader r(s);
  r.ReadRootComponent(Root);
}

}  // namespace testsupport
