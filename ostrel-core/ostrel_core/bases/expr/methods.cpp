// `Env::method`: a method call on a value, dispatched by the kind of the receiver. The per-kind tables
// live beside it (number_methods, text_methods, date_methods, list_methods, file_methods).
#include <iterator>
#include <string>
#include <vector>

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
std::optional<Value> any_kind_method(const Index& index, const Value& v, Method name, const Args& args) {
    if (name == Method::IsType)
        return Value(!args.empty() && v.type_name() == text::lower(display(index, args[0])));
    if (name == Method::IsEmpty) {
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
    if (name == Method::IsTruthy) return Value(v.truthy());
    if (name == Method::ToString) return Value(display(index, v));
    return std::nullopt;
}

}  // namespace

Evaluated Env::method(const Value& receiver, MethodName name, const std::vector<Expr>& args) {
    if (auto* list = receiver.get<Value::List>()) {
        if (name.id == Method::Map || name.id == Method::Filter || name.id == Method::Reduce)
            return per_item(*list, name.text, args);
    }
    if (args.empty()) return run_method(receiver, name, args, Args());
    // Most calls pass no more than two arguments: those are held here rather than in a list of their own.
    Value held[2];
    std::vector<Value> more;
    Args values;
    if (args.size() <= std::size(held)) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            Evaluated v = eval(args[i]);
            if (!v) return v;
            held[i] = std::move(*v);
        }
        values = Args(held, args.size());
    } else {
        auto all = argv(args);
        if (!all) return std::unexpected(std::move(all.error()));
        more = std::move(*all);
        values = more;
    }
    return run_method(receiver, name, args, values);
}

Evaluated Env::run_method(const Value& receiver, MethodName name, const std::vector<Expr>& args,
                          Args values) {
    if (auto v = any_kind_method(index, receiver, name.id, values)) return std::move(*v);
    switch (receiver.kind()) {
        case Kind::Null:
            return Value();
        case Kind::Number:
            return number_method(*receiver.get<double>(), name, values);
        case Kind::String: {
            const std::string& s = *receiver.get<std::string>();
            if (auto v = text_method(*this, s, name, values)) return std::move(*v);
            // A text that reads as a date has the date's methods, its arguments evaluated again.
            if (auto date = parse_date(s)) return method(Value(Date{date->first, date->second}), name, args);
            return fault("text has no " + std::string(name.text) + "()");
        }
        case Kind::Date:
            return date_method(index, *receiver.get<Date>(), name, values);
        case Kind::List:
            return list_method(*this, *receiver.get<Value::List>(), name, values);
        case Kind::Link: {
            const Link& link = *receiver.get<Link>();
            if (auto v = link_method(*this, link, name, values)) return std::move(*v);
            // A link that resolves has every method of its row's file, its arguments evaluated again.
            if (auto row = index.resolve(link.target())) return method(Value(File{*row}), name, args);
            return Value();
        }
        case Kind::File:
            return file_method(*this, receiver.get<File>()->row, name, values);
        default:
            return fault(std::string(receiver.type_name()) + "s have no " + std::string(name.text) + "()");
    }
}

}  // namespace ostrel_core::bases::expr
