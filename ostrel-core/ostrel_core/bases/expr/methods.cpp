// `Env::method`: a method call on a value, dispatched by the kind of the receiver. The per-kind tables
// live beside it (number_methods, text_methods, date_methods, list_methods, file_methods).
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/date_methods.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/file_methods.hpp"
#include "ostrel_core/bases/expr/list_methods.hpp"
#include "ostrel_core/bases/expr/number_methods.hpp"
#include "ostrel_core/bases/expr/row.hpp"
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

// `run(values)` once the arguments are evaluated. One argument that is a name or a literal is read where its
// value is (`Env::operand`); up to two others are held here rather than in a list of their own.
template <class Run>
Evaluated with_args(Env& env, const std::vector<Expr>& args, Run&& run) {
    if (args.empty()) return run(Args());
    if (args.size() == 1) {
        Evaluated held{std::in_place};
        const Value* at = env.operand(args[0], held);
        if (!at) return held;
        return run(Args(at, 1));
    }
    if (args.size() == 2) {
        Value held[2];
        for (std::size_t i = 0; i < args.size(); ++i) {
            Evaluated v = env.eval(args[i]);
            if (!v) return v;
            held[i] = std::move(*v);
        }
        return run(Args(held, args.size()));
    }
    auto all = env.argv(args);
    if (!all) return std::unexpected(std::move(all.error()));
    return run(Args(*all));
}

// The text of a row's text field ("name", "basename", "path", "folder", "ext"); none for other fields.
const std::string* row_text(const Row& r, std::string_view field) {
    if (field == "name") return &r.name;
    if (field == "basename") return &r.basename;
    if (field == "path") return &r.path;
    if (field == "folder") return &r.folder;
    if (field == "ext") return &r.ext;
    return nullptr;
}

}  // namespace

Evaluated Env::method(const Value& receiver, MethodName name, const std::vector<Expr>& args) {
    if (auto* list = receiver.get<Value::List>()) {
        if (name.id == Method::Map || name.id == Method::Filter || name.id == Method::Reduce)
            return per_item(*list, name.text, args);
    }
    return with_args(*this, args, [&](Args values) { return run_method(receiver, name, args, values); });
}

const std::string* Env::file_text(const node::Member& field) const {
    const auto* owner = field.object->get<node::Name>();
    if (owner == nullptr || owner->bound != Bound::File || row >= index.rows.size()) return nullptr;
    // A local of that name stands for something else.
    for (const auto& local : locals)
        if (local.first == owner->name) return nullptr;
    return row_text(index.rows[row], field.name);
}

Evaluated Env::text_field_method(const std::string& text, MethodName name, const std::vector<Expr>& args) {
    // What evaluating the field as a value takes: a step for its node, then its text's size.
    if (nesting >= kMaxEvalNesting) return fault("formula is nested too deeply");
    if (auto paid = budget.charge(1); !paid) return fault(std::move(paid.error()));
    if (auto paid = budget.charge_text(text.size()); !paid) return fault(std::move(paid.error()));
    return with_args(*this, args, [&](Args values) -> Evaluated {
        if (is_text_method(name.id)) return text_method(*this, text, name, values);
        // The methods of every kind, a text read as a date and the failure: as for any text value.
        return run_method(Value(text), name, args, values);
    });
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
            if (is_text_method(name.id)) return text_method(*this, s, name, values);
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
