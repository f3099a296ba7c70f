// The item list as the window shows it. Changes arrive from any thread
// through the list's observer and are applied on the window thread in
// batches, so that five readers appending thousands of rows never hold the
// window up.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "queued_batch.h"

#include "workspace/item_list.h"

namespace corvena::ui {

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit ItemListModel(ItemList& list, QObject* parent = nullptr);
    ~ItemListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Applies the changes that have arrived so far (normally queued).
    void flush();
    // A row's texts as the list holds them (GBK bytes, not read back from
    // what the view shows); valid for 0 <= row < rowCount().
    const ItemRow& row_texts(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

  signals:
    void row_count_changed(int rows);

  private:
    struct Change {
        ItemListChange::Kind kind;
        int row;
        ItemRow texts;
    };

    // Applies the removals changes[first, end) (each row number below the one
    // before it, so all count in the rows as they were) in one pass.
    void remove_rows(const std::vector<Change>& changes, std::size_t first, std::size_t end);

    ItemList& list_;
    std::vector<ItemRow> rows_;  // the window thread's copy
    QueuedBatch<Change> pending_;
};

}  // namespace corvena::ui
