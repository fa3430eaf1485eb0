/*
 * Decides whether two formula values are equal and which comes first, picking a rule from their
 * pair of kinds. The two tests are independent, so they can disagree: texts differing only in case
 * are unequal, yet neither orders before the other. Equality needs the index to turn links into
 * rows and calls itself for list items, while ordering uses the values alone. A pair that no rule
 * covers is unequal, or has no order.
 */
#include "ostrel_core/bases/expr/relations.hpp"

#include <cstddef>
#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

// Only zero length counts, so a text of one space is not empty; kinds without a length, such as 0
// or false, never are.
bool is_empty(const Value& v) {
    if (auto* s = v.get<std::string>()) return s->empty();
    if (auto* l = v.get<Value::List>()) return l->empty();
    if (auto* o = v.get<Value::Object>()) return o->empty();
    return false;
}

// The row a link or a file names, if any.
std::optional<std::size_t> row_of(const Index& index, const Value& v) {
    if (auto* f = v.get<File>()) return f->row;
    if (auto* l = v.get<Link>()) return index.resolve(l->target());
    return std::nullopt;
}

// NaN fails all three tests, so it gets no order instead of passing for equal.
std::optional<std::strong_ordering> by_number(double a, double b) {
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    if (a == b) return std::strong_ordering::equal;
    return std::nullopt;  // NaN
}

bool counts_as_number(const Value& v) {
    return v.kind() == Kind::Number || v.kind() == Kind::Boolean || v.kind() == Kind::String;
}

std::optional<DateTime> as_date(const Value& v) {
    if (auto* d = v.get<Date>()) return d->at;
    if (auto* s = v.get<std::string>()) {
        if (auto read = parse_date(*s)) return read->first;
    }
    return std::nullopt;
}

}  // namespace

bool equal(const Index& index, const Value& a, const Value& b) {
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    // Settled first so that the later rules see no null: null equals "" but not 0 or false.
    if (ka == Kind::Null || kb == Kind::Null) return ka == kb || is_empty(ka == Kind::Null ? b : a);
    if (ka == Kind::Boolean && kb == Kind::Boolean) return *a.get<bool>() == *b.get<bool>();
    if (ka == Kind::Number || kb == Kind::Number) {
        const Value& other = ka == Kind::Number ? b : a;
        // A boolean stops here, so true never equals 1.
        if (other.kind() != Kind::Number && other.kind() != Kind::String) return false;
        const auto n = other.num();
        return n && *n == *(ka == Kind::Number ? a : b).get<double>();
    }
    if (ka == Kind::String && kb == Kind::String) return *a.get<std::string>() == *b.get<std::string>();
    if (ka == Kind::String && kb == Kind::Link) return *a.get<std::string>() == b.get<Link>()->target();
    if (ka == Kind::Link && kb == Kind::String) return a.get<Link>()->target() == *b.get<std::string>();
    if (ka == Kind::Date && kb == Kind::Date) return a.get<Date>()->at == b.get<Date>()->at;
    if (ka == Kind::List && kb == Kind::List) {
        const auto& la = *a.get<Value::List>();
        const auto& lb = *b.get<Value::List>();
        if (la.size() != lb.size()) return false;
        // Items follow the same rules, so a list holding null equals one holding "" in that place.
        for (std::size_t i = 0; i < la.size(); ++i)
            if (!equal(index, la[i], lb[i])) return false;
        return true;
    }
    const bool a_ref = ka == Kind::Link || ka == Kind::File;
    const bool b_ref = kb == Kind::Link || kb == Kind::File;
    if (a_ref && b_ref) {
        const auto ra = row_of(index, a);
        const auto rb = row_of(index, b);
        // Two links spelled differently are equal when both resolve to one row. If either fails to
        // resolve, two links fall back to their exact targets, and a link against a file is
        // unequal.
        if (ra && rb) return *ra == *rb;
        if (ka == Kind::Link && kb == Kind::Link) return a.get<Link>()->target() == b.get<Link>()->target();
    }
    return false;
}

std::optional<std::strong_ordering> compare(const Value& a, const Value& b) {
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (ka == Kind::String && kb == Kind::String) {
        // Both texts must read as numbers: "10" comes after "9", but "10" comes before "9a"
        // because that pair is compared as lower-cased text.
        const auto na = a.num();
        const auto nb = b.num();
        if (na && nb) return by_number(*na, *nb);
        return text::lower(*a.get<std::string>()) <=> text::lower(*b.get<std::string>());
    }
    // One date is enough to have the other side's text parsed as a date; two texts never get here,
    // so they are not compared as dates.
    if (ka == Kind::Date || kb == Kind::Date) {
        if ((ka != Kind::Date && ka != Kind::String) || (kb != Kind::Date && kb != Kind::String))
            return std::nullopt;
        const auto da = as_date(a);
        const auto db = as_date(b);
        if (!da || !db) return std::nullopt;
        return *da <=> *db;
    }
    if (ka == Kind::Duration && kb == Kind::Duration)
        return expr::compare(*a.get<Duration>(), *b.get<Duration>());
    // Two texts have already returned, so at least one side is a number or a boolean.
    if (counts_as_number(a) && counts_as_number(b)) {
        const auto na = a.num();
        const auto nb = b.num();
        if (na && nb) return by_number(*na, *nb);
    }
    return std::nullopt;
}

}  // namespace ostrel_core::bases::expr
