// `Env::method`: a method call on a value, dispatched by the kind of the receiver. The per-kind tables
// live beside it (number_methods, text_methods, date_methods, list_methods, file_methods).
#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/date_methods.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/file_methods.hpp"
#include "ostrel_core/bases/expr/list_methods.hpp"
#include "ostrel_core/bases/expr/number_methods.hpp"
#include "ostrel_core/bases/expr/text_methods.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

// The four methods every kind has; none for other names.
std::optional<Value> any_kind_method(const Index& index, const Value& v, std::string_view name,
                                     const Args& args) {
    if (name == "isType")
        return Value(!args.empty() && v.type_name() == text::lower(display(index, args[0])));
    if (name == "isEmpty") {
        switch (v.kind()) {
            case Kind::Null:
                return Value(true);
            case Kind::String:
                return Value(v.get<std::string>()->empty());
            case Kind::List:
                return Value(v.get<Value::List>()->empty());
            case Kind::Object:
                return Value(v.get<Value::Object>()->empty());
            default:
                return Value(false);
        }
    }
    if (name == "isTruthy") return Value(v.truthy());
    if (name == "toString") return Value(display(index, v));
    return std::nullopt;
}

}  // namespace

Evaluated Env::method(const Value& receiver, const std::string& name, const std::vector<Expr>& args) {
    if (auto* list = receiver.get<Value::List>()) {
        const std::string_view n = name;
        if (n == "map" || n == "filter" || n == "reduce") return per_item(*list, n, args);
    }
    auto values = argv(args);
    if (!values) return std::unexpected(std::move(values.error()));
    if (auto v = any_kind_method(index, receiver, name, *values)) return std::move(*v);
    switch (receiver.kind()) {
        case Kind::Null:
            return Value();
        case Kind::Number:
            return number_method(*receiver.get<double>(), name, *values);
        case Kind::String: {
            const std::string& s = *receiver.get<std::string>();
            if (auto v = text_method(*this, s, name, *values)) return std::move(*v);
            // A text that reads as a date has the date's methods, its arguments evaluated again.
            if (auto date = parse_date(s)) return method(Value(Date{date->first, date->second}), name, args);
            return fault("text has no " + name + "()");
        }
        case Kind::Date:
            return date_method(index, *receiver.get<Date>(), name, *values);
        case Kind::List:
            return list_method(*this, *receiver.get<Value::List>(), name, *values);
        case Kind::Link: {
            const Link& link = *receiver.get<Link>();
            if (auto v = link_method(*this, link, name, *values)) return std::move(*v);
            // A link that resolves has every method of its row's file, its arguments evaluated again.
            if (auto row = index.resolve(link.target)) return method(Value(File{*row}), name, args);
            return Value();
        }
        case Kind::File:
            return file_method(*this, receiver.get<File>()->row, name, *values);
        default:
            return fault(std::string(receiver.type_name()) + "s have no " + name + "()");
    }
}

}  // namespace ostrel_core::bases::expr
