// The framework's root exception and the basic exception classes.
#pragma once

#include <exception>
#include <string>

// Root of every exception the system raises; `Message` is what the user sees.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};
