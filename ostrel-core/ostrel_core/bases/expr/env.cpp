#include "ostrel_core/bases/expr/env.hpp"

#include <cmath>
#include <variant>

#include "ostrel_core/bases/durations.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/relations.hpp"
#include "ostrel_core/bases/expr/span.hpp"

namespace ostrel_core::bases::expr {

namespace {

std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

// The span a value stands for after a date: a duration, or a text that reads as one.
std::optional<Duration> as_span(const Value& v) {
    if (auto* d = v.get<Duration>()) return *d;
    if (auto* s = v.get<std::string>()) return parse_duration(*s);
    return std::nullopt;
}

Evaluated from(std::expected<Date, std::string> r) {
    if (!r) return fail(std::move(r.error()));
    return Value(*r);
}
Evaluated from(std::expected<Duration, std::string> r) {
    if (!r) return fail(std::move(r.error()));
    return Value(*r);
}

}  // namespace

Value formula_marker() {
    Value::Object marker;
    marker.emplace_back(std::string(kFormulaMarker), Value());
    return Value(std::move(marker));
}

Evaluated Env::eval(const Expr& e) {
    switch (e.kind()) {
        case Expr::Kind::Literal:
            return e.get<node::Literal>()->value;
        case Expr::Kind::Name:
            return name(e.get<node::Name>()->name);
        case Expr::Kind::Unary: {
            const auto& n = *e.get<node::Unary>();
            Evaluated v = eval(*n.operand);
            if (!v) return v;
            if (n.op == '!') return Value(!v->truthy());
            if (auto* d = v->get<double>()) return Value(-*d);
            if (auto* span = v->get<Duration>()) return Value(negate(*span));
            return fail("cannot negate a " + std::string(v->type_name()));
        }
        case Expr::Kind::Binary: {
            const auto& n = *e.get<node::Binary>();
            return binop(n.op, *n.left, *n.right);
        }
        case Expr::Kind::List: {
            auto items = argv(e.get<node::List>()->items);
            if (!items) return fail(std::move(items.error()));
            return Value(std::move(*items));
        }
        case Expr::Kind::Call:
            if (auto* callee = e.get<node::Call>()->callee->get<node::Name>())
                return fail("unknown function " + callee->name + "()");
            [[fallthrough]];
        case Expr::Kind::Member:
        case Expr::Kind::Index:
            break;
    }
    // Member access, indexing and method calls come with the functions and methods of formulas.
    return fail("this cannot be evaluated yet");
}

std::expected<std::vector<Value>, std::string> Env::argv(const std::vector<Expr>& args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const Expr& arg : args) {
        Evaluated v = eval(arg);
        if (!v) return fail(std::move(v.error()));
        out.push_back(std::move(*v));
    }
    return out;
}

Evaluated Env::binop(std::string_view op, const Expr& left, const Expr& right) {
    Evaluated a = eval(left);
    if (!a) return a;
    if (op == "&&") return a->truthy() ? eval(right) : a;
    if (op == "||") return a->truthy() ? a : eval(right);
    Evaluated b = eval(right);
    if (!b) return b;
    return apply(op, *a, *b);
}

Evaluated Env::apply(std::string_view op, const Value& a, const Value& b) const {
    if (op == "==") return Value(equal(a, b));
    if (op == "!=") return Value(!equal(a, b));
    if (op == "<" || op == ">" || op == "<=" || op == ">=") {
        const auto order = compare(a, b);
        if (!order) return Value(false);
        if (op == "<") return Value(*order < 0);
        if (op == ">") return Value(*order > 0);
        if (op == "<=") return Value(*order <= 0);
        return Value(*order >= 0);
    }
    const auto na = a.num();
    const auto nb = b.num();
    const bool numbers = na && nb;
    if (op == "+") {
        // The first rule that applies, in this order.
        const auto concat = [&] { return Value(display(index, a) + display(index, b)); };
        if (a.kind() == Kind::String)
            return numbers && b.kind() != Kind::String ? Value(*na + *nb) : concat();
        if (auto* date = a.get<Date>()) {
            if (auto span = as_span(b)) return from(add(*date, *span));
        }
        if (a.kind() == Kind::Duration && b.kind() == Kind::Duration)
            return from(add(*a.get<Duration>(), *b.get<Duration>()));
        if (b.kind() == Kind::String) return numbers ? Value(*na + *nb) : concat();
        if (a.kind() == Kind::List && b.kind() == Kind::List) {
            Value::List joined = *a.get<Value::List>();
            const auto& right = *b.get<Value::List>();
            joined.insert(joined.end(), right.begin(), right.end());
            return Value(std::move(joined));
        }
        return numbers ? Value(*na + *nb) : Value();
    }
    if (op == "-") {
        if (auto* date = a.get<Date>()) {
            if (auto span = as_span(b)) return from(add(*date, negate(*span)));
            if (auto* other = b.get<Date>()) return from(between(other->at, date->at));
        }
        if (a.kind() == Kind::Duration && b.kind() == Kind::Duration)
            return from(subtract(*a.get<Duration>(), *b.get<Duration>()));
        return numbers ? Value(*na - *nb) : Value();
    }
    if (!numbers) return Value();
    if (op == "*") return Value(*na * *nb);
    if (op == "/") return Value(*na / *nb);
    if (op == "%") return Value(std::fmod(*na, *nb));
    return fail("unknown operator " + std::string(op));
}

bool Env::equal(const Value& a, const Value& b) const {
    return expr::equal(index, a, b);
}

std::optional<std::strong_ordering> Env::compare(const Value& a, const Value& b) const {
    return expr::compare(a, b);
}

Value Env::name(const std::string& name) const {
    for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        if (it->first == name) return it->second;
    if (name == "file") return Value(File{row});
    if (name == "this") return this_row ? Value(File{*this_row}) : Value();
    static const std::vector<std::pair<std::string, Value>> kNone;
    const auto& properties = row < index.rows.size() ? index.rows[row].properties : kNone;
    if (name == "note") return Value(Value::Object(properties.begin(), properties.end()));
    if (name == "formula") return formula_marker();
    for (const auto& [key, value] : properties)
        if (key == name) return value;
    return Value();
}

}  // namespace ostrel_core::bases::expr
