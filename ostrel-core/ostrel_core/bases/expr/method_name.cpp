/*
 * Maps names to small enum values by exact, case-sensitive comparison. Both functions are pure and
 * never fail: an unknown name gets the catch-all value, and the fault, if there is one, comes at
 * evaluation, where the receiver is known. `Method` ids feed the dispatch in `Env::run_method` and
 * the per-kind tables, while `Bound` tells what a bare name refers to.
 */
#include "ostrel_core/bases/expr/method_name.hpp"

namespace ostrel_core::bases::expr {

Method method_of(std::string_view name) {
    // Parsing looks every member name up: the size picks the few names to compare with.
    const auto is = [&](std::string_view text) { return name == text; };
    // Each name must stand under the case of its own length, or it can never match. A new method
    // needs its enum value, its line here and a branch where a receiver answers it.
    switch (name.size()) {
        case 3:
            // `Env::method` looks for this id, Filter and Reduce before it evaluates arguments,
            // because on a list they receive the argument expressions themselves.
            if (is("map")) return Method::Map;
            if (is("sum")) return Method::Sum;
            if (is("min")) return Method::Min;
            if (is("max")) return Method::Max;
            if (is("abs")) return Method::Abs;
            if (is("day")) return Method::Day;
            return Method::Other;
        case 4:
            if (is("trim")) return Method::Trim;
            // Has its own id although lists compute it just as they do `average`.
            if (is("mean")) return Method::Mean;
            if (is("join")) return Method::Join;
            if (is("flat")) return Method::Flat;
            if (is("sort")) return Method::Sort;
            if (is("ceil")) return Method::Ceil;
            if (is("year")) return Method::Year;
            if (is("date")) return Method::Date;
            if (is("time")) return Method::Time;
            return Method::Other;
        case 5:
            if (is("lower")) return Method::Lower;
            if (is("upper")) return Method::Upper;
            if (is("title")) return Method::Title;
            // An id says nothing about the receiver; which code runs for it depends on the kind of
            // the value.
            if (is("slice")) return Method::Slice;
            if (is("split")) return Method::Split;
            if (is("floor")) return Method::Floor;
            if (is("round")) return Method::Round;
            if (is("month")) return Method::Month;
            return Method::Other;
        case 6:
            if (is("filter")) return Method::Filter;
            if (is("reduce")) return Method::Reduce;
            if (is("isType")) return Method::IsType;
            if (is("repeat")) return Method::Repeat;
            if (is("unique")) return Method::Unique;
            if (is("format")) return Method::Format;
            if (is("hasTag")) return Method::HasTag;
            if (is("asLink")) return Method::AsLink;
            if (is("asFile")) return Method::AsFile;
            return Method::Other;
        case 7:
            // Like isType, isTruthy and toString, this is answered for every receiver before its
            // kind is looked at.
            if (is("isEmpty")) return Method::IsEmpty;
            if (is("reverse")) return Method::Reverse;
            if (is("replace")) return Method::Replace;
            if (is("average")) return Method::Average;
            if (is("toFixed")) return Method::ToFixed;
            if (is("hasLink")) return Method::HasLink;
            if (is("linksTo")) return Method::LinksTo;
            return Method::Other;
        case 8:
            if (is("isTruthy")) return Method::IsTruthy;
            if (is("toString")) return Method::ToString;
            if (is("contains")) return Method::Contains;
            if (is("endsWith")) return Method::EndsWith;
            if (is("relative")) return Method::Relative;
            if (is("inFolder")) return Method::InFolder;
            return Method::Other;
        case 10:
            if (is("startsWith")) return Method::StartsWith;
            return Method::Other;
        case 11:
            if (is("containsAll")) return Method::ContainsAll;
            if (is("containsAny")) return Method::ContainsAny;
            if (is("hasProperty")) return Method::HasProperty;
            return Method::Other;
        // Covers the empty name and lengths with no method, such as nine characters.
        default:
            return Method::Other;
    }
}

Bound bound_of(std::string_view name) {
    if (name == "value") return Bound::Value;
    if (name == "index") return Bound::Index;
    if (name == "acc") return Bound::Acc;
    // Not final: `Env::file_text` still checks for a local of the same name, which takes
    // precedence.
    if (name == "file") return Bound::File;
    if (name == "this") return Bound::This;
    if (name == "note") return Bound::Note;
    if (name == "formula") return Bound::Formula;
    // Case matters here too, so `File` is an ordinary property name.
    return Bound::Property;
}

}  // namespace ostrel_core::bases::expr
