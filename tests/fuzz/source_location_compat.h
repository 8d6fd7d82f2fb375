// Forced into every file of the fuzz build. clang 14 lacks the builtin that libstdc++'s
// std::source_location needs, so the header leaves the type out; the DOS layer's fatal path names
// its call site with it. This gives the same type from the older builtins; with a newer clang the
// library's own type is used and this adds nothing.
#pragma once

#include <version>

#if !defined(__cpp_lib_source_location) && defined(__clang__)
#include <cstdint>
namespace std {
struct source_location {
  static constexpr source_location current(const char* File = __builtin_FILE(),
                                           const char* Function = __builtin_FUNCTION(),
                                           std::uint_least32_t Line = __builtin_LINE(),
                                           std::uint_least32_t Column = __builtin_COLUMN()) noexcept {
    source_location Where;
    Where.File = File;
    Where.Function = Function;
    Where.Line = Line;
    Where.Column = Column;
    return Where;
  }
  constexpr const char* file_name() const noexcept { return File; }
  constexpr const char* function_name() const noexcept { return Function; }
  constexpr std::uint_least32_t line() const noexcept { return Line; }
  constexpr std::uint_least32_t column() const noexcept { return Column; }

 private:
  const char* File = "";
  const char* Function = "";
  std::uint_least32_t Line = 0;
  std::uint_least32_t Column = 0;
};
}  // namespace std
#endif
