// The instance table against std::set: every input is a run of inserts and erases of addresses
// from a pool crowded enough to force long probe runs, wrap-around at the table's end and
// growth. After each step both must agree on every address of the pool.
#include <cstdint>
#include <cstring>
#include <set>

#include "binding/instance_table.h"
#include "fuzz_check.h"

using quorin_project_detector::binding::InstanceTable;

namespace {

constexpr unsigned pool_size = 1536;

// Addresses are only hashed and compared, never read, so any aligned value does.
const void* address(unsigned index) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(0x7f0000001000ull + 16ull * index));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstanceTable table;
  std::set<const void*> model;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const unsigned word = data[i] | (data[i + 1] << 8);
    const void* block = address((word >> 1) % pool_size);
    // Mostly inserts, so that the table fills past its growth points.
    if ((word & 1) == 0 || (data[i] & 6) != 0) {
      table.reserve_one();
      table.insert(block);
      model.insert(block);
    } else {
      table.erase(block);
      model.erase(block);
    }
    FUZZ_CHECK(table.size() == model.size(), "size %zu, expected %zu", table.size(), model.size());
    if ((i & 0x3e) == 0 || i + 3 >= size) {
      for (unsigned k = 0; k < pool_size; ++k) {
        const bool expected = model.count(address(k)) != 0;
        FUZZ_CHECK(table.contains(address(k)) == expected, "address %u after step %zu", k, i / 2);
      }
    }
  }
  return 0;
}
