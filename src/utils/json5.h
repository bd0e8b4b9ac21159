#pragma once
// A JSON5 reader producing the JSON value tree.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_value.h"

namespace quorin_project_detector::utils::json5 {

// Deeper nesting than this is refused: no real build profile comes near it, and it keeps the
// reader, the tree and its conversion far from the native stack's limits.
inline constexpr std::size_t max_depth = 1000;

struct ParseError {
  std::size_t line;    // 1-based
  std::size_t column;  // 1-based, in code points
  std::string reason;
};

struct ParseResult {
  std::optional<JsonValue> value;  // set on success
  ParseError error;                // meaningful when value is empty
};

// Parses one complete JSON5 document (UTF-8 text).
ParseResult parse(std::string_view text);

}  // namespace quorin_project_detector::utils::json5
