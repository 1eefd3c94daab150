#pragma once

#include <exception>
#include <optional>
#include <string>

namespace quorlin {

// A fault the program detects in its own work (a byte position outside an
// array, a form that cannot be read). It is never handled: whoever catches it
// at the edge of an event handler reports it to the user and ends the program.
class RuntimeError : public std::exception {
 public:
  RuntimeError(std::optional<int> code, std::string message)
      : code_(code), message_(std::move(message)) {}

  const std::optional<int>& code() const { return code_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::optional<int> code_;
  std::string message_;
};

// The run-time errors the engine can raise, with their codes and messages.
inline constexpr int kErrorIndexBeyondLength = 1;
inline constexpr int kErrorIndexBelowOne = 4;
inline constexpr char kMessageIndexBeyondLength[] = "数组成员引用下标超出定义范围";
inline constexpr char kMessageIndexBelowOne[] = "数组成员引用下标必须大于等于1";

}  // namespace quorlin
