// The file tree of the side panel (`Vault::tree`): every folder's subfolders and files in display order,
// from the lists of the last scan.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/note/folder.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

Path parent_of(const Path& p) {
    return p.has_parent() ? p.parent() : Path();
}

std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Sorts `items` stably by the lower-cased text `key` gives for each. The keys are sorted with the places
// of their items, which then move once each, and not at all when they stand in order already (the notes
// come sorted by their paths, which mostly sorts their names too).
template <class T, class Key>
void sort_by_lower(std::vector<T>& items, Key key) {
    if (items.size() < 2) return;
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(text::lower(key(items[i])), i);
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(keyed.begin(), keyed.end(), by_key)) return;
    std::stable_sort(keyed.begin(), keyed.end(), by_key);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
    items = std::move(sorted);
}

// The folder of each path in turn. The files of one folder mostly come one after another (notes and files
// are in path order), so a path that is the last one's folder, a "/" and a plain name goes to that folder
// without making its parent's path and looking it up.
class FolderOf {
  public:
    explicit FolderOf(std::map<Path, note::Folder>& tree) : tree_(tree) {}

    note::Folder& operator()(const Path& p) {
        const std::string_view bytes = p.bytes();
        const std::size_t cut = bytes.rfind('/');
        if (last_ != nullptr && cut != std::string_view::npos && cut > 0 &&
            bytes.substr(0, cut) == last_path_.bytes()) {
            const std::string_view name = bytes.substr(cut + 1);
            if (!name.empty() && name != "." && name != "..") return *last_;
        }
        last_path_ = parent_of(p);
        last_ = &tree_[last_path_];
        return *last_;
    }

  private:
    std::map<Path, note::Folder>& tree_;
    note::Folder* last_ = nullptr;
    Path last_path_;
};

std::map<Path, note::Folder> build_tree(const std::vector<note::Note>& notes, const std::vector<Path>& files,
                                        const std::vector<Path>& folders) {
    std::map<Path, note::Folder> tree;
    FolderOf folder_of(tree);
    for (const Path& folder : folders) folder_of(folder).subfolders.push_back(folder);
    for (const note::Note& n : notes) folder_of(n.path).files.push_back({n.name, n.path, {}});
    for (const Path& file : files) {
        folder_of(file).files.push_back(
            {text::lossy(file.stem()), file, upper_ascii(text::lossy(file.extension()))});
    }
    for (auto& [path, folder] : tree) {
        sort_by_lower(folder.subfolders, [](const Path& p) { return paths::rel_str(p); });
        sort_by_lower(folder.files, [](const note::TreeFile& f) { return std::string_view(f.name); });
    }
    return tree;
}

}  // namespace

std::shared_ptr<const std::map<Path, note::Folder>> Vault::tree() const {
    auto cache = tree_cache.use();
    const CacheKey now{tree_generation, notes.size(), files.size()};
    if (!cache->value || cache->key != now || cache->extra != folders.size()) {
        cache->value =
            std::make_shared<const std::map<Path, note::Folder>>(build_tree(notes, files, folders));
        cache->key = now;
        cache->extra = folders.size();
    }
    return cache->value;
}

}  // namespace ostrel_core::vault
