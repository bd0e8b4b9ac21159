#pragma once
// The build-profile.json5 of a project or module folder: locating, reading, parsing, the
// acceptance shapes, and reloading.
#include <optional>
#include <string>
#include <string_view>

#include "utils/fs.h"
#include "utils/json_value.h"
#include "utils/uri.h"

namespace quorin_project_detector::build_profile {

enum class ProfileKind { Project, Module };

// The profile's file name inside a project or module folder.
inline constexpr std::string_view file_name = "build-profile.json5";

struct BuildProfile {
  utils::uri::Uri uri;     // the file's location
  std::string content;     // the whole file as read
  utils::JsonValue parsed; // its parsed form; always of the owner's shape
};

// Reads and parses the profile in `folder`; nothing when it is missing, unreadable, not JSON5
// or not of the shape of `kind`. A folder without a local path has no profile.
std::optional<BuildProfile> load(const utils::uri::Uri& folder, ProfileKind kind);

// As load, the profile read through the handle of its folder, already opened, and never
// through a link.
std::optional<BuildProfile> load_in(const utils::uri::Uri& folder, const utils::fs::Directory& opened,
                                    ProfileKind kind);

// Reads the profile again; on success replaces content and tree together, else keeps them.
void reload(const utils::uri::Uri& folder, ProfileKind kind, BuildProfile& profile);

// The members that projects and modules share, for any owner with a folder `uri`, a
// `build_profile` and its `profile_kind`.
template <class Owner>
void reload_owner(Owner& owner) {
  reload(owner.uri, Owner::profile_kind, owner.build_profile);
}
template <class Owner>
utils::uri::Uri profile_uri(const Owner& owner) {
  return owner.build_profile.uri;
}
template <class Owner>
const std::string& profile_content(const Owner& owner) {
  return owner.build_profile.content;
}
template <class Owner>
const utils::JsonValue& parsed_profile(const Owner& owner) {
  return owner.build_profile.parsed;
}

}  // namespace quorin_project_detector::build_profile
