#include "files/json_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
// megabyte of entries without the commas between them takes half a minute), and the calling
// thread is an editor's JavaScript thread. A parse is therefore given a budget of work, and one
// that exceeds it is given up: the file then scans as having no entries.
//
// The work is counted, not timed, so the answer is the same on a slow machine, under
// sanitizers and on a fast one. The measure is the bytes the parser asks its allocator for:
// the quadratic part of error recovery is the rebuilding of ever larger error nodes, whose
// child arrays it allocates afresh each time, so these bytes grow with the time spent, broken
// text or not (within a factor of about 5 across the texts tried). Well-formed JSON takes
// 20 to 40 bytes per byte of text for element files and at most about 212 (100,000 levels of
// nested arrays); 320 per byte leaves that a margin while keeping a broken file within about
// ten times the time a well-formed element file of its size takes (`npm run bench` shows the
// worst case found). Counts can differ by a few per cent between the first parse of a parser
// and later ones, as its own arrays keep their capacity; only a text that close to the limit
// could be answered differently.
//
// The progress callback also bounds the parse operations themselves (it runs once per 100),
// far above the densest well-formed text (about 41 per KiB), in case some recovery ever turns
// slow without allocating.
constexpr uint64_t budget_bytes_per_text_byte = 320;
constexpr uint64_t budget_bytes_base = uint64_t{1} << 20;
// Whatever the length, no parse may ask for more than this in all, which also bounds the
// memory it holds at once (a well-formed element file of the largest size read takes 2.4 GiB).
constexpr uint64_t budget_bytes_most = uint64_t{4} << 30;
constexpr uint64_t budget_checks_per_kib = 256;
constexpr uint64_t budget_checks_base = 256;

struct ParseBudget {
  uint64_t allocated = 0;  // bytes the parser asked for during this parse
  uint64_t allocation_limit;
  uint64_t checks = 0;     // calls of the progress callback
  uint64_t check_limit;
};

// The budget of the parse running on this thread, if any; the allocator adds to it.
thread_local ParseBudget* running_budget = nullptr;

void* checked(void* block, std::size_t size) {
  // As tree-sitter's own allocator: the parser cannot go on without the memory.
  if (block == nullptr && size > 0) {
    std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes", size);
    std::abort();
  }
  return block;
}

void count(std::size_t bytes) {
  if (running_budget != nullptr) running_budget->allocated += bytes;
}

void* counting_malloc(std::size_t size) {
  count(size);
  return checked(std::malloc(size), size);
}

void* counting_calloc(std::size_t count_of, std::size_t size) {
  count(count_of * size);
  return checked(std::calloc(count_of, size), count_of * size);
}

void* counting_realloc(void* block, std::size_t size) {
  count(size);
  return checked(std::realloc(block, size), size);
}

// Set before the first parser is made, so every block tree-sitter frees came from malloc.
void install_counting_allocator() {
  static std::once_flag once;
  std::call_once(once, [] { ts_set_allocator(&counting_malloc, &counting_calloc, &counting_realloc, &std::free); });
}

ParseBudget budget_for(std::size_t bytes) {
  ParseBudget budget;
  budget.allocation_limit = std::min(budget_bytes_most, budget_bytes_base + budget_bytes_per_text_byte * bytes);
  budget.check_limit = budget_checks_base + budget_checks_per_kib * (bytes / 1024);
  return budget;
}

bool over_budget(TSParseState* state) {
  ParseBudget& budget = *static_cast<ParseBudget*>(state->payload);
  return budget.allocated > budget.allocation_limit || ++budget.checks > budget.check_limit;
}

// Points the allocator's count at `budget` for one parse on this thread.
class Metering {
 public:
  explicit Metering(ParseBudget& budget) : previous_(running_budget) { running_budget = &budget; }
  Metering(const Metering&) = delete;
  Metering& operator=(const Metering&) = delete;
  ~Metering() { running_budget = previous_; }

 private:
  ParseBudget* previous_;
};

}  // namespace

std::shared_ptr<JsonParser> JsonParser::make() {
  install_counting_allocator();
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
  ParseBudget budget = budget_for(text.size());
  std::lock_guard<std::mutex> lock(mutex_);
  Metering metering(budget);
  Tree tree(ts_parser_parse_with_options(parser_, nullptr, input, TSParseOptions{&budget, &over_budget}));
  // A parse that was given up would otherwise be resumed by the next call.
  if (tree == nullptr) ts_parser_reset(parser_);
  return tree;
}

}  // namespace quorin_project_detector::files
