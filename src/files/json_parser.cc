#include "files/json_parser.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

extern "C" const TSLanguage* tree_sitter_json(void);

namespace quorin_project_detector::files {
namespace {

// The language ABI versions that the tree-sitter core in use can load.
constexpr uint32_t min_abi = 13;
constexpr uint32_t max_abi = 15;

struct TextInput {
  std::string_view text;
};

// Hands out the rest of the text from `byte_index` in one piece, nothing at or past the end.
const char* read_text(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  const std::string_view text = static_cast<TextInput*>(payload)->text;
  if (byte_index >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  // tree-sitter counts bytes in 32 bits; a larger text is read only as far as it can count.
  *bytes_read = static_cast<uint32_t>(std::min<std::size_t>(text.size() - byte_index, UINT32_MAX - byte_index));
  return text.data() + byte_index;
}

// tree-sitter's error recovery can take time quadratic in the length of a broken region (a
// few megabytes of entries without their commas take minutes), and the calling thread is an
// editor's JavaScript thread. A parse that runs past a budget far above what any well-formed
// text of that length needs is given up: the file then scans as having no entries.
struct ParseBudget {
  std::chrono::steady_clock::time_point deadline;
};

std::chrono::steady_clock::time_point deadline_for(std::size_t bytes) {
  using namespace std::chrono;
  return steady_clock::now() + seconds(1) + microseconds(2) * bytes;
}

bool over_budget(TSParseState* state) {
  return std::chrono::steady_clock::now() > static_cast<ParseBudget*>(state->payload)->deadline;
}

}  // namespace

std::shared_ptr<JsonParser> JsonParser::make() {
  const TSLanguage* language = tree_sitter_json();
  if (language == nullptr) return nullptr;
  const uint32_t abi = ts_language_abi_version(language);
  if (abi < min_abi || abi > max_abi) return nullptr;
  std::unique_ptr<TSParser, void (*)(TSParser*)> parser(ts_parser_new(), &ts_parser_delete);
  if (parser == nullptr || !ts_parser_set_language(parser.get(), language)) return nullptr;
  auto shared = std::make_shared<JsonParser>(parser.get());
  parser.release();
  return shared;
}

JsonParser::~JsonParser() { ts_parser_delete(parser_); }

JsonParser::Tree JsonParser::parse(std::string_view text) {
  TextInput payload{text};
  TSInput input{&payload, &read_text, TSInputEncodingUTF8, nullptr};
  ParseBudget budget{deadline_for(text.size())};
  std::lock_guard<std::mutex> lock(mutex_);
  Tree tree(ts_parser_parse_with_options(parser_, nullptr, input, TSParseOptions{&budget, &over_budget}));
  // A parse that was given up would otherwise be resumed by the next call.
  if (tree == nullptr) ts_parser_reset(parser_);
  return tree;
}

}  // namespace quorin_project_detector::files
