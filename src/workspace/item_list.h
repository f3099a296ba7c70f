// The item list: rows of four GBK texts (name, price, item address, item
// number) that the collectors fill, the operator edits and the copy workers
// read. Every operation is whole with respect to the others and safe from any
// thread.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace corvena {

enum ItemColumn { column_name = 0, column_price = 1, column_address = 2, column_id = 3 };

using ItemRow = std::array<std::string, 4>;

// What changed; `row` is the 0-based row appended or removed (-1 for clear),
// `texts` the appended row's texts (valid during the call).
struct ItemListChange {
    enum Kind { appended, removed, cleared } kind;
    int row;
    const ItemRow* texts = nullptr;
};

class ItemList {
  public:
    using Observer = std::function<void(const ItemListChange&)>;

    int count() const;
    // "" when the row or the column does not exist.
    std::string cell(int row, int column) const;
    ItemRow row(int index) const;
    std::vector<ItemRow> rows() const;

    void append(ItemRow row);
    void append_rows(std::vector<ItemRow> rows);
    bool remove(int index);
    void clear();
    // The first row from the top whose name equals `name` regardless of ASCII
    // letter case; -1 when none does.
    int find_by_name(const std::string& name) const;
    // For each name in turn, removes the first row from the top whose name
    // equals it as find_by_name compares (a name without such a row removes
    // nothing), all in one pass with an index of the names. Observers are
    // told of each removed row from the bottom up, so that every index holds
    // when applied in order. Returns how many rows went.
    int remove_by_names(const std::vector<std::string>& names);

    // Called after each change, on the changing thread, while the list is
    // still locked so that observers see changes in their order; an observer
    // must not call back into the list (a window queues the change instead).
    void set_observer(Observer observer);
    // Sets the observer and returns the rows as they are at that moment, in
    // one step: every later change reaches the observer, none before it.
    std::vector<ItemRow> observe(Observer observer);

  private:
    mutable std::mutex mutex_;
    std::vector<ItemRow> rows_;  // guarded by mutex_
    Observer observer_;          // guarded by mutex_
    void notify(const ItemListChange& change);
};

// Removes the rows whose mark is set, keeping the order of the rest, in one
// pass: removing rows one by one moves every row below each of them.
void erase_marked_rows(std::vector<ItemRow>& rows, const std::vector<char>& marked);

}  // namespace corvena
