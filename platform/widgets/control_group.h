// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <stdexcept>

// Controls that share one name and are told apart by an index ("ms(12)"). The group
// does not own its controls; their container does.
template <class C>
class ControlGroup {
 public:
  void add(C* c) { items_[c->index()] = c; }
  C& operator()(int index) const {
    auto it = items_.find(index);
    if (it == items_.end()) throw std::out_of_range("no control with this index");
    return *it->second;
  }
  bool contains(int index) const { return items_.count(index) != 0; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::map<int, C*> items_;
};
