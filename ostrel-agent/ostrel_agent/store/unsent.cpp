#include "ostrel_agent/store/unsent.hpp"

#include <algorithm>
#include <cerrno>

#include "ostrel_agent/store/json_reader.hpp"
#include "ostrel_agent/store/json_text.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/settings/lock.hpp"

namespace ostrel_agent::store {

namespace {

namespace fs = ostrel_core::fs;
using ostrel_core::errors::Error;
using ostrel_core::errors::ErrorKind;

constexpr std::string_view kUnsentName = "unsent-messages";
// A hang-up gives the terminal back soon: another program's lock is waited for no longer than this.
constexpr std::chrono::milliseconds kUnsentLockWait{2000};

// The texts of a file's content: a JSON array of strings, else the whole content as one text.
std::vector<std::string> texts_of(std::string_view content) {
    std::vector<std::string> texts;
    JsonReader reader(content);
    const bool listed = reader.array([&] {
        std::string text;
        if (!reader.string(text)) return false;
        texts.push_back(std::move(text));
        return true;
    }) && reader.at_end();
    if (listed) return texts;
    texts.clear();
    if (content.find_first_not_of(" \t\r\n") != std::string_view::npos) texts.emplace_back(content);
    return texts;
}

}  // namespace

std::optional<Path> unsent_file(const Store& store, const Path& vault) {
    auto folder = store.dir(vault);
    if (!folder) return std::nullopt;
    return *folder / std::string(kUnsentName);
}

Status keep_unsent(const Store& store, const Path& vault, const std::vector<std::string>& texts) {
    if (texts.empty()) return {};
    auto path = unsent_file(store, vault);
    if (!path) return std::unexpected(Error::own(ErrorKind::Unavailable, "the app has no data folder"));
    const Path folder = path->parent();
    if (auto made = fs::make_folders(folder.parent().parent()); !made) return std::unexpected(made.error());
    if (auto made = fs::make_folders(folder, 0700); !made) return std::unexpected(made.error());
    auto lock = ostrel_core::settings::lock(folder, std::min(store.lock_wait, kUnsentLockWait));
    if (!lock) return std::unexpected(lock.error());

    std::vector<std::string> all;
    if (auto kept = read_unsent(store, vault); kept) {
        all = std::move(*kept);
    } else {
        // What lies there cannot be read back as text: it is not written over.
        return std::unexpected(kept.error());
    }
    all.insert(all.end(), texts.begin(), texts.end());
    std::string out = "[";
    for (const std::string& text : all) {
        if (out.size() > 1) out += ',';
        put_text(out, text);
    }
    out += "]\n";
    // A new file is made private; one already there is replaced keeping its (private) bits.
    auto written = fs::write_whole(*path, out, true);
    if (!written && written.error().kind() == ErrorKind::AlreadyExists)
        written = fs::write_replacing(*path, out);
    return written;
}

Result<std::vector<std::string>> read_unsent(const Store& store, const Path& vault) {
    auto path = unsent_file(store, vault);
    if (!path) return std::vector<std::string>();
    auto text = fs::read_text(*path);
    if (!text) {
        if (text.error().kind() == ErrorKind::NotFound) return std::vector<std::string>();
        return std::unexpected(text.error());
    }
    return texts_of(*text);
}

Status drop_unsent(const Store& store, const Path& vault) {
    auto path = unsent_file(store, vault);
    if (!path) return {};
    if (fs::calls().unlink(path->bytes().c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(Error::os(errno));
    }
    return {};
}

}  // namespace ostrel_agent::store
