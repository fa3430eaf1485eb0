#include "ostrel_core/bases/expr/env.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ostrel_core/bases/durations.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/relations.hpp"
#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/bases/expr/text_methods.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

// The span a value stands for after a date: a duration, or a text that reads as one.
std::optional<Duration> as_span(const Value& v) {
    if (auto* d = v.get<Duration>()) return *d;
    if (auto* s = v.get<std::string>()) return parse_duration(*s);
    return std::nullopt;
}

Evaluated from(errors::Result<Date> r) {
    if (!r) return fault(std::move(r.error()));
    return Value(*r);
}
Evaluated from(errors::Result<Duration> r) {
    if (!r) return fault(std::move(r.error()));
    return Value(*r);
}

// Why a new step of evaluation may not start (the nesting too deep, the budget spent), else none; the first
// step of an evaluation starts the budget's count.
std::optional<Evaluated> refused_step(Env& env) {
    if (env.nesting >= kMaxEvalNesting) return fault("formula is nested too deeply");
    if (env.nesting == 0) env.budget.start();
    if (auto paid = env.budget.charge(1); !paid) return fault(std::move(paid.error()));
    return std::nullopt;
}

// Keeps the evaluation one level deeper while it lives.
class EvalLevel {
  public:
    explicit EvalLevel(std::uint16_t& nesting) : nesting_(nesting) { ++nesting_; }
    ~EvalLevel() { --nesting_; }
    EvalLevel(const EvalLevel&) = delete;
    EvalLevel& operator=(const EvalLevel&) = delete;

  private:
    std::uint16_t& nesting_;
};

// A list position from an index number: cut toward zero (NaN is 0, values beyond the integer range held at
// its ends), a negative one counted from the end; none outside the list.
std::optional<std::size_t> position(double number, std::size_t size) {
    constexpr double kMax = 9.2e18;  // below the largest 64-bit integer, far beyond any list
    const double cut = std::isnan(number) ? 0.0 : std::trunc(std::clamp(number, -kMax, kMax));
    std::int64_t i = static_cast<std::int64_t>(cut);
    if (i < 0) i += static_cast<std::int64_t>(size);
    if (i < 0 || static_cast<std::uint64_t>(i) >= size) return std::nullopt;
    return static_cast<std::size_t>(i);
}

Value links_of(const text::TextList& targets) {
    Value::List out;
    out.reserve(targets.size());
    for (const std::string_view t : targets) out.emplace_back(Link{t});
    return Value(std::move(out));
}

Value date_of(const std::optional<DateTime>& at) {
    return at ? Value(Date{*at, true}) : Value();
}

// `budget.admit(v)` with the common kinds charged here rather than through a call: a text by its size, a
// number, a boolean, a date and the like by nothing beyond the step that read them (but a spent budget still
// refuses). Lists, objects and links are walked by `Budget::admit`.
[[gnu::always_inline]] inline errors::Status admit_here(Budget& budget, const Value& v) {
    switch (v.kind()) {
        case Kind::String:
            return budget.charge_text(v.get<std::string>()->size());
        case Kind::List:
        case Kind::Object:
        case Kind::Link:
            return budget.admit(v);
        default:
            return budget.charge(0);
    }
}

// Puts `locals` and `depth` back as they were, on every way out of a scope.
class Restore {
  public:
    explicit Restore(Env& env) : env_(env), locals_(env.locals.size()), depth_(env.depth) {}
    ~Restore() {
        env_.locals.resize(locals_);
        env_.depth = depth_;
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    Env& env_;
    std::size_t locals_;
    std::uint8_t depth_;
};

}  // namespace

Value formula_marker() {
    Value::Object marker;
    marker.emplace_back(std::string(kFormulaMarker), Value());
    return Value(std::move(marker));
}

Evaluated Env::eval(const Expr& e) {
    if (auto refused = refused_step(*this)) return std::move(*refused);
    const EvalLevel level(nesting);
    switch (e.kind()) {
        case Expr::Kind::Literal:
            return copied(e.get<node::Literal>()->value);
        case Expr::Kind::Name: {
            Value made;
            auto found = named(*e.get<node::Name>(), made);
            if (!found) return fault(std::move(found.error()));
            if (*found == &made) return made;
            return copied(**found);
        }
        case Expr::Kind::Unary: {
            const auto& n = *e.get<node::Unary>();
            Evaluated v = eval(*n.operand);
            if (!v) return v;
            if (n.op == '!') return Value(!v->truthy());
            if (auto* d = v->get<double>()) return Value(-*d);
            if (auto* span = v->get<Duration>()) return Value(negate(*span));
            return fault("cannot negate a " + std::string(v->type_name()));
        }
        case Expr::Kind::Binary: {
            const auto& n = *e.get<node::Binary>();
            return binop(n.code, *n.left, *n.right);
        }
        case Expr::Kind::List: {
            auto items = argv(e.get<node::List>()->items);
            if (!items) return fault(std::move(items.error()));
            return admitted(Value(std::move(*items)));
        }
        case Expr::Kind::Member: {
            const auto& n = *e.get<node::Member>();
            // A property is read where it is, not copied first ("tags.length" of a long list).
            if (auto* name = n.object->get<node::Name>()) {
                Value made;
                auto found = named(*name, made);
                if (!found) return fault(std::move(found.error()));
                return member(**found, n.name);
            }
            Evaluated object = eval(*n.object);
            if (!object) return object;
            return member(*object, n.name);
        }
        case Expr::Kind::Index: {
            const auto& n = *e.get<node::Index>();
            // A name is read in place, after the index (a name cannot fail but for the budget).
            Evaluated object;
            Value made;
            const Value* in = nullptr;
            if (!n.object->get<node::Name>()) {
                object = eval(*n.object);
                if (!object) return object;
                in = &*object;
            }
            Evaluated at = eval(*n.index);
            if (!at) return at;
            if (!in) {
                auto found = named(*n.object->get<node::Name>(), made);
                if (!found) return fault(std::move(found.error()));
                in = *found;
            }
            if (auto* text = at->get<std::string>()) return member(*in, *text);
            const auto* list = in->get<Value::List>();
            const auto* number = at->get<double>();
            if (!list || !number) return Value();
            if (auto i = position(*number, list->size())) return copied((*list)[*i]);
            return Value();
        }
        case Expr::Kind::Call: {
            const auto& n = *e.get<node::Call>();
            if (auto* callee = n.callee->get<node::Name>()) return global(callee->name, n.args);
            if (auto* callee = n.callee->get<node::Member>()) {
                if (auto* name = callee->object->get<node::Name>()) {
                    Value made;
                    auto found = named(*name, made);
                    if (!found) return fault(std::move(found.error()));
                    return method(**found, {callee->method, callee->name}, n.args);
                }
                if (auto* field = callee->object->get<node::Member>()) {
                    if (const std::string* text = file_text(*field))
                        return text_field_method(*text, {callee->method, callee->name}, n.args);
                }
                Evaluated receiver = eval(*callee->object);
                if (!receiver) return receiver;
                return method(*receiver, {callee->method, callee->name}, n.args);
            }
            return fault("this cannot be called");
        }
    }
    return Value();
}

errors::Result<std::vector<Value>> Env::argv(const std::vector<Expr>& args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const Expr& arg : args) {
        Evaluated v = eval(arg);
        if (!v) return fault(std::move(v.error()));
        out.push_back(std::move(*v));
    }
    return out;
}

const Value* Env::operand(const Expr& e, Evaluated& held) {
    const auto* name = e.get<node::Name>();
    const auto* literal = e.get<node::Literal>();
    if (!name && !literal) {
        held = eval(e);
        return held ? &*held : nullptr;
    }
    // What `eval` does for the node, but the value read where it is instead of copied.
    if (nesting >= kMaxEvalNesting) {
        held = fault("formula is nested too deeply");
        return nullptr;
    }
    if (auto paid = budget.charge(1); !paid) {
        held = fault(std::move(paid.error()));
        return nullptr;
    }
    const Value* at = literal ? &literal->value : nullptr;
    if (name) {
        auto found = named(*name, *held);
        if (!found) {
            held = fault(std::move(found.error()));
            return nullptr;
        }
        if (*found == &*held) return &*held;
        at = *found;
    }
    if (auto paid = admit_here(budget, *at); !paid) {
        held = fault(std::move(paid.error()));
        return nullptr;
    }
    return at;
}

Evaluated Env::binop(BinaryOp op, const Expr& left, const Expr& right) {
    if (op == BinaryOp::And || op == BinaryOp::Or) {
        Evaluated a = eval(left);
        if (!a) return a;
        if (op == BinaryOp::And) return a->truthy() ? eval(right) : a;
        return a->truthy() ? a : eval(right);
    }
    // The operands of every other operator are only read: names and literals are not copied.
    Evaluated held_a{std::in_place};
    Evaluated held_b{std::in_place};
    const Value* a = operand(left, held_a);
    if (!a) return held_a;
    const Value* b = operand(right, held_b);
    if (!b) return held_b;
    // Arithmetic on two numbers, the most common case, gives what `apply` gives without its walk through
    // the other kinds.
    const double* x = a->get<double>();
    const double* y = b->get<double>();
    if (x != nullptr && y != nullptr) {
        switch (op) {
            case BinaryOp::Plus:
                return Evaluated(std::in_place, *x + *y);
            case BinaryOp::Minus:
                return Evaluated(std::in_place, *x - *y);
            case BinaryOp::Times:
                return Evaluated(std::in_place, *x * *y);
            case BinaryOp::Divide:
                return Evaluated(std::in_place, *x / *y);
            default:
                break;
        }
    }
    return apply(op, *a, *b);
}

Evaluated Env::apply(BinaryOp op, const Value& a, const Value& b) {
    switch (op) {
        case BinaryOp::Equal:
            return Value(equal(a, b));
        case BinaryOp::NotEqual:
            return Value(!equal(a, b));
        case BinaryOp::Less:
        case BinaryOp::Greater:
        case BinaryOp::LessEqual:
        case BinaryOp::GreaterEqual: {
            const auto order = compare(a, b);
            if (!order) return Value(false);
            if (op == BinaryOp::Less) return Value(*order < 0);
            if (op == BinaryOp::Greater) return Value(*order > 0);
            if (op == BinaryOp::LessEqual) return Value(*order <= 0);
            return Value(*order >= 0);
        }
        case BinaryOp::And:
            return fault("unknown operator &&");  // `binop` evaluates these itself
        case BinaryOp::Or:
            return fault("unknown operator ||");
        default:
            break;
    }
    const auto na = a.num();
    const auto nb = b.num();
    const bool numbers = na && nb;
    if (op == BinaryOp::Plus) {
        // The first rule that applies, in this order.
        const auto concat = [&]() -> Evaluated {
            // Two texts, the common case: the result's length is known before anything is copied, so it is
            // charged first and a result past the longest text allowed is refused without being made (a
            // text doubled again and again is refused at once, not after copying twice the limit).
            const auto* ta = a.get<std::string>();
            const auto* tb = b.get<std::string>();
            if (ta != nullptr && tb != nullptr) {
                const std::size_t size = ta->size() + tb->size();
                if (auto paid = budget.charge_text(size); !paid) return fault(std::move(paid.error()));
                std::string text;
                text.reserve(size);
                text.append(*ta).append(*tb);
                return Value(std::move(text));
            }
            std::string text;
            if (!display_within(text, index, a, kMaxTextBytes) ||
                !display_within(text, index, b, kMaxTextBytes))
                return too_much_work();
            if (auto paid = budget.charge_text(text.size()); !paid) return fault(std::move(paid.error()));
            return Value(std::move(text));
        };
        if (a.kind() == Kind::String)
            return numbers && b.kind() != Kind::String ? Value(*na + *nb) : concat();
        if (auto* date = a.get<Date>()) {
            if (auto span = as_span(b)) return from(add(*date, *span));
        }
        if (a.kind() == Kind::Duration && b.kind() == Kind::Duration)
            return from(add(*a.get<Duration>(), *b.get<Duration>()));
        if (b.kind() == Kind::String) return numbers ? Value(*na + *nb) : concat();
        if (a.kind() == Kind::List && b.kind() == Kind::List) {
            const auto& left = *a.get<Value::List>();
            const auto& right = *b.get<Value::List>();
            if (auto paid = budget.charge_list(left.size() + right.size()); !paid) return fault(paid.error());
            if (auto paid = budget.admit(a); !paid) return fault(paid.error());
            if (auto paid = budget.admit(b); !paid) return fault(paid.error());
            Value::List joined;
            joined.reserve(left.size() + right.size());
            joined.insert(joined.end(), left.begin(), left.end());
            joined.insert(joined.end(), right.begin(), right.end());
            return Value(std::move(joined));
        }
        return numbers ? Value(*na + *nb) : Value();
    }
    if (op == BinaryOp::Minus) {
        if (auto* date = a.get<Date>()) {
            if (auto span = as_span(b)) return from(add(*date, negate(*span)));
            if (auto* other = b.get<Date>()) return from(between(other->at, date->at));
        }
        if (a.kind() == Kind::Duration && b.kind() == Kind::Duration)
            return from(subtract(*a.get<Duration>(), *b.get<Duration>()));
        return numbers ? Value(*na - *nb) : Value();
    }
    if (!numbers) return Value();
    if (op == BinaryOp::Times) return Value(*na * *nb);
    if (op == BinaryOp::Divide) return Value(*na / *nb);
    return Value(std::fmod(*na, *nb));
}

bool Env::equal(const Value& a, const Value& b) const {
    return expr::equal(index, a, b);
}

std::optional<std::strong_ordering> Env::compare(const Value& a, const Value& b) const {
    return expr::compare(a, b);
}

Evaluated Env::member(const Value& v, const std::string& name) {
    switch (v.kind()) {
        case Kind::Link: {
            const auto row = index.resolve(v.get<Link>()->target());
            return row ? admitted(file_field(*row, name)) : Value();
        }
        case Kind::File:
            return admitted(file_field(v.get<File>()->row, name));
        case Kind::Object: {
            const auto& entries = *v.get<Value::Object>();
            if (!entries.empty() && entries.front().first == kFormulaMarker) return formula(name);
            for (const auto& [key, value] : entries)
                if (key == name) return copied(value);
            return Value();
        }
        case Kind::String:
            if (name == "length") return Value(static_cast<double>(text::char_count(*v.get<std::string>())));
            return Value();
        case Kind::List:
            if (name == "length") return Value(static_cast<double>(v.get<Value::List>()->size()));
            return Value();
        case Kind::Date: {
            const DateTime& at = v.get<Date>()->at;
            if (name == "year") return Value(static_cast<double>(at.year));
            if (name == "month") return Value(static_cast<double>(at.month));
            if (name == "day") return Value(static_cast<double>(at.day));
            if (name == "hour") return Value(static_cast<double>(at.hour));
            if (name == "minute") return Value(static_cast<double>(at.minute));
            if (name == "second") return Value(static_cast<double>(at.second));
            if (name == "millisecond") return Value(static_cast<double>(at.nanos / 1'000'000));
            return Value();
        }
        default:
            return Value();
    }
}

Value Env::file_field(std::size_t row_number, std::string_view field) const {
    if (row_number >= index.rows.size()) return Value();
    const Row& r = index.rows[row_number];
    if (field == "name") return Value(r.name);
    if (field == "basename") return Value(r.basename);
    if (field == "path") return Value(r.path);
    if (field == "folder") return Value(r.folder);
    if (field == "ext") return Value(r.ext);
    if (field == "size") return Value(r.size);
    if (field == "ctime") return date_of(r.ctime);
    if (field == "mtime") return date_of(r.mtime);
    if (field == "tags") {
        Value::List tags;
        tags.reserve(r.tags.size());
        for (const std::string_view tag : r.tags) tags.emplace_back(std::string(tag));
        return Value(std::move(tags));
    }
    if (field == "links") return links_of(r.links);
    if (field == "embeds") return links_of(r.embeds);
    if (field == "backlinks") {
        // Every other row with a link that resolves here, once each, in row order.
        const auto from = index.linked_from(row_number);
        Value::List out;
        out.reserve(from.size());
        for (const std::uint32_t i : from) out.emplace_back(Link{index.linked_path(i)});
        return Value(std::move(out));
    }
    if (field == "properties") return Value(Value::Object(r.properties.begin(), r.properties.end()));
    if (field == "file") return Value(File{row_number});
    return Value();
}

Evaluated Env::formula(const std::string& name) {
    if (depth >= 21) return fault("formula refers to itself");
    for (const auto& [key, tree] : formulas) {
        if (key != name) continue;
        if (!tree) return fault(tree.error());
        Restore restore(*this);
        ++depth;
        return eval(*tree);
    }
    return Value();
}

std::optional<std::size_t> Env::file_of(const Value& v) const {
    if (auto* f = v.get<File>()) return f->row;
    if (auto* l = v.get<Link>()) return index.resolve(l->target());
    if (auto* s = v.get<std::string>()) return index.resolve(*s);
    return std::nullopt;
}

Evaluated Env::per_item(const Value::List& list, std::string_view method, const std::vector<Expr>& args) {
    if (args.empty()) return fault(std::string(method) + "() needs an expression");
    const bool map = method == "map";
    const bool reduce = method == "reduce";
    Value acc;
    if (reduce && args.size() >= 2) {
        Evaluated first = eval(args[1]);
        if (!first) return first;
        acc = std::move(*first);
    }
    Value::List out;
    if (map) out.reserve(list.size());
    // The names are bound to the element where it is, to `index` and to `acc`; the expression reads them in
    // place and copies only what it keeps. The element is charged as if copied, as every value read is.
    Value index_value;
    const Value none;
    PerItem bound{.value = nullptr, .index = &index_value, .acc = reduce ? &acc : &none};
    struct Unbind {
        Env& env;
        const PerItem* outer;
        ~Unbind() { env.item = outer; }
    } unbind{*this, item};
    item = &bound;
    // The most common expression, a method of the element ("value.upper()"), calls it on the element where
    // it is: the steps `eval` takes for the call, without walking to the name first.
    const auto* call = args[0].get<node::Call>();
    const auto* callee = call != nullptr ? call->callee->get<node::Member>() : nullptr;
    const auto* owner = callee != nullptr ? callee->object->get<node::Name>() : nullptr;
    const bool on_element = owner != nullptr && owner->bound == Bound::Value;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto paid = admit_here(budget, list[i]); !paid) return fault(std::move(paid.error()));
        bound.value = &list[i];
        index_value.data() = static_cast<double>(i);
        Evaluated v = on_element ? element_method(list[i], *callee, call->args) : eval(args[0]);
        if (!v) return v;
        if (reduce) {
            acc = std::move(*v);
        } else if (map) {
            out.push_back(std::move(*v));
        } else if (v->truthy()) {
            out.push_back(list[i]);
        }
    }
    if (reduce) return acc;
    return admitted(Value(std::move(out)));
}

Evaluated Env::element_method(const Value& element, const node::Member& callee,
                              const std::vector<Expr>& args) {
    // As `eval` of the call node: the nesting checked, a step taken, the nesting one deeper meanwhile.
    if (auto refused = refused_step(*this)) return std::move(*refused);
    const EvalLevel level(nesting);
    // A text method without arguments on a text element ("value.upper()"): what `method` comes to, without
    // its steps through the methods of every kind.
    if (args.empty() && element.kind() == Kind::String && is_text_method(callee.method))
        return text_method(*this, *element.get<std::string>(), {callee.method, callee.name}, Args());
    return method(element, {callee.method, callee.name}, args);
}

Evaluated Env::admitted(Value v) {
    if (auto paid = admit_here(budget, v); !paid) return fault(std::move(paid.error()));
    return v;
}

Evaluated Env::copied(const Value& v) {
    if (auto paid = admit_here(budget, v); !paid) return fault(std::move(paid.error()));
    return Evaluated(std::in_place, v);
}

errors::Result<const Value*> Env::named(const node::Name& n, Value& made) {
    // A per-item name is read in place: its value stays put until the call that bound it moves on.
    if (item) {
        if (n.bound == Bound::Value) return item->value;
        if (n.bound == Bound::Index) return item->index;
        if (n.bound == Bound::Acc) return item->acc;
    }
    // Locals are copied: evaluation may add locals and move them while the value is in use.
    for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
        if (it->first != n.name) continue;
        if (auto paid = budget.admit(it->second); !paid) return fault(std::move(paid.error()));
        made = it->second;
        return &made;
    }
    if (n.bound == Bound::Property) {
        // The row's properties stay put for the whole evaluation.
        if (row < index.rows.size()) {
            for (const auto& [key, value] : index.rows[row].properties.get())
                if (key.size() == n.name.size() && key == n.name) return &value;
        }
        made = Value();
        return &made;
    }
    static const std::vector<std::pair<std::string, Value>> kNone;
    const auto& properties = row < index.rows.size() ? index.rows[row].properties : kNone;
    switch (n.bound) {
        case Bound::File:
            made = Value(File{row});
            break;
        case Bound::This:
            made = this_row ? Value(File{*this_row}) : Value();
            break;
        case Bound::Note:
            for (const auto& [key, value] : properties)
                if (auto paid = budget.admit(value); !paid) return fault(std::move(paid.error()));
            made = Value(Value::Object(properties.begin(), properties.end()));
            break;
        case Bound::Formula:
            made = formula_marker();
            break;
        default:
            // "value", "index" and "acc" outside map, filter and reduce name properties.
            for (const auto& [key, value] : properties)
                if (key == n.name) return &value;
            made = Value();
            break;
    }
    return &made;
}

}  // namespace ostrel_core::bases::expr
