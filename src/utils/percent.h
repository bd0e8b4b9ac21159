#pragma once
// Percent-encoding of single bytes and percent-decoding of texts, shared by the URL parser and
// Uri's file paths. Which bytes get encoded is the caller's encode set.
#include <string>
#include <string_view>

namespace quorin_project_detector::utils::percent {

// Appends "%" and the byte's two upper-case hexadecimal digits.
void append_encoded(std::string& out, unsigned char byte);

// Every "%" followed by two hexadecimal digits becomes the byte they name; everything else,
// a "%" without two digits after it included, stays as it is.
std::string decode(std::string_view text);

}  // namespace quorin_project_detector::utils::percent
