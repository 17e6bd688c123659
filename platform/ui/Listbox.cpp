/*
 * Keeps a list's text in Qt's tree items and its row tags in mTags, a vector parallel to the
 * top-level rows. AddRow and DeleteAllRows change both together, which keeps tag n belonging to
 * row n; adding, removing or sorting rows straight through QTreeWidget would break the match. Rows
 * out of range are ignored on writing and give empty results on reading.
 */
#include "platform/ui/Listbox.h"

#include "platform/desktop/Graphics.h"
#include "platform/ui/Dispatch.h"

#include <QHeaderView>

namespace platform::ui {

Listbox::Listbox(QWidget* parent) : QTreeWidget(parent), Control(static_cast<QWidget&>(*this))
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderHidden(true);
    setColumnCount(1);
    // Covers selections made by the user and by SetListIndex alike.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { Raise(Change); });
}

void Listbox::Apply(const Spec& spec)
{
    ApplyCommon(spec);
    SetColumnCount(spec.ColumnCount);
    setHeaderHidden(!spec.HasHeading);
    setFrameShape(spec.Border ? QFrame::StyledPanel : QFrame::NoFrame);
    setVerticalScrollBarPolicy(spec.ScrollbarVertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(spec.ScrollbarHorizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFont(MakeFont(spec.Font.Name, spec.Font.Size, spec.Font.Bold, spec.Font.Italic, spec.Font.Underline));
    SetTabIndex(spec.TabIndex);
    Change = spec.Change;
}

// At least one column stays, since AddRow writes into column 0.
void Listbox::SetColumnCount(int count) { setColumnCount(std::max(1, count)); }

void Listbox::AddRow(const std::string& text)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(text));
    mTags.emplace_back();
}

void Listbox::DeleteAllRows()
{
    clear();
    mTags.clear();
}

int Listbox::ListCount() const { return topLevelItemCount(); }

int Listbox::ListIndex() const
{
    const auto selected = selectedItems();
    // Single selection leaves at most one entry, so the first is the selected row.
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void Listbox::SetListIndex(int row)
{
    if (row < 0 || row >= ListCount()) {
        clearSelection();
        return;
    }
    setCurrentItem(topLevelItem(row));
    // Changes nothing when setCurrentItem has already selected the row, so Change isn't raised
    // twice.
    topLevelItem(row)->setSelected(true);
}

std::string Listbox::Cell(int row, int column) const
{
    const QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
    return item ? item->text(column).toStdString() : std::string();
}

void Listbox::SetCell(int row, int column, const std::string& text)
{
    if (QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr)
        item->setText(column, QString::fromStdString(text));
}

Variant Listbox::RowTag(int row) const
{
    // The sign is tested before the cast, as -1 would become a huge size_t.
    if (row < 0 || static_cast<size_t>(row) >= mTags.size())
        return {};
    return mTags[static_cast<size_t>(row)];
}

void Listbox::SetRowTag(int row, Variant tag)
{
    if (row >= 0 && static_cast<size_t>(row) < mTags.size())
        mTags[static_cast<size_t>(row)] = std::move(tag);
}

} // namespace platform::ui
