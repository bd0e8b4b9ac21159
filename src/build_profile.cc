#include "build_profile.h"

#include <new>

#include "utils/fs.h"
#include "utils/json5.h"
#include "utils/path.h"

namespace quorin_project_detector::build_profile {
namespace {

bool has_shape(const utils::JsonValue& root, ProfileKind kind) {
  if (!root.is_object()) return false;
  if (kind == ProfileKind::Project) return root.find_object("app") != nullptr && root.find_array("modules") != nullptr;
  return root.find_array("targets") != nullptr;
}

struct ReadProfile {
  std::string content;
  utils::JsonValue parsed;
};

// A profile whose text or tree cannot be allocated is unreadable like any other: it costs this
// one folder, never the whole search.
template <class Read>
std::optional<ReadProfile> read_and_parse(Read read, ProfileKind kind) try {
  std::optional<std::string> content = read();
  if (!content) return std::nullopt;
  utils::json5::ParseResult result = utils::json5::parse(*content);
  if (!result.value || !has_shape(*result.value, kind)) return std::nullopt;
  return ReadProfile{std::move(*content), std::move(*result.value)};
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

// The profile's path inside `folder`. A folder without a local path has none: a bare relative
// name would read whatever the host process's working directory holds.
std::optional<std::string> locate(const utils::uri::Uri& folder) {
  std::string directory = folder.fs_path_text();
  if (directory.empty()) return std::nullopt;
  return utils::path::join(directory, file_name);
}

}  // namespace

std::optional<BuildProfile> load(const utils::uri::Uri& folder, ProfileKind kind) {
  std::optional<std::string> file_path = locate(folder);
  if (!file_path) return std::nullopt;
  std::optional<ReadProfile> profile = read_and_parse([&] { return utils::fs::read_utf8_file(*file_path); }, kind);
  if (!profile) return std::nullopt;
  return BuildProfile{utils::uri::Uri::file(*file_path), std::move(profile->content), std::move(profile->parsed)};
}

std::optional<BuildProfile> load_in(const utils::uri::Uri& folder, const utils::fs::Directory& opened,
                                    ProfileKind kind) {
  std::optional<std::string> file_path = locate(folder);
  if (!file_path) return std::nullopt;
  std::optional<ReadProfile> profile = read_and_parse([&] { return opened.read_utf8_child(file_name); }, kind);
  if (!profile) return std::nullopt;
  return BuildProfile{utils::uri::Uri::file(*file_path), std::move(profile->content), std::move(profile->parsed)};
}

void reload(const utils::uri::Uri& folder, ProfileKind kind, BuildProfile& profile) {
  std::optional<std::string> file_path = locate(folder);
  if (!file_path) return;
  std::optional<ReadProfile> fresh = read_and_parse([&] { return utils::fs::read_utf8_file(*file_path); }, kind);
  if (!fresh) return;
  profile.content = std::move(fresh->content);
  profile.parsed = std::move(fresh->parsed);
}

}  // namespace quorin_project_detector::build_profile
