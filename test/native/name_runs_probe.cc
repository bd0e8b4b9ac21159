// Sorts hand-given entries as the index build does and prints the tables it makes from them:
// stdin has one "type<TAB>name" line per entry row; types are interned, every name gets a string
// id of its own (as texts appended rather than interned do), so equal names sit under many ids.
// Prints the string ids of each row's type and name in input order, then ORDER, TYPE, the name runs and each entry row's run, one
// table a line, numbers separated by spaces.
#include <iostream>
#include <string>

#include "workspace/index_tables.h"

namespace ws = quorin_project_detector::workspace;

int main() {
  ws::IndexTables tables;
  std::string line;
  std::string ids;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return 2;
    const std::size_t row = tables.entries.size();
    tables.entries.resize(row + ws::layout::kEntryStride, 0);
    tables.entries[row + 1] = tables.strings.intern(std::string_view(line).substr(0, tab));
    tables.entries[row + 2] = tables.strings.append(std::string_view(line).substr(tab + 1));
    ids += std::to_string(tables.entries[row + 1]) + ' ' + std::to_string(tables.entries[row + 2]) + ' ';
  }
  if (!ws::sort_entries(tables)) return 1;
  std::cout << ids << '\n';
  for (const ws::Column* column : {&tables.order, &tables.types, &tables.name_runs, &tables.entry_runs}) {
    for (const uint32_t n : *column) std::cout << n << ' ';
    std::cout << '\n';
  }
  return 0;
}
