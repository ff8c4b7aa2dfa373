// The table's rows as an item model: incremental signals, no resets for
// single-row changes, reads that never move the cursor.

#include "GridTestUtil.h"

#include <QSignalSpy>

namespace {

// Binds a DataSourceModel to the fixture's table, changes or reads the data, then compares the
// signals caught by QSignalSpy and the values read back with what the table holds. Changes arrive
// through the table itself or through a clone cursor over the same records. TScrollCounter is a
// data link that counts deDataSetScroll events, which lets a test notice cursor movement.
struct TScrollCounter : TDADataLink {
    int Scrolls = 0;
    void DataEvent(TDataEvent AEvent, const TDADataEventInfo &) override { Scrolls += AEvent == deDataSetScroll; }
};

} // namespace

TEST(GridItemModel, IncrementalNoReset)
{
    TGridFixture f(TreeRows());
    DataSourceModel model;
    model.SetDataSource(f.Source);
    ASSERT_EQ(model.rowCount(), 4);
    // The spies attach after SetDataSource, so signals from the initial binding are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // a post through a clone inserts one row
    TDAMemDataTable clone;
    clone.CloneCursor(f.Table.get());
    clone.Append();
    clone.FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("c1"));
    clone.Post();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);
    // Four rows become five, so the appended record is read at index 4.
    EXPECT_EQ(model.data(model.index(4, f.Table->FieldByName(QStringLiteral("Code"))->Index())).toString(),
              QStringLiteral("c1"));

    // an edit gives one dataChanged over its row
    f.EditRecord(QStringLiteral("a2"), QStringLiteral("unitPrice"), Value(11.0));
    EXPECT_EQ(changed.count(), 1);
    // The first at(0) picks the emission, the second its top-left index; a2 is the second record,
    // hence row 1.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);

    // a delete through the clone removes one row
    ASSERT_TRUE(clone.Locate(QStringLiteral("Code"), Value(QStringLiteral("c1"))));
    // Deletes the record under the clone's own cursor, which is why the Locate before it must
    // succeed.
    clone.Delete();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(resets.count(), 0);

    // the RecID of every row, and the row of a RecID
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_EQ(model.RowOfRecID(model.RecID(r)), r);
}

TEST(GridItemModel, ReadingRowsLeavesTheCursor)
{
    std::vector<TGridRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({i, QStringLiteral("r%1").arg(i), QStringLiteral("Položka %1").arg(i), 1.0 * i, 2.0, {}, {}, {}, {}});
    TGridFixture f(rows);
    DataSourceModel model;
    model.SetDataSource(f.Source);
    // Must come before the link attaches, or this move could itself be counted as a scroll.
    f.Table->SetRecNo(500);
    TScrollCounter link;
    link.SetDataSource(f.Source);
    const int price = f.Table->FieldByName(QStringLiteral("Price"))->Index();
    double sum = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        sum += model.data(model.index(r, price), DataSourceModel::ValueRole).toDouble();
    // Row i is priced i * 2.0, so the total is 2 * (0 + ... + 999) = 999000.
    EXPECT_DOUBLE_EQ(sum, 2.0 * 999 * 1000 / 2);
    EXPECT_EQ(f.Table->RecNo(), 500);
    // RecNo alone would miss a cursor that moved and came back; the scroll count reveals it.
    EXPECT_EQ(link.Scrolls, 0);
    link.SetDataSource(nullptr);
}

TEST(GridItemModel, ResetOnReopenAndEditedRowReadsTheBuffer)
{
    TGridFixture f(TreeRows());
    DataSourceModel model;
    model.SetDataSource(f.Source);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(f.Table->Locate(QStringLiteral("Code"), Value(QStringLiteral("a3"))));
    f.Table->Edit();
    f.Set(QStringLiteral("Descr"), Value(QStringLiteral("Beton C 20/25")));
    const int descr = f.Table->FieldByName(QStringLiteral("Descr"))->Index();
    // Row 2 is a3, still unposted, while row 1 keeps its stored text.
    EXPECT_EQ(model.GetValue(2, descr).ToString(), QStringLiteral("Beton C 20/25"));
    EXPECT_EQ(model.GetValue(1, descr).ToString(), QStringLiteral("Zásyp"));
    f.Table->Cancel();
    EXPECT_EQ(model.GetValue(2, descr).ToString(), QStringLiteral("Beton"));
    f.Table->Close();
    EXPECT_EQ(model.rowCount(), 0);
    f.Table->Open();
    // A lower bound: Close and Open may together emit more than two resets.
    EXPECT_GE(resets.count(), 2);
}
