// The settings file as this program last read or wrote it, member by member: the top-level members known to
// be in the settings form as they stand. A save reads the file again under the lock; when another program
// changed a few members, only those are parsed to bring the file into the settings form for the merge.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::settings {

// The members of the file last read or written that `to_json` would write the same.
class SeenFile {
  public:
    // The text of `Settings::from_json(*parse_object(bytes)).to_json()`, reading only the members of `bytes`
    // that differ from the seen ones. None when nothing is seen, when `bytes` are not in the settings form,
    // or when a member that differs cannot be read cleanly or is the format's version: the whole file is then
    // to be read, which also tells why.
    std::optional<std::string> form_of(std::string_view bytes) const;

    // A file read in full without problems; `form` is the settings form of what was read from it. Its members
    // written as `form` writes them are remembered.
    void read(std::string bytes, std::string_view form);

    // A file this program wrote (or left holding what it would have written). Its members equal to those of
    // `mine` or `theirs` (texts in the settings form) are remembered; the merged others are read again when
    // they are next seen.
    void wrote(std::string text, std::string_view mine, std::string_view theirs);

    void clear();

  private:
    // Remembers the members of `text` equal to the member of the same key in `form` or `other_form`.
    void keep(std::string text, std::string_view form, std::string_view other_form);

    // A member of `text_` known to be in the settings form as it stands: a member `to_json` wrote reads back
    // into the same text, whatever file holds it.
    struct Member {
        std::string key;
        std::size_t at = 0;
        std::size_t size = 0;
    };

    std::string text_;
    std::vector<Member> members_;
};

}  // namespace ostrel_core::settings
