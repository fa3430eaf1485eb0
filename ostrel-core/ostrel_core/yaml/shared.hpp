// A YAML value tree held by several owners without copying it: a base and each of its views read one tree,
// and a change through `edit` or `take` copies it first while another owner still holds it, so no owner
// ever sees another's change.
#pragma once

#include <memory>

#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::yaml {

class Shared {
  public:
    Shared() = default;  // an empty map
    explicit Shared(Node tree);

    const Node& operator*() const { return tree_ ? *tree_ : empty(); }
    const Node* operator->() const { return &**this; }

    // The tree to change: a copy of it when another owner holds it too.
    Node& edit();
    // The tree, moved out when no other owner holds it, else a copy; this holder is left an empty map.
    Node take();
    // `part`, a value inside this tree, kept alive and unchanged for as long as the pointer lives.
    std::shared_ptr<const Node> share(const Node& part) const;

    // The empty map every holder without a tree reads.
    static const Node& empty();
    static std::shared_ptr<const Node> empty_shared();

  private:
    bool alone() const;

    std::shared_ptr<Node> tree_;
};

}  // namespace ostrel_core::yaml
