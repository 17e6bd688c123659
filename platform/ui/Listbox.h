#pragma once
// A list of rows with one or more text columns and a tag per row; single selection.

#include "platform/Variant.h"
#include "platform/ui/Control.h"

#include <QTreeWidget>

#include <vector>

namespace platform::ui {

class Listbox : public QTreeWidget, public Control {
public:
    using Spec = ListboxSpec;

    explicit Listbox(QWidget* parent = nullptr);
    void Apply(const Spec& spec);

    void SetColumnCount(int count);
    /// Appends a row whose first cell is `text`.
    void AddRow(const std::string& text);
    void DeleteAllRows();
    int ListCount() const;
    /// The last row added (-1 when empty).
    int LastIndex() const { return ListCount() - 1; }
    /// The selected row, -1 when none.
    int ListIndex() const;
    /// Selects a row; -1 (or any row that does not exist) clears the selection.
    void SetListIndex(int row);
    /// The text of a cell; "" outside the list.
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string& text);
    /// The tag of a row; an empty variant outside the list.
    Variant RowTag(int row) const;
    void SetRowTag(int row, Variant tag);

    /// Raised when the selection changes.
    std::function<void()> Change;

private:
    std::vector<Variant> mTags;
};

} // namespace platform::ui
