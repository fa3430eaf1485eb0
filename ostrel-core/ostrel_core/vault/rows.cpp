#include "ostrel_core/vault/rows.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <string>
#include <variant>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {

namespace {

using SysTime = std::chrono::system_clock::time_point;

fs::Result<SysTime> stamp_time(const struct statx_timestamp& ts) {
    using namespace std::chrono;
    // Beyond the clock's range (about 292 years around 1970) a time cannot be represented.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (ts.tv_sec > limit || ts.tv_sec < -limit) {
        return std::unexpected(fs::Error::own(fs::ErrorKind::Other, "time out of range"));
    }
    return SysTime(duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

std::string nested_text(const props::Nested& nested) {
    std::string out;
    for (std::size_t i = 1; i < nested.lines.size(); ++i) {
        std::string_view line = text::trim(nested.lines[i]);
        if (i > 1) out.push_back(' ');
        out.append(line);
    }
    return out;
}

bases::expr::Value typed(const props::Val& val) {
    if (const auto* scalar = std::get_if<props::Scalar>(&val)) {
        return bases::prop_value(scalar->text, scalar->quoted);
    }
    if (const auto* list = std::get_if<props::List>(&val)) {
        bases::expr::Value::List items;
        items.reserve(list->items.size());
        for (const props::Item& item : list->items)
            items.push_back(bases::prop_value(item.text, item.quoted));
        return items;
    }
    return nested_text(std::get<props::Nested>(val));
}

}  // namespace

FileMeta file_meta(const paths::Path* folder, const paths::Path& rel) {
    FileMeta meta;
    if (folder == nullptr) return meta;
    const std::string full = (*folder / rel).bytes();
    if (full.find('\0') != std::string::npos) return meta;
    struct statx stx {};
    if (fs::calls().statx(full.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &stx) != 0) return meta;
    const auto missing = std::unexpected(fs::Error::own(fs::ErrorKind::Other, "not given"));
    meta.ctime = bases::to_datetime((stx.stx_mask & STATX_BTIME) != 0 ? stamp_time(stx.stx_btime) : missing);
    meta.mtime = bases::to_datetime((stx.stx_mask & STATX_MTIME) != 0 ? stamp_time(stx.stx_mtime) : missing);
    meta.size = stx.stx_size;
    return meta;
}

void fill_props(bases::expr::Row& row, std::string_view note_text) {
    std::optional<props::Parsed> parsed = props::parse(note_text);
    if (!parsed) return;
    std::erase_if(parsed->props, [](const props::Prop& prop) { return prop.key.empty(); });
    row.properties.reserve(parsed->props.size());
    for (const props::Prop& prop : parsed->props) row.properties.emplace_back(prop.key, typed(prop.val));
    row.props = std::move(parsed->props);
}

void fill_names(bases::expr::Row& row, const paths::Path& rel) {
    row.key = rel;
    row.path = paths::rel_str(rel);
    row.name = text::lossy(rel.file_name());
    row.basename = text::lossy(rel.stem());
    row.folder = rel.has_parent() ? paths::rel_str(rel.parent()) : std::string();
    row.ext = text::lower(text::lossy(rel.extension()));
}

bases::expr::Row file_row(const paths::Path* folder, const paths::Path& rel) {
    bases::expr::Row row;
    fill_names(row, rel);
    FileMeta meta = file_meta(folder, rel);
    row.ctime = meta.ctime;
    row.mtime = meta.mtime;
    row.size = static_cast<double>(meta.size.value_or(0));
    return row;
}

}  // namespace ostrel_core::vault
