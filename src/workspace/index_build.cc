/*
 * Builds the index tables for a project folder, or in smaller form for one element directory or
 * one text. A full build walks the tree, derives projects, modules, products and resource roots,
 * scans the element files into blocks, and only then fills the tables, largely on the calling
 * thread. Workers put their results into slots chosen by index, so the order of rows does not
 * depend on the threads. Each stage needs the one before it, and when one is cut short the build
 * returns nothing and its partial tables are dropped.
 */
#include "workspace/index_build.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "build_profile.h"
#include "element_directory.h"
#include "files/element_json_file.h"
#include "module.h"
#include "product.h"
#include "project.h"
#include "project_detector.h"
#include "references/element_json_file_reference.h"
#include "references/element_scan.h"
#include "resource.h"
#include "resource_directory.h"
#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"
#include "utils/walk.h"
#include "workspace/entry_blocks.h"
#include "workspace/page_allocator.h"
#include "workspace/worker_pool.h"

namespace quorin_project_detector::workspace {
namespace {

using element_directory::ElementDirectory;
using files::element_json_file::ElementJsonFile;
using module::Module;
using product::Product;
using project::Project;
using resource::Resource;
using resource_directory::ResourceDirectory;


// What the workers gather about one qualifier directory. With a previous index `files`, `stamps`
// and `previous_files` run in parallel, one element per file; without one the last two stay empty.
struct ScannedDirectory {
  std::shared_ptr<const ResourceDirectory> directory;
  std::string folder;
  std::string name;
  uint32_t special = 0;
  std::vector<std::pair<std::string, std::string>> qualifiers;
  std::shared_ptr<const ElementDirectory> element;  // null when there is none
  std::vector<EntryBlock> files;
  // With a previous index: each file's stamp as it was listed (before it was read), and the
  // previous file row whose entries it takes over (layout::kNone for a file read again).
  std::vector<std::optional<utils::fs::FileStamp>> stamps;
  std::vector<uint32_t> previous_files;
};

// One distinct resource folder, shared by the products that reach it. A folder that does not exist
// keeps its place and its row, because products refer to roots by index.
struct ScannedRoot {
  std::shared_ptr<const Resource> resource;  // the first resource that reached the folder
  std::string folder;
  bool exists = false;
  std::vector<ScannedDirectory> directories;
};

uint32_t special_of(std::string_view name) {
  if (name == "base") return 1;
  if (name == "rawfile") return 2;
  if (name == "resfile") return 3;
  return 0;
}

// Needs a file whose content and parser are both set. The block copies the texts it needs, so the
// file can be dropped afterwards.
EntryBlock scan_file(const ElementJsonFile& file) {
  return make_entry_block(file.file_path(), *file.content, references::scan_element_text(*file.content, *file.parser));
}

class Builder {
 public:
  Builder(const BuildOptions& options, BuildControl& control)
      : options_(options), control_(control), pool_(std::max(1u, options.threads), control.stop) {}

  std::optional<IndexTables> run(std::string_view folder);

 private:
  // On false the callers in `run` give up, except the walk, which ignores the result and is
  // followed by a check of `stopped`.
  bool parallel(std::size_t count, const std::function<void(std::size_t)>& item) {
    return pool_.run(count, item, options_.tick);
  }
  // The counters are reset before the phase is stored, so a reader that sees the new phase and
  // then loads the counters does not get those of the phase before.
  void phase(Phase p, uint64_t total) {
    control_.done.store(0);
    control_.total.store(total);
    control_.phase.store(static_cast<uint32_t>(p));
    if (options_.tick) options_.tick();
  }
  bool stopped() const { return control_.stop.load(); }
  ParallelFor parallel_for() {
    return [this](std::size_t count, const std::function<void(std::size_t)>& item) { return parallel(count, item); };
  }

  const BuildOptions& options_;
  BuildControl& control_;
  WorkerPool pool_;
  ChunkPool chunks_;  // the element files' rows, until they are in the tables
};

std::optional<IndexTables> Builder::run(std::string_view folder) {
  auto detector = std::make_shared<const project_detector::ProjectDetector>(
      project_detector::make_project_detector(utils::uri::Uri::file(folder).to_string()));
  const std::string root = detector->workspace_folder.fs_path_text();

  // The walk, as the project search makes it.
  using clock = std::chrono::steady_clock;
  // Five values in milliseconds, one per call of stage_end: the walk with its candidates, the
  // profiles up to the resource roots, the scan, the filling of the tables, and the sort.
  std::vector<double> timings;
  auto stage_start = clock::now();
  auto stage_end = [&] {
    const auto now = clock::now();
    timings.push_back(std::chrono::duration<double, std::milli>(now - stage_start).count());
    stage_start = now;
  };
  phase(Phase::Walk, 0);
  utils::walk::WalkObserver observer;
  observer.stop = &control_.stop;
  observer.entries = &control_.done;
  std::vector<utils::walk::WalkEntry> walked;
  if (!root.empty()) {
    // On the workers, so that this thread keeps reporting progress.
    walked = utils::walk::walk_in_parallel(root, observer, pool_.size(),
                                           [&](std::size_t count, const std::function<void(std::size_t)>& work) { parallel(count, work); });
  }
  // A stopped walk returns what it had found so far, which looks like a complete result, so the
  // flag has to be asked.
  if (stopped()) return std::nullopt;
  control_.done.store(walked.size());
  control_.total.store(walked.size());

  // Projects, modules, products and resource roots: the build profiles.
  const std::vector<std::string> candidates = project::project_candidates(walked);
  stage_end();
  phase(Phase::Profiles, candidates.size());
  // Each item writes only its own element. The loop below then drops candidates that gave no
  // project and keeps the order of the rest.
  std::vector<std::optional<Project>> made(candidates.size());
  if (!parallel(candidates.size(), [&](std::size_t i) {
        made[i] = project::make_found_project(detector, root, candidates[i]);
        control_.done.fetch_add(1);
      })) {
    return std::nullopt;
  }
  std::vector<std::shared_ptr<const Project>> projects;
  for (std::optional<Project>& p : made) {
    if (p) projects.push_back(std::make_shared<const Project>(std::move(*p)));
  }
  made.clear();

  std::vector<std::vector<std::shared_ptr<const Module>>> modules(projects.size());
  if (!parallel(projects.size(), [&](std::size_t i) {
        for (Module& m : module::find_modules(projects[i])) modules[i].push_back(std::make_shared<const Module>(std::move(m)));
      })) {
    return std::nullopt;
  }
  struct ProductSlot {
    std::shared_ptr<const Product> product;
    std::vector<std::shared_ptr<const Resource>> resources;
  };
  std::vector<std::vector<std::vector<ProductSlot>>> products(projects.size());
  std::vector<ProductSlot*> product_list;
  // Gives the products by project, then module, then position; product_list and later
  // product_index go through them in the same order.
  for (std::size_t p = 0; p < projects.size(); ++p) {
    products[p].resize(modules[p].size());
    for (std::size_t m = 0; m < modules[p].size(); ++m) {
      for (Product& product : product::find_products(modules[p][m])) {
        products[p][m].push_back({std::make_shared<const Product>(std::move(product)), {}});
      }
    }
  }
  // The pointers are taken only now, because a push_back above could still have moved the slots.
  for (auto& per_project : products) {
    for (auto& per_module : per_project) {
      for (ProductSlot& slot : per_module) product_list.push_back(&slot);
    }
  }
  if (!parallel(product_list.size(), [&](std::size_t i) {
        for (Resource& r : resource::find_resources(product_list[i]->product)) {
          product_list[i]->resources.push_back(std::make_shared<const Resource>(std::move(r)));
        }
      })) {
    return std::nullopt;
  }

  // Each resource root once, in the order products first reach it.
  std::vector<ScannedRoot> roots;
  // Two products with the folders {x, y} and {y, z} give the roots x, y, z and the product_roots
  // {0, 1} and {1, 2}.
  std::unordered_map<std::string, uint32_t> root_ids;
  std::vector<std::vector<uint32_t>> product_roots(product_list.size());
  for (std::size_t i = 0; i < product_list.size(); ++i) {
    for (const std::shared_ptr<const Resource>& r : product_list[i]->resources) {
      std::string folder_text = r->folder();
      // The id is the index the root is about to get. emplace copies the text for its key, so the
      // original can still be moved into the root.
      auto [it, inserted] = root_ids.emplace(folder_text, static_cast<uint32_t>(roots.size()));
      if (inserted) roots.push_back({r, std::move(folder_text), false, {}});
      product_roots[i].push_back(it->second);
    }
  }

  // Qualifier directories and their element directories, per root.
  stage_end();
  phase(Phase::Elements, 0);
  if (!parallel(roots.size(), [&](std::size_t i) {
        ScannedRoot& root_scan = roots[i];
        root_scan.exists = utils::fs::is_directory(root_scan.folder);
        for (ResourceDirectory& d : resource_directory::find_resource_directories(root_scan.resource)) {
          ScannedDirectory out;
          out.directory = std::make_shared<const ResourceDirectory>(std::move(d));
          out.folder = out.directory->folder();
          out.name = std::string(utils::path::last_component(out.folder));
          const utils::JsonValue q = resource_directory::qualifiers(*out.directory);
          if (q.is_text()) {
            out.special = special_of(q.text);
          } else {
            for (const utils::JsonValue& item : q.items) {
              out.qualifiers.emplace_back(item.text_or_empty("qualifier_type"), item.text_or_empty("qualifier_value"));
            }
          }
          if (std::optional<ElementDirectory> e = element_directory::element_directory_of(out.directory)) {
            out.element = std::make_shared<const ElementDirectory>(std::move(*e));
          }
          root_scan.directories.push_back(std::move(out));
        }
      })) {
    return std::nullopt;
  }

  // The element files, read and scanned per element directory.
  std::vector<ScannedDirectory*> element_directories;
  for (ScannedRoot& r : roots) {
    for (ScannedDirectory& d : r.directories) {
      if (d.element) element_directories.push_back(&d);
    }
  }
  if (!parallel(element_directories.size(), [&](std::size_t i) {
        ScannedDirectory& d = *element_directories[i];
        // Has to stand before the first block of this item is made, so that the block's vectors
        // take their memory from `chunks_`.
        const ChunkScope rows_in_chunks(chunks_);
        if (options_.fail_in_worker) throw std::bad_alloc();
        if (options_.previous) {
          // The first callback gets the files whose entries are taken over, the second those read
          // again. Both append one element to each of the three lists, so that index j means the
          // same file in all of them.
          reuse_or_read_element_files(
              d.element, *options_.previous,
              [&](std::string path, uint32_t previous_file, const utils::fs::FileStamp& stamp) {
                control_.total.fetch_add(1);
                // Copied as they are later when the string table is the previous one's.
                if (options_.previous->takes_over_strings()) {
                  // A block with only a path counts 0 entries, but its place in the list still
                  // gives the file its row.
                  d.files.emplace_back().path = std::move(path);
                } else {
                  d.files.push_back(previous_entry_block(*options_.previous, previous_file, std::move(path)));
                }
                d.stamps.push_back(stamp);
                d.previous_files.push_back(previous_file);
                control_.done.fetch_add(1);
              },
              [&](const ElementJsonFile& f, const std::optional<utils::fs::FileStamp>& stamp) {
                control_.total.fetch_add(1);
                // Returning before the first push_back keeps the three lists equally long.
                if (stopped()) return;
                d.files.push_back(scan_file(f));
                d.stamps.push_back(stamp);
                d.previous_files.push_back(layout::kNone);
                control_.done.fetch_add(1);
              });
          return;
        }
        std::vector<ElementJsonFile> files = files::element_json_file::find_element_json_files(d.element);
        control_.total.fetch_add(files.size());
        for (const ElementJsonFile& f : files) {
          if (stopped()) return;
          d.files.push_back(scan_file(f));
          control_.done.fetch_add(1);
        }
      })) {
    return std::nullopt;
  }

  chunks_.retire();
  stage_end();
  // The tables, in the order the classes give everything.
  IndexTables t;
  StringTable& s = t.strings;
  // Over a previous index whose strings are mostly its entries', the table starts as a copy of
  // them: the entries taken over keep their ids and their rows are copied as they are.
  bool copied_strings = false;
  if (options_.previous && options_.previous->takes_over_strings()) {
    // When the copy is refused, the blocks that hold only a path get their rows and texts after
    // all, and the build goes on as if there were no strings to copy. When it succeeds, the inner
    // loop's condition skips them.
    copied_strings = options_.previous->copy_strings(s);
    for (ScannedDirectory* d : element_directories) {
      for (std::size_t j = 0; j < d->files.size() && !copied_strings; ++j) {
        if (d->previous_files[j] == layout::kNone) continue;
        d->files[j] = previous_entry_block(*options_.previous, d->previous_files[j], std::move(d->files[j].path));
      }
    }
  }
  // The sums serve only to reserve memory. Files taken over with copied strings count as empty
  // here.
  std::size_t entry_count = 0, file_count = 0, text_bytes = 0;
  for (const ScannedDirectory* d : element_directories) {
    file_count += d->files.size();
    for (const EntryBlock& f : d->files) {
      entry_count += f.count();
      text_bytes += f.texts.size();
    }
  }
  t.entries.reserve(entry_count * layout::kEntryStride);
  t.files.reserve(file_count * layout::kFileStride);
  t.text_files.reserve(walked.size());
  // Interned one by one: the folders, names and qualifiers above the files. The entries' types,
  // names and values (at most the blocks' texts) are placed in bulk.
  s.reserve(walked.size() + 1024, text_bytes + walked.size() * 64);
  s.offsets().reserve(entry_count * 2 + walked.size() * 2 + 1024);
  for (const auto& p : projects) t.projects.insert(t.projects.end(), {s.intern(p->uri.fs_path_text()), 0, 0});
  std::size_t product_index = 0;
  std::vector<uint32_t> product_rows;
  // The modules of a project, the products of a module and the resources of a product each lie in
  // one run, so a row needs only a start and a count. With 2 modules in the first project and 3 in
  // the second, the project rows say (0, 2) and (2, 3).
  for (std::size_t p = 0; p < projects.size(); ++p) {
    t.projects[p * layout::kProjectStride + 1] = static_cast<uint32_t>(t.modules.size() / layout::kModuleStride);
    t.projects[p * layout::kProjectStride + 2] = static_cast<uint32_t>(modules[p].size());
    const uint32_t first_module = static_cast<uint32_t>(t.modules.size() / layout::kModuleStride);
    for (const auto& m : modules[p]) {
      t.modules.insert(t.modules.end(), {static_cast<uint32_t>(p), s.intern(m->name), s.intern(m->folder()), 0, 0});
    }
    for (std::size_t m = 0; m < modules[p].size(); ++m) {
      const std::size_t row = (first_module + m) * layout::kModuleStride;
      t.modules[row + 3] = static_cast<uint32_t>(t.products.size() / layout::kProductStride);
      t.modules[row + 4] = static_cast<uint32_t>(products[p][m].size());
      for (const ProductSlot& slot : products[p][m]) {
        product_rows.push_back(static_cast<uint32_t>(t.products.size() / layout::kProductStride));
        t.products.insert(t.products.end(), {first_module + static_cast<uint32_t>(m), s.intern(slot.product->name), 0, 0});
      }
    }
    for (std::size_t m = 0; m < modules[p].size(); ++m) {
      // product_index goes on counting across projects, in step with product_list, so
      // product_roots[product_index] belongs to this product.
      for (std::size_t k = 0; k < products[p][m].size(); ++k, ++product_index) {
        const std::size_t row = product_rows[product_index] * layout::kProductStride;
        t.products[row + 2] = static_cast<uint32_t>(t.resources.size() / layout::kResourceStride);
        t.products[row + 3] = static_cast<uint32_t>(product_roots[product_index].size());
        for (uint32_t root_id : product_roots[product_index]) {
          t.resources.insert(t.resources.end(), {product_rows[product_index], root_id});
        }
      }
    }
  }

  // Views of the blocks' paths, so the blocks must not be moved or destroyed until the text files
  // have been picked out below. Placing a block empties its other buffers but leaves the path.
  std::unordered_set<std::string_view> element_files;
  std::vector<EntryBlock*> blocks;
  std::vector<uint32_t> block_rows;
  std::vector<uint32_t> previous_file_of_row;  // with copied strings: per file row
  // With copied strings the paths after the entries are interned, so that those of the previous
  // build are used again instead of piling up.
  auto add_path = [&](std::string_view text) { return copied_strings ? s.intern(text) : s.append(text); };
  blocks.reserve(file_count);
  block_rows.reserve(file_count);
  for (std::size_t r = 0; r < roots.size(); ++r) {
    ScannedRoot& root_scan = roots[r];
    t.roots.insert(t.roots.end(), {s.intern(root_scan.folder), root_scan.exists ? 1u : 0u,
                                   static_cast<uint32_t>(t.directories.size() / layout::kDirectoryStride),
                                   static_cast<uint32_t>(root_scan.directories.size())});
    const uint32_t first_directory = static_cast<uint32_t>(t.directories.size() / layout::kDirectoryStride);
    for (const ScannedDirectory& d : root_scan.directories) {
      const uint32_t qualifier_start = static_cast<uint32_t>(t.qualifiers.size() / layout::kQualifierStride);
      for (const auto& [type, value] : d.qualifiers) t.qualifiers.insert(t.qualifiers.end(), {s.intern(type), s.intern(value)});
      // The last two columns, the first file and the file count, are set in the next loop. kNone
      // marks a directory without an element directory.
      t.directories.insert(t.directories.end(), {static_cast<uint32_t>(r), s.intern(d.folder), s.intern(d.name), d.special,
                                                 qualifier_start, static_cast<uint32_t>(d.qualifiers.size()),
                                                 d.element ? s.intern(d.element->folder()) : layout::kNone, 0, 0});
    }
    for (std::size_t k = 0; k < root_scan.directories.size(); ++k) {
      ScannedDirectory& d = root_scan.directories[k];
      const std::size_t row = (first_directory + k) * layout::kDirectoryStride;
      t.directories[row + 7] = static_cast<uint32_t>(t.files.size() / layout::kFileStride);
      t.directories[row + 8] = static_cast<uint32_t>(d.files.size());
      const uint32_t first_file = static_cast<uint32_t>(t.files.size() / layout::kFileStride);
      for (const EntryBlock& f : d.files) {
        t.files.insert(t.files.end(), {first_directory + static_cast<uint32_t>(k), s.append(f.path), 0, 0});
        element_files.insert(f.path);
      }
      if (options_.previous) {
        // One stamp row per file row, so that both tables share the index. A file without a stamp
        // gets zeros and is told apart by the first column.
        for (const std::optional<utils::fs::FileStamp>& stamp : d.stamps) {
          if (stamp) t.file_stamps.insert(t.file_stamps.end(), {1, stamp->device, stamp->inode, stamp->size, stamp->mtime_ns});
          else t.file_stamps.insert(t.file_stamps.end(), {0, 0, 0, 0, 0});
        }
      }
      for (std::size_t j = 0; j < d.files.size(); ++j) {
        // Files read again are recorded too, with kNone, because the list is indexed by file row.
        // Only they go on to place_entry_blocks when the strings were copied.
        if (copied_strings) previous_file_of_row.push_back(d.previous_files[j]);
        if (copied_strings && d.previous_files[j] != layout::kNone) continue;
        blocks.push_back(&d.files[j]);
        block_rows.push_back(first_file + static_cast<uint32_t>(j));
      }
    }
  }
  // With copied strings and no file read again there is nothing to place, and skipping the call
  // saves building its map of every interned string.
  if ((!copied_strings || !blocks.empty()) && !place_entry_blocks(t, blocks, block_rows, parallel_for())) return std::nullopt;
  if (copied_strings) {
    if (!place_taken_over_entries(t, *options_.previous, previous_file_of_row, parallel_for())) return std::nullopt;
    options_.previous->intern_paths(s);
  }

  // The walk's other files: neither element files nor build profiles. Its folders and every
  // build profile it found (a project or not), for whoever watches the tree for changes where
  // the index knows nothing yet.
  for (const std::string& folder : candidates) t.profiles.push_back(add_path(utils::path::join(folder, build_profile::file_name)));
  // Their texts are made in pieces on the workers, then appended in the walk's order.
  struct Listed {
    std::vector<std::string> folders, text_files;
  };
  constexpr std::size_t kPiece = 4096;
  // Rounded up: 10000 entries make 3 pieces, the last with 1808 of them, and no entries make no
  // pieces.
  std::vector<Listed> pieces((walked.size() + kPiece - 1) / kPiece);
  if (!parallel(pieces.size(), [&](std::size_t p) {
        for (std::size_t i = p * kPiece; i < std::min(walked.size(), (p + 1) * kPiece); ++i) {
          const utils::walk::WalkEntry& e = walked[i];
          // A folder is recorded here and then leaves at the next test, as it is not a regular
          // file. Links end there too and appear in neither list.
          if (e.type == utils::fs::FileType::Directory) pieces[p].folders.push_back(utils::utf8_lossy(e.path));
          if (e.type != utils::fs::FileType::Regular || utils::path::last_component(e.path) == build_profile::file_name) continue;
          std::string text = utils::utf8_lossy(e.path);
          // element_files is only read here, so the workers can share it without a lock. The
          // lookup uses the converted text, not the raw path.
          if (!element_files.count(text)) pieces[p].text_files.push_back(std::move(text));
        }
      })) {
    return std::nullopt;
  }
  // Adding the texts on one thread, piece by piece, gives string ids that do not depend on which
  // worker finished first. Each piece is emptied once its texts are in the table.
  for (Listed& piece : pieces) {
    for (const std::string& folder : piece.folders) t.folders.push_back(add_path(folder));
    for (const std::string& text : piece.text_files) t.text_files.push_back(add_path(text));
    piece = Listed{};
  }
  stage_end();
  if (!sort_entries(t, parallel_for())) return std::nullopt;
  stage_end();
  t.timings = std::move(timings);
  // Stored directly and not through `phase`, which would set the counters back to 0.
  control_.phase.store(static_cast<uint32_t>(Phase::Done));
  return t;
}

}  // namespace

// An empty result means that a stage was cut short. Errors such as the length_error of
// place_entry_blocks pass through to the caller, and `options` and `control` are held by reference
// until the return.
std::optional<IndexTables> build_index(std::string_view folder, const BuildOptions& options, BuildControl& control) {
  Builder builder(options, control);
  return builder.run(folder);
}

// Lists the directory as it is now, on the calling thread. A file named in `reuse` gets a row
// whose entry start and count are kNone and no entries, which marks it as kept; any other file
// that can be read is scanned, and one that cannot gets no row.
IndexTables rescan_element_directory(std::string_view folder, const std::vector<std::string>& reuse) {
  const std::unordered_set<std::string_view> kept(reuse.begin(), reuse.end());
  auto directory = std::make_shared<const ElementDirectory>(ElementDirectory{utils::uri::Uri::file(folder), nullptr});
  IndexTables t;
  std::vector<EntryBlock> scanned;
  std::vector<uint32_t> rows;
  // A file that is kept is listed, not read (when its listed path is its path in the index).
  files::element_json_file::for_each_element_json_file(directory, [&](const utils::fs::Directory& listing, std::string_view name,
                                                                      const std::string& listed) {
    // The listed path can stand for the index path only if it is valid UTF-8 and comes back
    // unchanged from a file URI. Otherwise the file is read to learn its path, which may still
    // turn out to be one of `kept`.
    const bool clean = utils::is_valid_utf8(listed) && utils::uri::Uri::file(listed).fs_path_text() == listed;
    std::optional<ElementJsonFile> file;
    if (!clean || !kept.count(listed)) {
      file = files::element_json_file::read_listed_file(directory, listing, name, listed);
      if (!file) return;
    }
    const std::string path = file ? file->file_path() : listed;
    t.files.insert(t.files.end(), {0, t.strings.intern(path), layout::kNone, layout::kNone});
    // Past this line `file` is set: it is left empty only when the listed path is in `kept`, and
    // then `path` is that same path.
    if (kept.count(path)) return;
    rows.push_back(static_cast<uint32_t>(t.files.size() / layout::kFileStride) - 1);
    scanned.push_back(scan_file(*file));
  });
  std::vector<EntryBlock*> blocks;
  // Addresses are taken after the listing is over, since `scanned` may move its blocks while it
  // grows.
  for (EntryBlock& b : scanned) blocks.push_back(&b);
  place_entry_blocks(t, blocks, rows, run_serially);
  sort_entries(t);
  return t;
}

// Gives the entries of a text that belongs to no file: the file column of each row is 0, and the
// spans count from the start of `text`.
IndexTables scan_text_entries(std::string_view text) {
  IndexTables t;
  std::shared_ptr<files::JsonParser> parser = files::JsonParser::make();
  if (!parser) throw std::runtime_error("no JSON parser could be made");
  EntryBlock block = make_entry_block({}, text, references::scan_element_text(text, *parser));
  // A files row only while the entries are placed: these tables hold the entries alone.
  t.files.assign(layout::kFileStride, 0);
  EntryBlock* blocks[] = {&block};
  // Row 0 has to exist during the call, because placing a block writes its entry start and count
  // there.
  const uint32_t rows[] = {0};
  place_entry_blocks(t, blocks, rows, run_serially);
  t.files.clear();
  sort_entries(t);
  return t;
}

}  // namespace quorin_project_detector::workspace
